// The settings that survive a restart, kept in the program's own profile.
// The live copies are the Random and Tag Info check marks of the popup
// menu, the Recall list and the engine and last playlist paths.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

// Reads the profile into the live copies. Check marks are only ever set
// here, never cleared. An unopenable profile changes nothing.
void LoadSettings(HWND window, PCSZ profile_path, PCSZ app_name);

// Writes the live copies to the profile; nothing when it cannot be opened.
void SaveSettings(HWND window, PCSZ profile_path, PCSZ app_name);
