// What the main window shows about the song that plays: the idle display and
// the window-list title. Both are called from play threads as well as from
// the main thread.
#pragma once

#include "pm/os2def.h"

// Back to idle: elapsed timer stopped, "00:00" in both time fields, "Lirvan"
// in the title bar, status word and title field empty, an empty window-list
// title, stream flag clear.
void ResetDisplay();

// The window-list title for a path (its name without directory and
// extension when it is an MP3 name), an address or a title text, cut to 63
// characters.
void UpdateSwitchTitle(PCSZ text);
