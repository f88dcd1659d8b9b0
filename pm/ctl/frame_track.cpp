// Moving and sizing frames with the pointer or the keyboard. A hidden
// tracker window takes the capture (and, when the keyboard started it, the
// focus) and follows the pointer and the arrow keys, so the frame controls
// that started the tracking (and anything that subclasses them) never see
// the moves.
#include "ctl/frame_track.h"

#include <algorithm>

#include "pm/ctl_frame.h"
#include "pm/win.h"
#include "win/top.h"

namespace pm::ctl {
namespace {

constexpr const char* kTrackClass = "#PmFrameTrack";

struct Track {
  HWND frame = 0;
  USHORT button = 0;
  POINTL start{0, 0};      // screen
  POINTL now{0, 0};        // where the pointer or the arrow keys have taken it
  RECTL rect{0, 0, 0, 0};  // the frame at the start, parent coordinates
  TRACKINFO ti{};
  HWND focus = 0;  // given back at the end of a keyboard tracking
};

// One press of an arrow key moves the tracked edges this far.
constexpr LONG kKeyStep = 8;

// One tracking at a time per thread: a new one ends the old.
thread_local HWND t_tracker = 0;

Track* track_of(HWND hwnd) {
  return static_cast<Track*>(WinQueryWindowPtr(hwnd, 0));
}

// Keeps one dimension between the minimum and maximum tracking sizes,
// moving the edge that is being dragged.
void clamp_span(LONG& lo, LONG& hi, bool moving_lo, LONG min, LONG max) {
  LONG span = std::clamp(hi - lo, std::max<LONG>(min, 0), std::max<LONG>(max, min));
  if (moving_lo)
    lo = hi - span;
  else
    hi = lo + span;
}

RECTL tracked_rect(const Track& t, POINTL p) {
  LONG dx = p.x - t.start.x;
  LONG dy = p.y - t.start.y;
  const TRACKINFO& ti = t.ti;
  if (ti.cxGrid > 1) dx = dx / ti.cxGrid * ti.cxGrid;
  if (ti.cyGrid > 1) dy = dy / ti.cyGrid * ti.cyGrid;
  RECTL r = t.rect;
  ULONG fs = ti.fs;
  if ((fs & TF_MOVE) == TF_MOVE) {
    r = RECTL{r.xLeft + dx, r.yBottom + dy, r.xRight + dx, r.yTop + dy};
    if (fs & TF_ALLINBOUNDARY) {
      const RECTL& b = ti.rclBoundary;
      LONG sx = std::max<LONG>(0, b.xLeft - r.xLeft) - std::max<LONG>(0, r.xRight - b.xRight);
      LONG sy = std::max<LONG>(0, b.yBottom - r.yBottom) - std::max<LONG>(0, r.yTop - b.yTop);
      r = RECTL{r.xLeft + sx, r.yBottom + sy, r.xRight + sx, r.yTop + sy};
    }
    return r;
  }
  if (fs & TF_LEFT) r.xLeft += dx;
  if (fs & TF_RIGHT) r.xRight += dx;
  if (fs & TF_BOTTOM) r.yBottom += dy;
  if (fs & TF_TOP) r.yTop += dy;
  if (fs & TF_ALLINBOUNDARY) {
    const RECTL& b = ti.rclBoundary;
    r.xLeft = std::max(r.xLeft, b.xLeft);
    r.yBottom = std::max(r.yBottom, b.yBottom);
    r.xRight = std::min(r.xRight, b.xRight);
    r.yTop = std::min(r.yTop, b.yTop);
  }
  clamp_span(r.xLeft, r.xRight, (fs & TF_LEFT) != 0, ti.ptlMinTrackSize.x, ti.ptlMaxTrackSize.x);
  clamp_span(r.yBottom, r.yTop, (fs & TF_BOTTOM) != 0, ti.ptlMinTrackSize.y, ti.ptlMaxTrackSize.y);
  return r;
}

void follow_to(HWND hwnd, POINTL p) {
  Track* t = track_of(hwnd);
  if (t == nullptr) return;
  t->now = p;
  RECTL r = tracked_rect(*t, p);
  SWP now{};
  if (!WinQueryWindowPos(t->frame, &now)) return;
  if (now.x == r.xLeft && now.y == r.yBottom && now.cx == r.xRight - r.xLeft &&
      now.cy == r.yTop - r.yBottom)
    return;
  WinSetWindowPos(t->frame, 0, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom,
                  SWP_MOVE | SWP_SIZE);
}

void follow(HWND hwnd, MPARAM mp1) {
  // The tracker sits at the screen origin, so its coordinates are the screen's.
  follow_to(hwnd,
            POINTL{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))});
}

void finish(HWND hwnd) {
  if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, 0);
  if (Track* t = track_of(hwnd); t != nullptr && t->focus != 0) {
    HWND back = t->focus;
    t->focus = 0;
    if (WinQueryFocus(HWND_DESKTOP) == hwnd && WinIsWindow(0, back))
      WinSetFocus(HWND_DESKTOP, back);
  }
  if (t_tracker == hwnd) t_tracker = 0;
  WinDestroyWindow(hwnd);
}

