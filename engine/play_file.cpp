
#include "app/display.h"
#include "app/helpers.h"
#include "app/ids.h"
#include "app/state.h"
#include "engine/engine.h"
#include "engine/play_threads.h"
#include "playlist/playlist.h"
#include "playlist/recall.h"
#include "pm/dos.h"
#include "pm/win.h"

void FilePlayThread(void* arg) {
  auto* record = static_cast<PlayRecord*>(arg);
  const LONG index = record->index;
  const WorkerQueue worker = BeginPlayThread();
  g_app.stream = 0;
  StoreSharedText(g_app.total_time_text, "");

  char reply[kReplySize];
  ShoutToEngine(record->text, reply);

  WinSetWindowText(g_app.frame, record->text);
  UpdateSwitchTitle(record->text);
  WinSetWindowText(g_app.status_field[kTitleField], "");

  // One repaint of the list for both the scroll and the selection.
  WinEnableWindowUpdate(g_app.playlist_box, FALSE);
  ShowEntry(index);
  WinEnableWindowUpdate(g_app.playlist_box, TRUE);

  // The engine needs a moment to open the file before it knows its length.
  DosSleep(2000);
  AskEngine(kCmdPlaytime, reply);
  StoreSharedText(g_app.total_time_text, reply);
  char total[kTimeTextSize];
  LoadSharedText(g_app.total_time_text, total);
  const bool started = total[0] != '\0';
  if (!started) {
    WinSetPointer(HWND_DESKTOP, g_app.ptr_busy);
    DosSleep(1000);
  }

  WinSetWindowText(g_app.status_field[kTotalField], total);
  WinStartTimer(worker.hab, g_app.client, kElapsedTimer, kTimerPeriodMs);

  if (started) {
    AskEngine(kCmdStatusInfo, reply);
    if (reply[0] == '\0') {
      DosSleep(250);
      AskEngine(kCmdStatusInfo, reply);
    }
    FoldWhiteSpace(reply);
    WinSetWindowText(g_app.status_field[kTitleField], reply);
    RecallUpdate(record->text);
  } else {
    // The engine did not take the file: the run goes on with the next one.
    ResetDisplay();
    if (g_app.no_advance == 0)
      WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kPlayNextItem), MPVOID);
  }

  EndPlayThread(record, worker);
}
