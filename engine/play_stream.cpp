
/*
 * Plays a stream on its own thread: it sends the address to the engine, then polls for a status
 * line. An answer turns on title polling and stops automatic advance. Continued silence shows an
 * error and, unless advance is off, posts the command for the next entry.
 */
#include "app/display.h"
#include "app/helpers.h"
#include "app/ids.h"
#include "app/state.h"
#include "engine/engine.h"
#include "engine/play_threads.h"
#include "playlist/playlist.h"
#include "playlist/recall.h"
#include "pm/ctl_listbox.h"
#include "pm/dos.h"
#include "pm/win.h"

namespace {

// Each poll is followed by 500 ms, so 14 of them give a station at least 7 seconds.
constexpr int kStatusPolls = 14;
constexpr char kNoData[] = "Error: Radio Stream No Data";

void BusyPause(ULONG ms) {
  WinSetPointer(HWND_DESKTOP, g_app.ptr_busy);
  DosSleep(ms);
}

}  // namespace

void StreamPlayThread(void* arg) {
  auto* record = static_cast<PlayRecord*>(arg);
  const LONG index = record->index;
  const WorkerQueue worker = BeginPlayThread();
  DeselectAll();
  ShowEntry(index);
  WinSetWindowText(g_app.frame, record->text);
  UpdateSwitchTitle(record->text);

  char reply[kReplySize];
  ShoutToEngine(record->text, reply);

  // The engine has a status line only once the station sends audio.
  reply[0] = '\0';
  for (int poll = 0; poll < kStatusPolls; ++poll) {
    // Silence leaves reply untouched, so clearing it once before the loop is enough.
    EngineCommand(kCmdStatusInfo, reply);
    DosSleep(500);
    if (reply[0] != '\0') break;
  }

  if (reply[0] != '\0') {
    StartSttpThread();
    // TitlePollTick returns at once while this is 0.
    g_app.stream = 1;
    // A station never ends by itself: nothing may follow it automatically.
    g_app.no_advance = 1;
    RecallUpdate(record->text);
  } else {
    BusyPause(1);
    DeselectAll();
    BusyPause(1);
    WinSendMsg(g_app.playlist_box, LM_SETTOPINDEX, MPFROMLONG(static_cast<ULONG>(index)), MPVOID);
    DosSleep(1);
    WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(index)),
               MPFROMLONG(TRUE));
    BusyPause(1000);
    ResetDisplay();
    WinSetWindowText(g_app.frame, kNoData);
    UpdateSwitchTitle(kNoData);
    // Keeps the error readable before the next entry can replace it.
    DosSleep(1000);
    if (g_app.no_advance == 0)
      WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kPlayNextItem), MPVOID);
  }

  // Frees record, so its text must not be used after this.
  EndPlayThread(record, worker);
}
