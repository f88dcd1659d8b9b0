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

// ---- Threads ------------------------------------------------------------

inline constexpr APIRET ERROR_MAX_THRDS_REACHED = 164;

using TID = ULONG;
using PTID = TID*;
using PFNTHREAD = void (*)(void* arg);

// Starts fn(arg) on a new thread that nobody joins: it ends when fn returns
// or with the process. stack_size is a floor, never a ceiling: the libraries
// below drawing and text need far more than the small stacks programs ask
// for, so every thread gets at least kMinThreadStack bytes. flags must be 0.
// *tid (when given) receives a number unique among the process's threads.
inline constexpr ULONG kMinThreadStack = 1024 * 1024;
APIRET APIENTRY DosCreateThread(PTID tid, PFNTHREAD fn, void* arg, ULONG flags, ULONG stack_size);
