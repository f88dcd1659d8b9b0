// The menu control (WC_MENU): items and their messages, selection, the
// keyboard and the mouse, and menu mode.
//
// Menu mode (a popup from WinPopupMenu, or an action bar or title button
// that was clicked or got F10) is a nested message loop on the menu's
// thread. The loop only reads and dispatches: mouse input, which the
// capture brings to the root menu, is addressed to whichever open menu of
// the chain lies under the pointer, and keys to the root menu, which has
// the focus and hands them down to its open submenu. Everything else is
// each menu's own window procedure, so a subclassed menu or submenu sees
// every message it would see without menu mode. A window outside the
// chain that takes the focus (a message box, say) ends menu mode there and
// then, capture and grab with it.
//
// Keyboard rules: the arrows move between selectable items and wrap, and
// skip separators and static items but not disabled ones; a disabled item
// is selected like any other but Enter, its mnemonic or a click never
// chooses it and its submenu never opens. Esc closes one level; F10 ends
// the menu mode of an action bar.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "ctl/builtin.h"
#include "ctl/menu_draw.h"
#include "ctl/menu_template.h"
#include "dos/utf8.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "win/resource.h"
#include "win/top.h"

namespace pm::ctl {
namespace {

using menu::Item;
using menu::Shape;

// Private messages between the menus of one chain.
constexpr ULONG MMP_FINDITEM = 0x01D0;     // mp1 id -> the menu (deep) that holds it, or 0
constexpr ULONG MMP_QUERYSIZE = 0x01D1;    // -> MRFROM2SHORT(cx, cy) a popup needs
constexpr ULONG MMP_CLOSE = 0x01D2;        // hides the menu and its open submenus
constexpr ULONG MMP_SELECTFIRST = 0x01D3;  // selects the first selectable item
constexpr ULONG MMP_CHOOSE = 0x01D4;       // mp1 MPFROM2SHORT(id, fPointer): chooses the item

constexpr USHORT kNone = 0xFFFF;  // MIT_NONE as a 16-bit id
constexpr int kMaxChain = 64;     // owner links are free-form; never follow them for ever

// One menu mode, on the stack of the loop that runs it.
struct Track {
  HWND root = 0;
  HWND owner = 0;     // notified; menu mode ends when it is destroyed
  ULONG buttons = 1;  // bit n-1: mouse button n works the menu
  bool keyboard = true;
  int held = 0;  // the button pressed inside a menu and not yet released
  bool done = false;
  bool given_back = false;  // capture and grab released
  HWND old_focus = 0;
};

struct State {
  std::vector<Item> items;
  USHORT default_id = kNone;
  HWND open = 0;           // the submenu shown now
  Track* track = nullptr;  // set on the root of a menu mode
};

MRESULT id_result(LONG v) {
  return MRFROMLONG(static_cast<ULONG>(v < 0 ? -1 : v));
}

bool is_menu(HWND hwnd) {
  if (hwnd == 0 || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return false;
  char cls[8] = {};
  return WinQueryClassName(hwnd, sizeof cls, cls) > 0 && std::strcmp(cls, WC_MENU) == 0;
}

State* state_of(HWND hwnd) {
  return is_menu(hwnd) ? static_cast<State*>(WinQueryWindowPtr(hwnd, 0)) : nullptr;
}

// The procedure's own state; null once WM_DESTROY has run.
State* self(HWND hwnd) {
  return static_cast<State*>(WinQueryWindowPtr(hwnd, 0));
}

Shape shape(HWND hwnd) {
  return menu::shape_of(WinQueryWindowULong(hwnd, QWL_STYLE));
}

USHORT menu_id(HWND hwnd) {
  return WinQueryWindowUShort(hwnd, QWS_ID);
}

int index_of(const State& m, USHORT id) {
  for (size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].id == id) return static_cast<int>(i);
  return -1;
}

int selected(const State& m) {
  for (size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].attr & MIA_HILITED) return static_cast<int>(i);
  return -1;
}

// The menu that shows hwnd as the submenu of one of its items, or 0.
HWND parent_menu(HWND hwnd) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  State* p = state_of(owner);
  if (p == nullptr) return 0;
  bool shows = std::any_of(p->items.begin(), p->items.end(),
                           [hwnd](const Item& it) { return it.sub == hwnd; });
  return shows ? owner : 0;
}

HWND root_of(HWND hwnd) {
  for (int i = 0; i < kMaxChain; ++i) {
    HWND p = parent_menu(hwnd);
    if (p == 0) return hwnd;
    hwnd = p;
  }
  return hwnd;
}

Track* track_of(HWND hwnd) {
  State* r = state_of(root_of(hwnd));
  return r != nullptr ? r->track : nullptr;
}

// Notifications go past the menus of a chain to the first real window.
HWND notify_target(HWND hwnd) {
  HWND h = WinQueryWindow(hwnd, QW_OWNER);
  for (int i = 0; i < kMaxChain && is_menu(h); ++i) h = WinQueryWindow(h, QW_OWNER);
  return is_menu(h) ? 0 : h;
}

SIZEL window_size(HWND hwnd) {
  RECTL r{0, 0, 0, 0};
  WinQueryWindowRect(hwnd, &r);
  return SIZEL{r.xRight - r.xLeft, r.yTop - r.yBottom};
}

// Lays the items out for the window as it is now; a popup's result is the
// size it needs.
SIZEL layout(HWND hwnd, State& m) {
  return menu::layout(hwnd, shape(hwnd), m.items, window_size(hwnd));
}

RECTL screen_rect(HWND hwnd) {
  SIZEL s = window_size(hwnd);
  POINTL p{0, 0};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
  return RECTL{p.x, p.y, p.x + s.cx, p.y + s.cy};
}

SIZEL screen_size() {
  return SIZEL{WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
               WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)};
}

LONG clamp_to(LONG v, LONG extent, LONG room) {
  return std::max<LONG>(0, std::min(v, room - extent));
}

