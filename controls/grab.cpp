// The title-bar grab: an open hand over a grabbed title bar, a closed fist
// while a button holds it. The presses still reach the title bar, which
// moves the window as it always does.
#include <atomic>

#include "app/ids.h"
#include "controls/controls.h"
#include "pm/win.h"

namespace {

// Written on the thread that owns the title bars; atomics keep a read from
// any other thread well defined.
std::atomic<PFNWP> g_title_proc{nullptr};
std::atomic<HAB> g_hab{0};
std::atomic<HPOINTER> g_open_hand{0};
std::atomic<HPOINTER> g_closed_hand{0};

// Every grabbed title bar shares the one pair of pointers; a pointer that
// failed to load is tried again by the next GRAB.
void load_pointer(std::atomic<HPOINTER>& slot, ULONG id) {
  if (slot.load() == 0) slot.store(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, id));
}

MRESULT pass_on(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP own = g_title_proc.load();
  return own != nullptr ? own(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY grab_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (g_hab.load() == 0) g_hab.store(WinQueryAnchorBlock(hwnd));
      const POINTL at{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)};
      RECTL r{};
      WinQueryWindowRect(hwnd, &r);
      if (WinPtInRect(g_hab.load(), &r, &at)) WinSetPointer(HWND_DESKTOP, g_open_hand.load());
      return MRFROMLONG(g_open_hand.load());
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
      WinSetPointer(HWND_DESKTOP, g_closed_hand.load());
      return pass_on(hwnd, msg, mp1, mp2);
    default:
      return pass_on(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

extern "C" PFNWP GRAB(HWND title_bar) {
  load_pointer(g_open_hand, kOpenHandPointerId);
  load_pointer(g_closed_hand, kClosedHandPointerId);
  PFNWP replaced = WinSubclassWindow(title_bar, grab_proc);
  // A title bar that is gone leaves the saved procedure as it was.
  if (replaced != nullptr && replaced != grab_proc) g_title_proc.store(replaced);
  return replaced;
}
