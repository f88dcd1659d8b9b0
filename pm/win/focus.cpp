// Focus, activation and capture: one of each per process.
#include <algorithm>

#include "drv/driver.h"
#include "win/foreign.h"
#include "win/state.h"

namespace {

// Brings a top-level to the front and tells both sides; returns at once when
// it already is the active one.
void activate(HWND top) {
  HWND old = 0;
  {
    // The lock covers only the state change and the driver calls. The messages below go out after
    // it is released, because a window procedure may call functions here that take this same
    // non-recursive mutex.
    std::lock_guard lk(pm::win::lock());
    pm::win::State& s = pm::win::state();
    if (s.active == top) return;
    old = s.active;
    s.active = top;
    if (top != 0) {
      auto& c = s.desktop.children;
      auto it = std::find(c.begin(), c.end(), top);
      // Nothing is restacked when the window is already first or is not a child of the desktop; it
      // still becomes the active one.
      if (it != c.end() && it != c.begin()) {
        c.erase(it);
        c.insert(c.begin(), top);
        pm::drv::current().restack_top(top, 0);
      }
      pm::drv::current().activate_top(top);
    }
  }
  // The loser hears before the winner, and each message names the other window. The state already
  // holds the new active window, so a query made from either handler returns top.
  if (old != 0) WinSendMsg(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(top));
  if (top != 0) WinSendMsg(top, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(old));
}

}  // namespace

using namespace pm::win;

BOOL WinSetFocus(HWND, HWND hwndNewFocus) {
  HWND old = 0;
  HWND top = 0;
  {
    // A unique_lock, because foreign_activate takes the lock itself and must be called with it
    // released.
    std::unique_lock lk(lock());
    if (foreign_is_proxy_locked(hwndNewFocus)) {
      // Focusing another program's frame brings that program forward.
      lk.unlock();
      return foreign_activate(hwndNewFocus) ? TRUE : FALSE;
    }
    State& s = state();
    // Both special handles mean no focus at all. top then stays 0, so the active window is left as
    // it is.
    if (hwndNewFocus == HWND_DESKTOP || hwndNewFocus == HWND_OBJECT) hwndNewFocus = 0;
    if (hwndNewFocus != 0) {
      Window* w = find_locked(hwndNewFocus);
      if (w == nullptr || w->destroying) return FALSE;
      top = top_of_locked(hwndNewFocus);
    }
    // When the focus is right but its top-level is not active, control goes on to activate; old
    // then equals the new focus, so no WM_SETFOCUS is sent.
    if (s.focus == hwndNewFocus) {
      if (top == 0 || s.active == top) return TRUE;
    }
    old = s.focus;
    s.focus = hwndNewFocus;
  }
  if (top != 0) activate(top);
  if (old != hwndNewFocus) {
    if (old != 0) WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(hwndNewFocus), MPFROMLONG(FALSE));
    if (hwndNewFocus != 0) WinSendMsg(hwndNewFocus, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
  }
  return TRUE;
}

namespace pm::win {

void deactivate_all() {
  HWND old_active = 0;
  {
    std::lock_guard lk(lock());
    old_active = state().active;
    state().active = 0;
  }
  // The frame notes its focus window on deactivation, so it goes first.
  if (old_active != 0) WinSendMsg(old_active, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(0));
  HWND old_focus = 0;
  {
    // The focus is read only now, under a fresh lock, since the WM_ACTIVATE handler may have moved
    // it.
    std::lock_guard lk(lock());
    old_focus = state().focus;
    state().focus = 0;
  }
  if (old_focus != 0) WinSendMsg(old_focus, WM_SETFOCUS, MPFROMHWND(0), MPFROMLONG(FALSE));
}

}  // namespace pm::win

HWND WinQueryFocus(HWND) {
  std::lock_guard lk(lock());
  HWND f = state().focus;
  // The stored handle can outlive its window, so it is looked up again and a stale one is reported
  // as 0.
  return f != 0 && find_locked(f) != nullptr ? f : 0;
}

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
  HWND top = 0;
  bool focus_inside = false;
  {
    std::unique_lock lk(lock());
    if (foreign_is_proxy_locked(hwnd)) {
      lk.unlock();
      return foreign_activate(hwnd) ? TRUE : FALSE;
    }
    if (find_locked(hwnd) == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
    top = top_of_locked(hwnd);
    if (top == 0) return FALSE;
    HWND f = state().focus;
    focus_inside = f != 0 && is_descendant_locked(f, top);
  }
  // A focus already within this top-level is kept and only activation changes. Otherwise the
  // top-level itself takes the focus, and WinSetFocus activates it on the way.
  if (focus_inside)
    activate(top);
  else
    WinSetFocus(HWND_DESKTOP, top);
  return TRUE;
}

HWND WinQueryActiveWindow(HWND) {
  std::lock_guard lk(lock());
  HWND a = state().active;
  return a != 0 && find_locked(a) != nullptr ? a : 0;
}

BOOL WinSetCapture(HWND, HWND hwnd) {
  std::lock_guard lk(lock());
  // A zero handle passes the check and releases the capture.
  if (hwnd != 0 && (find_locked(hwnd) == nullptr || hwnd == HWND_DESKTOP)) return FALSE;
  state().capture = hwnd;
  return TRUE;
}

HWND WinQueryCapture(HWND) {
  std::lock_guard lk(lock());
  HWND c = state().capture;
  return c != 0 && find_locked(c) != nullptr ? c : 0;
}

BOOL WinQueryPointerPos(HWND, PPOINTL pptl) {
  if (pptl == nullptr) return FALSE;
  std::lock_guard lk(lock());
  *pptl = state().pointer;
  return TRUE;
}
