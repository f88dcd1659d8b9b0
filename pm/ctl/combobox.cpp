// The combo box (WC_COMBOBOX): a field that shows the selected item, a
// button, and a list box. CBS_DROPDOWNLIST and CBS_DROPDOWN keep the list in
// a hidden top-level window that pops up below the field (above it when the
// screen ends first); CBS_SIMPLE keeps it as a child below the field. The
// list box does the list's work; the combo box only forwards the LM_
// messages to it and turns its notifications into CBN_ ones.
//
// While the popup shows, it has the focus and the capture: its own keys and
// clicks work as in any list box, a click outside it closes it unchosen, and
// a release on an item, Enter or a double click chooses. The list reaches
// the combo box as its owner, so Esc (unhandled by the list) arrives here.
#include <algorithm>
#include <memory>
#include <string>

#include "ctl/builtin.h"
#include "ctl/control_pointer.h"
#include "ctl/draw3d.h"
#include "gpi/font.h"
#include "pm/ctl_combo.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_listbox.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "win/top.h"

namespace pm::ctl {
namespace {

constexpr LONG kBevel = 2;
constexpr LONG kTextInset = 3;
constexpr LONG kDefaultRows = 8;
constexpr ULONG kListId = 0x8101;
constexpr ULONG kEntryId = 0x8102;
constexpr USHORT kVkF4 = VK_F1 + 3;

struct Combo {
  HWND hwnd = 0;
  HWND list = 0;
  HWND entry = 0;  // CBS_DROPDOWN and CBS_SIMPLE
  ULONG kind = CBS_DROPDOWNLIST;
  LONG field_cy = 0;  // height of the field row
  LONG list_cy = 0;   // height the popup list was given room for
  LONG row_cy = 0;
  bool showing = false;
  bool hilite = false;
  bool focused = false;
  bool button_down = false;   // drawn pressed
  bool list_pressed = false;  // button 1 went down on one of the popup's rows
  bool quiet = false;         // selection changes of our own, not the user's
  LONG sel_at_open = LIT_NONE;
};

PFNWP g_list_proc = nullptr;  // the list box class procedure, under our subclass

Combo* combo_of(HWND hwnd) {
  return static_cast<Combo*>(WinQueryWindowPtr(hwnd, 0));
}

USHORT id_of(HWND hwnd) {
  return WinQueryWindowUShort(hwnd, QWS_ID);
}

LONG send_long(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}

MPARAM lp(LONG v) {
  return MPFROMLONG(static_cast<ULONG>(v));
}

bool is_popup(const Combo& c) {
  return c.kind != CBS_SIMPLE;
}

void notify(HWND hwnd, USHORT code) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (owner != NULLHANDLE)
    WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id_of(hwnd), code), MPFROMHWND(hwnd));
}

// Rows the popup shows at most: what the creator's height left for it.
LONG popup_rows(const Combo& c) {
  return c.list_cy > c.row_cy ? c.list_cy / c.row_cy : kDefaultRows;
}

LONG selection(const Combo& c) {
  return send_long(c.list, LM_QUERYSELECTION, lp(LIT_FIRST));
}

std::string item_text(const Combo& c, LONG i) {
  LONG n = send_long(c.list, LM_QUERYITEMTEXTLENGTH, lp(i));
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  LONG got = send_long(c.list, LM_QUERYITEMTEXT,
                       MPFROM2LONG(static_cast<ULONG>(i), static_cast<ULONG>(s.size())), s.data());
  s.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
  return s;
}

// The field shows the selected item; a list without a selection shows nothing.
void sync_text(Combo& c) {
  LONG sel = selection(c);
  std::string t = sel >= 0 ? item_text(c, sel) : std::string();
  if (c.entry != NULLHANDLE)
    WinSetWindowText(c.entry, t.c_str());
  else
    WinSetWindowText(c.hwnd, t.c_str());
}

// ---- Geometry -------------------------------------------------------------------

LONG button_cx() {
  return WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
}

