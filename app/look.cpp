/*
 * Writes colours and fonts into windows as presentation parameters; ApplyColoursAndFonts needs the
 * popup menu, Playlist box and status fields to exist first.
 */
#include "app/look.h"

#include <cstring>

#include "app/state.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace {

// font_choice holds this until the font list has been asked, then 1 for WarpSans or 0 for Helv.
constexpr int32_t kFontUntested = 10;
constexpr char kWarpSansFont[] = "9.WarpSans Bold";
constexpr char kHelvFont[] = "8.Helv";

void SetColour(HWND hwnd, ULONG id, ULONG red, ULONG green, ULONG blue) {
  // One byte each, red highest: 50, 50, 255 becomes 0x3232FF. A value above 255 would spill into
  // the next colour.
  ULONG rgb = (red << 16) | (green << 8) | blue;
  WinSetPresParam(hwnd, id, sizeof rgb, &rgb);
}

}  // namespace

void ApplyProgramFont(HWND hwnd) {
  // Asking the font list is slow; once a run is enough.
  if (g_app.font_choice == kFontUntested) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    LONG wanted = 0;
    // With room for no fonts, the answer is the number of matching fonts left unreturned, so 0
    // means that WarpSans is missing.
    LONG left = GpiQueryFonts(hps, QF_PUBLIC, "WarpSans", &wanted, 0, nullptr);
    WinReleasePS(hps);
    // A failed query answers non-zero too, and so picks WarpSans.
    g_app.font_choice = left != 0 ? 1 : 0;
  }
  PCSZ font = g_app.font_choice == 1 ? kWarpSansFont : kHelvFont;
  WinSetPresParam(hwnd, PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(font) + 1),
                  const_cast<char*>(font));
}

void ApplyColoursAndFonts() {
  SetColour(g_app.popup_menu, PP_MENUBACKGROUNDCOLOR, 204, 204, 204);
  SetColour(g_app.popup_menu, PP_MENUDISABLEDBGNDCOLOR, 204, 204, 204);
  SetColour(g_app.popup_menu, PP_MENUDISABLEDFGNDCOLOR, 255, 0, 0);

  SetColour(g_app.playlist_box, PP_BACKGROUNDCOLOR, 0, 0, 0);
  SetColour(g_app.playlist_box, PP_FOREGROUNDCOLOR, 0, 255, 0);
  SetColour(g_app.playlist_box, PP_HILITEFOREGROUNDCOLOR, 255, 255, 255);
  SetColour(g_app.playlist_box, PP_HILITEBACKGROUNDCOLOR, 50, 50, 255);

  ApplyProgramFont(g_app.playlist_box);
  for (HWND field : g_app.status_field) ApplyProgramFont(field);
  ApplyProgramFont(g_app.popup_menu);
}
