#include "app/main_window.h"

#include <ctime>

#include "app/random.h"
#include "app/shutdown.h"
#include "app/state.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace {

HWND MakeListBox(HWND parent, ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND behind,
                 ULONG id) {
  return WinCreateWindow(parent, WC_LISTBOX, "", style, x, y, cx, cy, parent, behind, id, nullptr,
                         nullptr);
}

MRESULT Create(HWND hwnd) {
  // Play/Next at random must not repeat the same order on every run; the
  // low bit keeps the seed odd.
  SeedRandom(static_cast<uint32_t>(std::time(nullptr)) | 1u);

  // The desktop object of the volume control is made here once desktop
  // integration exists.

  g_app.playlist_box = MakeListBox(hwnd, WS_VISIBLE | LS_OWNERDRAW | LS_NOADJUSTPOS, 5, 250, 950,
                                   300, HWND_TOP, kPlaylistBoxId);
  // The three hidden lists keep the entries' paths, display texts and the
  // songs played last, item for item beside the Playlist box.
  g_app.path_list = MakeListBox(hwnd, LS_NOADJUSTPOS, 0, 0, 0, 0, HWND_BOTTOM, kPathListId);
  g_app.display_list = MakeListBox(hwnd, LS_NOADJUSTPOS, 0, 0, 0, 0, HWND_BOTTOM, kDisplayListId);
  g_app.recall_list = MakeListBox(hwnd, LS_NOADJUSTPOS, 0, 0, 0, 0, HWND_BOTTOM, kRecallListId);

  // The status strip (3DF 1024) and its fields 800 to 804 are made here
  // once the 3-D controls exist.

  g_app.popup_menu = WinLoadMenu(hwnd, NULLHANDLE, kPopupMenuId);
  // Auto-select for the popup menu (AUTOMENUON) is switched on here once
  // the auto-select menus exist.

  g_app.ptr_scan = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kScanPointerId);
  g_app.ptr_busy = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kBusyPointerId);
  g_app.ptr_list = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kListPointerId);

  // The Playlist box is subclassed here, for drops, once dropping onto the
  // playlist exists.
  return 0;
}

MRESULT Paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  RECTL rcl;
  WinQueryWindowRect(hwnd, &rcl);
  WinFillRect(hps, &rcl, CLR_PALEGRAY);
  WinEndPaint(hps);
  return 0;
}

}  // namespace

MRESULT EXPENTRY MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      return Create(hwnd);
    case WM_PAINT:
      return Paint(hwnd);
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);
    case WM_TIMER:
      // The title poll (32765) and the elapsed time (32766) are handled
      // here once playback progress exists; other timers are not ours.
      return 0;
    case WM_CLOSE:
      return CloseMainWindow();
    case WM_QUIT:
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