// The arrow keys move the tracked edges, Enter keeps the result and Esc
// puts the frame back where it was.
bool key(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  Track* t = track_of(hwnd);
  USHORT fs = SHORT1FROMMP(mp1);
  if (t == nullptr || (fs & KC_KEYUP) || (fs & KC_VIRTUALKEY) == 0) return false;
  POINTL p = t->now;
  switch (SHORT2FROMMP(mp2)) {
    case VK_LEFT:
      p.x -= kKeyStep;
      break;
    case VK_RIGHT:
      p.x += kKeyStep;
      break;
    case VK_UP:
      p.y += kKeyStep;
      break;
    case VK_DOWN:
      p.y -= kKeyStep;
      break;
    case VK_NEWLINE:
    case VK_ENTER:
      finish(hwnd);
      return true;
    case VK_ESC:
      follow_to(hwnd, t->start);
      finish(hwnd);
      return true;
    default:
      return true;  // nothing else reaches the frame while it is being tracked
  }
  follow_to(hwnd, p);
  return true;
}

USHORT button_of_up(ULONG msg) {
  switch (msg) {
    case WM_BUTTON1UP:
      return 1;
    case WM_BUTTON2UP:
      return 2;
    case WM_BUTTON3UP:
      return 3;
    default:
      return 0;
  }
}

MRESULT EXPENTRY track_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      WinSetWindowPtr(hwnd, 0, mp1);
      return nullptr;
    case WM_DESTROY:
      delete track_of(hwnd);
      WinSetWindowPtr(hwnd, 0, nullptr);
      return nullptr;
    case WM_MOUSEMOVE:
      // The pointer shape stays whatever the starter set (a size arrow, a hand).
      follow(hwnd, mp1);
      return MRFROMLONG(TRUE);
    case WM_CHAR:
      return MRFROMLONG(key(hwnd, mp1, mp2) ? TRUE : FALSE);
    case WM_BUTTON1UP:
    case WM_BUTTON2UP:
    case WM_BUTTON3UP: {
      Track* t = track_of(hwnd);
      if (t != nullptr && t->button == button_of_up(msg)) {
        follow(hwnd, mp1);
        finish(hwnd);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DBLCLK: {
      Track* t = track_of(hwnd);
      if (t != nullptr && t->button == 0) {
        follow(hwnd, mp1);
        finish(hwnd);
      }
      return MRFROMLONG(TRUE);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// A window manager moves and sizes top-levels with the pointer better than
// we can (it knows the other windows and the screen edges); it is given the
// limits just asked for, so a subclassed frame's minimum still holds. The
// keyboard's Move and Size stay ours: window managers differ too much in
// whether and how they take those over.
bool hand_over(HWND frame, const Track& t) {
  if (t.button == 0 || WinQueryWindow(frame, QW_PARENT) != HWND_DESKTOP) return false;
  return win::hand_track_to_display(frame, t.ti.fs & TF_MOVE, t.start,
                                    SIZEL{t.ti.ptlMinTrackSize.x, t.ti.ptlMinTrackSize.y},
                                    SIZEL{t.ti.ptlMaxTrackSize.x, t.ti.ptlMaxTrackSize.y});
}

}  // namespace

void register_track_class(HAB hab) {
  WinRegisterClass(hab, kTrackClass, track_proc, 0, sizeof(void*));
}

bool begin_track(HWND frame, ULONG tf, USHORT button) {
  if (!WinIsWindow(0, frame) || (tf & TF_MOVE) == 0) return false;
  if (t_tracker != 0 && WinIsWindow(0, t_tracker)) finish(t_tracker);

  auto* t = new Track;
  t->frame = frame;
  t->button = button;
  HAB hab = WinQueryAnchorBlock(frame);
  if (!WinQueryMsgPos(hab, &t->start)) WinQueryPointerPos(HWND_DESKTOP, &t->start);
  SWP swp{};
  WinQueryWindowPos(frame, &swp);
  t->rect = RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
  t->ti.fs = tf;
  t->ti.rclTrack = t->rect;
  if (!WinSendMsg(frame, WM_QUERYTRACKINFO, MPFROMLONG(tf), &t->ti)) {
    delete t;
    return false;
  }
  if ((t->ti.fs & TF_MOVE) == 0) t->ti.fs |= tf & TF_MOVE;
  if (hand_over(frame, *t)) {
    delete t;
    return true;
  }
  // The tracker is the only window that sees the pointer until the end.
  HWND tracker =
      WinCreateWindow(HWND_OBJECT, kTrackClass, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 0, t, nullptr);
  if (tracker == 0) {
    delete t;
    return false;
  }
  t_tracker = tracker;
  t->now = t->start;
  WinSetCapture(HWND_DESKTOP, tracker);
  if (button == 0) {
    // Started from the keyboard: the keys are the tracker's until the end.
    t->focus = WinQueryFocus(HWND_DESKTOP);
    WinSetFocus(HWND_DESKTOP, tracker);
  }
  return true;
}

}  // namespace pm::ctl
