// The list box control (WC_LISTBOX): a vertical list of text items, or of
// items its owner draws, with single, multiple or extended selection and
// scroll bars of its own that appear when the items do not fit.
//
// Everything a paint or a message costs is bounded by the rows on screen,
// never by the item count: the count is the vector's size, the selection
// lives in the items, and a lower bound on the first selected item keeps
// "first selected" queries from rescanning the list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/builtin.h"
#include "ctl/control_pointer.h"
#include "ctl/listbox.h"
#include "dos/utf8.h"
#include "gpi/font.h"
#include "pm/ctl_listbox.h"
#include "pm/gpi.h"

namespace pm::ctl {
namespace {

// The sunken frame is two pixels wide except at the top, where one line
// leaves row r at exactly (yTop - 2 - y) / height for a pointer at y.
constexpr LONG kBorder = 2;
constexpr LONG kBorderTop = 1;
constexpr LONG kTextInset = 2;      // between the row's left edge and its text
constexpr LONG kHorzLine = 8;       // pixels per horizontal line step
constexpr LONG kMaxScroll = 32767;  // scroll bar positions are 16-bit
constexpr ULONG kVertBarId = 0x8001;
constexpr ULONG kHorzBarId = 0x8002;
constexpr ULONG kTrackTimer = TID_USERMAX + 1;  // above the ids applications use

struct Item {
  std::string text;
  ULONG handle = 0;
  bool selected = false;
  bool drawn_selected = false;  // as it was last drawn, for OWNERITEM.fsStateOld
};

enum class Mode { single, multiple, extended };

struct ListBox {
  HWND hwnd = 0;
  HWND vbar = 0, hbar = 0;
  std::vector<Item> items;
  LONG selected = 0;   // how many items are selected
  LONG first_sel = 0;  // no item below this index is selected
  LONG top = 0;
  LONG reported_top = 0;   // the top row the owner last heard of (LN_SCROLL)
  LONG cursor = LIT_NONE;  // the item the keyboard works on
  LONG anchor = LIT_NONE;  // where a Shift extension starts
  LONG xoffset = 0;        // horizontal scroll, pixels
  LONG height = 0;         // row height, 0 until known
  LONG fixed_height = 0;   // LM_SETITEMHEIGHT
  LONG owner_width = 0;    // what WM_MEASUREITEM said an owner-drawn row is wide
  pm::gpi::FontRef font;
  std::map<LONG, LONG> widths;  // LS_HORZSCROLL: text width -> items that wide
  bool focused = false;
  bool tracking = false;  // button 1 held over the list
  POINTL track_pt{0, 0};
  RECTL area{0, 0, 0, 0};  // where rows are drawn
  bool vbar_shown = false, hbar_shown = false;
  RECTL vbar_rect{0, 0, 0, 0}, hbar_rect{0, 0, 0, 0};
  // Inserts and deletes leave the layout and the bars to the next paint or
  // the next message that may see them; until then rows from
  // invalid_from down (with the top row invalid_top) are invalid already.
  bool layout_due = false;
  // What the last layout found: whether there was room for each bar, and
  // the rows and the width past which a bar comes or goes.
  bool laid_out = false;
  bool room_v = false, room_h = false;
  LONG fit_rows = 0, fit_width = 0;
  LONG invalid_from = LIT_NONE;
  LONG invalid_top = 0;
};

ListBox* state_of(HWND hwnd) {
  return static_cast<ListBox*>(WinQueryWindowPtr(hwnd, 0));
}

ULONG style_of(HWND hwnd) {
  return WinQueryWindowULong(hwnd, QWL_STYLE);
}

Mode mode_of(HWND hwnd) {
  ULONG s = style_of(hwnd);
  if (s & LS_EXTENDEDSEL) return Mode::extended;
  if (s & LS_MULTIPLESEL) return Mode::multiple;
  return Mode::single;
}

LONG count(const ListBox& lb) {
  return static_cast<LONG>(lb.items.size());
}

bool valid(const ListBox& lb, LONG i) {
  return i >= 0 && i < count(lb);
}

USHORT id_of(HWND hwnd) {
  return WinQueryWindowUShort(hwnd, QWS_ID);
}

// ---- Text comparison ----------------------------------------------------------

namespace utf8 = pm::dos::utf8;

// One character as searches compare it. Exact: the code point, a stray
// byte kept apart from the character of the same number; folded: what it
// shows, in small letters.
char32_t search_key(std::string_view s, size_t& i, bool exact) {
  utf8::Char c = utf8::next(s, i);
  i += c.len;
  if (exact) return c.valid ? c.cp : (0x80000000u | c.cp);
  return utf8::fold(c.valid ? c.cp : utf8::cp1252(static_cast<unsigned char>(c.cp)));
}

// Whether `what` matches the characters of `text` from byte `at` on; with
// `whole`, it must also take all of them.
bool match_at(std::string_view text, size_t at, std::string_view what, bool exact, bool whole) {
  size_t j = 0;
  while (j < what.size()) {
    if (at >= text.size()) return false;
    if (search_key(text, at, exact) != search_key(what, j, exact)) return false;
  }
  return !whole || at == text.size();
}

// The sort order: folded characters by code point, a text before the
// longer ones it begins.
int compare_folded(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = search_key(a, i, false);
    char32_t y = search_key(b, j, false);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i == a.size() && j == b.size()) return 0;
  return i == a.size() ? -1 : 1;
}

// Where a sorted insert goes: after the items that sort equal, so equal
// texts keep the order they came in.
LONG sorted_position(const ListBox& lb, std::string_view text, bool descending) {
  auto it = std::upper_bound(lb.items.begin(), lb.items.end(), text,
                             [descending](std::string_view t, const Item& item) {
                               int c = compare_folded(t, item.text);
                               return descending ? c > 0 : c < 0;
                             });
  return static_cast<LONG>(it - lb.items.begin());
}

// ---- Fonts and measures -------------------------------------------------------

LONG text_width(const ListBox& lb, const std::string& text) {
  if (lb.font == nullptr || text.empty()) return 0;
  return static_cast<LONG>(std::ceil(lb.font->width(text))) + 2 * kTextInset;
}

void add_width(ListBox& lb, const std::string& text) {
  if (style_of(lb.hwnd) & LS_HORZSCROLL) ++lb.widths[text_width(lb, text)];
}

void remove_width(ListBox& lb, const std::string& text) {
  if (!(style_of(lb.hwnd) & LS_HORZSCROLL)) return;
  auto it = lb.widths.find(text_width(lb, text));
  if (it != lb.widths.end() && --it->second <= 0) lb.widths.erase(it);
}

void rebuild_widths(ListBox& lb) {
  lb.widths.clear();
  for (const Item& item : lb.items) add_width(lb, item.text);
}

LONG content_width(const ListBox& lb) {
  if (style_of(lb.hwnd) & LS_OWNERDRAW) return lb.owner_width;
  return lb.widths.empty() ? 0 : lb.widths.rbegin()->first;
}

// The row height: fixed by LM_SETITEMHEIGHT, else the owner's answer to
// WM_MEASUREITEM for owner-drawn lists, else the font's height. Asked
// when first needed, so the owner is fully made by then.
LONG row_height(ListBox& lb) {
  if (lb.fixed_height > 0) return lb.fixed_height;
  if (lb.height > 0) return lb.height;
  LONG h = 0;
  if (style_of(lb.hwnd) & LS_OWNERDRAW) {
    HWND owner = WinQueryWindow(lb.hwnd, QW_OWNER);
    if (owner != NULLHANDLE) {
      MRESULT r = WinSendMsg(owner, WM_MEASUREITEM, MPFROMSHORT(id_of(lb.hwnd)), MPFROMLONG(0));
      h = static_cast<SHORT>(SHORT1FROMMR(r));
      lb.owner_width = SHORT2FROMMR(r);
    }
  }
  if (h <= 0 && lb.font != nullptr) h = lb.font->ascent + lb.font->descent;
  lb.height = std::max<LONG>(h, 1);
  return lb.height;
}

// Whole rows that fit; a list too small to show any still pages by one.
LONG full_rows(ListBox& lb) {
  LONG h = row_height(lb);
  return std::max<LONG>(0, (lb.area.yTop - lb.area.yBottom) / h);
}

LONG page_rows(ListBox& lb) {
  return std::max<LONG>(1, full_rows(lb));
}

// Rows with any part on screen.
LONG shown_rows(ListBox& lb) {
  LONG h = row_height(lb);
  LONG room = lb.area.yTop - lb.area.yBottom;
  return room <= 0 ? 0 : (room + h - 1) / h;
}

LONG max_top(ListBox& lb) {
  return std::max<LONG>(0, count(lb) - page_rows(lb));
}

LONG max_xoffset(const ListBox& lb) {
  return std::max<LONG>(0, content_width(lb) - (lb.area.xRight - lb.area.xLeft));
}

RECTL row_rect(ListBox& lb, LONG i) {
  LONG h = row_height(lb);
  LONG y = lb.area.yTop - (i - lb.top) * h;
  return RECTL{lb.area.xLeft, y - h, lb.area.xRight, y};
}

// ---- Invalidation -------------------------------------------------------------

void invalidate(HWND hwnd, RECTL r) {
  if (r.xRight > r.xLeft && r.yTop > r.yBottom) WinInvalidateRect(hwnd, &r, FALSE);
}

// Rows a..b, as far as they are on screen.
void invalidate_rows(ListBox& lb, LONG a, LONG b) {
  if (a > b) std::swap(a, b);
  a = std::max(a, lb.top);
  b = std::min(b, lb.top + shown_rows(lb) - 1);
  if (a > b) return;
  RECTL r = row_rect(lb, a);
  r.yBottom = std::max(row_rect(lb, b).yBottom, lb.area.yBottom);
  invalidate(lb.hwnd, r);
}

// Row i and everything below it, the empty part included.
void invalidate_from(ListBox& lb, LONG i) {
  if (i >= lb.top + shown_rows(lb)) return;
  // A stream of inserts invalidates once: what an earlier one made invalid
  // since the last paint already covers every row below it.
  if (lb.invalid_from != LIT_NONE && lb.invalid_top == lb.top && i >= lb.invalid_from) return;
  RECTL r = lb.area;
  if (i > lb.top) r.yTop = row_rect(lb, i).yTop;
  invalidate(lb.hwnd, r);
  lb.invalid_from = std::max(i, lb.top);
  lb.invalid_top = lb.top;
}

// ---- Scroll bars and layout ---------------------------------------------------

// Maps a value 0..range onto a 16-bit scroll bar and back.
LONG to_bar(LONG v, LONG range) {
  if (range <= kMaxScroll) return v;
  return static_cast<LONG>(static_cast<int64_t>(v) * kMaxScroll / range);
}

LONG from_bar(LONG p, LONG range) {
  if (range <= kMaxScroll) return p;
  return static_cast<LONG>((static_cast<int64_t>(p) * range + kMaxScroll / 2) / kMaxScroll);
}

void update_bars(ListBox& lb) {
  if (lb.vbar != NULLHANDLE) {
    LONG range = max_top(lb);
    LONG n = count(lb);
    LONG total = std::max<LONG>(n, 1);
    LONG visible = std::min(page_rows(lb), total);
    if (total > kMaxScroll) {
      visible =
          std::max<LONG>(1, static_cast<LONG>(static_cast<int64_t>(visible) * kMaxScroll / total));
      total = kMaxScroll;
    }
    WinSendMsg(lb.vbar, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(to_bar(lb.top, range))),
               MPFROM2SHORT(0, static_cast<USHORT>(to_bar(range, range))));
    WinSendMsg(lb.vbar, SBM_SETTHUMBSIZE,
               MPFROM2SHORT(static_cast<USHORT>(visible), static_cast<USHORT>(total)), nullptr);
  }
  if (lb.hbar != NULLHANDLE) {
    LONG range = max_xoffset(lb);
    LONG view = std::max<LONG>(1, lb.area.xRight - lb.area.xLeft);
    LONG total = std::max(content_width(lb), view);
    WinSendMsg(lb.hbar, SBM_SETSCROLLBAR,
               MPFROMSHORT(static_cast<USHORT>(to_bar(lb.xoffset, range))),
               MPFROM2SHORT(0, static_cast<USHORT>(to_bar(range, range))));
    WinSendMsg(lb.hbar, SBM_SETTHUMBSIZE,
               MPFROM2SHORT(static_cast<USHORT>(to_bar(view, total)),
                            static_cast<USHORT>(to_bar(total, total))),
               nullptr);
  }
}

