// The current mouse pointer and what pointer handles stand for, for the test
// API and developer tools.
#pragma once

#include "pm/win.h"

namespace pm::drv {
struct PointerImage;
}

namespace pm::win {

// The pointer set last with WinSetPointer; the arrow at start.
HPOINTER current_pointer();

// system_id = SPTR_* for a system pointer (or a copy of one), else 0;
// resource_id = the RT_POINTER resource it was loaded from, else 0.
// False for a handle that is no pointer.
bool describe_pointer(HPOINTER hptr, LONG& system_id, ULONG& resource_id);

// The pixels of a pointer loaded from a resource, for an icon the display
// shows; false for system pointers (the display draws those) and stale handles.
bool pointer_image(HPOINTER hptr, drv::PointerImage& out);

// "ARROW", "WAIT", "TEXT", ...; nullptr for an id that is no system pointer.
const char* system_pointer_name(LONG sptr);

}  // namespace pm::win
