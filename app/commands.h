// What the user asks of the main window: the popup menu of mouse button 2,
// its commands, and Enter or a double click in the Playlist box.
#pragma once

#include "pm/os2def.h"

// WM_BUTTON2DOWN: offers the items that may be chosen now and opens the menu.
MRESULT PopupMenu(HWND client);

// WM_COMMAND; ids the main window does not handle go to WinDefWindowProc.
MRESULT MainCommand(HWND client, MPARAM mp1, MPARAM mp2);

// WM_CONTROL: LN_ENTER from the Playlist box plays that entry once.
MRESULT MainControl(HWND client, MPARAM mp1, MPARAM mp2);
