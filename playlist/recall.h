// The Recall menu: the nine songs and stations started last, newest first,
// held in the hidden Recall list and shown as the items 100 to 108.
#pragma once

#include <cstddef>

#include "pm/os2def.h"

// Puts song on top (removing any earlier copy, compared with case), keeps
// at most nine and rewrites the nine items. Any thread; the calls are
// taken one at a time.
void RecallUpdate(PCSZ song);

// The song an item shows, into out (size bytes); FALSE for an item that
// shows only its number.
BOOL RecallSong(USHORT item, char* out, size_t size);

// Plays the item's song when it is still there; silently nothing otherwise.
void PlayRecallItem(HWND owner, USHORT item);

// Enables the items whose songs are there and disables the others, up to
// the first empty item. Before the popup menu opens.
void UpdateRecallStates();
