// Update regions, the surfaces of top-level windows and where each window
// may draw.
#include <algorithm>

#include "drv/driver.h"
#include "win/state.h"

namespace pm::win {

namespace {

// CS_PARENTCLIP: the window does not cut itself out of its parent, which
// paints beneath it; what it leaves undrawn shows the parent.
bool parent_clipped_locked(const Window* w) {
  return w->cls != nullptr && (w->cls->style & CS_PARENTCLIP) != 0;
}

}  // namespace

// Marks rgn, given in w's own coordinates, as needing paint, and carries it down the tree. Call
// with the lock held. For the desktop neither rgn nor children is consulted: each top-level window
// is invalidated whole, with its children.
void invalidate_locked(Window* w, const Region& rgn, bool children) {
  if (w == nullptr) return;
  if (w->hwnd == HWND_DESKTOP) {
    for (HWND c : w->children) {
      Window* cw = find_locked(c);
      if (cw != nullptr) invalidate_locked(cw, Region(RECTL{0, 0, cw->cx, cw->cy}), true);
    }
    return;
  }
  if (w->hwnd == HWND_OBJECT || w->destroying) return;
  Region r = rgn;
  r.intersect(RECTL{0, 0, w->cx, w->cy});
  // Also ends the recursion at children the region does not touch.
  if (r.empty()) return;
  for (const RECTL& rc : r.rects()) w->update.add(rc);
  // Lists the window once and wakes its thread. A hidden window stays listed, but peek_locked
  // makes no WM_PAINT for it until it is visible.
  add_paint_locked(w);
  for (HWND c : w->children) {
    Window* cw = find_locked(c);
    // A child that leaves its parent unclipped is painted over with it, so
    // it paints again afterwards.
    if (cw == nullptr || (!children && !parent_clipped_locked(cw))) continue;
    // A child at 10,20 sees the parent area 0,0 to 50,50 as -10,-20 to 40,30; the recursive call
    // then cuts that to the child's size.
    Region cr = r;
    cr.offset(-cw->x, -cw->y);
    invalidate_locked(cw, cr, children);
  }
}

// The reference points into the window, so copy the surface before giving up the lock. The size is
// brought up to date on each call, so a resize takes effect when the next paint target is asked
// for.
const gpi::Surface& ensure_surface_locked(Window* top) {
  top->surface = top->surface ? top->surface.resized(top->cx, top->cy)
                              : gpi::Surface::create(top->cx, top->cy);
  return top->surface;
}

// True with an empty visible region means the window exists but is hidden; surface and origin are
// filled in even then.
bool paint_target(HWND hwnd, PaintTarget& out) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return false;
  HWND top = top_of_locked(hwnd);
  Window* tw = find_locked(top);
  if (tw == nullptr) return false;
  out.top = top;
  out.surface = ensure_surface_locked(tw);
  out.top_cy = tw->cy;
  out.visible.clear();
  POINTL o{0, 0};
  // The top-level's own position is left out, since the origin counts from its lower left corner:
  // a button at 5,5 in a panel at 20,30 gets 25,35.
  for (Window* a = w; a != tw; a = find_locked(a->parent)) {
    o.x += a->x;
    o.y += a->y;
  }
  out.origin = o;
  if (!is_visible_locked(w)) return true;

  // Start with the window, clip by each ancestor, and cut out what lies on
  // top: the window's children and every higher sibling along the way.
  Region vis(RECTL{0, 0, w->cx, w->cy});
  for (HWND c : w->children) {
    Window* cw = find_locked(c);
    if (cw != nullptr && (cw->style & WS_VISIBLE) && !parent_clipped_locked(cw))
      vis.subtract(RECTL{cw->x, cw->y, cw->x + cw->cx, cw->y + cw->cy});
  }
  // For a window at 10,20 in a parent of 100 by 80, the first step gives dx -10 and dy -20, so the
  // parent's area is -10,-20 to 90,60 in w's coordinates.
  LONG dx = 0, dy = 0;  // from the current level's coordinates to w's
  for (Window* a = w; a != tw && !vis.empty();) {
    Window* p = find_locked(a->parent);
    if (p == nullptr) break;
    dx -= a->x;
    dy -= a->y;
    vis.intersect(RECTL{dx, dy, dx + p->cx, dy + p->cy});
    // Children are listed topmost first, so those before `a` lie above it and the rest cannot
    // cover it. CS_PARENTCLIP makes no difference between siblings.
    for (HWND s : p->children) {
      if (s == a->hwnd) break;
      Window* sw = find_locked(s);
      if (sw != nullptr && (sw->style & WS_VISIBLE))
        vis.subtract(RECTL{dx + sw->x, dy + sw->y, dx + sw->x + sw->cx, dy + sw->y + sw->cy});
    }
    a = p;
  }
  out.visible = vis;
  return true;
}