RECTL field_rect(HWND hwnd, const Combo& c) {
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  return RECTL{0, rc.yTop - c.field_cy, rc.xRight, rc.yTop};
}

RECTL button_rect(HWND hwnd, const Combo& c) {
  RECTL f = field_rect(hwnd, c);
  return RECTL{std::max(f.xLeft, f.xRight - button_cx()), f.yBottom, f.xRight, f.yTop};
}

bool inside(const RECTL& r, POINTL p) {
  return p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop;
}

POINTL point_of(MPARAM mp1) {
  return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
}

LONG font_height(HWND hwnd) {
  HPS hps = WinGetPS(hwnd);
  POINTL box[TXTBOX_COUNT] = {};
  GpiQueryTextBox(hps, 1, " ", TXTBOX_COUNT, box);
  WinReleasePS(hps);
  return std::max<LONG>(box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y, 1);
}

// The list lives outside the combo box's window tree when it pops up, so it
// gets the combo box's font explicitly.
void copy_font(HWND from, HWND to) {
  std::string name;
  if (pm::gpi::window_font_name(from, name))
    WinSetPresParam(to, PP_FONTNAMESIZE, static_cast<ULONG>(name.size() + 1), name.data());
}

void measure(Combo& c) {
  c.row_cy = font_height(c.list) + 2;  // a little air between the rows of a popup
  WinSendMsg(c.list, LM_SETITEMHEIGHT, lp(c.row_cy), nullptr);
  c.field_cy = font_height(c.hwnd) + 2 * (kBevel + kTextInset) - 2;
}

// Places the entry field and the simple style's list inside the window.
void layout(Combo& c) {
  RECTL rc;
  WinQueryWindowRect(c.hwnd, &rc);
  RECTL f = field_rect(c.hwnd, c);
  if (c.entry != NULLHANDLE) {
    LONG right = c.kind == CBS_SIMPLE ? f.xRight : button_rect(c.hwnd, c).xLeft;
    WinSetWindowPos(c.entry, HWND_TOP, f.xLeft, f.yBottom, right - f.xLeft, f.yTop - f.yBottom,
                    SWP_MOVE | SWP_SIZE);
  }
  if (c.kind == CBS_SIMPLE)
    WinSetWindowPos(c.list, HWND_TOP, 0, 0, rc.xRight, std::max<LONG>(0, f.yBottom),
                    SWP_MOVE | SWP_SIZE | SWP_SHOW);
}

// Drop-down styles keep only the field row as their window, so that the
// windows beneath stay uncovered; the rest of the height asked for is the
// popup's.
void fit_adjust(Combo& c, SWP& swp) {
  if (!is_popup(c) || !(swp.fl & SWP_SIZE) || c.field_cy <= 0 || swp.cy == c.field_cy) return;
  if (!(swp.fl & SWP_MOVE)) {
    SWP now{};
    WinQueryWindowPos(c.hwnd, &now);
    swp.x = now.x;
    swp.y = now.y;
    swp.fl |= SWP_MOVE;
  }
  if (swp.cy > c.field_cy) c.list_cy = swp.cy - c.field_cy;
  swp.y += swp.cy - c.field_cy;
  swp.cy = c.field_cy;
}

// ---- The popup --------------------------------------------------------------

void hide_popup(Combo& c) {
  if (!c.showing) return;
  c.showing = false;
  c.list_pressed = false;
  c.button_down = false;
  if (WinQueryCapture(HWND_DESKTOP) == c.list) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
  pm::win::set_popup_grab(0);
  WinShowWindow(c.list, FALSE);
  WinInvalidateRect(c.hwnd, nullptr, FALSE);
  HWND back = c.entry != NULLHANDLE ? c.entry : c.hwnd;
  if (WinQueryFocus(HWND_DESKTOP) == c.list || WinQueryFocus(HWND_DESKTOP) == 0)
    WinSetFocus(HWND_DESKTOP, back);
}

