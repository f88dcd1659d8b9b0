// The scroll bar control (WC_SCROLLBAR): two arrows, a trough and a thumb.
// It only reports what the user does; the owner decides what a line or a
// page is and moves the thumb with SBM_SETPOS, except that SBS_AUTOTRACK
// lets the thumb follow the pointer by itself.
#include <algorithm>
#include <memory>

#include "ctl/builtin.h"
#include "ctl/control_pointer.h"
#include "pm/ctl_listbox.h"
#include "pm/gpi.h"

namespace pm::ctl {
namespace {

// Above the ids applications may use, so a subclass's timers never collide.
constexpr ULONG kRepeatTimer = TID_USERMAX + 1;
// Least length of a proportional thumb, so that a small visible share does not shrink it to
// nothing. layout() still cuts it to the trough when that is shorter.
constexpr LONG kMinThumb = 8;

// The dec parts lead towards first (top or left), the inc parts towards last. none means both that
// nothing is pressed and that a point hit a trough without a thumb.
enum class Part { none, dec_arrow, inc_arrow, dec_page, inc_page, thumb };

// State of one bar, owned by window word 0 from WM_CREATE to WM_DESTROY. The message handlers and
// drag() keep first <= pos <= last. pressed ties mouse, timer and painting together: press() sets
// it, drag() and repeat() act on it, release() clears it.
struct ScrollBar {
  HWND hwnd = 0;
  bool vertical = false;
  LONG first = 0, last = 0, pos = 0;
  LONG visible = 0, total = 0;  // thumb size; 0 and 0: a square thumb
  Part pressed = Part::none;
  bool repeating = false;  // the repeat timer runs at SV_SCROLLRATE already
  POINTL pointer{0, 0};    // last pointer position while pressed
  LONG grab = 0;           // pointer offset into the thumb while dragging
  LONG track = 0;          // position the thumb is dragged to
};

// Null before WM_CREATE has stored the state and after WM_DESTROY has cleared it. Sending to the
// owner can lead to the second case, so a pointer fetched before notify() is good afterwards only
// if notify() returned true.
ScrollBar* state_of(HWND hwnd) {
  return static_cast<ScrollBar*>(WinQueryWindowPtr(hwnd, 0));
}

// std::clamp needs first <= last, which holds because the bounds are sorted wherever they are
// stored.
LONG clamp_pos(const ScrollBar& sb, LONG p) {
  return std::clamp(p, sb.first, sb.last);
}

// Geometry along the bar: offsets measured from the top (vertical) or the
// left (horizontal) edge.
struct Layout {
  LONG length = 0;   // along the bar
  LONG breadth = 0;  // across it
  LONG arrow = 0;
  LONG trough_from = 0, trough_to = 0;
  LONG thumb_from = 0, thumb_len = 0;  // thumb_len 0: no thumb
};

// Works everything out afresh from the window's size and the state, so painting, hit testing and
// dragging share one geometry and a resize needs only a repaint.
Layout layout(const ScrollBar& sb) {
  Layout l;
  RECTL rc;
  WinQueryWindowRect(sb.hwnd, &rc);
  l.length = sb.vertical ? rc.yTop : rc.xRight;
  l.breadth = sb.vertical ? rc.xRight : rc.yTop;
  // Arrows are square until the bar gets too short, then they share its length: breadth 16 and
  // length 20 give two arrows of 10 and no trough.
  l.arrow = std::max<LONG>(0, std::min(l.breadth, l.length / 2));
  l.trough_from = l.arrow;
  l.trough_to = l.length - l.arrow;
  LONG trough = l.trough_to - l.trough_from;
  // An empty range or an empty trough leaves thumb_len at 0. This also keeps the division by last
  // - first below from dividing by zero.
  if (sb.last <= sb.first || trough <= 0) return l;
  if (sb.total > 0 && sb.visible > 0 && sb.visible < sb.total) {
    // The thumb takes the visible share of the trough: 25 of 100 in a trough of 200 gives 50. For
    // 1 of 100 the result 2 is raised to kMinThumb. The 64-bit product keeps large values from
    // overflowing.
    l.thumb_len = std::max<LONG>(
        kMinThumb, static_cast<LONG>(static_cast<int64_t>(trough) * sb.visible / sb.total));
  } else if (sb.total > 0 && sb.visible >= sb.total) {
    l.thumb_len = trough;
  } else {
    // Without usable sizes the thumb is as long as the bar is broad.
    l.thumb_len = std::min(l.breadth, trough);
  }
  l.thumb_len = std::min(l.thumb_len, trough);
  // While the thumb is held it is shown at track, since pos may stay behind until the owner sends
  // SBM_SETPOS.
  LONG shown = sb.pressed == Part::thumb ? sb.track : sb.pos;
  // The start of the thumb can move over trough - thumb_len pixels. With a trough of 200, a thumb
  // of 50 and a range of 0 to 100, position 50 puts it 150 * 50 / 100 = 75 past the arrow, and
  // position 100 puts its end at trough_to.
  l.thumb_from = l.trough_from + static_cast<LONG>(static_cast<int64_t>(trough - l.thumb_len) *
                                                   (shown - sb.first) / (sb.last - sb.first));
  return l;
}

// Window y grows upwards while offsets grow downwards, so a vertical bar is flipped: at length
// 100, y 99 is offset 0 and y 0 is offset 99.
LONG along(const ScrollBar& sb, const Layout& l, POINTL p) {
  return sb.vertical ? l.length - 1 - p.y : p.x;
}

// Spans include their start and exclude their end: with arrow 16, offset 15 is the arrow and 16
// belongs to the trough. The thumb_len test must precede the paging tests, as thumb_from is not
// set without a thumb.
Part hit(const ScrollBar& sb, POINTL p) {
  Layout l = layout(sb);
  LONG a = along(sb, l, p);
  if (a < l.arrow) return Part::dec_arrow;
  if (a >= l.trough_to) return Part::inc_arrow;
  if (l.thumb_len == 0) return Part::none;
  if (a < l.thumb_from) return Part::dec_page;
  if (a >= l.thumb_from + l.thumb_len) return Part::inc_page;
  return Part::thumb;
}

// A span along the bar as a window rectangle.
RECTL span(const ScrollBar& sb, const Layout& l, LONG from, LONG to) {
  // The same flip for a span: offsets 0 to 16 of a vertical bar 100 long become y 84 to 100.
  if (sb.vertical) return RECTL{0, l.length - to, l.breadth, l.length - from};
  return RECTL{from, 0, to, l.breadth};
}

// ---- Drawing ----------------------------------------------------------------

LONG sys(LONG clr) {
  return WinQuerySysColor(HWND_DESKTOP, clr, 0);
}

// Skips empty and inverted rectangles, so callers may pass spans of no length, such as the trough
// of a very short bar.
void fill(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, LONG rgb) {
  RECTL r{x0, y0, x1, y1};
  if (x1 > x0 && y1 > y0) WinFillRect(hps, &r, rgb);
}

// A raised (or, pressed, a sunken) button face.
void button(HPS hps, const RECTL& r, bool pressed) {
  fill(hps, r.xLeft, r.yBottom, r.xRight, r.yTop, sys(SYSCLR_BUTTONMIDDLE));
  // Swapping the two edge colours is all that makes the face look sunken. The dark edges are drawn
  // last and so own the corners where they meet the light ones.
  LONG light = sys(pressed ? SYSCLR_BUTTONDARK : SYSCLR_BUTTONLIGHT);
  LONG dark = sys(pressed ? SYSCLR_BUTTONLIGHT : SYSCLR_BUTTONDARK);
  fill(hps, r.xLeft, r.yTop - 1, r.xRight, r.yTop, light);
  fill(hps, r.xLeft, r.yBottom, r.xLeft + 1, r.yTop, light);
  fill(hps, r.xLeft, r.yBottom, r.xRight, r.yBottom + 1, dark);
  fill(hps, r.xRight - 1, r.yBottom, r.xRight, r.yTop, dark);
}

enum class Dir { up, down, left, right };

// A filled triangle centred in the rectangle, its tip pointing `dir`.
void arrow_mark(HPS hps, const RECTL& r, Dir dir, LONG rgb, bool pressed) {
  LONG w = r.xRight - r.xLeft, h = r.yTop - r.yBottom;
  // One row per step away from the tip, each two pixels wider than the last. A 15 by 15 button
  // gives 5 rows, from 1 to 9 pixels wide, centred on cx and cy; pressed moves the mark right and
  // down by one.
  LONG rows = std::max<LONG>(1, std::min(w, h) / 3);
  LONG cx = r.xLeft + w / 2 + (pressed ? 1 : 0);
  LONG cy = r.yBottom + h / 2 - (pressed ? 1 : 0);
  for (LONG i = 0; i < rows; ++i) {
    switch (dir) {
      case Dir::up:  // the tip row is the highest
        fill(hps, cx - i, cy + rows / 2 - i, cx + i + 1, cy + rows / 2 - i + 1, rgb);
        break;
      case Dir::down:
        fill(hps, cx - i, cy - rows / 2 + i, cx + i + 1, cy - rows / 2 + i + 1, rgb);
        break;
      case Dir::left:
        fill(hps, cx - rows / 2 + i, cy - i, cx - rows / 2 + i + 1, cy + i + 1, rgb);
        break;
      case Dir::right:
        fill(hps, cx + rows / 2 - i, cy - i, cx + rows / 2 - i + 1, cy + i + 1, rgb);
        break;
    }
  }
}

void paint(ScrollBar& sb) {
  HPS hps = WinBeginPaint(sb.hwnd, NULLHANDLE, nullptr);
  if (hps == NULLHANDLE) return;
  // Switches the presentation space to RGB colours, because sys() returns RGB values and not
  // colour indices.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  Layout l = layout(sb);
  RECTL trough = span(sb, l, l.trough_from, l.trough_to);
  fill(hps, trough.xLeft, trough.yBottom, trough.xRight, trough.yTop, sys(SYSCLR_SCROLLBAR));
  // A disabled bar or one with an empty range keeps its trough and arrows, but gets dimmed marks
  // and no thumb.
  bool active = sb.last > sb.first && WinIsWindowEnabled(sb.hwnd);
  // The same test by which repeat() decides whether to go on sending, so the held look and the
  // scrolling stop together.
  bool inside = sb.pressed != Part::none && hit(sb, sb.pointer) == sb.pressed;
  // Paging shows which side of the thumb is held.
  if (inside && (sb.pressed == Part::dec_page || sb.pressed == Part::inc_page)) {
    RECTL held = sb.pressed == Part::dec_page
                     ? span(sb, l, l.trough_from, l.thumb_from)
                     : span(sb, l, l.thumb_from + l.thumb_len, l.trough_to);
    fill(hps, held.xLeft, held.yBottom, held.xRight, held.yTop, sys(SYSCLR_BUTTONDARK));
  }
  LONG mark = sys(active ? SYSCLR_WINDOWTEXT : SYSCLR_BUTTONDARK);
  RECTL dec = span(sb, l, 0, l.arrow);
  RECTL inc = span(sb, l, l.trough_to, l.length);
  bool dec_down = inside && sb.pressed == Part::dec_arrow;
  bool inc_down = inside && sb.pressed == Part::inc_arrow;
  button(hps, dec, dec_down);
  button(hps, inc, inc_down);
  arrow_mark(hps, dec, sb.vertical ? Dir::up : Dir::left, mark, dec_down);
  arrow_mark(hps, inc, sb.vertical ? Dir::down : Dir::right, mark, inc_down);
  if (active && l.thumb_len > 0)
    button(hps, span(sb, l, l.thumb_from, l.thumb_from + l.thumb_len), false);
  WinEndPaint(hps);
}

// ---- Behaviour --------------------------------------------------------------

// Tells the owner; false when the owner destroyed the bar meanwhile.
bool notify(HWND hwnd, LONG pos, USHORT cmd) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (owner != NULLHANDLE) {
    // Orientation is read before the send. WinSendMsg returns only after the owner has handled the
    // message, and by then the state may be deleted.
    ScrollBar* sb = state_of(hwnd);
    ULONG msg = sb != nullptr && sb->vertical ? WM_VSCROLL : WM_HSCROLL;
    // The position travels as 16 bits: -5 goes out as 65531, and the owner gets -5 back by reading
    // it as a SHORT.
    WinSendMsg(owner, msg, MPFROMSHORT(WinQueryWindowUShort(hwnd, QWS_ID)),
               MPFROM2SHORT(static_cast<USHORT>(pos), cmd));
  }
  return WinIsWindow(0, hwnd) && state_of(hwnd) != nullptr;
}

// Serves the arrows and the paging areas only; press() and repeat() return before calling it for
// the thumb or for none.
USHORT command_of(Part p) {
  switch (p) {
    case Part::dec_arrow:
      return SB_LINEUP;
    case Part::inc_arrow:
      return SB_LINEDOWN;
    case Part::dec_page:
      return SB_PAGEUP;
    case Part::inc_page:
      return SB_PAGEDOWN;
    default:
      return 0;
  }
}

POINTL point_of(MPARAM mp1) {
  return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
}

void set_pointer(HWND hwnd) {
  set_control_pointer(hwnd, SPTR_ARROW);
}

void press(HWND hwnd, POINTL p) {
  ScrollBar* sb = state_of(hwnd);
  // With an empty range there is nothing to scroll, so even the arrows ignore the press.
  if (sb == nullptr || sb->last <= sb->first) return;
  Part part = hit(*sb, p);
  if (part == Part::none) return;
  // The capture brings moves and the release here even when the pointer leaves the bar, so that
  // release() gets to end the press.
  WinSetCapture(HWND_DESKTOP, hwnd);
  sb->pressed = part;
  sb->pointer = p;
  sb->repeating = false;
  WinInvalidateRect(hwnd, nullptr, FALSE);
  if (part == Part::thumb) {
    Layout l = layout(*sb);
    sb->grab = along(*sb, l, p) - l.thumb_from;
    sb->track = sb->pos;
    return;
  }
  // The first step is sent at once and the timer waits SV_FIRSTSCROLLRATE before the next. If the
  // owner destroyed the bar in answer, no timer may be started for it.
  if (!notify(hwnd, sb->pos, command_of(part))) return;
  WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kRepeatTimer,
                static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_FIRSTSCROLLRATE)));
}

