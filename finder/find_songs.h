// The Find Songs window: one per program, opened from the popup menu.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

// Opens the Find Songs window, owned by the main client window.
void OpenFindSongs(HWND client);

// Creates the window of class "Find File" with the title and the start
// directory (kept without a trailing backslash). FALSE when the frame could
// not be made.
BOOL CreateFindSongs(HWND owner, PCSZ title, PCSZ start_dir);

// Makes the drive of path the default drive and the rest of path its
// current directory; tells the user ("Error") and answers FALSE when either
// fails. Any thread.
BOOL ChangeDirectory(PCSZ path);

// Sets (on) or clears an attribute of an item of the Find popup menu and
// of the Find action bar alike, submenus included.
void SetFindItemAttr(USHORT popup_item, USHORT bar_item, USHORT attr, bool on);

// Whether the tag data check is set (item 101 or 112 carries MIA_CHECKED).
bool TagdataChecked();
