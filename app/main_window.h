// The main client window: class "Lirvan", the owner of the Playlist box, the
// hidden lists, the status strip and the popup menu.
#pragma once

#include "app/ids.h"
#include "pm/os2def.h"

MRESULT EXPENTRY MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