void place_bar(HWND bar, bool show, const RECTL& r, bool& shown, RECTL& placed) {
  if (bar == NULLHANDLE) return;
  if (show == shown && (!show || std::memcmp(&r, &placed, sizeof r) == 0)) return;
  ULONG fl = show ? SWP_MOVE | SWP_SIZE | SWP_SHOW : SWP_HIDE;
  WinSetWindowPos(bar, HWND_TOP, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom, fl);
  shown = show;
  placed = r;
}

// Decides which scroll bars the items need, places them and the row area,
// and keeps the top row and the horizontal offset in range. Cheap enough
// to run after every insert.
void layout(ListBox& lb) {
  RECTL rc;
  WinQueryWindowRect(lb.hwnd, &rc);
  RECTL inner{kBorder, kBorder, rc.xRight - kBorder, rc.yTop - kBorderTop};
  LONG bar_w = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  LONG bar_h = WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
  LONG h = row_height(lb);
  bool room_v = inner.xRight - inner.xLeft > bar_w && inner.yTop - inner.yBottom >= h;
  bool room_h = inner.yTop - inner.yBottom > bar_h && inner.xRight - inner.xLeft > bar_w;
  bool need_v = false, need_h = false;
  // Each bar takes room from the other direction, so settle in two rounds.
  for (int round = 0; round < 2; ++round) {
    LONG width = inner.xRight - inner.xLeft - (need_v ? bar_w : 0);
    LONG rows = (inner.yTop - inner.yBottom - (need_h ? bar_h : 0)) / h;
    need_h = lb.hbar != NULLHANDLE && room_h && content_width(lb) > width;
    need_v = lb.vbar != NULLHANDLE && room_v && count(lb) > rows;
  }
  lb.layout_due = false;
  lb.laid_out = true;
  lb.room_v = room_v;
  lb.room_h = room_h;
  lb.fit_rows = (inner.yTop - inner.yBottom - (need_h ? bar_h : 0)) / h;
  lb.fit_width = inner.xRight - inner.xLeft - (need_v ? bar_w : 0);
  RECTL area = inner;
  if (need_v) area.xRight -= bar_w;
  if (need_h) area.yBottom += bar_h;
  if (std::memcmp(&area, &lb.area, sizeof area) != 0) {
    lb.area = area;
    WinInvalidateRect(lb.hwnd, nullptr, FALSE);
  }
  place_bar(lb.vbar, need_v, RECTL{area.xRight, area.yBottom, area.xRight + bar_w, area.yTop},
            lb.vbar_shown, lb.vbar_rect);
  place_bar(lb.hbar, need_h, RECTL{area.xLeft, inner.yBottom, area.xRight, area.yBottom},
            lb.hbar_shown, lb.hbar_rect);
  LONG top = std::clamp(lb.top, LONG{0}, max_top(lb));
  LONG x = std::clamp(lb.xoffset, LONG{0}, max_xoffset(lb));
  if (top != lb.top || x != lb.xoffset) {
    lb.top = top;
    lb.xoffset = x;
    WinInvalidateRect(lb.hwnd, nullptr, FALSE);
  }
  update_bars(lb);
}

