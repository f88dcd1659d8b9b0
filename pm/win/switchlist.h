// The process's switch list, for the test API and developer tools.
#pragma once

#include <vector>

#include "pm/win.h"

namespace pm::win {

// A copy of every entry, oldest first.
std::vector<SWCNTRL> switch_entries();

}  // namespace pm::win
