#include <new>

#include "app/helpers.h"
#include "app/state.h"
#include "engine/engine.h"
#include "engine/play_threads.h"
#include "pm/dos.h"
#include "pm/win.h"

namespace {

// The STTP thread's argument record, owned and freed by the thread.
struct SttpRecord {
  HWND frame;
};

// Shows what the engine answers to command as the frame's title, unless a
// new song (busy) or Stop (the stream flag gone) came in the meantime.
void TitleFromEngine(HWND frame, PCSZ command, ULONG pause_when_busy) {
  if (g_app.busy != 0) {
    DosSleep(pause_when_busy);
    return;
  }
  char reply[kReplySize];
  AskEngine(command, reply);
  DosSleep(500);
  FoldWhiteSpace(reply);
  if (g_app.stream != 0) WinSetWindowText(frame, reply);
  DosSleep(3000);
}

void SttpThread(void* arg) {
  auto* record = static_cast<SttpRecord*>(arg);
  const WorkerQueue worker = BeginWorker();
  // The stream play thread is still finishing: give it a moment.
  if (g_app.busy != 0) DosSleep(600);
  TitleFromEngine(record->frame, kCmdStatusInfo, 1000);
  TitleFromEngine(record->frame, kCmdId3Artist, 3000);
  delete record;
  EndWorker(worker);
}

}  // namespace

void StartSttpThread() {
  auto* record = new (std::nothrow) SttpRecord{g_app.frame};
  if (record == nullptr) {
    PlayErrorBox(HWND_DESKTOP, "STTP Out of Memory !");
    return;
  }
  ++g_app.worker_threads;
  TID tid = 0;
  if (DosCreateThread(&tid, SttpThread, record, 0, kPlayThreadStack) != NO_ERROR) {
    --g_app.worker_threads;
    delete record;
    PlayErrorBox(HWND_DESKTOP, "Error starting STTP thread.");
  }
}
