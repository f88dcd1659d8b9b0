// Kernel services: the clock, sleeping and the speaker. File, pipe and
// session services join this header as they are written.
#pragma once

#include "pm/os2def.h"

inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;
inline constexpr APIRET ERROR_TIMEOUT = 640;

inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFF;
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;

// ---- Clock --------------------------------------------------------------

// Sleeps msec platform milliseconds; 0 only gives up the rest of the time slice.
APIRET APIENTRY DosSleep(ULONG msec);

// Sounds the speaker at `frequency` Hz (37..32767) and, as the speaker did,
// returns only when the tone has ended.
APIRET APIENTRY DosBeep(ULONG frequency, ULONG duration);
