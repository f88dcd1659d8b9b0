// What the controls ask of the display, through the window core: they
// never speak to a driver themselves.
#pragma once

#include "pm/win.h"

namespace pm::win {

// Every pointer and key event of the display goes to hwnd's top-level, a
// menu or a drop-down list showing over other programs' windows, until
// set_popup_grab(0).
void set_popup_grab(HWND hwnd);

// A top-level frame's icon changed: a task bar shows it too. 0, or a
// pointer without pixels of its own, takes the picture away there.
void top_icon_changed(HWND frame, HPOINTER icon);

// Offers a move (TF_MOVE) or a resize by the TF_ edges, started by the
// button press at `start` (screen), to a window manager, with the frame's
// tracking limits (a zero size: no limit). False: nobody will move the
// window, so the frame tracks the pointer itself.
bool hand_track_to_display(HWND frame, ULONG edges, POINTL start, SIZEL min, SIZEL max);

}  // namespace pm::win