void drag(HWND hwnd, POINTL p) {
  ScrollBar* sb = state_of(hwnd);
  if (sb == nullptr || sb->pressed == Part::none) return;
  // Has to be worked out before the stored pointer is overwritten, since it compares the old
  // position with the new one.
  bool was_inside = hit(*sb, sb->pointer) == sb->pressed;
  sb->pointer = p;
  if (sb->pressed != Part::thumb) {
    if ((hit(*sb, p) == sb->pressed) != was_inside) WinInvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  Layout l = layout(*sb);
  // Pixels the thumb can move. With none left, because it fills the trough, the position stays at
  // first.
  LONG room = l.trough_to - l.trough_from - l.thumb_len;
  LONG want = sb->first;
  if (room > 0) {
    LONG offset = along(*sb, l, p) - sb->grab - l.trough_from;
    // The reverse of the placing in layout(), with room / 2 added to round to the nearest
    // position. For room 150 and a range of 0 to 100, offset 76 gives (7600 + 75) / 150 = 51.
    // Offsets beyond the trough give values out of range, which clamp_pos() brings back.
    want =
        sb->first + static_cast<LONG>(
                        (static_cast<int64_t>(offset) * (sb->last - sb->first) + room / 2) / room);
  }
  want = clamp_pos(*sb, want);
  // Several pixels can map to one position, so the owner hears only of real changes.
  if (want == sb->track) return;
  sb->track = want;
  // Without SBS_AUTOTRACK pos stays as it was during the drag, and SBM_QUERYPOS goes on returning
  // the old value.
  if (WinQueryWindowULong(hwnd, QWL_STYLE) & SBS_AUTOTRACK) sb->pos = want;
  WinInvalidateRect(hwnd, nullptr, FALSE);
  notify(hwnd, want, SB_SLIDERTRACK);
}

void repeat(HWND hwnd) {
  ScrollBar* sb = state_of(hwnd);
  // A tick can still arrive when nothing is held, for instance if the press ended while press()
  // was waiting for the owner. The timer then stops itself.
  if (sb == nullptr || sb->pressed == Part::none || sb->pressed == Part::thumb) {
    WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kRepeatTimer);
    return;
  }
  if (!sb->repeating) {
    sb->repeating = true;
    // Starting a timer under an id already in use resets it, so this replaces the long first delay
    // with the shorter repeat rate. repeating makes it happen once per press.
    WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kRepeatTimer,
                  static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE)));
  }
  // Paging stops once the thumb has reached the pointer; arrows wait while
  // the pointer is off them and go on when it comes back.
  if (hit(*sb, sb->pointer) != sb->pressed) return;
  // Sends the current pos, not a new one. The thumb moves only if the owner answers with
  // SBM_SETPOS.
  notify(hwnd, sb->pos, command_of(sb->pressed));
}

