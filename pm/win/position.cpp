// Window positions, sizes, z-order, visibility and coordinate mapping.
#include <algorithm>
#include <cstring>

#include "drv/driver.h"
#include "win/foreign.h"
#include "win/state.h"

namespace pm::win {
namespace {

RECTL rect_in_parent(const Window* w) {
  return RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy};
}

RECTL screen_rect_locked(const Window* w) {
  POINTL o = origin_on_screen_locked(w);
  return RECTL{o.x, o.y, o.x + w->cx, o.y + w->cy};
}

// Here fl describes the present state, not a request, and hwndInsertBehind is left at zero.
void fill_swp(const Window* w, SWP& swp) {
  swp = SWP{};
  swp.cx = w->cx;
  swp.cy = w->cy;
  swp.x = w->x;
  swp.y = w->y;
  swp.hwnd = w->hwnd;
  swp.fl = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
  if (w->style & WS_MINIMIZED) swp.fl |= SWP_MINIMIZE;
  if (w->style & WS_MAXIMIZED) swp.fl |= SWP_MAXIMIZE;
}

// Applies one SWP under the lock; returns whether anything moved, so the
// caller knows whether to tell the window. `hints`: a frame was shown, see
// show_top_locked.
bool apply_locked(Window* w, const SWP& swp, ULONG fl, bool& hints) {
  Window* parent = find_any_locked(w->parent);
  if (parent == nullptr) return false;
  bool top = w->parent == HWND_DESKTOP;
  // Taken before anything changes: the old rectangle is needed at the end to repaint what the
  // window uncovered.
  RECTL before = rect_in_parent(w);
  bool was_visible = (w->style & WS_VISIBLE) != 0;
  bool changed = false;
  bool resized = false;

  if ((fl & SWP_SIZE) && (swp.cx != w->cx || swp.cy != w->cy)) {
    // A negative size becomes 0, so the rectangles built from it never turn inside out.
    w->cx = std::max<LONG>(swp.cx, 0);
    w->cy = std::max<LONG>(swp.cy, 0);
    changed = resized = true;
  }
  if ((fl & SWP_MOVE) && (swp.x != w->x || swp.y != w->y)) {
    w->x = swp.x;
    w->y = swp.y;
    changed = true;
  }
  if (fl & SWP_ZORDER) {
    auto& c = parent->children;
    HWND behind = swp.hwndInsertBehind;
    // A window asked to go behind itself keeps its place.
    if (behind != w->hwnd) {
      // Removed before the search for `behind`, since erasing would invalidate the iterator found.
      // In A, B, C, putting C behind A first leaves A, B and then gives A, C, B. A `behind` that
      // is not among the siblings puts the window on top.
      c.erase(std::remove(c.begin(), c.end(), w->hwnd), c.end());
      auto it = (behind == HWND_BOTTOM) ? c.end() : c.begin();
      if (behind != HWND_TOP && behind != HWND_BOTTOM) {
        auto b = std::find(c.begin(), c.end(), behind);
        it = b == c.end() ? c.begin() : b + 1;
      }
      c.insert(it, w->hwnd);
      changed = true;
      if (top) {
        auto pos = std::find(c.begin(), c.end(), w->hwnd);
        // 0 tells the driver that nothing lies above the window.
        HWND above = pos == c.begin() ? 0 : *(pos - 1);
        drv::current().restack_top(w->hwnd, above);
      }
    }
  }
  // The order settles conflicting flags: maximise wins over minimise, restore clears both, and
  // hide wins over show.
  if (fl & SWP_MINIMIZE) w->style = (w->style | WS_MINIMIZED) & ~WS_MAXIMIZED;
  if (fl & SWP_MAXIMIZE) w->style = (w->style | WS_MAXIMIZED) & ~WS_MINIMIZED;
  if (fl & SWP_RESTORE) w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
  if (fl & SWP_SHOW) w->style |= WS_VISIBLE;
  if (fl & SWP_HIDE) w->style &= ~WS_VISIBLE;
  bool now_visible = (w->style & WS_VISIBLE) != 0;
  if (now_visible != was_visible) changed = true;

  if (top) {
    if (fl & (SWP_SIZE | SWP_MOVE)) drv::current().place_top(w->hwnd, screen_rect_locked(w));
    if (now_visible != was_visible) hints = show_top_locked(w);
    // The display minimises a top-level its own way (an icon in a task bar).
    if (now_visible && (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)))
      drv::current().set_minimized(w->hwnd, (w->style & WS_MINIMIZED) != 0);
  }
  // SWP_NOREDRAW leaves out only the invalidation; the new position, style and stacking stay in
  // force.
  if (!changed || (fl & SWP_NOREDRAW)) return changed;

