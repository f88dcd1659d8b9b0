// Geometry and painting of menu windows, kept apart from the menu's
// behaviour in menu.cpp. Both work on the items a menu window holds.
#pragma once

#include <string>
#include <vector>

#include "pm/os2def.h"

namespace pm::ctl::menu {

struct Item {
  USHORT id = 0;
  USHORT style = 0;         // MIS_*
  USHORT attr = 0;          // MIA_*
  HWND sub = 0;             // submenu window of a MIS_SUBMENU item
  ULONG handle = 0;         // hItem: the bitmap of a MIS_BITMAP item
  bool own_bitmap = false;  // loaded from the template, deleted with the menu
  std::string text;
  RECTL rc{0, 0, 0, 0};  // window coordinates, set by layout()
};

enum class Shape {
  popup,    // a column of items in a raised box
  bar,      // a row of items, MIS_BUTTONSEPARATOR ones at the right end
  buttons,  // each item a button, the items sharing the window's width
};

Shape shape_of(ULONG window_style);

// Items that can never be selected.
bool inert(const Item& item);

// Places the items. A popup gets the size it needs (returned); bars and
// buttons fill `window` and return it.
SIZEL layout(HWND hwnd, Shape shape, std::vector<Item>& items, SIZEL window);

void paint(HWND hwnd, Shape shape, const std::vector<Item>& items);

// The font a menu draws with: its own or inherited PP_FONTNAMESIZE, else 9.WarpSans.
std::string font_name(HWND hwnd);

}  // namespace pm::ctl::menu
