// What a display driver may hand to the window core: device input and
// what the display did with the keyboard and the buttons. Each takes the
// window lock itself, so a driver calls them from a thread that holds none
// of its own locks.
#pragma once

#include "pm/os2def.h"

namespace pm::win {

// Device input from a driver (or the test API), in screen coordinates.
enum class Mouse { move, b1down, b1up, b2down, b2up, b3down, b3up };
void input_mouse(POINTL screen, Mouse event, USHORT kc);
// Another program took the keyboard: no window of ours is active or has
// the focus until one is activated again.
void deactivate_all();
// The buttons held now were released where this process never sees it (a
// window manager took the pointer for a move): no drag or context menu follows.
void input_buttons_lost();
// A key press or release (KC_KEYUP in fs) for the focus window; ch is the
// Unicode code point of its character, 0 for none.
void input_key(USHORT fs, ULONG ch, USHORT vk, UCHAR scan);

}  // namespace pm::win
