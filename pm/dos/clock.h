// The one platform clock; its public face is pm/clock.h. Only the rule that
// reads PM_TIME_SCALE stays here, for the platform and its tests.
#pragma once

#include "pm/clock.h"

namespace pm::clock {

// The rule scale() applies to the variable's text (nullptr: unset).
double parse_scale(const char* text);

}  // namespace pm::clock