void release(HWND hwnd) {
  ScrollBar* sb = state_of(hwnd);
  if (sb == nullptr || sb->pressed == Part::none) return;
  Part part = sb->pressed;
  // Cleared before anything is sent, so a message that comes in while the owner is handling the
  // notification finds no press in progress. From here layout() shows the thumb at pos again.
  sb->pressed = Part::none;
  WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kRepeatTimer);
  if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
  WinInvalidateRect(hwnd, nullptr, FALSE);
  if (part == Part::thumb) {
    // track still holds the last dragged position. The owner may move or destroy the bar while
    // handling this, hence the early return and the fresh state pointer.
    if (!notify(hwnd, sb->track, SB_SLIDERPOSITION)) return;
    sb = state_of(hwnd);
  }
  // Closes each press, after single steps as well as after a drag, with the position the owner has
  // left in place.
  notify(hwnd, sb->pos, SB_ENDSCROLL);
}

bool key(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  ScrollBar* sb = state_of(hwnd);
  USHORT fs = SHORT1FROMMP(mp1);
  if (sb == nullptr || !(fs & KC_VIRTUALKEY)) return false;
  USHORT cmd = 0;
  switch (SHORT2FROMMP(mp2)) {
    case VK_UP:
    case VK_LEFT:
      cmd = SB_LINEUP;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      cmd = SB_LINEDOWN;
      break;
    case VK_PAGEUP:
      cmd = SB_PAGEUP;
      break;
    case VK_PAGEDOWN:
      cmd = SB_PAGEDOWN;
      break;
    default:
      return false;
  }
  // The release of a handled key is taken too, but sends nothing, since the press has already sent
  // its own SB_ENDSCROLL.
  if (fs & KC_KEYUP) return true;
  // The state is fetched again because the owner has usually moved pos in answer to the first
  // message; SB_ENDSCROLL then carries the new position.
  if (notify(hwnd, sb->pos, cmd)) notify(hwnd, state_of(hwnd)->pos, SB_ENDSCROLL);
  return true;
}