void show_popup(Combo& c) {
  if (c.showing || !is_popup(c) || !WinIsWindowEnabled(c.hwnd)) return;
  notify(c.hwnd, CBN_SHOWLIST);
  if (combo_of(c.hwnd) != &c) return;
  LONG n = std::max<LONG>(1, send_long(c.list, LM_QUERYITEMCOUNT));
  LONG rows = std::clamp<LONG>(n, 1, std::max<LONG>(1, popup_rows(c)));
  LONG cy = rows * c.row_cy + 3;  // the list's frame: two pixels below, one above
  RECTL f = field_rect(c.hwnd, c);
  POINTL corner[2] = {{f.xLeft, f.yBottom}, {f.xRight, f.yTop}};
  WinMapWindowPoints(c.hwnd, HWND_DESKTOP, corner, 2);
  LONG y = corner[0].y - cy;
  if (y < 0) {
    LONG screen_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    if (corner[1].y + cy <= screen_cy) y = corner[1].y;
  }
  c.sel_at_open = selection(c);
  WinSetWindowPos(c.list, HWND_TOP, corner[0].x, y, corner[1].x - corner[0].x, cy,
                  SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
  if (c.sel_at_open >= 0) {
    c.quiet = true;
    WinSendMsg(c.list, LM_SETTOPINDEX, lp(std::max<LONG>(0, c.sel_at_open - rows + 1)), nullptr);
    c.quiet = false;
  }
  c.showing = true;
  c.button_down = true;
  WinInvalidateRect(c.hwnd, nullptr, FALSE);
  WinSetFocus(HWND_DESKTOP, c.list);
  WinSetCapture(HWND_DESKTOP, c.list);
  pm::win::set_popup_grab(c.list);
}

void choose(Combo& c) {
  if (!c.showing) return;
  hide_popup(c);
  LONG sel = selection(c);
  sync_text(c);
  if (sel != c.sel_at_open) notify(c.hwnd, CBN_LBSELECT);
}

void cancel(Combo& c) {
  if (!c.showing) return;
  c.quiet = true;
  if (c.sel_at_open >= 0)
    WinSendMsg(c.list, LM_SELECTITEM, lp(c.sel_at_open), MPFROMLONG(TRUE));
  else
    WinSendMsg(c.list, LM_SELECTITEM, lp(LIT_NONE), MPFROMLONG(FALSE));
  c.quiet = false;
  hide_popup(c);
}

// The popup list's subclass: clicks outside close it, a release on a row
// chooses, and the scroll bar gets its clicks although the list holds the
// capture.
MRESULT EXPENTRY popup_list_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  Combo* c = owner != NULLHANDLE ? combo_of(owner) : nullptr;
  if (c == nullptr || c->list != hwnd || !c->showing) return g_list_proc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON3DOWN: {
      RECTL rc;
      WinQueryWindowRect(hwnd, &rc);
      POINTL p = point_of(mp1);
      if (!inside(rc, p)) {
        cancel(*c);
        return MRFROMLONG(TRUE);
      }
      if (msg != WM_BUTTON1DOWN && msg != WM_BUTTON1DBLCLK) return MRFROMLONG(TRUE);
      POINTL at = p;
      HWND child = WinWindowFromPoint(hwnd, &at, TRUE);
      if (child != NULLHANDLE && child != hwnd) {
        // The scroll bar tracks with a capture of its own and says
        // SB_ENDSCROLL when let go; the capture comes back to us then.
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinMapWindowPoints(hwnd, child, &p, 1);
        return WinSendMsg(child, WM_BUTTON1DOWN,
                          MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y)), mp2);
      }
      c->list_pressed = true;
      return g_list_proc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1UP: {
      MRESULT r = g_list_proc(hwnd, msg, mp1, mp2);
      c = combo_of(owner);
      if (c == nullptr || !c->showing) return r;
      RECTL rc;
      WinQueryWindowRect(hwnd, &rc);
      bool pressed = c->list_pressed;
      c->list_pressed = false;
      if (pressed && inside(rc, point_of(mp1))) {
        choose(*c);
      } else {
        WinSetCapture(HWND_DESKTOP, hwnd);
      }
      return r;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      MRESULT r = g_list_proc(hwnd, msg, mp1, mp2);
      c = combo_of(owner);
      if (c != nullptr && c->showing && SHORT2FROMMP(mp2) == SB_ENDSCROLL)
        WinSetCapture(HWND_DESKTOP, hwnd);
      return r;
    }
    default:
      return g_list_proc(hwnd, msg, mp1, mp2);
  }
}