// An insert or delete: the layout waits. Nothing may be invalid where a row
// changed, so the bottom left corner of the border is, to be sure of a
// paint that settles it; messages that may see the layout settle it first.
void defer_layout(ListBox& lb) {
  // Whether a bar is shown and the top row stay exact at once: only the
  // bars' range and thumb wait.
  bool need_v = lb.vbar != NULLHANDLE && lb.room_v && count(lb) > lb.fit_rows;
  bool need_h = lb.hbar != NULLHANDLE && lb.room_h && content_width(lb) > lb.fit_width;
  if (!lb.laid_out || need_v != lb.vbar_shown || need_h != lb.hbar_shown || lb.top > max_top(lb) ||
      lb.xoffset > max_xoffset(lb)) {
    layout(lb);
    return;
  }
  if (lb.layout_due) return;
  lb.layout_due = true;
  RECTL corner{0, 0, 1, 1};
  WinInvalidateRect(lb.hwnd, &corner, FALSE);
}

void settle(ListBox& lb) {
  if (lb.layout_due) layout(lb);
}

// ---- Notifications ------------------------------------------------------------

// WM_CONTROL to the owner. The owner may do anything meanwhile, the list
// box's destruction included, so callers fetch their state again after.
void notify(HWND hwnd, USHORT code) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (owner == NULLHANDLE) return;
  WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id_of(hwnd), code), MPFROMHWND(hwnd));
}

// ---- Scrolling ----------------------------------------------------------------

bool set_top(ListBox& lb, LONG t) {
  t = std::clamp(t, LONG{0}, max_top(lb));
  if (t == lb.top) return false;
  lb.top = t;
  WinInvalidateRect(lb.hwnd, &lb.area, FALSE);
  update_bars(lb);
  return true;
}

bool set_xoffset(ListBox& lb, LONG x) {
  x = std::clamp(x, LONG{0}, max_xoffset(lb));
  if (x == lb.xoffset) return false;
  lb.xoffset = x;
  WinInvalidateRect(lb.hwnd, &lb.area, FALSE);
  update_bars(lb);
  return true;
}

bool ensure_visible(ListBox& lb, LONG i) {
  if (!valid(lb, i)) return false;
  if (i < lb.top) return set_top(lb, i);
  LONG rows = page_rows(lb);
  if (i >= lb.top + rows) return set_top(lb, i - rows + 1);
  return false;
}

// ---- Selection ----------------------------------------------------------------

bool set_selected(ListBox& lb, LONG i, bool on) {
  Item& item = lb.items[static_cast<size_t>(i)];
  if (item.selected == on) return false;
  item.selected = on;
  lb.selected += on ? 1 : -1;
  if (on && i < lb.first_sel) lb.first_sel = i;
  invalidate_rows(lb, i, i);
  return true;
}

// Deselects every item but `keep` (LIT_NONE: all).
bool deselect_all(ListBox& lb, LONG keep) {
  bool changed = false;
  LONG n = count(lb);
  LONG kept = valid(lb, keep) && lb.items[static_cast<size_t>(keep)].selected ? 1 : 0;
  for (LONG i = lb.first_sel; i < n && lb.selected > kept; ++i)
    if (i != keep && lb.items[static_cast<size_t>(i)].selected)
      changed |= set_selected(lb, i, false);
  if (lb.selected == 0) lb.first_sel = 0;
  return changed;
}

// Item i alone selected.
bool select_only(ListBox& lb, LONG i) {
  bool changed = deselect_all(lb, i);
  return set_selected(lb, i, true) || changed;
}

bool select_range(ListBox& lb, LONG a, LONG b) {
  if (a > b) std::swap(a, b);
  bool changed = false;
  for (LONG i = a; i <= b; ++i) changed |= set_selected(lb, i, true);
  return changed;
}

// Selects a..b and nothing else.
bool select_only_range(ListBox& lb, LONG a, LONG b) {
  if (a > b) std::swap(a, b);
  bool changed = select_range(lb, a, b);
  LONG inside = b - a + 1;
  LONG n = count(lb);
  // Stops as soon as only the range is left selected.
  for (LONG i = lb.first_sel; i < n && lb.selected > inside; ++i) {
    if (i >= a && i <= b) {
      i = b;
      continue;
    }
    if (lb.items[static_cast<size_t>(i)].selected) changed |= set_selected(lb, i, false);
  }
  return changed;
}

LONG first_selected_after(ListBox& lb, LONG after) {
  if (lb.selected == 0) return LIT_NONE;
  LONG n = count(lb);
  LONG from = after == LIT_FIRST ? lb.first_sel : std::max(after + 1, lb.first_sel);
  for (LONG i = from; i < n; ++i) {
    if (lb.items[static_cast<size_t>(i)].selected) {
      if (after == LIT_FIRST || after < lb.first_sel) lb.first_sel = i;
      return i;
    }
  }
  return LIT_NONE;
}

void set_cursor(ListBox& lb, LONG i) {
  if (i == lb.cursor) return;
  if (lb.focused && valid(lb, lb.cursor)) invalidate_rows(lb, lb.cursor, lb.cursor);
  lb.cursor = i;
  if (lb.focused && valid(lb, i)) invalidate_rows(lb, i, i);
}

// ---- Mouse --------------------------------------------------------------------

POINTL point_of(MPARAM mp1) {
  return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
}

// The item under a point of the row area, or LIT_NONE.
LONG item_at(ListBox& lb, POINTL p) {
  if (p.x < lb.area.xLeft || p.x >= lb.area.xRight || p.y < lb.area.yBottom || p.y >= lb.area.yTop)
    return LIT_NONE;
  LONG i = lb.top + (lb.area.yTop - 1 - p.y) / row_height(lb);
  return valid(lb, i) ? i : LIT_NONE;
}

// The cursor on i, scrolled into view: where every selecting move ends.
void land(ListBox& lb, LONG i) {
  set_cursor(lb, i);
  ensure_visible(lb, i);
}

