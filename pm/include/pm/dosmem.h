// Memory objects: whole pages, zeroed, always committed.
#pragma once

#include "pm/dos.h"
#include "pm/doserr.h"

using PPVOID = PVOID*;

inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_EXECUTE = 0x0004;
inline constexpr ULONG PAG_COMMIT = 0x0010;

inline constexpr APIRET ERROR_INVALID_ADDRESS = 487;

// Allocates cb bytes rounded up to whole pages with the given access (at
// least one of PAG_READ, PAG_WRITE, PAG_EXECUTE). The memory is committed
// whether or not PAG_COMMIT is given.
//   ERROR_INVALID_PARAMETER  cb is 0, no access flag, or an unknown flag
//   ERROR_NOT_ENOUGH_MEMORY  the system has no room
APIRET APIENTRY DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag);

// Frees memory from DosAllocMem; pb must be the address it returned.
// ERROR_INVALID_ADDRESS for any other address, a freed one included.
APIRET APIENTRY DosFreeMem(PVOID pb);
