// The Find Songs window: one per program, opened from the popup menu.
#pragma once

#include "pm/win.h"

// Opens the Find Songs window, owned by the main client window.
void OpenFindSongs(HWND client);
