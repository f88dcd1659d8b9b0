// Auto-select menus: the item under the pointer is selected as soon as the
// pointer reaches it, and an item with a submenu opens it down to the first
// item of the deepest one. Three independent sets of menus get this, each
// with its own saved procedure and selection memory.
#include <atomic>

#include "app/ids.h"
#include "controls/controls.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"

namespace {

// The state of one set. Written only on the thread that owns its menus;
// atomics keep a read from any other thread well defined.
struct AutoSet {
  // Non-null while the set is on.
  std::atomic<PFNWP> saved{nullptr};
  // The menus' own procedure, kept after the set goes off: a menu the set
  // still holds (one left out of an OFF for another menu) passes on there.
  std::atomic<PFNWP> pass_to{nullptr};
  std::atomic<HAB> hab{0};
  std::atomic<SHORT> current{MIT_NONE};
  std::atomic<SHORT> last_selected{MIT_NONE};
  bool answers_pointer;
};

AutoSet g_sets[3] = {
    {.answers_pointer = true}, {.answers_pointer = true}, {.answers_pointer = false}};
// The list pointer sets one and two answer WM_CONTROLPOINTER with.
std::atomic<HPOINTER> g_list_pointer{0};

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinSendMsg(hwnd, msg, mp1, mp2);
}

SHORT id_at(HWND menu, LONG pos) {
  return static_cast<SHORT>(SHORT1FROMMR(
      send(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(pos)), nullptr)));
}

LONG item_count(HWND menu) {
  return static_cast<LONG>(LONGFROMMR(send(menu, MM_QUERYITEMCOUNT, nullptr, nullptr)));
}

bool query_item(HWND menu, SHORT id, MENUITEM* mi) {
  return send(menu, MM_QUERYITEM, MPFROM2SHORT(static_cast<USHORT>(id), FALSE), mi) != nullptr;
}

void select_item(HWND menu, SHORT id) {
  send(menu, MM_SELECTITEM, MPFROM2SHORT(static_cast<USHORT>(id), FALSE), MPFROM2SHORT(0, FALSE));
}

// Subclasses a menu and every submenu below it with proc. Switching on,
// each procedure replaced becomes the set's saved one at once: the menu
// already runs through the set while the walk asks it for its items. A
// menu that still had the set's procedure (an OFF was given another menu)
// keeps the one saved before, so the set never passes on to itself.
void walk(HWND menu, PFNWP proc, AutoSet* switching_on, int depth = 0) {
  PFNWP replaced = WinSubclassWindow(menu, proc);
  if (switching_on != nullptr && replaced != nullptr) {
    PFNWP own = replaced == proc ? switching_on->pass_to.load() : replaced;
    if (own != nullptr) {
      switching_on->pass_to.store(own);
      switching_on->saved.store(own);
    }
  }
  // A submenu loop (a menu that holds itself further down) ends here.
  if (depth >= 16) return;
  const LONG count = item_count(menu);
  for (LONG pos = 0; pos < count; ++pos) {
    const SHORT id = id_at(menu, pos);
    if (id == MIT_ERROR) continue;
    MENUITEM mi{};
    if (query_item(menu, id, &mi) && (mi.afStyle & MIS_SUBMENU) != 0 && mi.hwndSubMenu != 0)
      walk(mi.hwndSubMenu, proc, switching_on, depth + 1);
  }
}

void switch_on(AutoSet& set, HWND menu, PFNWP proc) {
  if (set.saved.load() != nullptr) return;
  walk(menu, proc, &set);
}

void switch_off(AutoSet& set, HWND menu) {
  PFNWP own = set.saved.load();
  if (own == nullptr) return;
  walk(menu, own, nullptr);
  set.saved.store(nullptr);
}

MRESULT pass_on(const AutoSet& set, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP own = set.pass_to.load();
  return own != nullptr ? own(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Selects the first item of an opened submenu, and of the submenu that one
// opens, down to an item without one or a submenu without items.
void open_down(HWND submenu) {
  for (int depth = 0; submenu != 0 && depth < 16; ++depth) {
    const SHORT first = id_at(submenu, 0);
    if (first == MIT_ERROR) return;
    select_item(submenu, first);
    MENUITEM mi{};
    if (!query_item(submenu, first, &mi) || (mi.afStyle & MIS_SUBMENU) == 0) return;
    submenu = mi.hwndSubMenu;
  }
}

// True when the move selected an item.
bool select_under_pointer(AutoSet& set, HWND hwnd, MPARAM mp1) {
  if (set.hab.load() == 0) set.hab.store(WinQueryAnchorBlock(hwnd));
  const POINTL at{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)};
  const LONG count = item_count(hwnd);
  for (LONG pos = 0; pos < count; ++pos) {
    const SHORT id = id_at(hwnd, pos);
    set.current.store(id);
    if (id == MIT_ERROR) continue;
    RECTL r{};
    send(hwnd, MM_QUERYITEMRECT, MPFROM2SHORT(static_cast<USHORT>(id), FALSE), &r);
    if (!WinPtInRect(set.hab.load(), &r, &at)) continue;
    MENUITEM mi{};
    query_item(hwnd, id, &mi);
    // Moving about inside the item chosen last changes nothing.
    if (id == set.last_selected.load()) continue;
    select_item(hwnd, id);
    if ((mi.afStyle & MIS_SUBMENU) != 0) open_down(mi.hwndSubMenu);
    set.last_selected.store(id);
    return true;
  }
  return false;
}

MRESULT auto_select(AutoSet& set, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CONTROLPOINTER && set.answers_pointer) {
    if (g_list_pointer.load() == 0)
      g_list_pointer.store(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kListPointerId));
    if (g_list_pointer.load() != 0) return MRFROMLONG(g_list_pointer.load());
    return mp2;  // no list pointer: the one the menu offered
  }
  if (msg == WM_MOUSEMOVE && select_under_pointer(set, hwnd, mp1)) return nullptr;
  return pass_on(set, hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY auto_select_1(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return auto_select(g_sets[0], hwnd, msg, mp1, mp2);
}
MRESULT EXPENTRY auto_select_2(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return auto_select(g_sets[1], hwnd, msg, mp1, mp2);
}
MRESULT EXPENTRY auto_select_3(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return auto_select(g_sets[2], hwnd, msg, mp1, mp2);
}

}  // namespace

extern "C" {

void AUTOMENUON(HWND menu) {
  switch_on(g_sets[0], menu, auto_select_1);
}

void AUTOMENUOFF(HWND menu) {
  switch_off(g_sets[0], menu);
}

void AUTOMENU1ON(HWND menu) {
  switch_on(g_sets[1], menu, auto_select_2);
}

void AUTOMENU1OFF(HWND menu) {
  switch_off(g_sets[1], menu);
}

}  // extern "C"

void AutoMenu3On(HWND menu) {
  switch_on(g_sets[2], menu, auto_select_3);
}
