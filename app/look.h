// The program's own colours and font.
#pragma once

#include "pm/os2def.h"

// Colours of the popup menu and the Playlist box, and the program font on
// the list, the status fields and the menu. Start-up calls it once the
// stored window position, with its own colours and fonts, is back.
void ApplyColoursAndFonts();

// "9.WarpSans Bold" where that face is installed, else "8.Helv".
void ApplyProgramFont(HWND hwnd);