// A click on item i with the keys held; returns whether the selection changed.
bool click(ListBox& lb, LONG i, USHORT kc) {
  bool changed = false;
  switch (mode_of(lb.hwnd)) {
    case Mode::single:
      changed = select_only(lb, i);
      lb.anchor = i;
      break;
    case Mode::multiple:
      changed = set_selected(lb, i, !lb.items[static_cast<size_t>(i)].selected);
      lb.anchor = i;
      break;
    case Mode::extended:
      if (kc & KC_SHIFT) {
        LONG from = valid(lb, lb.anchor) ? lb.anchor : i;
        changed = (kc & KC_CTRL) ? select_range(lb, from, i) : select_only_range(lb, from, i);
      } else if (kc & KC_CTRL) {
        changed = set_selected(lb, i, !lb.items[static_cast<size_t>(i)].selected);
        lb.anchor = i;
      } else {
        changed = select_only(lb, i);
        lb.anchor = i;
      }
      break;
  }
  land(lb, i);
  return changed;
}

// Button 1 held and the pointer at p: single and extended lists follow it,
// and a pointer above or below the rows scrolls the list towards it.
bool track(ListBox& lb, POINTL p) {
  LONG n = count(lb);
  if (n == 0) return false;
  LONG i;
  if (p.y >= lb.area.yTop)
    i = std::max<LONG>(0, lb.top - 1);
  else if (p.y < lb.area.yBottom)
    i = std::min<LONG>(n - 1, lb.top + page_rows(lb));
  else
    i = std::min<LONG>(n - 1, lb.top + (lb.area.yTop - 1 - p.y) / row_height(lb));
  if (i == lb.cursor) return false;
  bool changed = false;
  switch (mode_of(lb.hwnd)) {
    case Mode::single:
      changed = select_only(lb, i);
      lb.anchor = i;
      break;
    case Mode::multiple:
      break;
    case Mode::extended:
      changed = select_only_range(lb, valid(lb, lb.anchor) ? lb.anchor : i, i);
      break;
  }
  land(lb, i);
  return changed;
}

void set_pointer(HWND hwnd) {
  set_control_pointer(hwnd, SPTR_ARROW);
}

void stop_tracking(HWND hwnd, ListBox& lb) {
  if (!lb.tracking) return;
  lb.tracking = false;
  WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kTrackTimer);
  if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
}

// Buttons 2 and 3 mean nothing to a list; its owner gets them, so a popup
// menu of the window behind the list opens over the list too.
MRESULT to_owner(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (owner == NULLHANDLE) return MRFROMLONG(FALSE);
  POINTL p = point_of(mp1);
  WinMapWindowPoints(hwnd, owner, &p, 1);
  return WinSendMsg(owner, msg, MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y)),
                    mp2);
}

// ---- Keyboard -----------------------------------------------------------------

// Moves the cursor to i as the keys say; returns whether the selection changed.
bool move_cursor(ListBox& lb, LONG i, USHORT fs) {
  i = std::clamp(i, LONG{0}, count(lb) - 1);
  bool changed = false;
  switch (mode_of(lb.hwnd)) {
    case Mode::single:
      changed = select_only(lb, i);
      lb.anchor = i;
      break;
    case Mode::multiple:
      break;
    case Mode::extended:
      if (fs & KC_SHIFT) {
        LONG from = valid(lb, lb.anchor) ? lb.anchor : (valid(lb, lb.cursor) ? lb.cursor : i);
        lb.anchor = from;
        changed = (fs & KC_CTRL) ? select_range(lb, from, i) : select_only_range(lb, from, i);
      } else if (!(fs & KC_CTRL)) {
        changed = select_only(lb, i);
        lb.anchor = i;
      }
      break;
  }
  land(lb, i);
  return changed;
}

bool space(ListBox& lb, USHORT fs) {
  if (!valid(lb, lb.cursor)) return false;
  LONG i = lb.cursor;
  switch (mode_of(lb.hwnd)) {
    case Mode::single:
      return select_only(lb, i);
    case Mode::multiple:
      return set_selected(lb, i, !lb.items[static_cast<size_t>(i)].selected);
    case Mode::extended:
      if (fs & KC_SHIFT) return select_only_range(lb, valid(lb, lb.anchor) ? lb.anchor : i, i);
      lb.anchor = i;
      if (fs & KC_CTRL) return set_selected(lb, i, !lb.items[static_cast<size_t>(i)].selected);
      return select_only(lb, i);
  }
  return false;
}

LONG search(const ListBox& lb, USHORT flags, LONG start, std::string_view text) {
  return search_items(count(lb), start, flags, text, [&lb](LONG i) -> std::string_view {
    return lb.items[static_cast<size_t>(i)].text;
  });
}

enum class Key { unhandled, handled, changed, enter, typed };

Key key(ListBox& lb, USHORT fs, ULONG cp, USHORT vk) {
  bool is_vk = (fs & KC_VIRTUALKEY) != 0;
  LONG n = count(lb);
  if (is_vk) {
    LONG from = valid(lb, lb.cursor) ? lb.cursor : LIT_NONE;
    LONG to = LIT_NONE;
    switch (vk) {
      case VK_UP:
        to = from == LIT_NONE ? lb.top : from - 1;
        break;
      case VK_DOWN:
        to = from == LIT_NONE ? lb.top : from + 1;
        break;
      case VK_PAGEUP:
        to = from == LIT_NONE ? lb.top : from - std::max<LONG>(1, page_rows(lb) - 1);
        break;
      case VK_PAGEDOWN:
        to = from == LIT_NONE ? lb.top : from + std::max<LONG>(1, page_rows(lb) - 1);
        break;
      case VK_HOME:
        to = 0;
        break;
      case VK_END:
        to = n - 1;
        break;
      case VK_SPACE:
        if (fs & KC_KEYUP) return Key::handled;
        return space(lb, fs) ? Key::changed : Key::handled;
      case VK_ENTER:
      case VK_NEWLINE:
        return (fs & KC_KEYUP) ? Key::handled : Key::enter;
      case VK_LEFT:
      case VK_RIGHT:
        if (!(style_of(lb.hwnd) & LS_HORZSCROLL)) return Key::unhandled;
        if (!(fs & KC_KEYUP))
          set_xoffset(lb, lb.xoffset + (vk == VK_LEFT ? -kHorzLine : kHorzLine));
        return Key::handled;
      default:
        return Key::unhandled;
    }
    if (fs & KC_KEYUP) return Key::handled;
    if (n == 0) return Key::handled;
    return move_cursor(lb, to, fs) ? Key::changed : Key::handled;
  }
  if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT | KC_KEYUP)) && cp > ' ' &&
      !(cp >= 0x7F && cp < 0xA0))
    return Key::typed;
  return Key::unhandled;
}

