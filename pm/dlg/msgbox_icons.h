// The icons of the message boxes: a small control that draws the icon its
// style names (one of the MB_ICON* values).
#pragma once

#include "pm/os2def.h"

namespace pm::dlg {

inline constexpr const char* kMsgIconClass = "PmMsgBoxIcon";

// Registers kMsgIconClass with the calling thread's anchor block; false when
// the thread has none and the class is not there yet.
bool register_msgbox_icon_class();

// Draws the icon for an MB_ICON* value into r of the PS's window; the PS
// is in RGB mode and keeps its attributes.
void draw_msgbox_icon(HPS hps, ULONG icon, const RECTL& r);

}  // namespace pm::dlg
