#include "app/frame_proc.h"

#include "app/state.h"
#include "pm/ctl_frame.h"
#include "pm/win.h"

MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP previous = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER));
  MRESULT result =
      previous != nullptr ? previous(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
  if (msg == WM_QUERYTRACKINFO) {
    // Below this the window has no room left for the list and the status
    // fields; the start-up placement alone may be narrower.
    auto* track = static_cast<PTRACKINFO>(PVOIDFROMMP(mp2));
    if (track != nullptr) {
      track->ptlMinTrackSize.x = 14 * g_app.menu_height;
      track->ptlMinTrackSize.y = 4 * g_app.menu_height;
    }
  }
  return result;
}