// A typed character jumps to the next item that begins with it. The search
// goes through LM_SEARCHSTRING to the window itself, so a list whose
// subclass keeps the texts elsewhere still jumps by them.
Key jump(HWND hwnd, ULONG cp) {
  ListBox* lb = state_of(hwnd);
  if (lb == nullptr) return Key::handled;
  std::string text;
  pm::dos::utf8::append(text, cp);
  LONG from = valid(*lb, lb->cursor) ? lb->cursor : LIT_FIRST;
  auto i = static_cast<LONG>(LONGFROMMR(WinSendMsg(
      hwnd, LM_SEARCHSTRING, MPFROM2LONG(LSS_PREFIX, static_cast<ULONG>(from)), text.data())));
  lb = state_of(hwnd);
  if (lb == nullptr) return Key::handled;
  if (!valid(*lb, i)) return Key::unhandled;
  return move_cursor(*lb, i, 0) ? Key::changed : Key::handled;
}

// ---- Painting -----------------------------------------------------------------

struct Colours {
  LONG fore, back, hilite_fore, hilite_back;
};

LONG pp_colour(HWND hwnd, ULONG rgb_id, ULONG index_id, LONG sysclr) {
  LONG v = 0;
  ULONG found = 0;
  if (WinQueryPresParam(hwnd, rgb_id, index_id, &found, sizeof v, &v, QPF_ID2COLORINDEX) ==
      sizeof v)
    return v & 0xFFFFFF;
  return WinQuerySysColor(HWND_DESKTOP, sysclr, 0);
}

Colours colours_of(HWND hwnd) {
  Colours c{pp_colour(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, SYSCLR_WINDOWTEXT),
            pp_colour(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, SYSCLR_ENTRYFIELD),
            pp_colour(hwnd, PP_HILITEFOREGROUNDCOLOR, PP_HILITEFOREGROUNDCOLORINDEX,
                      SYSCLR_HILITEFOREGROUND),
            pp_colour(hwnd, PP_HILITEBACKGROUNDCOLOR, PP_HILITEBACKGROUNDCOLORINDEX,
                      SYSCLR_HILITEBACKGROUND)};
  if (!WinIsWindowEnabled(hwnd)) c.fore = WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONDARK, 0);
  return c;
}

void fill(HPS hps, const RECTL& r, LONG rgb) {
  if (r.xRight > r.xLeft && r.yTop > r.yBottom) WinFillRect(hps, &r, rgb);
}

// The list box's own highlight over what an owner drew: the row inverted,
// which shows on any colours the owner chose.
void invert(HPS hps, const RECTL& r) {
  if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) return;
  const LONG mix = GpiQueryMix(hps);
  GpiSetMix(hps, FM_INVERT);
  POINTL from{r.xLeft, r.yBottom}, to{r.xRight - 1, r.yTop - 1};
  GpiMove(hps, &from);
  GpiBox(hps, DRO_FILL, &to, 0, 0);
  GpiSetMix(hps, mix);
}

void draw_text_row(HPS hps, const RECTL& row, const Item& item, LONG xoffset, const Colours& c) {
  bool sel = item.selected;
  fill(hps, row, sel ? c.hilite_back : c.back);
  if (item.text.empty()) return;
  RECTL tr{row.xLeft + kTextInset - xoffset, row.yBottom, row.xRight, row.yTop};
  WinDrawText(hps, static_cast<LONG>(item.text.size()), item.text.data(), &tr,
              sel ? c.hilite_fore : c.fore, sel ? c.hilite_back : c.back, DT_VCENTER);
}

void draw_row(ListBox& lb, HPS hps, LONG i, const Colours& c) {
  RECTL row = row_rect(lb, i);
  if (!(style_of(lb.hwnd) & LS_OWNERDRAW)) {
    draw_text_row(hps, row, lb.items[static_cast<size_t>(i)], lb.xoffset, c);
    lb.items[static_cast<size_t>(i)].drawn_selected = lb.items[static_cast<size_t>(i)].selected;
    return;
  }
  fill(hps, row, c.back);
  const Item& item = lb.items[static_cast<size_t>(i)];
  OWNERITEM oi{};
  oi.hwnd = lb.hwnd;
  oi.hps = hps;
  oi.fsState = item.selected ? TRUE : FALSE;
  oi.fsStateOld = item.drawn_selected ? TRUE : FALSE;
  oi.rclItem = row;
  if (style_of(lb.hwnd) & LS_HORZSCROLL) {
    oi.rclItem.xLeft -= lb.xoffset;
    oi.rclItem.xRight = std::max(oi.rclItem.xRight, oi.rclItem.xLeft + lb.owner_width);
  }
  oi.idItem = i;
  oi.hItem = item.handle;
  bool selected = item.selected;
  // Owners draw with the colour indices of a fresh presentation space.
  GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_DEFAULT, 0, 0, nullptr);
  GpiSetColor(hps, CLR_DEFAULT);
  GpiSetBackColor(hps, CLR_BACKGROUND);
  HWND owner = WinQueryWindow(lb.hwnd, QW_OWNER);
  bool drawn = owner != NULLHANDLE &&
               LONGFROMMR(WinSendMsg(owner, WM_DRAWITEM, MPFROMSHORT(id_of(lb.hwnd)), &oi));
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  // Whatever the owner left set, the list draws in plain window pels.
  GpiSetModelTransformMatrix(hps, 0, nullptr, TRANSFORM_REPLACE);
  GpiSetMix(hps, FM_OVERPAINT);
  // The owner may have changed the list meanwhile.
  if (!valid(lb, i)) return;
  Item& now = lb.items[static_cast<size_t>(i)];
  if (!drawn) {
    draw_text_row(hps, row, now, lb.xoffset, c);
  } else if (oi.fsState != 0) {
    invert(hps, row);
  }
  now.drawn_selected = selected;
}

// A dotted frame around the cursor row while the list has the focus.
void draw_focus(HPS hps, const RECTL& r, LONG rgb) {
  GpiSetColor(hps, rgb);
  for (LONG x = r.xLeft; x < r.xRight; x += 2) {
    POINTL a{x, r.yTop - 1}, b{x, r.yBottom};
    GpiSetPel(hps, &a);
    GpiSetPel(hps, &b);
  }
  for (LONG y = r.yBottom + 2; y < r.yTop - 1; y += 2) {
    POINTL a{r.xLeft, y}, b{r.xRight - 1, y};
    GpiSetPel(hps, &a);
    GpiSetPel(hps, &b);
  }
}

// The sunken frame: dark above and left, light below and right, with a
// black inner line on the left and the face colour inside the light one.
void draw_border(HPS hps, const RECTL& rc) {
  auto sys = [](LONG clr) { return WinQuerySysColor(HWND_DESKTOP, clr, 0); };
  LONG x0 = rc.xLeft, y0 = rc.yBottom, x1 = rc.xRight, y1 = rc.yTop;
  LONG dark = sys(SYSCLR_BUTTONDARK), light = sys(SYSCLR_BUTTONLIGHT);
  LONG frame = sys(SYSCLR_WINDOWFRAME), face = sys(SYSCLR_BUTTONMIDDLE);
  fill(hps, RECTL{x0, y1 - 1, x1, y1}, dark);
  fill(hps, RECTL{x0, y0, x0 + 1, y1}, dark);
  fill(hps, RECTL{x0 + 1, y0, x1, y0 + 1}, light);
  fill(hps, RECTL{x1 - 1, y0, x1, y1 - 1}, light);
  fill(hps, RECTL{x0 + 1, y0 + 1, x0 + 2, y1 - 1}, frame);
  fill(hps, RECTL{x0 + 2, y0 + 1, x1 - 1, y0 + 2}, face);
  fill(hps, RECTL{x1 - 2, y0 + 1, x1 - 1, y1 - 1}, face);
}

