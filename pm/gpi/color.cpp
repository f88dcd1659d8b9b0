// The 16-colour palette plus pale grey, and what the special indices mean.
#include "gpi/color.h"

namespace pm::gpi {

const std::vector<LONG>& default_palette() {
  static const std::vector<LONG> palette = {
      0x000000,  // CLR_BLACK
      0xFFFFFF,  // CLR_WHITE
      0x0000FF,  // CLR_BLUE
      0xFF0000,  // CLR_RED
      0xFF00FF,  // CLR_PINK
      0x00FF00,  // CLR_GREEN
      0x00FFFF,  // CLR_CYAN
      0xFFFF00,  // CLR_YELLOW
      0x000000,  // CLR_NEUTRAL
      0x808080,  // CLR_DARKGRAY
      0x000080,  // CLR_DARKBLUE
      0x800000,  // CLR_DARKRED
      0x800080,  // CLR_DARKPINK
      0x008000,  // CLR_DARKGREEN
      0x008080,  // CLR_DARKCYAN
      0x808000,  // CLR_BROWN
      0xCCCCCC,  // CLR_PALEGRAY
  };
  return palette;
}

LONG index_to_rgb(LONG index, const std::vector<LONG>& table) {
  if (index >= 0) return static_cast<size_t>(index) < table.size() ? table[index] : -1;
  switch (index) {
    case CLR_FALSE:
      return 0x000000;
    case CLR_TRUE:
      return 0xFFFFFF;
    case CLR_DEFAULT:
      return WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOWTEXT, 0);
    case CLR_BACKGROUND:
      return WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOW, 0);
    default:
      return WinQuerySysColor(HWND_DESKTOP, index, 0);
  }
}

LONG index_to_rgb(LONG index) {
  return index_to_rgb(index, default_palette());
}

}  // namespace pm::gpi