// ---- Painting -------------------------------------------------------------------

void draw_arrow(HPS hps, const RECTL& r, LONG rgb) {
  // A small downward triangle over a bar, centred.
  LONG cx = (r.xLeft + r.xRight) / 2;
  LONG top = (r.yBottom + r.yTop) / 2 + 3;
  GpiSetColor(hps, rgb);
  for (LONG k = 0; k < 4; ++k) {
    POINTL a{cx - 3 + k, top - k};
    POINTL b{cx + 3 - k, top - k};
    GpiMove(hps, &a);
    GpiLine(hps, &b);
  }
  draw3d::fill(hps, RECTL{cx - 3, top - 7, cx + 4, top - 6}, rgb);
}

void paint(HWND hwnd, Combo& c) {
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  draw3d::rgb_mode(hps);
  bool enabled = WinIsWindowEnabled(hwnd) != FALSE;
  RECTL f = field_rect(hwnd, c);
  RECTL b = button_rect(hwnd, c);
  if (c.kind == CBS_DROPDOWNLIST) {
    RECTL well{f.xLeft, f.yBottom, b.xLeft, f.yTop};
    LONG back = draw3d::pp_color(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX,
                                 enabled ? SYSCLR_ENTRYFIELD : SYSCLR_DIALOGBACKGROUND);
    LONG fore =
        enabled
            ? draw3d::pp_color(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, SYSCLR_WINDOWTEXT)
            : draw3d::pp_color(hwnd, PP_DISABLEDFOREGROUNDCOLOR, PP_DISABLEDFOREGROUNDCOLORINDEX,
                               SYSCLR_MENUDISABLEDTEXT);
    draw3d::fill(hps, well, back);
    draw3d::sunken(hps, well, kBevel);
    RECTL inner{well.xLeft + kBevel + 1, well.yBottom + kBevel + 1, well.xRight - 1,
                well.yTop - kBevel - 1};
    char text[256] = {};
    WinQueryWindowText(hwnd, sizeof text, text);
    if ((c.focused || c.hilite) && enabled && !c.showing && text[0] != 0) {
      LONG hb = draw3d::pp_color(hwnd, PP_HILITEBACKGROUNDCOLOR, PP_HILITEBACKGROUNDCOLORINDEX,
                                 SYSCLR_HILITEBACKGROUND);
      LONG hf = draw3d::pp_color(hwnd, PP_HILITEFOREGROUNDCOLOR, PP_HILITEFOREGROUNDCOLORINDEX,
                                 SYSCLR_HILITEFOREGROUND);
      draw3d::fill(hps, inner, hb);
      back = hb;
      fore = hf;
    }
    RECTL t{inner.xLeft + kTextInset - 1, inner.yBottom, inner.xRight, inner.yTop};
    WinDrawText(hps, -1, text, &t, fore, back, DT_LEFT | DT_VCENTER);
  }
  if (is_popup(c)) {
    draw3d::fill(hps, b, draw3d::sys(SYSCLR_BUTTONMIDDLE));
    if (c.button_down)
      draw3d::sunken(hps, b, kBevel);
    else
      draw3d::raised(hps, b, kBevel);
    RECTL face = b;
    if (c.button_down) WinOffsetRect(0, &face, 1, -1);
    draw_arrow(hps, face, draw3d::sys(enabled ? SYSCLR_WINDOWTEXT : SYSCLR_MENUDISABLEDTEXT));
  }
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  if (f.yBottom > rc.yBottom && c.kind != CBS_SIMPLE)
    draw3d::fill(hps, RECTL{rc.xLeft, rc.yBottom, rc.xRight, f.yBottom},
                 draw3d::sys(SYSCLR_DIALOGBACKGROUND));
  WinEndPaint(hps);
}

