// The text form of menu templates (RT_MENU resources and WinCreateMenu),
// parsed without touching any window. The format is described in
// menu_template.cpp and docs/menu-format.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pm/os2def.h"

namespace pm::ctl {

struct MenuItemDef {
  std::string text;
  USHORT id = 0;
  USHORT style = 0;                  // MIS_*
  USHORT attr = 0;                   // MIA_*
  ULONG bitmap = 0;                  // bitmap resource id of a MIS_BITMAP item, 0 for none
  std::vector<MenuItemDef> submenu;  // items of a MIS_SUBMENU item
};

struct MenuDef {
  bool has_id = false;
  USHORT id = 0;
  ULONG style = 0;   // MS_*
  std::string font;  // PP_FONTNAMESIZE, empty for none
  std::vector<MenuItemDef> items;
};

// Submenus nest at most this deep.
inline constexpr int kMaxMenuDepth = 16;

// The menu a template describes, or nothing when it is malformed; *error
// (when given) then says what is wrong and on which line.
std::optional<MenuDef> parse_menu_template(std::string_view text, std::string* error = nullptr);

}  // namespace pm::ctl