  // What was uncovered belongs to the parent and the siblings beneath.
  if (!top && was_visible) invalidate_locked(parent, Region(before), true);
  // A child that moved must be drawn again at its new place in the top-level's surface. A visible
  // top-level that only moved keeps its surface, so it needs no paint.
  if (now_visible && (resized || !top || now_visible != was_visible))
    invalidate_locked(w, Region(RECTL{0, 0, w->cx, w->cy}), true);
  return changed;
}

}  // namespace
}  // namespace pm::win

using namespace pm::win;
using pm::Region;

// Works in three steps: let the window adjust the request, apply it under the lock, then report
// the result. The lock is free around the messages, because WinSendMsg takes it and runs window
// procedures.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  // swp[0] is the new state and swp[1] the old one; WM_WINDOWPOSCHANGED gets both as an array.
  SWP swp[2] = {};
  {
    std::lock_guard lk(lock());
    Window* w = find_locked(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
    fill_swp(w, swp[1]);
  }
  // Values the caller did not ask to change start out as the current ones, so the window procedure
  // sees a complete position.
  swp[0] = swp[1];
  swp[0].fl = fl;
  if (fl & SWP_SIZE) {
    swp[0].cx = cx;
    swp[0].cy = cy;
  }
  if (fl & SWP_MOVE) {
    swp[0].x = x;
    swp[0].y = y;
  }
  swp[0].hwndInsertBehind = hwndInsertBehind;
  if ((fl & SWP_NOADJUST) == 0) {
    // The procedure may change swp[0] in place, and its numbers are the ones applied. Which parts
    // are applied still follows the caller's fl.
    WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, &swp[0], nullptr);
    swp[0].hwnd = hwnd;
  }
  bool hints = false;
  {
    std::lock_guard lk(lock());
    // Looked up again because the procedure may have destroyed the window while the lock was free.
    Window* w = find_locked(hwnd);
    if (w == nullptr) return FALSE;
    apply_locked(w, swp[0], fl, hints);
    // The refill reports what was really stored, for instance a width of 0 where -5 was asked for.
    // It would also replace the request flags with the present state, so they are saved around it.
    ULONG keep = swp[0].fl;
    fill_swp(w, swp[0]);
    swp[0].fl = keep;
    swp[0].hwndInsertBehind = hwndInsertBehind;
  }
  if (fl & SWP_ACTIVATE) WinSetActiveWindow(HWND_DESKTOP, hwnd);
  // A call that only activates the window sends no position message.
  if (fl & (SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_HIDE | SWP_MINIMIZE | SWP_MAXIMIZE |
            SWP_RESTORE))
    WinSendMsg(hwnd, WM_WINDOWPOSCHANGED, swp, MPFROMLONG(fl));
  if (hints) send_top_hints(hwnd);
  return TRUE;
}

// The entries are applied one after another, not as a unit: a failure makes the result FALSE, but
// later entries are still tried and earlier ones stay.
BOOL WinSetMultWindowPos(HAB, PSWP pswp, ULONG cswp) {
  if (pswp == nullptr) return FALSE;
  BOOL ok = TRUE;
  for (ULONG i = 0; i < cswp; ++i) {
    const SWP& s = pswp[i];
    if (!WinSetWindowPos(s.hwnd, s.hwndInsertBehind, s.x, s.y, s.cx, s.cy, s.fl)) ok = FALSE;
  }
  return ok;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
  if (pswp == nullptr) return FALSE;
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return FALSE;
  fill_swp(w, *pswp);
  return TRUE;
}

