// The playlist: entry i is item i of the Playlist box (an empty text, owner
// drawn), of the path list (its entry path) and of the display list (what
// the user reads). Every operation is a list box message sent to the main
// thread's windows, so any thread may call these.
#pragma once

#include <cstddef>

#include "pm/os2def.h"
#include "pm/win.h"

// Empties all three lists.
void ClearPlaylist();

// Adds an entry at the end.
void AppendEntry(PCSZ path, PCSZ display_text);

// A new copy of entry i's path (ReportingAlloc; the caller frees it with
// ReportingRelease), or nullptr when there is no such entry or no memory.
char* EntryPath(LONG index);

// Puts text in place of entry i's display text.
void ReplaceDisplayText(LONG index, PCSZ text);

// Removes the selected entries, repaints the window and shows the new count.
void RemoveSelectedEntries();

// "N. " and the display text of entry i, into line (size bytes, cut to fit).
// TRUE when the entry is available: its display text is no MP3 name, or its
// file exists.
BOOL DisplayLine(LONG index, char* line, size_t size);

// The client's WM_DRAWITEM for the Playlist box; mp2 is the OWNERITEM.
MRESULT DrawPlaylistItem(MPARAM mp2);

// Scrolls entry i to the top and selects it.
void ShowEntry(LONG index);

// Selects nothing.
void DeselectAll();

// The number of entries.
LONG EntryCount();
