// System colours: a light grey 3-D look with dark blue titles and navy
// selections. The values are fixed, so drawing and screenshots are stable.
#include <iterator>

#include "pm/win.h"

namespace {

constexpr LONG rgb(int r, int g, int b) {
  return (r << 16) | (g << 8) | b;
}

constexpr LONG kWhite = rgb(255, 255, 255);
constexpr LONG kBlack = rgb(0, 0, 0);
constexpr LONG kFace = rgb(204, 204, 204);
constexpr LONG kDark = rgb(128, 128, 128);
constexpr LONG kTitle = rgb(10, 36, 106);
constexpr LONG kNavy = rgb(0, 0, 128);

// Indexed by clr - SYSCLR_SHADOWHILITEBGND.
constexpr LONG kColours[] = {
    kDark,               // SYSCLR_SHADOWHILITEBGND
    kWhite,              // SYSCLR_SHADOWHILITEFGND
    kDark,               // SYSCLR_SHADOWTEXT
    kWhite,              // SYSCLR_ENTRYFIELD
    kDark,               // SYSCLR_MENUDISABLEDTEXT
    kWhite,              // SYSCLR_MENUHILITE
    kNavy,               // SYSCLR_MENUHILITEBGND
    kWhite,              // SYSCLR_PAGEBACKGROUND
    kWhite,              // SYSCLR_FIELDBACKGROUND
    kWhite,              // SYSCLR_BUTTONLIGHT
    kFace,               // SYSCLR_BUTTONMIDDLE
    kDark,               // SYSCLR_BUTTONDARK
    kBlack,              // SYSCLR_BUTTONDEFAULT
    kDark,               // SYSCLR_TITLEBOTTOM
    kDark,               // SYSCLR_SHADOW
    kWhite,              // SYSCLR_ICONTEXT
    kFace,               // SYSCLR_DIALOGBACKGROUND
    kWhite,              // SYSCLR_HILITEFOREGROUND
    kNavy,               // SYSCLR_HILITEBACKGROUND
    kDark,               // SYSCLR_INACTIVETITLETEXTBGND
    kTitle,              // SYSCLR_ACTIVETITLETEXTBGND
    kFace,               // SYSCLR_INACTIVETITLETEXT
    kWhite,              // SYSCLR_ACTIVETITLETEXT
    kBlack,              // SYSCLR_OUTPUTTEXT
    kBlack,              // SYSCLR_WINDOWSTATICTEXT
    rgb(224, 224, 224),  // SYSCLR_SCROLLBAR
    kFace,               // SYSCLR_BACKGROUND
    kTitle,              // SYSCLR_ACTIVETITLE
    kDark,               // SYSCLR_INACTIVETITLE
    kFace,               // SYSCLR_MENU
    kWhite,              // SYSCLR_WINDOW
    rgb(64, 64, 64),     // SYSCLR_WINDOWFRAME
    kBlack,              // SYSCLR_MENUTEXT
    kBlack,              // SYSCLR_WINDOWTEXT
    kWhite,              // SYSCLR_TITLETEXT
    kFace,               // SYSCLR_ACTIVEBORDER
    kFace,               // SYSCLR_INACTIVEBORDER
    rgb(160, 160, 160),  // SYSCLR_APPWORKSPACE
    rgb(255, 255, 225),  // SYSCLR_HELPBACKGROUND
    kBlack,              // SYSCLR_HELPTEXT
    rgb(0, 128, 128),    // SYSCLR_HELPHILITE
};
static_assert(std::size(kColours) == SYSCLR_CSYSCOLORS);
static_assert(SYSCLR_HELPHILITE - SYSCLR_SHADOWHILITEBGND + 1 == SYSCLR_CSYSCOLORS);

}  // namespace

// 0xRRGGBB, or -1 for an index that is no system colour.
LONG WinQuerySysColor(HWND, LONG clr, LONG) {
  if (clr < SYSCLR_SHADOWHILITEBGND || clr > SYSCLR_HELPHILITE) return -1;
  return kColours[clr - SYSCLR_SHADOWHILITEBGND];
}