// ---- Keyboard -------------------------------------------------------------------

// Moves the selection by the key while the list is closed; false for keys
// that mean nothing here.
bool step_selection(Combo& c, USHORT vk) {
  LONG n = send_long(c.list, LM_QUERYITEMCOUNT);
  if (n <= 0) return vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END;
  LONG sel = selection(c);
  LONG page = std::max<LONG>(1, popup_rows(c) - 1);
  LONG to;
  switch (vk) {
    case VK_UP:
      to = sel < 0 ? 0 : sel - 1;
      break;
    case VK_DOWN:
      to = sel < 0 ? 0 : sel + 1;
      break;
    case VK_PAGEUP:
      to = sel - page;
      break;
    case VK_PAGEDOWN:
      to = sel + page;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    default:
      return false;
  }
  to = std::clamp<LONG>(to, 0, n - 1);
  if (to != sel) WinSendMsg(c.list, LM_SELECTITEM, lp(to), MPFROMLONG(TRUE));
  return true;
}

// A typed character selects the next item that begins with it.
bool jump_to_char(Combo& c, USHORT ch) {
  char s[2] = {static_cast<char>(ch), 0};
  LONG sel = selection(c);
  LONG from = sel < 0 ? LIT_FIRST : sel;
  LONG i = send_long(c.list, LM_SEARCHSTRING, MPFROM2LONG(LSS_PREFIX, static_cast<ULONG>(from)), s);
  if (i < 0) return false;
  if (i != sel) WinSendMsg(c.list, LM_SELECTITEM, lp(i), MPFROMLONG(TRUE));
  return true;
}