bool take_update(HWND hwnd, Region& out) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return false;
  // Copying and clearing under one lock means an invalidation that comes later is kept for the
  // next paint instead of being lost.
  out = w->update;
  w->update.clear();
  return true;
}

// Shows a drawn rectangle, given in hwnd's coordinates, on the display. It is shifted to the
// top-level's coordinates and cut to its size first.
void damage(HWND hwnd, const RECTL& rc) {
  HWND top = 0;
  RECTL r = rc;
  gpi::Surface s;
  {
    std::lock_guard lk(lock());
    Window* w = find_locked(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return;
    top = top_of_locked(hwnd);
    Window* tw = find_locked(top);
    if (tw == nullptr || !tw->surface) return;
    for (Window* a = w; a != tw; a = find_locked(a->parent)) {
      r.xLeft += a->x;
      r.xRight += a->x;
      r.yBottom += a->y;
      r.yTop += a->y;
    }
    r = rect_intersect(r, RECTL{0, 0, tw->cx, tw->cy});
    if (rect_empty(r)) return;
    s = tw->surface;
  }
  // The lock is already released here, so other threads can go on using the window tree while the
  // driver works.
  s.flush();
  drv::current().present(top, drv::Pixels{s.data(), s.width(), s.height(), s.stride()}, r);
}

}  // namespace pm::win

using namespace pm::win;

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd == 0 ? HWND_DESKTOP : hwnd);
  if (w == nullptr) return FALSE;
  RECTL r = prcl != nullptr ? *prcl : RECTL{0, 0, w->cx, w->cy};
  invalidate_locked(w, pm::Region(r), fIncludeChildren != FALSE);
  return TRUE;
}

BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
  std::vector<std::pair<Window*, RECTL>> todo{
      {w, prcl != nullptr ? *prcl : RECTL{0, 0, w->cx, w->cy}}};
  while (!todo.empty()) {
    auto [x, r] = todo.back();
    todo.pop_back();
    // Without a rectangle each window visited loses its whole update region, including the
    // children. The window stays in its queue's paint list until peek_locked finds the region
    // empty and drops it.
    if (prcl == nullptr)
      x->update.clear();
    else
      x->update.subtract(r);
    if (!fIncludeChildren) continue;
    for (HWND c : x->children) {
      Window* cw = find_locked(c);
      if (cw != nullptr)
        todo.push_back(
            {cw, RECTL{r.xLeft - cw->x, r.yBottom - cw->y, r.xRight - cw->x, r.yTop - cw->y}});
    }
  }
  return TRUE;
}

BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
  if (prcl != nullptr) *prcl = w->update.bounds();
  return w->update.empty() ? FALSE : TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
  std::vector<HWND> dirty;
  {
    std::lock_guard lk(lock());
    Window* w = find_locked(hwnd);
    if (w == nullptr) return FALSE;
    std::vector<Window*> stack{w};
    while (!stack.empty()) {
      Window* x = stack.back();
      stack.pop_back();
      if (!x->update.empty() && is_visible_locked(x)) dirty.push_back(x->hwnd);
      // Pushed in reverse so they pop in list order: with children A and B, A and everything
      // inside it comes before B, and a parent comes before its children.
      for (auto it = x->children.rbegin(); it != x->children.rend(); ++it)
        if (Window* c = find_locked(*it)) stack.push_back(c);
    }
  }
  // Sent after the lock is released because WinSendMsg takes it itself. Handles are kept rather
  // than pointers, since one window's paint may destroy another; WinSendMsg looks each one up
  // again.
  for (HWND h : dirty) WinSendMsg(h, WM_PAINT, nullptr, nullptr);
  return TRUE;
}