void paint(HWND hwnd) {
  if (ListBox* pending = state_of(hwnd); pending != nullptr) {
    settle(*pending);
    pending->invalid_from = LIT_NONE;
  }
  RECTL upd{0, 0, 0, 0};
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
  if (hps == NULLHANDLE) return;
  ListBox* lb = state_of(hwnd);
  if (lb == nullptr) {
    WinEndPaint(hps);
    return;
  }
  Colours c = colours_of(hwnd);
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  LONG h = row_height(*lb);
  RECTL area = lb->area;
  if (area.xRight > area.xLeft && area.yTop > area.yBottom) {
    LONG first = lb->top + std::max<LONG>(0, (area.yTop - upd.yTop) / h);
    LONG last = lb->top + (area.yTop - 1 - std::max(upd.yBottom, area.yBottom)) / h;
    last = std::min(last, count(*lb) - 1);
    for (LONG i = first; i <= last; ++i) {
      draw_row(*lb, hps, i, c);
      lb = state_of(hwnd);  // an owner's WM_DRAWITEM may have destroyed the list
      if (lb == nullptr) {
        WinEndPaint(hps);
        return;
      }
      last = std::min(last, count(*lb) - 1);
    }
    LONG rows = std::max<LONG>(0, std::min(count(*lb) - lb->top, shown_rows(*lb)));
    LONG bottom = area.yTop - rows * h;  // below the last row drawn
    fill(hps, RECTL{area.xLeft, area.yBottom, area.xRight, bottom}, c.back);
    if (lb->focused && valid(*lb, lb->cursor) && lb->cursor >= lb->top &&
        lb->cursor < lb->top + shown_rows(*lb)) {
      RECTL r = row_rect(*lb, lb->cursor);
      bool sel = lb->items[static_cast<size_t>(lb->cursor)].selected;
      if (r.yTop > upd.yBottom && r.yBottom < upd.yTop)
        draw_focus(hps, r, sel ? c.hilite_fore : c.fore);
    }
  }
  if (lb->vbar_shown && lb->hbar_shown)
    fill(hps, RECTL{area.xRight, lb->hbar_rect.yBottom, lb->vbar_rect.xRight, area.yBottom},
         WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONMIDDLE, 0));
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  draw_border(hps, rc);
  WinEndPaint(hps);
}

// ---- Items --------------------------------------------------------------------

LONG insert(ListBox& lb, LONG where, const char* text) {
  LONG n = count(lb);
  std::string_view t = text != nullptr ? std::string_view(text) : std::string_view();
  if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING)
    where = sorted_position(lb, t, where == LIT_SORTDESCENDING);
  else if (where == LIT_END || where > n)
    where = n;
  else if (where < 0)
    return LIT_ERROR;
  try {
    lb.items.insert(lb.items.begin() + where, Item{std::string(t)});
  } catch (const std::bad_alloc&) {
    return LIT_MEMERROR;
  } catch (const std::length_error&) {
    return LIT_MEMERROR;
  }
  if (where < lb.first_sel) ++lb.first_sel;
  if (lb.cursor >= where) ++lb.cursor;
  if (lb.anchor >= where) ++lb.anchor;
  add_width(lb, lb.items[static_cast<size_t>(where)].text);
  invalidate_from(lb, where);
  defer_layout(lb);
  return where;
}

LONG remove(ListBox& lb, LONG i) {
  if (!valid(lb, i)) return count(lb);
  auto at = lb.items.begin() + i;
  if (at->selected) --lb.selected;
  remove_width(lb, at->text);
  lb.items.erase(at);
  LONG n = count(lb);
  if (i < lb.first_sel) --lb.first_sel;
  if (lb.selected == 0) lb.first_sel = 0;
  auto shift = [&](LONG& v) {
    if (v > i || (v == i && v >= n)) --v;
    if (v >= n) v = n - 1;
  };
  shift(lb.cursor);
  shift(lb.anchor);
  invalidate_from(lb, i);
  defer_layout(lb);
  return n;
}

void remove_all(ListBox& lb) {
  lb.items.clear();
  lb.items.shrink_to_fit();
  lb.widths.clear();
  lb.selected = 0;
  lb.first_sel = 0;
  lb.top = 0;
  lb.xoffset = 0;
  lb.cursor = LIT_NONE;
  lb.anchor = LIT_NONE;
  WinInvalidateRect(lb.hwnd, &lb.area, FALSE);
  lb.invalid_from = 0;
  lb.invalid_top = 0;
  defer_layout(lb);
}

// LM_SELECTITEM; returns whether the selection changed (for LN_SELECT).
bool select_item(ListBox& lb, LONG i, bool on) {
  if (i == LIT_NONE) return deselect_all(lb, LIT_NONE);
  bool changed;
  if (on && mode_of(lb.hwnd) == Mode::single)
    changed = select_only(lb, i);
  else
    changed = set_selected(lb, i, on);
  if (on) {
    set_cursor(lb, i);
    lb.anchor = i;
  }
  return changed;
}

// ---- The window procedure -----------------------------------------------------

MRESULT vscroll(ListBox& lb, MPARAM mp2) {
  LONG pos = static_cast<SHORT>(SHORT1FROMMP(mp2));
  switch (SHORT2FROMMP(mp2)) {
    case SB_LINEUP:
      set_top(lb, lb.top - 1);
      break;
    case SB_LINEDOWN:
      set_top(lb, lb.top + 1);
      break;
    case SB_PAGEUP:
      set_top(lb, lb.top - page_rows(lb));
      break;
    case SB_PAGEDOWN:
      set_top(lb, lb.top + page_rows(lb));
      break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION:
      set_top(lb, from_bar(pos, max_top(lb)));
      update_bars(lb);
      break;
    default:
      break;
  }
  return nullptr;
}

MRESULT hscroll(HWND hwnd, ListBox& lb, MPARAM mp2) {
  LONG pos = static_cast<SHORT>(SHORT1FROMMP(mp2));
  LONG page = std::max<LONG>(kHorzLine, lb.area.xRight - lb.area.xLeft - kHorzLine);
  bool moved = false;
  switch (SHORT2FROMMP(mp2)) {
    case SB_LINELEFT:
      moved = set_xoffset(lb, lb.xoffset - kHorzLine);
      break;
    case SB_LINERIGHT:
      moved = set_xoffset(lb, lb.xoffset + kHorzLine);
      break;
    case SB_PAGELEFT:
      moved = set_xoffset(lb, lb.xoffset - page);
      break;
    case SB_PAGERIGHT:
      moved = set_xoffset(lb, lb.xoffset + page);
      break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION:
      moved = set_xoffset(lb, from_bar(pos, max_xoffset(lb)));
      update_bars(lb);
      break;
    default:
      break;
  }
  if (moved) notify(hwnd, LN_SCROLL);
  return nullptr;
}

PFNWP g_bar_proc = nullptr;