// WM_CHAR at the combo box: its own keys while the list is closed, and the
// keys the open list leaves to its owner.
bool key(Combo& c, USHORT fs, USHORT ch, USHORT vk) {
  if (fs & KC_KEYUP) return false;
  bool is_vk = (fs & KC_VIRTUALKEY) != 0;
  if (c.showing) {
    if (is_vk && vk == VK_ESC) {
      cancel(c);
      return true;
    }
    if (is_vk && (vk == kVkF4 || (vk == VK_UP && (fs & KC_ALT)))) {
      choose(c);
      return true;
    }
    if (is_vk && (vk == VK_TAB || vk == VK_BACKTAB)) choose(c);  // and on to the dialog
    return false;
  }
  if (!is_popup(c)) {
    if (is_vk && (vk == VK_UP || vk == VK_DOWN)) return step_selection(c, vk);
    return false;
  }
  if (is_vk && (vk == kVkF4 || (vk == VK_DOWN && (fs & KC_ALT)))) {
    show_popup(c);
    return true;
  }
  if (is_vk && (fs & KC_ALT)) return false;
  if (is_vk && step_selection(c, vk)) return true;
  if (c.kind == CBS_DROPDOWNLIST && (fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch > ' ' &&
      ch < 256)
    return jump_to_char(c, ch);
  return false;
}

// ---- Creation -------------------------------------------------------------------

MRESULT create(HWND hwnd, const CREATESTRUCT* cs) {
  auto c = std::make_unique<Combo>();
  c->hwnd = hwnd;
  ULONG style = cs != nullptr ? cs->flStyle : 0;
  c->kind = (style & CBS_SIMPLE)     ? CBS_SIMPLE
            : (style & CBS_DROPDOWN) ? CBS_DROPDOWN
                                     : CBS_DROPDOWNLIST;
  if (c->kind == CBS_SIMPLE) {
    c->list = WinCreateWindow(hwnd, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 0, 0, 0, 0, hwnd,
                              HWND_TOP, kListId, nullptr, nullptr);
  } else {
    c->list = WinCreateWindow(HWND_DESKTOP, WC_LISTBOX, "", LS_NOADJUSTPOS, 0, 0, 0, 0, hwnd,
                              HWND_TOP, kListId, nullptr, nullptr);
    if (c->list != NULLHANDLE) {
      copy_font(hwnd, c->list);
      PFNWP old = WinSubclassWindow(c->list, popup_list_proc);
      if (old != popup_list_proc) g_list_proc = old;
    }
  }
  if (c->list == NULLHANDLE) return MRFROMLONG(TRUE);
  if (c->kind != CBS_DROPDOWNLIST)
    c->entry = WinCreateWindow(hwnd, WC_ENTRYFIELD, cs != nullptr ? cs->pszText : "",
                               WS_VISIBLE | ES_MARGIN | ES_AUTOSCROLL, 0, 0, 0, 0, hwnd, HWND_TOP,
                               kEntryId, nullptr, nullptr);
  measure(*c);
  Combo* raw = c.release();
  WinSetWindowPtr(hwnd, 0, raw);
  if (cs != nullptr && cs->cy > 0) {
    // What the creator asked for is the field and the list's room together.
    SWP swp{SWP_MOVE | SWP_SIZE, cs->cy, cs->cx, cs->y, cs->x, 0, hwnd, 0, 0};
    fit_adjust(*raw, swp);
    if (swp.cy != cs->cy) WinSetWindowPos(hwnd, 0, swp.x, swp.y, swp.cx, swp.cy, swp.fl);
  }
  layout(*raw);
  return MRFROMLONG(FALSE);
}

void destroy(HWND hwnd, Combo* c) {
  hide_popup(*c);
  WinSetWindowPtr(hwnd, 0, nullptr);
  if (is_popup(*c) && c->list != NULLHANDLE) WinDestroyWindow(c->list);
  delete c;
}

void set_pointer(HWND hwnd) {
  set_control_pointer(hwnd, SPTR_ARROW);
}

// ---- The window procedure -----------------------------------------------------

MRESULT list_notification(HWND hwnd, Combo& c, USHORT code) {
  switch (code) {
    case LN_SELECT:
      if (c.quiet || c.showing) return nullptr;
      sync_text(c);
      notify(hwnd, CBN_LBSELECT);
      return nullptr;
    case LN_ENTER:
      if (c.showing) {
        choose(c);
      } else {
        notify(hwnd, CBN_ENTER);
      }
      return nullptr;
    case LN_SCROLL:
      if (!c.quiet) notify(hwnd, CBN_LBSCROLL);
      return nullptr;
    case LN_KILLFOCUS:
      // The popup lost the focus to some other window: the user went elsewhere.
      if (c.showing && WinQueryFocus(HWND_DESKTOP) != c.list) cancel(c);
      return nullptr;
    default:
      return nullptr;
  }
}

MRESULT EXPENTRY combobox_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) return create(hwnd, static_cast<const CREATESTRUCT*>(mp2));
  Combo* c = combo_of(hwnd);
  if (c == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);

  if (msg >= EM_QUERYCHANGED && msg <= EM_SETINSERTMODE)
    return c->entry != NULLHANDLE ? WinSendMsg(c->entry, msg, mp1, mp2) : nullptr;
  if (msg >= LM_QUERYITEMCOUNT && msg <= LM_INSERTMULTITEMS) {
    MRESULT r = WinSendMsg(c->list, msg, mp1, mp2);
    if ((c = combo_of(hwnd)) == nullptr) return r;
    if (msg == LM_DELETEITEM || msg == LM_DELETEALL || msg == LM_SETITEMTEXT) sync_text(*c);
    return r;
  }

  switch (msg) {
    case WM_DESTROY:
      destroy(hwnd, c);
      return nullptr;

    case CBM_SHOWLIST:
      if (LONGFROMMP(mp1) != FALSE)
        show_popup(*c);
      else
        cancel(*c);
      return MRFROMLONG(TRUE);
    case CBM_ISLISTSHOWING:
      return MRFROMLONG(c->kind == CBS_SIMPLE ? WinIsWindowVisible(c->list) : c->showing);
    case CBM_HILITE: {
      bool old = c->hilite;
      c->hilite = LONGFROMMP(mp1) != FALSE;
      if (old != c->hilite) WinInvalidateRect(hwnd, nullptr, FALSE);
      return MRFROMLONG(old ? TRUE : FALSE);
    }

    case WM_CONTROL: {
      HWND from = HWNDFROMMP(mp2);
      if (from == c->list) return list_notification(hwnd, *c, SHORT2FROMMP(mp1));
      if (c->entry != NULLHANDLE && from == c->entry) {
        USHORT code = SHORT2FROMMP(mp1);
        if (code == EN_CHANGE) notify(hwnd, CBN_EFCHANGE);
        if (code == EN_SCROLL) notify(hwnd, CBN_EFSCROLL);
        if (code == EN_MEMERROR) notify(hwnd, CBN_MEMERROR);
        return nullptr;
      }
      break;
    }

    case WM_SETWINDOWPARAMS:
      if (c->entry != NULLHANDLE) return WinSendMsg(c->entry, msg, mp1, mp2);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_QUERYWINDOWPARAMS:
      if (c->entry != NULLHANDLE) return WinSendMsg(c->entry, msg, mp1, mp2);
      break;

    case WM_ADJUSTWINDOWPOS:
      if (auto* swp = static_cast<SWP*>(mp1); swp != nullptr) fit_adjust(*c, *swp);
      break;
    case WM_SIZE:
      layout(*c);
      return nullptr;
    case WM_PAINT:
      paint(hwnd, *c);
      return nullptr;
    case WM_PRESPARAMCHANGED: {
      ULONG id = LONGFROMMP(mp1);
      if (id == PP_FONTNAMESIZE || id == 0) {
        if (is_popup(*c)) copy_font(hwnd, c->list);
        measure(*c);
        layout(*c);
      }
      WinInvalidateRect(hwnd, nullptr, TRUE);
      return nullptr;
    }
    case WM_ENABLE:
      if (LONGFROMMP(mp1) == FALSE) cancel(*c);
      if (c->entry != NULLHANDLE) WinEnableWindow(c->entry, LONGFROMMP(mp1) != FALSE);
      WinEnableWindow(c->list, LONGFROMMP(mp1) != FALSE);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case WM_SETFOCUS:
      if (LONGFROMMP(mp2) != FALSE) {
        if (c->entry != NULLHANDLE && !c->showing) {
          WinSetFocus(HWND_DESKTOP, c->entry);
          return nullptr;
        }
        c->focused = true;
      } else {
        c->focused = false;
        HWND to = HWNDFROMMP(mp1);
        if (c->showing && to != c->list) cancel(*c);
      }
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;

    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (!WinIsWindowEnabled(hwnd)) return MRFROMLONG(TRUE);
      POINTL p = point_of(mp1);
      bool on_button = inside(button_rect(hwnd, *c), p);
      bool on_field = inside(field_rect(hwnd, *c), p);
      if (c->kind == CBS_SIMPLE || !on_field) return MRFROMLONG(TRUE);
      if (c->kind == CBS_DROPDOWN && !on_button) return MRFROMLONG(TRUE);
      if (WinQueryFocus(HWND_DESKTOP) != hwnd && c->entry == NULLHANDLE)
        WinSetFocus(HWND_DESKTOP, hwnd);
      if ((c = combo_of(hwnd)) == nullptr) return MRFROMLONG(TRUE);
      show_popup(*c);
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1UP:
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
      set_pointer(hwnd);
      return MRFROMLONG(TRUE);
    case WM_HITTEST: {
      // Below the field row nothing of ours is drawn.
      if (c->kind == CBS_SIMPLE) break;
      if (!inside(field_rect(hwnd, *c), point_of(mp1))) return MRFROMLONG(HT_TRANSPARENT);
      break;
    }
    case WM_CHAR:
      if (key(*c, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))) return MRFROMLONG(TRUE);
      if (combo_of(hwnd) == nullptr) return MRFROMLONG(TRUE);
      break;
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void register_combobox_class(HAB hab) {
  WinRegisterClass(hab, WC_COMBOBOX, combobox_proc, CS_PUBLIC, 4);
}

}  // namespace pm::ctl
