// Platform time. Every sleep, timer and time-out of the platform and of the
// programs built on it measures platform milliseconds through these
// functions, so PM_TIME_SCALE shortens all of them alike and their relative
// order survives the scaling.
#pragma once

#include <chrono>

#include "pm/os2def.h"

namespace pm::clock {

// PM_TIME_SCALE, read once: real time per platform time. 1.0 when unset,
// unparsable or not positive; clamped to [0.001, 1000].
double scale();

// Platform milliseconds as a real duration.
std::chrono::steady_clock::duration to_real(ULONG platform_ms);

// Platform milliseconds since the process started; wraps like a 32-bit tick count.
ULONG now_ms();

// The real moment platform_ms from now; never overflows.
std::chrono::steady_clock::time_point deadline(ULONG platform_ms);

}  // namespace pm::clock