// Something about the items changed: a shown popup takes its new size,
// keeping its top left corner, and everything is drawn again.
void changed(HWND hwnd) {
  State* m = self(hwnd);
  if (m == nullptr) return;
  if (shape(hwnd) == Shape::popup && WinIsWindowVisible(hwnd)) {
    SIZEL need = layout(hwnd, *m);
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    if (need.cx != swp.cx || need.cy != swp.cy)
      WinSetWindowPos(hwnd, 0, swp.x, swp.y + swp.cy - need.cy, need.cx, need.cy,
                      SWP_MOVE | SWP_SIZE);
  }
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

void invalidate_item(HWND hwnd, State& m, int i) {
  if (i < 0 || i >= static_cast<int>(m.items.size())) return;
  layout(hwnd, m);
  WinInvalidateRect(hwnd, &m.items[static_cast<size_t>(i)].rc, FALSE);
}

// The menu (this one or, with `deep`, a submenu at any depth) that holds id.
HWND find_holder(HWND hwnd, USHORT id, bool deep) {
  State* m = self(hwnd);
  if (m == nullptr) return 0;
  if (index_of(*m, id) >= 0) return hwnd;
  if (!deep) return 0;
  std::vector<HWND> subs;
  for (const Item& it : m->items)
    if (it.sub != 0) subs.push_back(it.sub);
  for (HWND s : subs) {
    HWND h = HWNDFROMMP(WinSendMsg(s, MMP_FINDITEM, MPFROMSHORT(id), nullptr));
    if (h != 0) return h;
  }
  return 0;
}

// Index of the next selectable item from `from` in direction `step`, wrapping; -1 for none.
int next_selectable(const State& m, int from, int step) {
  auto n = static_cast<int>(m.items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((from + step * k) % n + n) % n;
    if (!menu::inert(m.items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

// The case-folded code point after '~' (a whole UTF-8 character), or 0.
char32_t mnemonic_of(const Item& it) {
  if (it.style & (MIS_BITMAP | MIS_SEPARATOR)) return 0;
  std::string_view t(it.text);
  t = t.substr(0, t.find('\t'));
  size_t at = t.find('~');
  if (at == std::string_view::npos || at + 1 >= t.size()) return 0;
  const dos::utf8::Char c = dos::utf8::next(t, at + 1);
  return dos::utf8::fold(c.valid ? c.cp : dos::utf8::cp1252(static_cast<unsigned char>(t[at + 1])));
}

void show_submenu(HWND hwnd, int i);

// Closes this menu's open submenu, if any.
void close_open(HWND hwnd) {
  State* m = self(hwnd);
  if (m == nullptr || m->open == 0) return;
  HWND o = m->open;
  m->open = 0;
  if (WinIsWindow(0, o)) WinSendMsg(o, MMP_CLOSE, nullptr, nullptr);
}

// Selects item i (-1: none). When `open` and the menu is shown, an enabled
// item's submenu opens too.
void select_item(HWND hwnd, int i, bool open) {
  State* m = self(hwnd);
  if (m == nullptr) return;
  if (i >= static_cast<int>(m->items.size()) ||
      (i >= 0 && menu::inert(m->items[static_cast<size_t>(i)])))
    return;
  int old = selected(*m);
  if (old != i) {
    close_open(hwnd);
    if ((m = self(hwnd)) == nullptr) return;
    if (old >= 0) {
      m->items[static_cast<size_t>(old)].attr &= ~MIA_HILITED;
      invalidate_item(hwnd, *m, old);
    }
    if (i < 0) return;
    m->items[static_cast<size_t>(i)].attr |= MIA_HILITED;
    invalidate_item(hwnd, *m, i);
    USHORT id = m->items[static_cast<size_t>(i)].id;
    WinSendMsg(notify_target(hwnd), WM_MENUSELECT, MPFROM2SHORT(id, FALSE), MPFROMHWND(hwnd));
    if ((m = self(hwnd)) == nullptr) return;
    // The owner may have changed the items while it was told.
    i = index_of(*m, id);
    if (i < 0 || !(m->items[static_cast<size_t>(i)].attr & MIA_HILITED)) return;
  }
  if (i < 0 || !open) return;
  const Item& it = m->items[static_cast<size_t>(i)];
  if (it.sub != 0 && m->open != it.sub && !(it.attr & MIA_DISABLED) && WinIsWindowVisible(hwnd))
    show_submenu(hwnd, i);
}

void show_submenu(HWND hwnd, int i) {
  State* m = self(hwnd);
  HWND sub = m->items[static_cast<size_t>(i)].sub;
  USHORT id = m->items[static_cast<size_t>(i)].id;
  if (!is_menu(sub)) return;
  WinSendMsg(notify_target(hwnd), WM_INITMENU, MPFROMSHORT(menu_id(sub)), MPFROMHWND(sub));
  if ((m = self(hwnd)) == nullptr) return;
  i = index_of(*m, id);
  if (i < 0 || m->items[static_cast<size_t>(i)].sub != sub || m->open != 0 ||
      !(m->items[static_cast<size_t>(i)].attr & MIA_HILITED))
    return;
  if (LONGFROMMR(WinSendMsg(sub, MM_QUERYITEMCOUNT, nullptr, nullptr)) == 0) return;
  MRESULT size = WinSendMsg(sub, MMP_QUERYSIZE, nullptr, nullptr);
  LONG cx = SHORT1FROMMR(size), cy = SHORT2FROMMR(size);
  if ((m = self(hwnd)) == nullptr) return;
  layout(hwnd, *m);
  RECTL r = m->items[static_cast<size_t>(i)].rc;
  POINTL corners[2] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, corners, 2);
  SIZEL scr = screen_size();
  LONG x = 0, y = 0;
  if (shape(hwnd) == Shape::popup) {
    // Beside the parent, overlapping only its frame; left of it when the
    // right side has no room.
    RECTL pr = screen_rect(hwnd);
    x = pr.xRight - 2;
    if (x + cx > scr.cx) x = pr.xLeft - cx + 2;
    y = corners[1].y + 2 - cy;
  } else {
    // Below a bar item, above it when there is no room below.
    x = corners[0].x;
    y = corners[0].y - cy;
    if (y < 0) y = corners[1].y;
  }
  x = clamp_to(x, cx, scr.cx);
  y = clamp_to(y, cy, scr.cy);
  m->open = sub;
  WinSetWindowPos(sub, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
}

// Hides the menu (unless it is a bar) with its open submenus and clears
// its selection; a menu that was showing tells its owner it ended.
void close_menu(HWND hwnd, bool hide) {
  close_open(hwnd);
  State* m = self(hwnd);
  if (m == nullptr) return;
  select_item(hwnd, -1, false);
  bool shown = WinIsWindowVisible(hwnd) != FALSE;
  if (hide && shown) WinShowWindow(hwnd, FALSE);
  if (shown)
    WinSendMsg(notify_target(hwnd), WM_MENUEND, MPFROMSHORT(menu_id(hwnd)), MPFROMHWND(hwnd));
}

void end_mode(HWND hwnd) {
  WinSendMsg(root_of(hwnd), MM_ENDMENUMODE, MPFROMSHORT(TRUE), nullptr);
}

void choose(HWND hwnd, int i, bool pointer) {
  State* m = self(hwnd);
  if (m == nullptr || i < 0 || i >= static_cast<int>(m->items.size())) return;
  Item it = m->items[static_cast<size_t>(i)];
  if (menu::inert(it) || (it.attr & MIA_DISABLED) || it.sub != 0) return;
  HWND to = notify_target(hwnd);
  const Track* t = track_of(hwnd);
  WinSendMsg(to, WM_MENUSELECT, MPFROM2SHORT(it.id, TRUE), MPFROMHWND(hwnd));
  // A window the owner opened when told may have ended the mode already.
  bool ended = t != nullptr && track_of(hwnd) != t;
  if (!(it.attr & MIA_NODISMISS) && !ended) end_mode(hwnd);
  ULONG msg = (it.style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND
              : (it.style & MIS_HELP)     ? WM_HELP
                                          : WM_COMMAND;
  WinPostMsg(to, msg, MPFROMSHORT(it.id), MPFROM2SHORT(CMDSRC_MENU, pointer ? TRUE : FALSE));
}

// Enter, a mnemonic or a click on an item: open its submenu with the first
// item selected, or choose it.
void activate(HWND hwnd, int i, bool pointer) {
  State* m = self(hwnd);
  if (m == nullptr || i < 0 || i >= static_cast<int>(m->items.size())) return;
  const Item& it = m->items[static_cast<size_t>(i)];
  if (menu::inert(it) || (it.attr & MIA_DISABLED)) return;
  if (it.sub == 0) {
    choose(hwnd, i, pointer);
    return;
  }
  HWND sub = it.sub;
  select_item(hwnd, i, true);
  if ((m = self(hwnd)) != nullptr && m->open == sub)
    WinSendMsg(sub, MMP_SELECTFIRST, nullptr, nullptr);
}

int hit(HWND hwnd, State& m, POINTL p) {
  layout(hwnd, m);
  for (size_t i = 0; i < m.items.size(); ++i) {
    const RECTL& r = m.items[i].rc;
    if (p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop)
      return menu::inert(m.items[i]) ? -1 : static_cast<int>(i);
  }
  return -1;
}

POINTL point_of(MPARAM mp1) {
  return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
}

// ---- Menu mode --------------------------------------------------------------

// The open menus of the chain under a screen point, deepest first; else the root.
HWND menu_at(const Track& t, POINTL screen) {
  std::vector<HWND> chain{t.root};
  for (int i = 0; i < kMaxChain; ++i) {
    State* m = state_of(chain.back());
    if (m == nullptr || m->open == 0 || !WinIsWindowVisible(m->open)) break;
    chain.push_back(m->open);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    RECTL r = screen_rect(*it);
    if (screen.x >= r.xLeft && screen.x < r.xRight && screen.y >= r.yBottom && screen.y < r.yTop)
      return *it;
  }
  return t.root;
}

void route(const Track& t, QMSG& q) {
  if (q.msg >= WM_MOUSEMOVE && q.msg <= WM_BUTTON3DBLCLK) {
    HWND to = menu_at(t, q.ptl);
    POINTL p = q.ptl;
    WinMapWindowPoints(HWND_DESKTOP, to, &p, 1);
    q.hwnd = to;
    q.mp1 = MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y));
  } else if (q.msg == WM_CHAR) {
    q.hwnd = t.root;
  }
}

void give_back(Track& t) {
  if (t.given_back) return;
  t.given_back = true;
  if (WinQueryCapture(HWND_DESKTOP) == t.root || !WinIsWindow(0, t.root))
    WinSetCapture(HWND_DESKTOP, 0);
  pm::win::set_popup_grab(0);
}

// The root lost the focus. To a menu of its own chain that is nothing; to
// anything else (a message box some message opened while the loop ran, say)
// the mode is over at once: that window may run a loop of its own before
// ours gets back, and it needs the mouse meanwhile.
void lost_focus(HWND hwnd, HWND to) {
  HWND root = root_of(hwnd);
  State* r = state_of(root);
  Track* t = r != nullptr ? r->track : nullptr;
  if (t == nullptr || (is_menu(to) && root_of(to) == root)) return;
  bool closing = t->done;
  t->done = true;
  give_back(*t);
  // Until our loop gets back, the menu works as outside menu mode.
  r->track = nullptr;
  if (!closing) WinSendMsg(root, MM_ENDMENUMODE, MPFROMSHORT(TRUE), nullptr);
}

// Runs the loop of a menu mode whose root is set up and showing, and gives
// back focus, capture and grab however it ends.
void run(Track& t) {
  HWND root = t.root;
  HAB hab = WinQueryAnchorBlock(root);
  HMQ hmq = WinQueryWindowULong(root, QWL_HMQ);
  t.old_focus = WinQueryFocus(HWND_DESKTOP);
  WinSetFocus(HWND_DESKTOP, root);
  WinSetCapture(HWND_DESKTOP, root);
  pm::win::set_popup_grab(root);
  QMSG q{};
  while (!t.done) {
    if (!WinIsWindow(hab, root)) break;
    if (t.owner != 0 && !WinIsWindow(hab, t.owner)) {
      WinSendMsg(root, MM_ENDMENUMODE, MPFROMSHORT(TRUE), nullptr);
      break;
    }
    if (!WinGetMsg(hab, &q, 0, 0, 0)) {
      // WM_QUIT belongs to the loop outside.
      WinPostQueueMsg(hmq, WM_QUIT, q.mp1, q.mp2);
      WinSendMsg(root, MM_ENDMENUMODE, MPFROMSHORT(TRUE), nullptr);
      break;
    }
    route(t, q);
    WinDispatchMsg(hab, &q);
  }
  give_back(t);
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  if (focus == 0 || focus == root || is_menu(focus)) {
    HWND back = t.old_focus;
    if (!WinIsWindow(hab, back)) back = t.owner;
    if (back != 0 && WinIsWindow(hab, back)) WinSetFocus(HWND_DESKTOP, back);
  }
  if (State* m = state_of(root); m != nullptr && m->track == &t) m->track = nullptr;
}

// Menu mode of an action bar or title button: item i selected (the first
// selectable one when -1), its submenu open when `open`.
void start_menu_mode(HWND hwnd, int i, bool open, int held) {
  State* m = self(hwnd);
  if (m == nullptr || track_of(hwnd) != nullptr || !WinIsWindowVisible(hwnd)) return;
  Track t;
  t.root = hwnd;
  t.owner = notify_target(hwnd);
  t.held = held;
  m->track = &t;
  USHORT id = i >= 0 ? m->items[static_cast<size_t>(i)].id : kNone;
  WinSendMsg(t.owner, WM_INITMENU, MPFROMSHORT(menu_id(hwnd)), MPFROMHWND(hwnd));
  if ((m = self(hwnd)) == nullptr) return;
  i = id != kNone ? index_of(*m, id) : next_selectable(*m, -1, 1);
  select_item(hwnd, i, open);
  run(t);
}

// ---- Keyboard ---------------------------------------------------------------

// One key for this menu; `from_child` when its open submenu passed it up.
// True when the key was used.
bool key(HWND hwnd, USHORT vk, char32_t ch, bool from_child) {
  State* m = self(hwnd);
  if (m == nullptr) return true;
  bool vertical = shape(hwnd) == Shape::popup;
  bool is_root = parent_menu(hwnd) == 0;
  int sel = selected(*m);
  switch (vk) {
    case VK_ESC:
      if (from_child) {
        close_open(hwnd);
        return true;
      }
      if (!is_root) return false;
      end_mode(hwnd);
      return true;
    case VK_F10:
      if (!is_root) return false;
      end_mode(hwnd);
      return true;
    case VK_UP:
    case VK_DOWN:
      if (vertical) {
        int step = vk == VK_DOWN ? 1 : -1;
        select_item(hwnd, next_selectable(*m, sel >= 0 ? sel : (step > 0 ? -1 : 0), step), false);
      } else if (vk == VK_DOWN && !from_child) {
        activate(hwnd, sel, false);
      }
      return true;
    case VK_LEFT:
    case VK_RIGHT: {
      if (vertical) {
        if (vk == VK_RIGHT && !from_child && sel >= 0 && m->items[static_cast<size_t>(sel)].sub) {
          activate(hwnd, sel, false);
          return true;
        }
        if (vk == VK_LEFT && from_child) {
          close_open(hwnd);
          return true;
        }
        return is_root;  // a bar above moves on to its next item
      }
      bool reopen = from_child || m->open != 0;
      int to = next_selectable(*m, sel, vk == VK_RIGHT ? 1 : -1);
      select_item(hwnd, to, false);
      if (reopen) activate(hwnd, to, false);
      return true;
    }
    case VK_ENTER:
    case VK_NEWLINE:
      if (!from_child) activate(hwnd, sel, false);
      return true;
    default:
      break;
  }
  if (ch == 0 || from_child) return true;
  auto n = static_cast<int>(m->items.size());
  for (int k = 1; k <= n; ++k) {
    int i = (sel + k + n) % n;
    const Item& it = m->items[static_cast<size_t>(i)];
    if (menu::inert(it) || mnemonic_of(it) != dos::utf8::fold(ch)) continue;
    select_item(hwnd, i, false);
    activate(hwnd, i, false);
    return true;
  }
  return true;
}

MRESULT on_char(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
  const char32_t ch = (fs & KC_CHAR) ? static_cast<char32_t>(CODEPOINTFROMMP(mp2)) : 0;
  Track* t = track_of(hwnd);
  if (t == nullptr) {
    if (vk == VK_F10 && !(fs & KC_KEYUP) && shape(hwnd) != Shape::popup) {
      start_menu_mode(hwnd, -1, false, 0);
      return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
  }
  if (fs & KC_KEYUP) return MRFROMLONG(TRUE);
  if (!t->keyboard && vk != VK_ESC) return MRFROMLONG(TRUE);
  State* m = self(hwnd);
  bool from_child = false;
  if (m != nullptr && m->open != 0 && WinIsWindowVisible(m->open)) {
    if (WinSendMsg(m->open, WM_CHAR, mp1, mp2) != nullptr) return MRFROMLONG(TRUE);
    from_child = true;
  }
  return MRFROMLONG(key(hwnd, vk, ch, from_child) ? TRUE : FALSE);
}

// ---- Mouse ------------------------------------------------------------------

MRESULT on_mouse(HWND hwnd, ULONG msg, MPARAM mp1) {
  State* m = self(hwnd);
  if (m == nullptr) return MRFROMLONG(TRUE);
  POINTL p = point_of(mp1);
  Track* t = track_of(hwnd);
  bool root = parent_menu(hwnd) == 0;
  bool bar = shape(hwnd) != Shape::popup;
  if (msg == WM_MOUSEMOVE) {
    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    MRESULT ptr = owner != 0 ? WinSendMsg(owner, WM_CONTROLPOINTER, MPFROMSHORT(menu_id(hwnd)),
                                          MPFROMLONG(arrow))
                             : MPFROMLONG(arrow);
    WinSetPointer(HWND_DESKTOP, static_cast<HPOINTER>(LONGFROMMR(ptr)));
    if (t == nullptr || (m = self(hwnd)) == nullptr) return MRFROMLONG(TRUE);
    int i = hit(hwnd, *m, p);
    if (i < 0) return MRFROMLONG(TRUE);
    // Dragging selects; so does moving along a bar whose drop-down is open.
    if (t->held != 0 || (bar && root && m->open != 0 && i != selected(*m)))
      select_item(hwnd, i, true);
    return MRFROMLONG(TRUE);
  }
  int button = static_cast<int>(msg - WM_BUTTON1DOWN) / 3 + 1;
  int kind = static_cast<int>(msg - WM_BUTTON1DOWN) % 3;  // 0 down, 1 up, 2 double click
  if (t == nullptr) {
    // A click on a bar starts its menu mode; a hidden popup ignores the mouse.
    if (bar && button == 1 && kind != 1) {
      int i = hit(hwnd, *m, p);
      if (i >= 0) start_menu_mode(hwnd, i, true, 1);
    }
    return MRFROMLONG(TRUE);
  }
  if (!(t->buttons & (1u << (button - 1)))) return MRFROMLONG(TRUE);
  SIZEL s = window_size(hwnd);
  bool inside = p.x >= 0 && p.y >= 0 && p.x < s.cx && p.y < s.cy;
  int i = inside ? hit(hwnd, *m, p) : -1;
  if (kind == 1) {
    bool pressed = t->held == button;
    t->held = 0;
    if (pressed && i >= 0) choose(hwnd, i, true);
    return MRFROMLONG(TRUE);
  }
  if (!inside || (root && bar && i < 0)) {
    end_mode(hwnd);
    return MRFROMLONG(TRUE);
  }
  t->held = button;
  if (i < 0) return MRFROMLONG(TRUE);
  const Item& it = m->items[static_cast<size_t>(i)];
  if (kind == 2 && it.sub != 0) {
    LONG def = static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(it.sub, MM_QUERYDEFAULTITEMID, nullptr, nullptr)));
    if (def != MIT_NONE) {
      WinSendMsg(it.sub, MMP_CHOOSE, MPFROM2SHORT(static_cast<USHORT>(def), TRUE), nullptr);
      return MRFROMLONG(TRUE);
    }
  }
  if (root && bar && i == selected(*m) && m->open != 0) {
    end_mode(hwnd);
    return MRFROMLONG(TRUE);
  }
  select_item(hwnd, i, true);
  return MRFROMLONG(TRUE);
}

// ---- Items ------------------------------------------------------------------

// Builds the items of a parsed template into a menu, each submenu a hidden
// popup owned by the menu with its item's id.
void populate(HWND hwnd, const std::vector<MenuItemDef>& defs) {
  State* m = self(hwnd);
  for (const MenuItemDef& d : defs) {
    Item it;
    it.id = d.id;
    it.style = d.style;
    it.attr = d.attr & ~MIA_HILITED;
    it.text = d.text;
    if (d.bitmap != 0) {
      it.handle = GpiLoadBitmap(NULLHANDLE, NULLHANDLE, d.bitmap, 0, 0);
      it.own_bitmap = it.handle != 0;
    }
    if (d.style & MIS_SUBMENU) {
      it.sub = WinCreateWindow(HWND_DESKTOP, WC_MENU, "", 0, 0, 0, 0, 0, hwnd, HWND_BOTTOM, d.id,
                               nullptr, nullptr);
      if (it.sub != 0) populate(it.sub, d.submenu);
    }
    m->items.push_back(std::move(it));
  }
}

void release_item(Item& it, bool destroy_sub) {
  if (it.own_bitmap) GpiDeleteBitmap(it.handle);
  it.own_bitmap = false;
  if (destroy_sub && it.sub != 0 && WinIsWindow(0, it.sub)) WinDestroyWindow(it.sub);
}

MRESULT insert_item(HWND hwnd, const MENUITEM* mi, PCSZ text) {
  State* m = self(hwnd);
  if (m == nullptr || mi == nullptr) return id_result(MIT_ERROR);
  auto n = static_cast<LONG>(m->items.size());
  LONG pos = mi->iPosition == MIT_END ? n : mi->iPosition;
  if (pos < 0 || pos > n) return id_result(MIT_ERROR);
  Item it;
  it.id = mi->id;
  it.style = mi->afStyle;
  it.attr = mi->afAttribute & ~MIA_HILITED;
  it.handle = mi->hItem;
  if (it.style & MIS_SUBMENU) {
    if (!is_menu(mi->hwndSubMenu) || mi->hwndSubMenu == hwnd) return id_result(MIT_ERROR);
    it.sub = mi->hwndSubMenu;
  }
  if ((it.style & MIS_BITMAP) && it.handle == 0) {
    it.handle = LONGFROMMP(const_cast<char*>(text));
  } else if (!(it.style & (MIS_BITMAP | MIS_SEPARATOR)) && text != nullptr) {
    it.text = text;
  }
  HWND sub = it.sub;
  m->items.insert(m->items.begin() + pos, std::move(it));
  if (sub != 0) WinSetOwner(sub, hwnd);
  changed(hwnd);
  return MRFROMLONG(static_cast<ULONG>(pos));
}

MRESULT delete_item(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  USHORT id = SHORT1FROMMP(mp1);
  HWND holder = find_holder(hwnd, id, SHORT2FROMMP(mp1) != 0);
  State* m = self(hwnd);
  if (m == nullptr) return nullptr;
  if (holder == 0) return MRFROMLONG(static_cast<ULONG>(m->items.size()));
  if (holder != hwnd) return WinSendMsg(holder, msg, MPFROM2SHORT(id, FALSE), mp2);
  int i = index_of(*m, id);
  if (m->open != 0 && m->open == m->items[static_cast<size_t>(i)].sub) close_open(hwnd);
  if ((m = self(hwnd)) == nullptr) return nullptr;
  i = index_of(*m, id);
  if (i < 0) return MRFROMLONG(static_cast<ULONG>(m->items.size()));
  Item gone = std::move(m->items[static_cast<size_t>(i)]);
  m->items.erase(m->items.begin() + i);
  auto left = static_cast<ULONG>(m->items.size());
  changed(hwnd);
  release_item(gone, msg == MM_DELETEITEM);
  return MRFROMLONG(left);
}

// The handling of messages that name an item by id: forwards to the menu
// holding it (searched with `deep`) and runs `act` on the item there.
template <typename Act>
MRESULT on_item(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool deep, MPARAM forward_mp1,
                Act act) {
  USHORT id = SHORT1FROMMP(mp1);
  HWND holder = find_holder(hwnd, id, deep);
  if (holder == 0) return nullptr;
  if (holder != hwnd) return WinSendMsg(holder, msg, forward_mp1, mp2);
  State* m = self(hwnd);
  int i = m != nullptr ? index_of(*m, id) : -1;
  if (i < 0) return nullptr;
  return act(*m, i);
}

MRESULT set_attr(HWND hwnd, State& m, int i, USHORT mask, USHORT values) {
  Item& it = m.items[static_cast<size_t>(i)];
  USHORT old = it.attr;
  auto now = static_cast<USHORT>((old & ~mask) | (values & mask));
  it.attr = static_cast<USHORT>((now & ~MIA_HILITED) | (old & MIA_HILITED));
  invalidate_item(hwnd, m, i);
  // The selection is kept by select_item(), so a change of MIA_HILITED goes through it.
  if ((old ^ now) & MIA_HILITED) select_item(hwnd, (now & MIA_HILITED) ? i : -1, false);
  return MRFROMLONG(TRUE);
}

bool item_valid(HWND hwnd, USHORT id, bool deep) {
  State* m = self(hwnd);
  if (m == nullptr) return false;
  int i = index_of(*m, id);
  if (i >= 0) return !(m->items[static_cast<size_t>(i)].attr & MIA_DISABLED);
  if (!deep) return false;
  std::vector<HWND> subs;
  for (const Item& it : m->items)
    if (it.sub != 0 && !(it.attr & MIA_DISABLED)) subs.push_back(it.sub);
  return std::any_of(subs.begin(), subs.end(), [id](HWND s) {
    return WinSendMsg(s, MM_ISITEMVALID, MPFROM2SHORT(id, TRUE), nullptr) != nullptr;
  });
}

MRESULT EXPENTRY menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      auto m = std::make_unique<State>();
      WinSetWindowPtr(hwnd, 0, m.get());
      (void)m.release();  // the window owns it now; WM_DESTROY frees it
      if (mp1 != nullptr) {
        auto def = parse_menu_template(static_cast<const char*>(mp1));
        if (!def) return MRFROMLONG(TRUE);
        populate(hwnd, def->items);
      }
      return nullptr;
    }
    case WM_DESTROY: {
      State* m = self(hwnd);
      if (m == nullptr) return nullptr;
      if (m->track != nullptr) m->track->done = true;
      WinSetWindowPtr(hwnd, 0, nullptr);
      for (Item& it : m->items) release_item(it, true);
      delete m;
      return nullptr;
    }
    case WM_PAINT: {
      State* m = self(hwnd);
      if (m == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      layout(hwnd, *m);
      menu::paint(hwnd, shape(hwnd), m->items);
      return nullptr;
    }
    case WM_SIZE:
    case WM_PRESPARAMCHANGED:
      changed(hwnd);
      return nullptr;
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON2DBLCLK:
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
    case WM_BUTTON3DBLCLK:
      return on_mouse(hwnd, msg, mp1);
    case WM_CHAR:
      return on_char(hwnd, mp1, mp2);
    case WM_SETFOCUS:
      if (LONGFROMMP(mp2) == FALSE) lost_focus(hwnd, HWNDFROMMP(mp1));
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_CONTEXTMENU:
    case WM_BEGINDRAG:
    case WM_ENDDRAG:
      // Inside menu mode these belong to nobody else.
      if (track_of(hwnd) != nullptr) return MRFROMLONG(TRUE);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_CONTROLPOINTER: {
      // Up the chain, so a subclassed parent menu can answer for its submenus.
      HWND owner = WinQueryWindow(hwnd, QW_OWNER);
      return owner != 0 ? WinSendMsg(owner, msg, mp1, mp2) : mp2;
    }

    case MM_INSERTITEM:
      return insert_item(hwnd, static_cast<const MENUITEM*>(mp1), static_cast<PCSZ>(mp2));
    case MM_DELETEITEM:
    case MM_REMOVEITEM:
      return delete_item(hwnd, msg, mp1, mp2);
    case MM_QUERYITEM: {
      auto* out = static_cast<MENUITEM*>(mp2);
      if (out == nullptr) return nullptr;
      return on_item(hwnd, msg, mp1, mp2, SHORT2FROMMP(mp1) != 0,
                     MPFROM2SHORT(SHORT1FROMMP(mp1), FALSE), [&](State& m, int i) {
                       const Item& it = m.items[static_cast<size_t>(i)];
                       *out = MENUITEM{
                           static_cast<SHORT>(i), it.style, it.attr, it.id, it.sub, it.handle};
                       return MRFROMLONG(TRUE);
                     });
    }
    case MM_SETITEM: {
      const auto* in = static_cast<const MENUITEM*>(mp2);
      if (in == nullptr) return nullptr;
      return on_item(hwnd, msg, MPFROM2SHORT(in->id, 0), mp2, SHORT2FROMMP(mp1) != 0,
                     MPFROM2SHORT(0, FALSE), [&](State& m, int i) {
                       Item& it = m.items[static_cast<size_t>(i)];
                       if ((in->afStyle & MIS_SUBMENU) && !is_menu(in->hwndSubMenu))
                         return MRFROMLONG(FALSE);
                       it.style = in->afStyle;
                       it.attr = static_cast<USHORT>((in->afAttribute & ~MIA_HILITED) |
                                                     (it.attr & MIA_HILITED));
                       if (it.handle != in->hItem && it.own_bitmap) release_item(it, false);
                       it.handle = in->hItem;
                       it.sub = (in->afStyle & MIS_SUBMENU) ? in->hwndSubMenu : 0;
                       if (it.sub != 0) WinSetOwner(it.sub, hwnd);
                       changed(hwnd);
                       return MRFROMLONG(TRUE);
                     });
    }
    case MM_QUERYITEMCOUNT: {
      State* m = self(hwnd);
      return MRFROMLONG(m != nullptr ? static_cast<ULONG>(m->items.size()) : 0);
    }
    case MM_ITEMIDFROMPOSITION: {
      State* m = self(hwnd);
      auto pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
      if (m == nullptr || pos < 0 || pos >= static_cast<LONG>(m->items.size()))
        return id_result(MIT_ERROR);
      return MRFROMLONG(m->items[static_cast<size_t>(pos)].id);
    }
    case MM_ITEMPOSITIONFROMID: {
      USHORT id = SHORT1FROMMP(mp1);
      HWND holder = find_holder(hwnd, id, SHORT2FROMMP(mp1) != 0);
      if (holder == 0) return id_result(MIT_NONE);
      if (holder != hwnd) return WinSendMsg(holder, msg, MPFROM2SHORT(id, FALSE), mp2);
      State* m = self(hwnd);
      return id_result(m != nullptr ? index_of(*m, id) : -1);
    }
    case MM_QUERYITEMATTR: {
      auto mask = static_cast<USHORT>(LONGFROMMP(mp2));
      return on_item(
          hwnd, msg, mp1, mp2, SHORT2FROMMP(mp1) != 0, MPFROM2SHORT(SHORT1FROMMP(mp1), FALSE),
          [&](State& m, int i) { return MRFROMLONG(m.items[static_cast<size_t>(i)].attr & mask); });
    }
    case MM_SETITEMATTR:
      return on_item(hwnd, msg, mp1, mp2, SHORT2FROMMP(mp1) != 0,
                     MPFROM2SHORT(SHORT1FROMMP(mp1), FALSE), [&](State& m, int i) {
                       return set_attr(hwnd, m, i, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
                     });
    case MM_QUERYITEMTEXT: {
      auto* buf = static_cast<char*>(mp2);
      USHORT max = SHORT2FROMMP(mp1);
      return on_item(hwnd, msg, mp1, mp2, true, mp1, [&](State& m, int i) {
        const std::string& t = m.items[static_cast<size_t>(i)].text;
        if (buf == nullptr || max == 0) return MRFROMLONG(0);
        size_t n = std::min<size_t>(t.size(), max - 1u);
        std::memcpy(buf, t.data(), n);
        buf[n] = '\0';
        return MRFROMLONG(static_cast<ULONG>(n));
      });
    }
    case MM_QUERYITEMTEXTLENGTH:
      return on_item(hwnd, msg, mp1, mp2, true, mp1, [](State& m, int i) {
        return MRFROMLONG(static_cast<ULONG>(m.items[static_cast<size_t>(i)].text.size()));
      });
    case MM_SETITEMTEXT:
      return on_item(hwnd, msg, mp1, mp2, true, mp1, [&](State& m, int i) {
        m.items[static_cast<size_t>(i)].text = mp2 != nullptr ? static_cast<PCSZ>(mp2) : "";
        changed(hwnd);
        return MRFROMLONG(TRUE);
      });
    case MM_SETITEMHANDLE:
      return on_item(hwnd, msg, mp1, mp2, true, mp1, [&](State& m, int i) {
        Item& it = m.items[static_cast<size_t>(i)];
        if (it.own_bitmap) release_item(it, false);
        it.handle = LONGFROMMP(mp2);
        changed(hwnd);
        return MRFROMLONG(TRUE);
      });
    case MM_SELECTITEM: {
      USHORT id = SHORT1FROMMP(mp1);
      bool dismiss = SHORT2FROMMP(mp2) != 0;
      if (id == kNone) {
        select_item(hwnd, -1, false);
        return MRFROMLONG(TRUE);
      }
      return on_item(hwnd, msg, mp1, mp2, SHORT2FROMMP(mp1) != 0, MPFROM2SHORT(id, FALSE),
                     [&](State& m, int i) {
                       const Item& it = m.items[static_cast<size_t>(i)];
                       if (menu::inert(it)) return MRFROMLONG(FALSE);
                       if (dismiss && it.sub == 0) {
                         if (it.attr & MIA_DISABLED) return MRFROMLONG(FALSE);
                         choose(hwnd, i, false);
                       } else {
                         select_item(hwnd, i, true);
                       }
                       return MRFROMLONG(TRUE);
                     });
    }
    case MM_QUERYSELITEMID: {
      State* m = self(hwnd);
      if (m == nullptr) return id_result(MIT_NONE);
      int i = selected(*m);
      if (i < 0) return id_result(MIT_NONE);
      const Item& it = m->items[static_cast<size_t>(i)];
      USHORT id = it.id;
      if (SHORT2FROMMP(mp1) != 0 && it.sub != 0 && m->open == it.sub) {
        MRESULT r = WinSendMsg(it.sub, MM_QUERYSELITEMID, mp1, nullptr);
        if (static_cast<LONG>(LONGFROMMR(r)) != MIT_NONE) return r;
      }
      return MRFROMLONG(id);
    }
    case MM_ISITEMVALID:
      return MRFROMLONG(item_valid(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0) ? TRUE : FALSE);
    case MM_QUERYITEMRECT: {
      auto* out = static_cast<RECTL*>(mp2);
      if (out == nullptr) return nullptr;
      return on_item(hwnd, msg, mp1, mp2, SHORT2FROMMP(mp1) != 0,
                     MPFROM2SHORT(SHORT1FROMMP(mp1), FALSE), [&](State& m, int i) {
                       layout(hwnd, m);
                       *out = m.items[static_cast<size_t>(i)].rc;
                       return MRFROMLONG(TRUE);
                     });
    }
    case MM_QUERYDEFAULTITEMID: {
      State* m = self(hwnd);
      return m == nullptr || m->default_id == kNone ? id_result(MIT_NONE)
                                                    : MRFROMLONG(m->default_id);
    }
    case MM_SETDEFAULTITEMID: {
      State* m = self(hwnd);
      if (m == nullptr) return nullptr;
      m->default_id = SHORT1FROMMP(mp1);
      return MRFROMLONG(TRUE);
    }
    case MM_STARTMENUMODE: {
      State* m = self(hwnd);
      if (m == nullptr || shape(hwnd) == Shape::popup || track_of(hwnd) != nullptr)
        return MRFROMLONG(FALSE);
      int sel = SHORT2FROMMP(mp1) != 0 ? selected(*m) : -1;
      start_menu_mode(hwnd, sel, SHORT1FROMMP(mp1) != 0, 0);
      return MRFROMLONG(TRUE);
    }
    case MM_ENDMENUMODE: {
      HWND root = root_of(hwnd);
      if (root != hwnd) return WinSendMsg(root, msg, mp1, mp2);
      State* m = self(hwnd);
      Track* t = m != nullptr ? m->track : nullptr;
      // Done first: whatever the owner does when told, the mode is ending.
      if (t != nullptr) t->done = true;
      close_menu(hwnd, shape(hwnd) == Shape::popup);
      return MRFROMLONG(TRUE);
    }

    case MMP_FINDITEM:
      return MRFROMLONG(find_holder(hwnd, SHORT1FROMMP(mp1), true));
    case MMP_QUERYSIZE: {
      State* m = self(hwnd);
      if (m == nullptr) return nullptr;
      SIZEL s = layout(hwnd, *m);
      return MRFROM2SHORT(static_cast<USHORT>(s.cx), static_cast<USHORT>(s.cy));
    }
    case MMP_CLOSE:
      close_menu(hwnd, true);
      return MRFROMLONG(TRUE);
    case MMP_SELECTFIRST: {
      State* m = self(hwnd);
      if (m != nullptr) select_item(hwnd, next_selectable(*m, -1, 1), false);
      return MRFROMLONG(TRUE);
    }
    case MMP_CHOOSE: {
      State* m = self(hwnd);
      int i = m != nullptr ? index_of(*m, SHORT1FROMMP(mp1)) : -1;
      if (i >= 0) choose(hwnd, i, SHORT2FROMMP(mp1) != 0);
      return MRFROMLONG(TRUE);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// A template with embedded zero bytes is no text, so it is refused whole.
std::optional<MenuDef> parse_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return parse_menu_template(text);
}

bool is_frame(HWND hwnd) {
  char cls[8] = {};
  return WinQueryClassName(hwnd, sizeof cls, cls) > 0 && std::strcmp(cls, WC_FRAME) == 0;
}

HWND create_menu(HWND parent, HWND owner, ULONG id, const MenuDef& def, const char* text) {
  bool child = parent != HWND_DESKTOP;
  // Inside a frame a menu is the frame's action bar, the one the frame lays out.
  if (child && is_frame(parent)) id = FID_MENU;
  HWND hwnd =
      WinCreateWindow(parent, WC_MENU, "", def.style | (child ? WS_VISIBLE : 0), 0, 0, 0, 0, owner,
                      child ? HWND_TOP : HWND_BOTTOM, id, const_cast<char*>(text), nullptr);
  if (hwnd != 0 && !def.font.empty())
    WinSetPresParam(hwnd, PP_FONTNAMESIZE, static_cast<ULONG>(def.font.size() + 1),
                    const_cast<char*>(def.font.c_str()));
  return hwnd;
}

bool real_window(HWND hwnd) {
  return hwnd != 0 && hwnd != HWND_DESKTOP && hwnd != HWND_OBJECT && WinIsWindow(0, hwnd);
}

}  // namespace

void register_menu_class(HAB hab) {
  WinRegisterClass(hab, WC_MENU, menu_proc, 0, 4);
}

}  // namespace pm::ctl

using namespace pm::ctl;

HWND WinLoadMenu(HWND hwndFrame, HMODULE, ULONG idMenu) {
  const pm::res::Resource* r = pm::res::find(RT_MENU, idMenu);
  if (r == nullptr) return 0;
  std::string text(reinterpret_cast<const char*>(r->data), r->size);
  auto def = parse_text(text);
  if (!def) return 0;
  bool frame = real_window(hwndFrame);
  HWND parent = frame && (def->style & MS_ACTIONBAR) ? hwndFrame : HWND_DESKTOP;
  return create_menu(parent, frame ? hwndFrame : 0, idMenu, *def, text.c_str());
}

HWND WinCreateMenu(HWND hwndParent, PVOID lpmt) {
  if (lpmt == nullptr) return 0;
  const char* text = static_cast<const char*>(lpmt);
  auto def = parse_text(text);
  if (!def) return 0;
  HWND parent = real_window(hwndParent) ? hwndParent : HWND_DESKTOP;
  return create_menu(parent, parent != HWND_DESKTOP ? parent : 0, def->id, *def, text);
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem,
                  ULONG fs) {
  State* m = state_of(hwndMenu);
  if (m == nullptr || WinQueryWindow(hwndMenu, QW_PARENT) != HWND_DESKTOP) return FALSE;
  TID tid = 0;
  WinQueryWindowProcess(hwndMenu, nullptr, &tid);
  if (tid != static_cast<TID>(syscall(SYS_gettid))) return FALSE;
  if (m->track != nullptr || track_of(hwndMenu) != nullptr) return FALSE;
  if (real_window(hwndOwner)) WinSetOwner(hwndMenu, hwndOwner);

  POINTL at{x, y};
  if (real_window(hwndParent)) WinMapWindowPoints(hwndParent, HWND_DESKTOP, &at, 1);
  Track t;
  t.root = hwndMenu;
  t.owner = notify_target(hwndMenu);
  t.buttons = ((fs & PU_MOUSEBUTTON1) ? 1u : 0u) | ((fs & PU_MOUSEBUTTON2) ? 2u : 0u) |
              ((fs & PU_MOUSEBUTTON3) ? 4u : 0u);
  t.held = static_cast<int>((fs >> 3) & 3);
  if (t.buttons == 0) t.buttons = 1;
  if (t.held != 0) t.buttons |= 1u << (t.held - 1);
  t.keyboard = (fs & PU_KEYBOARD) != 0;
  m->track = &t;

  WinSendMsg(t.owner, WM_INITMENU, MPFROMSHORT(WinQueryWindowUShort(hwndMenu, QWS_ID)),
             MPFROMHWND(hwndMenu));
  if (state_of(hwndMenu) == nullptr) return FALSE;
  MRESULT size = WinSendMsg(hwndMenu, MMP_QUERYSIZE, nullptr, nullptr);
  LONG cx = SHORT1FROMMR(size), cy = SHORT2FROMMR(size);
  LONG mx = at.x, my = at.y;
  auto item = static_cast<USHORT>(idItem);
  RECTL r{0, 0, 0, 0};
  if ((fs & PU_POSITIONONITEM) &&
      WinSendMsg(hwndMenu, MM_QUERYITEMRECT, MPFROM2SHORT(item, FALSE), &r) != nullptr) {
    mx = at.x - (r.xLeft + r.xRight) / 2;
    my = at.y - (r.yBottom + r.yTop) / 2;
  }
  LONG scx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG scy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  if (fs & PU_HCONSTRAIN) mx = std::max<LONG>(0, std::min(mx, scx - cx));
  if (fs & PU_VCONSTRAIN) my = std::max<LONG>(0, std::min(my, scy - cy));
  // Selected while still hidden, so that a submenu of the item stays closed.
  if (fs & (PU_POSITIONONITEM | PU_SELECTITEM))
    WinSendMsg(hwndMenu, MM_SELECTITEM, MPFROM2SHORT(item, FALSE), MPFROM2SHORT(0, FALSE));
  WinSetWindowPos(hwndMenu, HWND_TOP, mx, my, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
  run(t);
  return TRUE;
}
