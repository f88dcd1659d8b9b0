#include <cstring>
#include <new>

#include "app/display.h"
#include "app/helpers.h"
#include "app/ids.h"
#include "app/state.h"
#include "engine/play.h"
#include "engine/play_threads.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/win.h"

void PlayErrorBox(HWND owner, PCSZ text) {
  WinMessageBox(HWND_DESKTOP, owner, text, "Error", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

void PlayRequest(HWND owner, PCSZ text, LONG index) {
  // An engine that has ended since the last song is started again here,
  // before anything on screen changes.
  if (!EnsureEngine()) {
    PlayErrorBox(owner, "No response from q.exe.");
    return;
  }
  if (text == nullptr) text = "";
  // A path cut to fit the record would name another file, or none: refuse
  // it before anything on screen changes.
  if (std::strlen(text) >= sizeof PlayRecord::text) {
    PlayErrorBox(owner, "This path or address is too long to play.");
    return;
  }

  {
    std::lock_guard<std::mutex> hold(SharedTextLock());
    std::memset(g_app.current_title, 0, sizeof g_app.current_title);
  }
  WinStopTimer(g_app.hab, g_app.client, kElapsedTimer);
  ResetDisplay();

  PlayRecord* record = new (std::nothrow) PlayRecord();
  if (record == nullptr) {
    PlayErrorBox(owner, "Out of Memory !");
    return;
  }
  std::memcpy(record->text, text, std::strlen(text) + 1);
  record->index = index;

  // Counted before it runs, so that whoever waits for the count to reach 0
  // never sees it there while a thread is still on its way.
  ++g_app.worker_threads;
  const PFNTHREAD thread = IsStreamAddress(record->text) ? StreamPlayThread : FilePlayThread;
  TID tid = 0;
  if (DosCreateThread(&tid, thread, record, 0, kPlayThreadStack) != NO_ERROR) {
    --g_app.worker_threads;
    delete record;
    PlayErrorBox(owner, "Error starting play thread.");
  }
}
