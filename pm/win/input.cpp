// Routing of device input: the capture window, else the window under the
// pointer (passing over windows that call themselves transparent); keys to
// the focus. Also makes double clicks, context menu requests and drags.
#include <cstdlib>

#include "dos/clock.h"
#include "win/state.h"

namespace pm::win {

HWND child_from_point_locked(Window* w, POINTL p, bool deep);

namespace {

// The last press that may become the first half of a double click. Button 0 matches no real
// button, so a cleared record never pairs.
struct Click {
  HWND hwnd = 0;
  int button = 0;
  ULONG time = 0;
  POINTL pt{0, 0};
};

// Button 2 from press to release. The window pressed gets the drag messages, even when the pointer
// has since moved over another.
struct Button2 {
  bool down = false;
  bool dragging = false;
  HWND hwnd = 0;
  POINTL press{0, 0};  // screen
};

Click g_last_click;  // guarded by lock()
Button2 g_b2;

// The right and top edges are exclusive: x = 10 with cx = 5 covers 10 to 14.
bool contains(const Window* w, POINTL p) {
  return p.x >= w->x && p.x < w->x + w->cx && p.y >= w->y && p.y < w->y + w->cy;
}

POINTL to_local_locked(const Window* w, POINTL screen) {
  POINTL o = origin_on_screen_locked(w);
  return POINTL{screen.x - o.x, screen.y - o.y};
}

// The deepest visible window at `screen` among the children of `parent`
// that lie below `after` in z-order (all of them when after is 0).
HWND window_at_locked(Window* parent, HWND after, POINTL screen) {
  // Siblings are skipped up to and including `after`. If it is no longer among the children,
  // nothing is found.
  bool past = after == 0;
  POINTL p = parent->hwnd == HWND_DESKTOP ? screen : to_local_locked(parent, screen);
  for (HWND c : parent->children) {
    if (!past) {
      past = c == after;
      continue;
    }
    Window* cw = find_locked(c);
    if (cw == nullptr || (cw->style & WS_VISIBLE) == 0 || !contains(cw, p)) continue;
    // The list runs topmost first, so the first child that contains the point settles the search.
    return child_from_point_locked(cw, POINTL{p.x - cw->x, p.y - cw->y}, true);
  }
  return 0;
}

// What lies beneath a window that let the pointer through: a lower
// sibling at the point, else the parent.
HWND beneath_locked(HWND hwnd, POINTL screen) {
  Window* w = find_locked(hwnd);
  if (w == nullptr) return 0;
  Window* p = find_any_locked(w->parent);
  if (p == nullptr) return 0;
  HWND below = window_at_locked(p, hwnd, screen);
  if (below != 0) return below;
  // The desktop is never a target; running out of windows there means no target.
  return p->hwnd == HWND_DESKTOP ? 0 : p->hwnd;
}

// A window takes input only if neither it nor an ancestor below the desktop is disabled.
bool enabled_chain_locked(const Window* w) {
  while (w != nullptr && w->hwnd != HWND_DESKTOP) {
    if (w->style & WS_DISABLED) return false;
    w = find_any_locked(w->parent);
  }
  return true;
}

// Finds the window for mouse input at `screen` and its hit-test answer.
// Sends WM_HITTEST, so it must be called without the lock.
HWND mouse_target(POINTL screen, LONG& hit) {
  HWND cand = 0;
  {
    std::lock_guard lk(lock());
    HWND cap = state().capture;
    // Capture bypasses both the hit test and the check for disabled windows.
    if (cap != 0 && find_locked(cap) != nullptr) {
      hit = HT_NORMAL;
      return cap;
    }
    cand = window_at_locked(find_any_locked(HWND_DESKTOP), 0, screen);
  }
  // The count bounds the walk even if window procedures rearrange windows while they answer.
  for (int guard = 0; cand != 0 && guard < 256; ++guard) {
    POINTL local;
    {
      std::lock_guard lk(lock());
      Window* w = find_locked(cand);
      if (w == nullptr) return 0;
      local = to_local_locked(w, screen);
    }
    MRESULT r = WinSendMsg(cand, WM_HITTEST,
                           MPFROM2SHORT(static_cast<USHORT>(local.x), static_cast<USHORT>(local.y)),
                           nullptr);
    hit = static_cast<LONG>(LONGFROMMR(r));
    if (hit == HT_TRANSPARENT) {
      std::lock_guard lk(lock());
      cand = beneath_locked(cand, screen);
      continue;
    }
    if (hit == HT_DISCARD || hit == HT_ERROR) return 0;
    std::lock_guard lk(lock());
    // The window may have been destroyed while it handled WM_HITTEST, so it is looked up again. A
    // disabled window ends the search with no target; the input does not fall through to what lies
    // beneath.
    Window* w = find_locked(cand);
    if (w == nullptr || !enabled_chain_locked(w)) return 0;
    return cand;
  }
  return 0;
}

// With `at` given, the message parameter holds that point while the QMSG still records the current
// pointer position. A window that is gone gets nothing.
void post_mouse_locked(HWND hwnd, ULONG msg, POINTL screen, LONG hit, USHORT kc,
                       const POINTL* at = nullptr) {
  Window* w = find_locked(hwnd);
  if (w == nullptr) return;
  POINTL p = to_local_locked(w, at != nullptr ? *at : screen);
  // Under capture the local point can be negative. The cast keeps the low 16 bits, so -5 travels
  // as 65531 and reads back as -5 when taken as a SHORT.
  QMSG m{hwnd,
         msg,
         MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y)),
         MPFROM2SHORT(static_cast<USHORT>(hit), kc),
         clock::now_ms(),
         screen,
         0};
  post_input_locked(w, m);
}

}  // namespace