// The bars answer for the list box's layout too (their range and thumb),
// so whatever reaches them settles it first.
MRESULT EXPENTRY bar_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (ListBox* lb = state_of(WinQueryWindow(hwnd, QW_PARENT)); lb != nullptr) settle(*lb);
  return g_bar_proc != nullptr ? g_bar_proc(hwnd, msg, mp1, mp2)
                               : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND make_bar(HWND hwnd, ULONG style, ULONG id) {
  HWND bar = WinCreateWindow(hwnd, WC_SCROLLBAR, nullptr, style, 0, 0, 0, 0, hwnd, HWND_TOP, id,
                             nullptr, nullptr);
  if (bar != NULLHANDLE) {
    PFNWP old = WinSubclassWindow(bar, bar_proc);
    if (g_bar_proc == nullptr) g_bar_proc = old;
  }
  return bar;
}

MRESULT create(HWND hwnd, const CREATESTRUCT* cs) {
  auto lb = std::make_unique<ListBox>();
  lb->hwnd = hwnd;
  lb->font = pm::gpi::window_font(hwnd);
  ULONG style = cs != nullptr ? cs->flStyle : 0;
  lb->vbar = make_bar(hwnd, SBS_VERT, kVertBarId);
  if (style & LS_HORZSCROLL) lb->hbar = make_bar(hwnd, SBS_HORZ, kHorzBarId);
  WinSetWindowPtr(hwnd, 0, lb.release());
  return MRFROMLONG(FALSE);
}

