// What the frame, its title bar and its min/max buttons share: moving and
// sizing a frame with the pointer, and the min/max control's class.
#pragma once

#include "pm/os2def.h"

namespace pm::ctl {

// Moves (TF_MOVE) or sizes (TF_LEFT / TF_RIGHT / TF_TOP / TF_BOTTOM) a frame
// with the pointer, starting where the message being handled happened.
// Asks the frame WM_QUERYTRACKINFO first and keeps to its minimum and
// maximum tracking sizes. `button` (1 to 3) ends it when released; 0 (the
// keyboard's Move and Size) lets the arrow keys move it too, and ends it at
// the next click or Enter, or puts the frame back on Esc. The tracking runs on the frame's thread
// through the ordinary message loop; this returns at once. Every move or size a user starts goes
// through here, so a display with a window manager can hand it over instead.
bool begin_track(HWND frame, ULONG tf, USHORT button);

// The tracker's class; registered with the frame classes.
void register_track_class(HAB hab);

// The frame's min/max control: one window drawing the buttons its style asks for.
inline constexpr const char* kMinMaxClass = "#PmMinMax";
inline constexpr ULONG kMinMaxHasMin = 0x0001;
inline constexpr ULONG kMinMaxHasMax = 0x0002;
void register_minmax_class(HAB hab);

// The title bar's class registration.
void register_titlebar_class(HAB hab);

}  // namespace pm::ctl
