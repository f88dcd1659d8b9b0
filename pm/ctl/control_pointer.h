// The pointer over a control: its owner may choose it through
// WM_CONTROLPOINTER; no answer means the control's own default.
#pragma once

#include "pm/win.h"

namespace pm::ctl {

void set_control_pointer(HWND hwnd, LONG default_sptr);

}  // namespace pm::ctl
