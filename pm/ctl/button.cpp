// Buttons (WC_BUTTON): push buttons, check boxes, radio buttons, three-state
// boxes and owner-drawn user buttons. A press inside followed by a release
// inside (or Space on the focused button) is a click.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/builtin.h"
#include "ctl/control_pointer.h"
#include "ctl/draw3d.h"
#include "pm/ctl_frame.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::ctl {
namespace {

// Both sizes also enter the automatic width in WM_CREATE, so a change here moves the painting and
// the window size together.
constexpr LONG kBoxSize = 13;  // check box square and radio circle
constexpr LONG kBoxGap = 5;    // between the box and its text

// One per window: WM_CREATE allocates it, the window word at offset 0 holds it and WM_DESTROY
// frees it. Input handlers only change these fields and invalidate; the drawing itself waits for
// WM_PAINT, which reads them back.
struct Button {
  bool hilite = false;    // drawn pressed
  bool tracking = false;  // button 1 went down inside and has the capture
  bool space = false;     // Space is held
  bool focus = false;
  USHORT check = 0;  // 0, 1 or 2 (indeterminate)
  HPOINTER icon = 0;
  HBITMAP bitmap = 0;
};

// Null once WM_DESTROY has cleared the window word, so callers test the result before they use it.
Button* button_of(HWND hwnd) {
  return static_cast<Button*>(WinQueryWindowPtr(hwnd, 0));
}

ULONG style_of(HWND hwnd) {
  return WinQueryWindowULong(hwnd, QWL_STYLE);
}

// The primary style is a number in the low bits, not a set of flags. It has to be masked out and
// compared whole; testing it with a single & would confuse one kind with another.
ULONG kind_of(ULONG style) {
  return style & BS_PRIMARYSTYLES;
}

bool is_push(ULONG style) {
  return kind_of(style) == BS_PUSHBUTTON;
}

bool is_radio(ULONG style) {
  ULONG k = kind_of(style);
  return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON;
}

// Text beyond 255 characters is cut, for painting as well as for mnemonic matching.
std::string text_of(HWND hwnd) {
  char buf[256];
  WinQueryWindowText(hwnd, sizeof buf, buf);
  return buf;
}

USHORT id_of(HWND hwnd) {
  return WinQueryWindowUShort(hwnd, QWS_ID);
}

HWND owner_of(HWND hwnd) {
  return WinQueryWindow(hwnd, QW_OWNER);
}

// The class is compared first because the same low style bits mean something else in a sibling
// that is not a button.
bool is_radio_button(HWND hwnd) {
  char cls[8] = {};
  WinQueryClassName(hwnd, sizeof cls, cls);
  return std::string_view(cls) == WC_BUTTON && is_radio(style_of(hwnd));
}

// The radio buttons of hwnd's group, in z-order. A group starts at a
// sibling with WS_GROUP and runs to the next one.
std::vector<HWND> radio_group(HWND hwnd) {
  // The siblings are collected first because the group's start lies before hwnd and the
  // enumeration only runs forward. With siblings A (WS_GROUP), B, C (WS_GROUP), D, asking for B
  // walks back to A and stops at C, giving A and B. Without any WS_GROUP before hwnd the group
  // starts at the first sibling. Siblings that are not radio buttons stay out of the result but do
  // not end the group.
  std::vector<HWND> all;
  HENUM e = WinBeginEnumWindows(WinQueryWindow(hwnd, QW_PARENT));
  for (HWND w = WinGetNextWindow(e); w != 0; w = WinGetNextWindow(e)) all.push_back(w);
  WinEndEnumWindows(e);
  auto me = std::find(all.begin(), all.end(), hwnd);
  if (me == all.end()) return {hwnd};
  auto first = me;
  while (first != all.begin() && (style_of(*first) & WS_GROUP) == 0) --first;
  std::vector<HWND> group;
  for (auto it = first; it != all.end(); ++it) {
    // The first sibling usually carries WS_GROUP itself, which must not end the group at once.
    if (it != first && (style_of(*it) & WS_GROUP) != 0) break;
    if (is_radio_button(*it)) group.push_back(*it);
  }
  return group;
}

// Tells the owner nothing: a state set through BM_SETCHECK causes no BN_CLICKED. Only clicked()
// reports.
void set_check(HWND hwnd, USHORT state) {
  Button* b = button_of(hwnd);
  if (b == nullptr || b->check == state) return;
  b->check = state;
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

// An unchanged state causes no repaint, so the stream of mouse moves during a press costs nothing
// until the pointer crosses the edge.
void set_hilite(HWND hwnd, bool on) {
  Button* b = button_of(hwnd);
  if (b == nullptr || b->hilite == on) return;
  b->hilite = on;
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

// What a completed click does: auto styles change their state first, then
// the owner hears of it.
void clicked(HWND hwnd, bool pointer) {
  // Reached from a mouse release, a Space release and BM_CLICK. A push button posts its message,
  // so the owner acts later; the other kinds send WM_CONTROL and wait. The owner may destroy the
  // button during that send, which frees b, so neither this function nor its callers touch b
  // afterwards.
  Button* b = button_of(hwnd);
  ULONG style = style_of(hwnd);
  if (b == nullptr || !WinIsWindowEnabled(hwnd)) return;
  switch (kind_of(style)) {
    case BS_PUSHBUTTON: {
      // BS_SYSCOMMAND wins when BS_HELP is set as well.
      ULONG msg = (style & BS_SYSCOMMAND) ? WM_SYSCOMMAND
                  : (style & BS_HELP)     ? WM_HELP
                                          : WM_COMMAND;
      WinPostMsg(owner_of(hwnd), msg, MPFROMSHORT(id_of(hwnd)),
                 MPFROM2SHORT(CMDSRC_PUSHBUTTON, pointer ? TRUE : FALSE));
      return;
    }
    case BS_AUTOCHECKBOX:
      set_check(hwnd, b->check != 0 ? 0 : 1);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back to 0.
      set_check(hwnd, static_cast<USHORT>((b->check + 1) % 3));
      break;
    case BS_AUTORADIOBUTTON:
      // The others are cleared by message because each keeps its check in its own window. Clicking
      // the button that is already checked changes nothing, yet the owner still gets BN_CLICKED.
      for (HWND other : radio_group(hwnd))
        if (other != hwnd) WinSendMsg(other, BM_SETCHECK, MPFROMSHORT(0), nullptr);
      set_check(hwnd, 1);
      break;
    default:
      break;
  }
  WinSendMsg(owner_of(hwnd), WM_CONTROL, MPFROM2SHORT(id_of(hwnd), BN_CLICKED), MPFROMHWND(hwnd));
}

// ---- Painting ----------------------------------------------------------------

struct Colours {
  LONG fore, back;
};

// Disabling changes only the text colour; the background is looked up the same way in both states.
Colours colours(HWND hwnd, bool push) {
  LONG back = push ? draw3d::pp_color(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX,
                                      SYSCLR_BUTTONMIDDLE)
                   : draw3d::pp_color(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX,
                                      SYSCLR_DIALOGBACKGROUND);
  LONG fore =
      WinIsWindowEnabled(hwnd)
          ? draw3d::pp_color(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, SYSCLR_WINDOWTEXT)
          : draw3d::pp_color(hwnd, PP_DISABLEDFOREGROUNDCOLOR, PP_DISABLEDFOREGROUNDCOLORINDEX,
                             SYSCLR_MENUDISABLEDTEXT);
  return Colours{fore, back};
}

// The right and top edges of r are exclusive, hence the - 1 on those two sides.
void focus_mark(HPS hps, const RECTL& r, LONG rgb) {
  // A dotted outline: every other pixel.
  for (LONG x = r.xLeft; x < r.xRight; x += 2) {
    draw3d::fill(hps, RECTL{x, r.yBottom, x + 1, r.yBottom + 1}, rgb);
    draw3d::fill(hps, RECTL{x, r.yTop - 1, x + 1, r.yTop}, rgb);
  }
  for (LONG y = r.yBottom; y < r.yTop; y += 2) {
    draw3d::fill(hps, RECTL{r.xLeft, y, r.xLeft + 1, y + 1}, rgb);
    draw3d::fill(hps, RECTL{r.xRight - 1, y, r.xRight, y + 1}, rgb);
  }
}

// rc is a copy that shrinks as each border is drawn. A default button of 100 by 30 loses 1 pixel a
// side to the outline and 2 to the bevel, leaving 94 by 24 for the face.
void paint_push(HWND hwnd, HPS hps, const Button& b, ULONG style, RECTL rc) {
  Colours c = colours(hwnd, true);
  draw3d::fill(hps, rc, c.back);
  if ((style & BS_NOBORDER) == 0) {
    if (style & BS_DEFAULT) {
      draw3d::outline(hps, rc, draw3d::sys(SYSCLR_BUTTONDEFAULT));
      rc = RECTL{rc.xLeft + 1, rc.yBottom + 1, rc.xRight - 1, rc.yTop - 1};
    }
    if (b.hilite)
      draw3d::sunken(hps, rc, 2);
    else
      draw3d::raised(hps, rc, 2);
    rc = RECTL{rc.xLeft + 2, rc.yBottom + 2, rc.xRight - 2, rc.yTop - 2};
  }
  RECTL face = rc;
  // y grows upwards, so this moves the contents one pixel right and down. rc stays put, and the
  // focus mark with it.
  if (b.hilite) WinOffsetRect(0, &face, 1, -1);
  // A handle of 0 falls through, so a button whose icon or bitmap was not loaded shows its text.
  if ((style & BS_ICON) && b.icon != 0) {
    // The icon is a square that fits the smaller side and never exceeds the system icon size: on a
    // face of 94 by 24 with 32-pixel icons, side is 22 and x is 36. A bitmap is centred at its own
    // size instead.
    LONG side = std::min(face.xRight - face.xLeft, face.yTop - face.yBottom) - 2;
    side = std::min(side, WinQuerySysValue(HWND_DESKTOP, SV_CXICON));
    LONG x = (face.xLeft + face.xRight - side) / 2;
    LONG y = (face.yBottom + face.yTop - side) / 2;
    draw3d::draw_pointer(hps, b.icon, RECTL{x, y, x + side, y + side});
  } else if ((style & BS_BITMAP) && b.bitmap != 0) {
    SIZEL sz{0, 0};
    GpiQueryBitmapSize(b.bitmap, &sz);
    POINTL at{(face.xLeft + face.xRight - sz.cx) / 2, (face.yBottom + face.yTop - sz.cy) / 2};
    WinDrawBitmap(hps, b.bitmap, nullptr, &at, 0, 0, DBM_NORMAL);
  } else {
    std::string text = text_of(hwnd);
    WinDrawText(hps, -1, text.c_str(), &face, c.fore, c.back, DT_CENTER | DT_VCENTER | DT_MNEMONIC);
  }
  if (b.focus)
    focus_mark(hps, RECTL{rc.xLeft + 1, rc.yBottom + 1, rc.xRight - 1, rc.yTop - 1}, c.fore);
}

void paint_box(HWND hwnd, HPS hps, const Button& b, ULONG style, const RECTL& rc) {
  Colours c = colours(hwnd, false);
  draw3d::fill(hps, rc, c.back);
  // Centres the box vertically: in a window 20 high it runs from 3 up to 16.
  LONG y = (rc.yTop - rc.yBottom - kBoxSize) / 2 + rc.yBottom;
  RECTL box{rc.xLeft, y, rc.xLeft + kBoxSize, y + kBoxSize};
  bool enabled = WinIsWindowEnabled(hwnd) != FALSE;
  LONG well =
      b.hilite || !enabled ? draw3d::sys(SYSCLR_BUTTONMIDDLE) : draw3d::sys(SYSCLR_ENTRYFIELD);
  LONG ink = c.fore;
  if (is_radio(style)) {
    // GpiBox includes its end corner, so z is one less than the exclusive edge. Corner rounding
    // equal to the side turns each square into a circle: 13 pixels for the rim, 11 for the well, 5
    // for the dot.
    POINTL a{box.xLeft, box.yBottom};
    POINTL z{box.xRight - 1, box.yTop - 1};
    GpiSetColor(hps, draw3d::sys(SYSCLR_BUTTONDARK));
    GpiMove(hps, &a);
    GpiBox(hps, DRO_OUTLINEFILL, &z, kBoxSize, kBoxSize);
    POINTL a1{box.xLeft + 1, box.yBottom + 1};
    POINTL z1{box.xRight - 2, box.yTop - 2};
    GpiSetColor(hps, well);
    GpiMove(hps, &a1);
    GpiBox(hps, DRO_FILL, &z1, kBoxSize - 2, kBoxSize - 2);
    if (b.check != 0) {
      POINTL a2{box.xLeft + 4, box.yBottom + 4};
      POINTL z2{box.xRight - 5, box.yTop - 5};
      GpiSetColor(hps, ink);
      GpiMove(hps, &a2);
      GpiBox(hps, DRO_FILL, &z2, kBoxSize - 8, kBoxSize - 8);
    }
  } else {
    draw3d::fill(hps, box, well);
    draw3d::sunken(hps, box, 1);
    if (b.check == 1) {
      // A tick: down from the left, then up to the right, two pixels thick.
      GpiSetColor(hps, ink);
      // The second pass draws the same two strokes one pixel higher.
      for (int t = 0; t < 2; ++t) {
        POINTL p0{box.xLeft + 3, box.yBottom + 6 + t};
        POINTL p1{box.xLeft + 5, box.yBottom + 4 + t};
        POINTL p2{box.xLeft + 9, box.yBottom + 8 + t};
        GpiMove(hps, &p0);
        GpiLine(hps, &p1);
        GpiLine(hps, &p2);
      }
    } else if (b.check == 2) {
      draw3d::fill(hps, RECTL{box.xLeft + 3, box.yBottom + 3, box.xRight - 3, box.yTop - 3},
                   draw3d::sys(SYSCLR_BUTTONDARK));
    }
  }
  std::string text = text_of(hwnd);
  RECTL t{box.xRight + kBoxGap, rc.yBottom, rc.xRight, rc.yTop};
  // A copy, because the DT_QUERYEXTENT call below overwrites its rectangle with the size of the
  // text. The focus mark surrounds that text alone, limited to the window's right and top edges,
  // and is left out when there is no text.
  RECTL extent = t;
  WinDrawText(hps, -1, text.c_str(), &t, c.fore, c.back, DT_LEFT | DT_VCENTER | DT_MNEMONIC);
  if (b.focus && !text.empty()) {
    WinDrawText(hps, -1, text.c_str(), &extent, c.fore, c.back,
                DT_LEFT | DT_VCENTER | DT_MNEMONIC | DT_QUERYEXTENT);
    focus_mark(hps,
               RECTL{extent.xLeft - 1, extent.yBottom - 1, std::min(extent.xRight + 1, rc.xRight),
                     std::min(extent.yTop + 1, rc.yTop)},
               c.fore);
  }
}

ULONG draw_state(HWND hwnd, const Button& b) {
  ULONG s = 0;
  if (b.hilite) s |= BDS_HILITED;
  if (!WinIsWindowEnabled(hwnd)) s |= BDS_DISABLED;
  if (style_of(hwnd) & BS_DEFAULT) s |= BDS_DEFAULT;
  return s;
}

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (hps == 0) return;
  Button* b = button_of(hwnd);
  ULONG style = style_of(hwnd);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  if (b != nullptr && kind_of(style) == BS_USERBUTTON) {
    ULONG now = draw_state(hwnd, *b);
    // Sent, not posted: ub is on this stack and hps ends with WinEndPaint, so the owner must
    // finish drawing before the call returns.
    USERBUTTON ub{hwnd, hps, now, now};
    WinSendMsg(owner_of(hwnd), WM_CONTROL, MPFROM2SHORT(id_of(hwnd), BN_PAINT), &ub);
  } else if (b != nullptr) {
    draw3d::rgb_mode(hps);
    if (is_push(style))
      paint_push(hwnd, hps, *b, style, rc);
    else
      paint_box(hwnd, hps, *b, style, rc);
  }
  WinEndPaint(hps);
}

// ---- Input -----------------------------------------------------------------

bool inside(HWND hwnd, MPARAM mp1) {
  // The capture delivers positions left of or below the window too. The casts restore the sign: -1
  // arrives as 65535 and becomes -1 again.
  POINTL p{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  return WinPtInRect(0, &rc, &p) != FALSE;
}

void set_pointer(HWND hwnd) {
  set_control_pointer(hwnd, SPTR_ARROW);
}

// A press sets tracking and takes the capture, so the moves and the release come here even from
// outside the window. Sliding out lifts the button and sliding back presses it again. A double
// click counts as another press, so quick clicking loses none.
MRESULT mouse(HWND hwnd, Button& b, ULONG msg, MPARAM mp1) {
  switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
      if (!WinIsWindowEnabled(hwnd)) return MRFROMLONG(TRUE);
      if ((style_of(hwnd) & BS_NOPOINTERFOCUS) == 0) WinSetFocus(HWND_DESKTOP, hwnd);
      b.tracking = true;
      WinSetCapture(HWND_DESKTOP, hwnd);
      set_hilite(hwnd, true);
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
      if (b.tracking)
        set_hilite(hwnd, inside(hwnd, mp1));
      else
        set_pointer(hwnd);
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP: {
      if (!b.tracking) return MRFROMLONG(TRUE);
      b.tracking = false;
      // The capture may have gone to another window meanwhile and must not be taken from it.
      if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, 0);
      // Shown released before clicked() runs, since the owner may act, or destroy the button,
      // during that call.
      set_hilite(hwnd, false);
      if (inside(hwnd, mp1)) clicked(hwnd, true);
      return MRFROMLONG(TRUE);
    }
    default:
      return nullptr;
  }
}

// Space presses the focused button; its release clicks it.
bool key(HWND hwnd, Button& b, MPARAM mp1, MPARAM mp2) {
  // Space may arrive as a virtual key or as a character; either counts, but not together with Ctrl
  // or Alt.
  USHORT fs = SHORT1FROMMP(mp1);
  bool space = ((fs & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_SPACE) ||
               ((fs & KC_CHAR) && SHORT1FROMMP(mp2) == ' ');
  if (!space || (fs & (KC_CTRL | KC_ALT))) return false;
  if (!WinIsWindowEnabled(hwnd)) return true;
  if ((fs & KC_KEYUP) == 0) {
    // Key repeat sends more presses while Space is held; only the first one counts.
    if (!b.space) {
      b.space = true;
      set_hilite(hwnd, true);
    }
    return true;
  }
  // A release whose press went to another window finds space false and does not click.
  if (b.space) {
    b.space = false;
    set_hilite(hwnd, false);
    clicked(hwnd, false);
  }
  return true;
}

MRESULT EXPENTRY button_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Button* b = button_of(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto* nb = new Button;
      // Stored before the sizing below, which can send messages back to this procedure.
      WinSetWindowPtr(hwnd, 0, nb);
      const auto* cs = static_cast<const CREATESTRUCT*>(mp2);
      ULONG style = cs != nullptr ? cs->flStyle : 0;
      ULONG id = draw3d::resource_id(cs != nullptr ? cs->pszText : nullptr);
      if (is_push(style) && (style & BS_ICON) && id != 0)
        nb->icon = WinLoadPointer(HWND_DESKTOP, 0, id);
      // Loading a bitmap needs a presentation space, which is borrowed only for the call.
      if (is_push(style) && (style & BS_BITMAP) && id != 0) {
        HPS hps = WinGetPS(hwnd);
        nb->bitmap = GpiLoadBitmap(hps, 0, id, 0, 0);
        WinReleasePS(hps);
      }
      if ((style & BS_AUTOSIZE) && cs != nullptr && cs->pszText != nullptr) {
        HPS hps = WinGetPS(hwnd);
        // A rectangle this large keeps the measured text from being limited by it. For text 50
        // wide in a font 16 high, a push button becomes 66 by 26 and the box kinds 70 by 20.
        RECTL r{0, 0, 32767, 32767};
        WinDrawText(hps, -1, cs->pszText, &r, 0, 0, DT_QUERYEXTENT | DT_MNEMONIC);
        FONTMETRICS fm{};
        GpiQueryFontMetrics(hps, sizeof fm, &fm);
        WinReleasePS(hps);
        LONG cx = r.xRight - r.xLeft + (is_push(style) ? 16 : kBoxSize + kBoxGap + 2);
        LONG cy = fm.lMaxBaselineExt + (is_push(style) ? 10 : 4);
        WinSetWindowPos(hwnd, 0, 0, 0, cx, cy, SWP_SIZE);
      }
      return nullptr;
    }
    case WM_DESTROY:
      if (b != nullptr) {
        if (b->icon != 0) WinDestroyPointer(b->icon);
        if (b->bitmap != 0) GpiDeleteBitmap(b->bitmap);
        delete b;
      }
      // Messages that still arrive after this find null instead of freed memory.
      WinSetWindowPtr(hwnd, 0, nullptr);
      return nullptr;
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON1UP:
      if (b != nullptr) return mouse(hwnd, *b, msg, mp1);
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
      if (b != nullptr) return mouse(hwnd, *b, msg, mp1);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_CHAR:
      if (b != nullptr && key(hwnd, *b, mp1, mp2)) return MRFROMLONG(TRUE);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SETFOCUS:
      if (b != nullptr) {
        b->focus = LONGFROMMP(mp2) != FALSE;
        // The release of Space will go to the window that has the focus now, so the press is
        // dropped here without a click.
        if (!b->focus && b->space) {
          b->space = false;
          set_hilite(hwnd, false);
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return nullptr;
    case WM_ENABLE:
      // Disabling drops a press in progress: the later release finds neither flag set and clicks
      // nothing. The fields are set directly because the repaint follows anyway.
      if (b != nullptr && !LONGFROMMP(mp1)) {
        b->tracking = b->space = false;
        b->hilite = false;
      }
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case WM_SETWINDOWPARAMS: {
      // The default procedure has to take the new text first; the repaint then reads it.
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_PRESPARAMCHANGED:
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case BM_CLICK:
      if (b == nullptr || !WinIsWindowEnabled(hwnd)) return nullptr;
      // A nonzero mp1 only shows the button pressed; zero lifts it and clicks. The click needs no
      // earlier press.
      if (LONGFROMMP(mp1)) {
        set_hilite(hwnd, true);
      } else {
        set_hilite(hwnd, false);
        clicked(hwnd, false);
      }
      return nullptr;
    case BM_QUERYHILITE:
      return MRFROMLONG(b != nullptr && b->hilite ? TRUE : FALSE);
    case BM_SETHILITE: {
      bool old = b != nullptr && b->hilite;
      set_hilite(hwnd, LONGFROMMP(mp1) != FALSE);
      return MRFROMLONG(old ? TRUE : FALSE);
    }
    case BM_QUERYCHECK:
      return MRFROMLONG(b != nullptr ? b->check : 0);
    case BM_SETCHECK: {
      if (b == nullptr || is_push(style_of(hwnd))) return nullptr;
      USHORT old = b->check;
      // Limited to what the kind can show: 5 sent to a three-state box becomes 2, while 2 sent to
      // a plain check box becomes 1. The reply is the state before the change.
      auto v = static_cast<USHORT>(std::min<ULONG>(SHORT1FROMMP(mp1), 2));
      if (v == 2 && kind_of(style_of(hwnd)) != BS_3STATE &&
          kind_of(style_of(hwnd)) != BS_AUTO3STATE)
        v = 1;
      set_check(hwnd, v);
      return MRFROMLONG(old);
    }
    // The position counts from 0 among the group's radio buttons only, whichever of them is asked.
    // The answer is -1 when none is checked or hwnd is not a radio button.
    case BM_QUERYCHECKINDEX: {
      if (!is_radio(style_of(hwnd))) return MRFROMLONG(static_cast<ULONG>(-1));
      std::vector<HWND> group = radio_group(hwnd);
      for (size_t i = 0; i < group.size(); ++i)
        if (LONGFROMMR(WinSendMsg(group[i], BM_QUERYCHECK, nullptr, nullptr)) != 0)
          return MRFROMLONG(static_cast<ULONG>(i));
      return MRFROMLONG(static_cast<ULONG>(-1));
    }
    case BM_SETDEFAULT:
      // The last argument is the mask, so no other style bit changes.
      WinSetWindowBits(hwnd, QWL_STYLE, LONGFROMMP(mp1) ? BS_DEFAULT : 0, BS_DEFAULT);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return MRFROMLONG(TRUE);
    case WM_MATCHMNEMONIC:
      return MRFROMLONG(draw3d::matches_mnemonic(text_of(hwnd).c_str(), LONGFROMMP(mp1)) ? TRUE
                                                                                         : FALSE);
    case WM_ERASEBACKGROUND:
      // paint_push and paint_box begin by filling the whole window, so no separate erasing is
      // needed.
      return MRFROMLONG(FALSE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_button_class(HAB hab) {
  // The window words hold exactly one pointer, the Button that button_of reads at offset 0.
  WinRegisterClass(hab, WC_BUTTON, button_proc, CS_PARENTCLIP, sizeof(void*));
}

}  // namespace pm::ctl