MRESULT handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) return create(hwnd, static_cast<const CREATESTRUCT*>(mp2));
  ListBox* lb = state_of(hwnd);
  if (lb == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  auto index = [](MPARAM mp) { return static_cast<LONG>(LONGFROMMP(mp)); };
  switch (msg) {
    case LM_INSERTITEM:
    case LM_INSERTMULTITEMS:
    case LM_DELETEITEM:
    case LM_DELETEALL:
    case LM_QUERYITEMCOUNT:
    case WM_PAINT:
    case WM_DESTROY:
      break;
    default:
      settle(*lb);
      break;
  }

  switch (msg) {
    case WM_DESTROY:
      stop_tracking(hwnd, *lb);
      WinSetWindowPtr(hwnd, 0, nullptr);
      delete lb;
      return nullptr;

    // ---- Items ----
    case LM_QUERYITEMCOUNT:
      return MRFROMLONG(static_cast<ULONG>(count(*lb)));
    case LM_INSERTITEM:
      return MRFROMLONG(static_cast<ULONG>(insert(*lb, index(mp1), static_cast<const char*>(mp2))));
    case LM_INSERTMULTITEMS: {
      const auto* info = static_cast<const LBOXINFO*>(mp1);
      if (info == nullptr) return MRFROMLONG(0);
      const auto* texts = static_cast<const char* const*>(mp2);
      LONG where = info->lItemIndex;
      ULONG done = 0;
      for (ULONG k = 0; k < info->ulItemCount; ++k) {
        LONG at = insert(*lb, where, texts != nullptr ? texts[k] : nullptr);
        if (at < 0) break;
        ++done;
        if (where >= 0) where = at + 1;
      }
      return MRFROMLONG(done);
    }
    case LM_DELETEITEM:
      return MRFROMLONG(static_cast<ULONG>(remove(*lb, index(mp1))));
    case LM_DELETEALL:
      remove_all(*lb);
      return MRFROMLONG(TRUE);
    case LM_SETITEMTEXT: {
      LONG i = index(mp1);
      if (!valid(*lb, i)) return MRFROMLONG(FALSE);
      Item& item = lb->items[static_cast<size_t>(i)];
      remove_width(*lb, item.text);
      item.text = mp2 != nullptr ? static_cast<const char*>(mp2) : "";
      add_width(*lb, item.text);
      invalidate_rows(*lb, i, i);
      if (style_of(hwnd) & LS_HORZSCROLL) layout(*lb);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMTEXTLENGTH: {
      LONG i = index(mp1);
      if (!valid(*lb, i)) return MRFROMLONG(static_cast<ULONG>(LIT_ERROR));
      return MRFROMLONG(static_cast<ULONG>(lb->items[static_cast<size_t>(i)].text.size()));
    }
    case LM_QUERYITEMTEXT: {
      LONG i = index(mp1);
      ULONG size = LONG2FROMMP(mp1);
      auto* buf = static_cast<char*>(mp2);
      if (buf == nullptr || size == 0) return MRFROMLONG(0);
      if (!valid(*lb, i)) {
        buf[0] = 0;
        return MRFROMLONG(0);
      }
      const std::string& t = lb->items[static_cast<size_t>(i)].text;
      size_t n = std::min<size_t>(t.size(), size - 1);
      std::memcpy(buf, t.data(), n);
      buf[n] = 0;
      return MRFROMLONG(static_cast<ULONG>(n));
    }
    case LM_SETITEMHANDLE: {
      LONG i = index(mp1);
      if (!valid(*lb, i)) return MRFROMLONG(FALSE);
      lb->items[static_cast<size_t>(i)].handle = LONGFROMMP(mp2);
      if (style_of(hwnd) & LS_OWNERDRAW) invalidate_rows(*lb, i, i);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMHANDLE: {
      LONG i = index(mp1);
      return MRFROMLONG(valid(*lb, i) ? lb->items[static_cast<size_t>(i)].handle : 0);
    }
    case LM_SEARCHSTRING: {
      if (mp2 == nullptr) return MRFROMLONG(static_cast<ULONG>(LIT_ERROR));
      auto flags = static_cast<USHORT>(LONGFROMMP(mp1));
      auto from = static_cast<LONG>(LONG2FROMMP(mp1));
      return MRFROMLONG(
          static_cast<ULONG>(search(*lb, flags, from, static_cast<const char*>(mp2))));
    }

    // ---- Selection ----
    case LM_SELECTITEM: {
      LONG i = index(mp1);
      if (i != LIT_NONE && !valid(*lb, i)) return MRFROMLONG(FALSE);
      if (select_item(*lb, i, LONGFROMMP(mp2) != 0)) notify(hwnd, LN_SELECT);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION: {
      LONG after = index(mp1);
      if (after == LIT_CURSOR)
        return MRFROMLONG(static_cast<ULONG>(valid(*lb, lb->cursor) ? lb->cursor : LIT_NONE));
      if (after != LIT_FIRST && !valid(*lb, after)) return MRFROMLONG(static_cast<ULONG>(LIT_NONE));
      return MRFROMLONG(static_cast<ULONG>(first_selected_after(*lb, after)));
    }

    // ---- Scrolling and measures ----
    case LM_SETTOPINDEX: {
      LONG i = index(mp1);
      if (!valid(*lb, i)) return MRFROMLONG(FALSE);
      set_top(*lb, i);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYTOPINDEX:
      return MRFROMLONG(static_cast<ULONG>(count(*lb) == 0 ? LIT_NONE : lb->top));
    case LM_SETITEMHEIGHT: {
      LONG h = index(mp1);
      if (h < 1 || h > 0x7FFF) return MRFROMLONG(FALSE);
      lb->fixed_height = h;
      WinInvalidateRect(hwnd, nullptr, FALSE);
      layout(*lb);
      return MRFROMLONG(TRUE);
    }
    case WM_VSCROLL:
      if (SHORT1FROMMP(mp1) != kVertBarId) break;
      return vscroll(*lb, mp2);
    case WM_HSCROLL:
      if (SHORT1FROMMP(mp1) != kHorzBarId) break;
      return hscroll(hwnd, *lb, mp2);

    // ---- Window ----
    case WM_SIZE:
      layout(*lb);
      return nullptr;
    case WM_ADJUSTWINDOWPOS: {
      auto* swp = static_cast<SWP*>(mp1);
      if (swp != nullptr && (swp->fl & SWP_SIZE) && !(style_of(hwnd) & LS_NOADJUSTPOS)) {
        // Whole rows only, so no row is ever cut at the bottom.
        LONG h = row_height(*lb);
        LONG extra = kBorder + kBorderTop +
                     (lb->hbar_shown ? WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) : 0);
        LONG rows = (swp->cy - extra) / h;
        if (rows >= 1) swp->cy = rows * h + extra;
      }
      break;
    }
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_PRESPARAMCHANGED: {
      ULONG id = LONGFROMMP(mp1);
      if (id == PP_FONTNAMESIZE || id == 0) {
        lb->font = pm::gpi::window_font(hwnd);
        lb->height = 0;
        if (style_of(hwnd) & LS_HORZSCROLL) rebuild_widths(*lb);
        layout(*lb);
      }
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    }
    case WM_ENABLE:
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case WM_SETFOCUS: {
      bool gained = LONGFROMMP(mp2) != 0;
      lb->focused = gained;
      if (!gained) stop_tracking(hwnd, *lb);
      if (valid(*lb, lb->cursor)) invalidate_rows(*lb, lb->cursor, lb->cursor);
      notify(hwnd, gained ? LN_SETFOCUS : LN_KILLFOCUS);
      return nullptr;
    }

    // ---- Mouse ----
    case WM_BUTTON1DOWN: {
      if (WinQueryFocus(HWND_DESKTOP) != hwnd) WinSetFocus(HWND_DESKTOP, hwnd);
      lb = state_of(hwnd);
      if (lb == nullptr) return MRFROMLONG(TRUE);
      LONG i = item_at(*lb, point_of(mp1));
      if (i == LIT_NONE) return MRFROMLONG(TRUE);
      bool changed = click(*lb, i, SHORT2FROMMP(mp2));
      lb->tracking = true;
      lb->track_pt = point_of(mp1);
      WinSetCapture(HWND_DESKTOP, hwnd);
      if (changed) notify(hwnd, LN_SELECT);
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DBLCLK: {
      if (WinQueryFocus(HWND_DESKTOP) != hwnd) WinSetFocus(HWND_DESKTOP, hwnd);
      lb = state_of(hwnd);
      if (lb == nullptr) return MRFROMLONG(TRUE);
      LONG i = item_at(*lb, point_of(mp1));
      if (i == LIT_NONE) return MRFROMLONG(TRUE);
      // The first click already chose; the second only confirms, and in
      // a multiple selection list must not toggle the item back.
      bool changed = false;
      if (mode_of(hwnd) != Mode::multiple && !lb->items[static_cast<size_t>(i)].selected)
        changed = click(*lb, i, 0);
      set_cursor(*lb, i);
      if (changed) notify(hwnd, LN_SELECT);
      if (state_of(hwnd) != nullptr) notify(hwnd, LN_ENTER);
      return MRFROMLONG(TRUE);
    }
    case WM_MOUSEMOVE:
      if (lb->tracking) {
        lb->track_pt = point_of(mp1);
        bool outside = lb->track_pt.y >= lb->area.yTop || lb->track_pt.y < lb->area.yBottom;
        if (outside)
          WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kTrackTimer,
                        static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE)));
        else
          WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kTrackTimer);
        if (track(*lb, lb->track_pt)) notify(hwnd, LN_SELECT);
      }
      set_pointer(hwnd);
      return MRFROMLONG(TRUE);
    case WM_TIMER:
      if (LONGFROMMP(mp1) != kTrackTimer) break;
      if (!lb->tracking) {
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kTrackTimer);
      } else if (track(*lb, lb->track_pt)) {
        notify(hwnd, LN_SELECT);
      }
      return nullptr;
    case WM_BUTTON1UP:
      stop_tracking(hwnd, *lb);
      return MRFROMLONG(TRUE);
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
    case WM_BUTTON3DBLCLK:
      return to_owner(hwnd, msg, mp1, mp2);
    case WM_CONTROLPOINTER: {
      // From a scroll bar of ours: the owner chooses for the whole list.
      HWND owner = WinQueryWindow(hwnd, QW_OWNER);
      if (owner == NULLHANDLE) return mp2;
      return WinSendMsg(owner, WM_CONTROLPOINTER, MPFROMSHORT(id_of(hwnd)), mp2);
    }

    // ---- Keyboard ----
    case WM_CHAR: {
      Key k = key(*lb, SHORT1FROMMP(mp1), CODEPOINTFROMMP(mp2), SHORT2FROMMP(mp2));
      if (k == Key::typed) k = jump(hwnd, CODEPOINTFROMMP(mp2));
      if (k == Key::unhandled) break;
      if (k == Key::changed) notify(hwnd, LN_SELECT);
      if (k == Key::enter) notify(hwnd, LN_ENTER);
      return MRFROMLONG(TRUE);
    }
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The top row moves for many reasons (keys, a drag past the edge, the
// bar, LM_SETTOPINDEX, fewer items, a taller list); the owner hears of
// each move once, after the message that made it, when the list is in
// order again. A nested message reports its own move, so the outer one
// finds nothing left to tell.
void report_scroll(HWND hwnd) {
  ListBox* lb = state_of(hwnd);
  if (lb == nullptr || lb->top == lb->reported_top) return;
  lb->reported_top = lb->top;
  notify(hwnd, LN_SCROLL);
}

MRESULT EXPENTRY listbox_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT r = handle(hwnd, msg, mp1, mp2);
  if (msg != WM_DESTROY) report_scroll(hwnd);
  return r;
}

}  // namespace

bool search_matches(std::string_view text, std::string_view what, USHORT flags) {
  const bool exact = (flags & LSS_CASESENSITIVE) != 0;
  if (flags & LSS_SUBSTRING) {
    for (size_t at = 0;; at += utf8::next(text, at).len) {
      if (match_at(text, at, what, exact, false)) return true;
      if (at >= text.size()) return false;
    }
  }
  return match_at(text, 0, what, exact, (flags & LSS_PREFIX) == 0);
}

LONG search_items(LONG n, LONG start, USHORT flags, std::string_view what,
                  const std::function<std::string_view(LONG)>& text_of) {
  if (n <= 0) return LIT_NONE;
  LONG from = (start < 0 || start >= n) ? 0 : (start + 1) % n;
  for (LONG k = 0; k < n; ++k) {
    LONG i = (from + k) % n;
    if (search_matches(text_of(i), what, flags)) return i;
  }
  return LIT_NONE;
}

void register_listbox_class(HAB hab) {
  WinRegisterClass(hab, WC_LISTBOX, listbox_proc, CS_PUBLIC, 4);
}

}  // namespace pm::ctl