void input_mouse(POINTL screen, Mouse event, USHORT kc) {
  LONG dbl_time = WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME);
  LONG dbl_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXDBLCLK);
  LONG dbl_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYDBLCLK);
  LONG motion_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXMOTIONSTART);
  LONG motion_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYMOTIONSTART);
  {
    std::lock_guard lk(lock());
    // Stored before any message goes out, so a WM_HITTEST handler that asks for the pointer gets
    // the new position.
    state().pointer = screen;
  }
  LONG hit = HT_NORMAL;
  HWND target = mouse_target(screen, hit);

  bool press = event == Mouse::b1down || event == Mouse::b2down || event == Mouse::b3down;
  if (press && target != 0) {
    // A press in another top-level activates it first, as users expect.
    HWND top = 0;
    {
      std::lock_guard lk(lock());
      top = top_of_locked(target);
      if (top == state().active) top = 0;
    }
    // Sends messages, so it runs between the locked sections and before the press is posted. If
    // the target dies meanwhile, post_mouse_locked drops the press.
    if (top != 0) WinSetActiveWindow(HWND_DESKTOP, top);
  }

  std::lock_guard lk(lock());
  ULONG now = clock::now_ms();
  switch (event) {
    case Mouse::move:
      // The drag starts once the pointer is strictly beyond the limit on either axis: with a limit
      // of 4, moving 4 does nothing and 5 starts it. WM_BEGINDRAG carries the press point, and the
      // `dragging` flag keeps it to one per press.
      if (g_b2.down && !g_b2.dragging &&
          (std::abs(screen.x - g_b2.press.x) > motion_cx ||
           std::abs(screen.y - g_b2.press.y) > motion_cy)) {
        g_b2.dragging = true;
        post_mouse_locked(g_b2.hwnd, WM_BEGINDRAG, screen, 0, 0, &g_b2.press);
      }
      if (target != 0) post_mouse_locked(target, WM_MOUSEMOVE, screen, hit, kc);
      break;
    case Mouse::b1down:
    case Mouse::b2down:
    case Mouse::b3down: {
      if (target == 0) break;
      int button = event == Mouse::b1down ? 1 : event == Mouse::b2down ? 2 : 3;
      ULONG base = button == 1 ? WM_BUTTON1DOWN : button == 2 ? WM_BUTTON2DOWN : WM_BUTTON3DOWN;
      // A double click needs the same window and button, within the time and distance limits,
      // which are themselves included.
      bool dbl = g_last_click.hwnd == target && g_last_click.button == button &&
                 now - g_last_click.time <= static_cast<ULONG>(dbl_time) &&
                 std::abs(screen.x - g_last_click.pt.x) <= dbl_cx &&
                 std::abs(screen.y - g_last_click.pt.y) <= dbl_cy;
      if (dbl) {
        // Forgetting the pair makes a third quick press a plain one: down, double click, down.
        g_last_click = Click{};
        // Relies on the message numbers running down, up, double click for each button.
        post_mouse_locked(target, base + 2, screen, hit, kc);
      } else {
        g_last_click = Click{target, button, now, screen};
        post_mouse_locked(target, base, screen, hit, kc);
      }
      if (button == 2) g_b2 = Button2{true, false, target, screen};
      break;
    }
    case Mouse::b1up:
    case Mouse::b3up:
      if (target != 0)
        post_mouse_locked(target, event == Mouse::b1up ? WM_BUTTON1UP : WM_BUTTON3UP, screen, hit,
                          kc);
      break;
    case Mouse::b2up: {
      if (target != 0) post_mouse_locked(target, WM_BUTTON2UP, screen, hit, kc);
      // The state is copied and cleared first, so a release ends the press whichever branch
      // follows.
      Button2 b = g_b2;
      g_b2 = Button2{};
      if (b.dragging)
        post_mouse_locked(b.hwnd, WM_ENDDRAG, screen, 0, 0);
      else if (b.down && target != 0) {
        // Only a press that never became a drag asks for a context menu, and the request goes to
        // the window under the release. After input_buttons_lost `down` is false, so just the
        // button-up is posted.
        Window* w = find_locked(target);
        if (w != nullptr) {
          POINTL p = to_local_locked(w, screen);
          post_input_locked(w,
                            QMSG{target, WM_CONTEXTMENU,
                                 MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y)),
                                 MPFROM2SHORT(0, FALSE), now, screen, 0});
        }
      }
      break;
    }
  }
}

void input_buttons_lost() {
  std::lock_guard lk(lock());
  g_b2 = Button2{};
}

void input_key(USHORT fs, ULONG ch, USHORT vk, UCHAR scan) {
  std::lock_guard lk(lock());
  State& s = state();
  Window* w = s.focus != 0 ? find_locked(s.focus) : nullptr;
  // Without a usable focus window, keys go to the active top-level; with neither, the key is
  // dropped.
  if (w == nullptr && s.active != 0) w = find_locked(s.active);
  if (w == nullptr) return;
  QMSG m{w->hwnd,   WM_CHAR, MPFROMSH2CH(fs, 1, scan), MPFROMCHARVK(ch, vk), clock::now_ms(),
         s.pointer, 0};
  post_input_locked(w, m);
}

}  // namespace pm::win
