// The Playlist box's own procedure: its pointers, and single MP3 files
// dropped onto it from other programs, which play at once without joining
// the playlist.
#pragma once

#include "pm/win.h"

// Installed by subclassing; the previous procedure is kept in the box's
// QWL_USER word.
MRESULT EXPENTRY PlaylistBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
