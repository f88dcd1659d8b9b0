// The FindFiles thread: a depth-first walk of one drive that lists every
// MP3 file in the results list of the Find Songs window.
#pragma once

#include "pm/os2def.h"

// Starts the search of root ("C:\") for the Find Songs client window. Sets
// the search-running flag; on failure it tells the user and clears it again.
// TRUE when the thread runs. Main thread.
BOOL StartSearch(HWND client, PCSZ root);

// The walk path's fields that a row and the title bar are made of, exposed
// for their tests. dir is the directory as the walk forms it ("C:" or
// "C:MUSIC\"), name the file's own name.

// "name<sep>C:\MUSIC\name<sep>" into out (size bytes); FALSE, and out empty,
// when the Location would not fit a 260-byte path.
BOOL ResultsRow(PCSZ dir, PCSZ name, char* out, size_t size);

// "C:\ - 1,234 MP3 files found." into out (size bytes).
void ResultTitle(PCSZ root, long found, char* out, size_t size);