// In the window's own coordinates, so the lower left corner is 0,0 wherever the window stands.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
  if (prcl == nullptr) return FALSE;
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return FALSE;
  *prcl = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
  if (prgptl == nullptr || cwpt < 0) return FALSE;
  std::lock_guard lk(lock());
  Window* from = find_any_locked(hwndFrom == 0 ? HWND_DESKTOP : hwndFrom);
  Window* to = find_any_locked(hwndTo == 0 ? HWND_DESKTOP : hwndTo);
  if (from == nullptr || to == nullptr) return FALSE;
  POINTL a = origin_on_screen_locked(from);
  POINTL b = origin_on_screen_locked(to);
  for (LONG i = 0; i < cwpt; ++i) {
    // Goes by way of the screen: with `from` at 100,50 and `to` at 30,20, the point 5,5 becomes
    // 75,35.
    prgptl[i].x += a.x - b.x;
    prgptl[i].y += a.y - b.y;
  }
  return TRUE;
}

namespace pm::win {

// The topmost visible child of w containing p (w's coordinates), descending
// when deep; w itself when none does.
HWND child_from_point_locked(Window* w, POINTL p, bool deep) {
  for (HWND c : w->children) {
    Window* cw = find_locked(c);
    if (cw == nullptr || (cw->style & WS_VISIBLE) == 0) continue;
    // Left and bottom edges belong to the child, right and top edges do not: a child at x 10 with
    // width 5 takes 10 to 14. Children are listed topmost first, so the first hit decides and
    // siblings below it are not tried.
    if (p.x >= cw->x && p.x < cw->x + cw->cx && p.y >= cw->y && p.y < cw->y + cw->cy) {
      if (!deep) return c;
      return child_from_point_locked(cw, POINTL{p.x - cw->x, p.y - cw->y}, true);
    }
  }
  return w->hwnd;
}

}  // namespace pm::win

// The point is in hwnd's coordinates; outside the window the answer is 0. Without fChildren the
// search stops at the immediate children.
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren) {
  if (pptl == nullptr) return 0;
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return 0;
  if (pptl->x < 0 || pptl->y < 0 || pptl->x >= w->cx || pptl->y >= w->cy) return 0;
  return child_from_point_locked(w, *pptl, fChildren != FALSE);
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
  // The zeros are ignored, since no size, move or z-order flag is set.
  return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  return w != nullptr && is_visible_locked(w) ? TRUE : FALSE;
}

BOOL WinIsWindowShowing(HWND hwnd) {
  return WinIsWindowVisible(hwnd);
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
  {
    std::lock_guard lk(lock());
    Window* w = find_locked(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
    bool was = (w->style & WS_DISABLED) == 0;
    // Nothing to change, so the window gets no WM_ENABLE.
    if (was == (fEnable != FALSE)) return TRUE;
    if (fEnable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    if (!fEnable) {
      State& s = state();
      // A disabled window must not keep the capture, nor may a window inside it.
      if (s.capture != 0 && is_descendant_locked(s.capture, hwnd)) s.capture = 0;
    }
  }
  WinSendMsg(hwnd, WM_ENABLE, MPFROMLONG(fEnable ? TRUE : FALSE), nullptr);
  return TRUE;
}

// Looks at the window's own style only; a disabled parent does not count.
BOOL WinIsWindowEnabled(HWND hwnd) {
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// Switching update off hides the window from drawing without uncovering
// anything; switching it on shows it and repaints it whole.
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable) {
  std::unique_lock lk(lock());
  // For another program's window only switching on does something; switching off returns FALSE.
  if (foreign_is_proxy_locked(hwnd)) {
    lk.unlock();
    return fEnable && foreign_show(hwnd) ? TRUE : FALSE;
  }
  Window* w = find_locked(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
  if (!fEnable) {
    w->style &= ~WS_VISIBLE;
    return TRUE;
  }
  bool was = (w->style & WS_VISIBLE) != 0;
  w->style |= WS_VISIBLE;
  // show_top_locked runs only for a top-level that was hidden; switching on one already visible
  // just repaints it.
  bool hints = w->parent == HWND_DESKTOP && !was && show_top_locked(w);
  invalidate_locked(w, Region(RECTL{0, 0, w->cx, w->cy}), true);
  // Released before send_top_hints, which is called without the lock in WinSetWindowPos too.
  lk.unlock();
  if (hints) send_top_hints(hwnd);
  return TRUE;
}