MRESULT EXPENTRY scrollbar_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  ScrollBar* sb = state_of(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto fresh = std::make_unique<ScrollBar>();
      fresh->hwnd = hwnd;
      const auto* cs = static_cast<const CREATESTRUCT*>(mp2);
      fresh->vertical = cs != nullptr && (cs->flStyle & SBS_VERT);
      const auto* cd = static_cast<const SBCDATA*>(mp1);
      // The creation data counts only with SBS_THUMBSIZE and a cb that covers the whole structure.
      // Otherwise the range stays 0 to 0 and no thumb shows until SBM_SETSCROLLBAR sets one.
      if (cs != nullptr && (cs->flStyle & SBS_THUMBSIZE) && cd != nullptr &&
          cd->cb >= sizeof(SBCDATA)) {
        fresh->first = std::min(cd->posFirst, cd->posLast);
        fresh->last = std::max(cd->posFirst, cd->posLast);
        // Must follow the two bounds, which clamp_pos() reads.
        fresh->pos = clamp_pos(*fresh, cd->posThumb);
        fresh->visible = std::max<SHORT>(cd->cVisible, 0);
        fresh->total = std::max<SHORT>(cd->cTotal, 0);
      }
      // Ownership passes to the window word here; WM_DESTROY deletes the object.
      WinSetWindowPtr(hwnd, 0, fresh.release());
      return MRFROMLONG(FALSE);
    }
    case WM_DESTROY:
      if (sb != nullptr) {
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kRepeatTimer);
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        // Cleared before the delete, so that state_of() never returns a dangling pointer.
        WinSetWindowPtr(hwnd, 0, nullptr);
        delete sb;
      }
      return nullptr;
    case WM_PAINT:
      if (sb == nullptr) break;
      paint(*sb);
      return nullptr;
    case SBM_SETSCROLLBAR: {
      if (sb == nullptr) return MRFROMLONG(FALSE);
      auto a = static_cast<SHORT>(SHORT1FROMMP(mp2));
      auto b = static_cast<SHORT>(SHORT2FROMMP(mp2));
      // The bounds may come in either order: 100 and 0 are stored as 0 to 100, and the position is
      // clamped to the new range, not the old one.
      LONG first = std::min(a, b), last = std::max(a, b);
      LONG pos = std::clamp<LONG>(static_cast<SHORT>(SHORT1FROMMP(mp1)), first, last);
      if (first != sb->first || last != sb->last || pos != sb->pos) {
        sb->first = first;
        sb->last = last;
        sb->pos = pos;
        WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return MRFROMLONG(TRUE);
    }
    case SBM_SETPOS: {
      if (sb == nullptr) return MRFROMLONG(FALSE);
      LONG pos = clamp_pos(*sb, static_cast<SHORT>(SHORT1FROMMP(mp1)));
      // The owner may send this for each notification, so an unchanged position costs no repaint.
      if (pos != sb->pos) {
        sb->pos = pos;
        WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return MRFROMLONG(TRUE);
    }
    case SBM_QUERYPOS:
      return sb == nullptr ? nullptr : MRFROMSHORT(static_cast<USHORT>(sb->pos));
    case SBM_QUERYRANGE:
      return sb == nullptr
                 ? nullptr
                 : MRFROM2SHORT(static_cast<USHORT>(sb->first), static_cast<USHORT>(sb->last));
    case SBM_SETTHUMBSIZE: {
      if (sb == nullptr) return MRFROMLONG(FALSE);
      LONG visible = SHORT1FROMMP(mp1), total = SHORT2FROMMP(mp1);
      if (visible != sb->visible || total != sb->total) {
        sb->visible = visible;
        sb->total = total;
        WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      press(hwnd, point_of(mp1));
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
      drag(hwnd, point_of(mp1));
      set_pointer(hwnd);
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
      release(hwnd);
      return MRFROMLONG(TRUE);
    case WM_TIMER:
      // Other timers, such as those of a subclass, go on to the default procedure.
      if (LONGFROMMP(mp1) != kRepeatTimer) break;
      repeat(hwnd);
      return nullptr;
    case WM_CHAR:
      if (key(hwnd, mp1, mp2)) return MRFROMLONG(TRUE);
      break;
    case WM_ENABLE:
    case WM_SIZE:
      // Painting depends on the enabled state and the size, so both changes need a full repaint
      // before the default handling.
      WinInvalidateRect(hwnd, nullptr, FALSE);
      break;
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void register_scrollbar_class(HAB hab) {
  WinRegisterClass(hab, WC_SCROLLBAR, scrollbar_proc, CS_PUBLIC, 4);
}

}  // namespace pm::ctl
