// Kernel file-system services: drives, current directories, directory
// creation, file search and file-system information. Every path is a DOS
// path: an optional drive letter, `\` or `/` between names, relative to the
// drive's current directory unless it starts with a separator; a path that
// starts with `/` is a native absolute path. Names match case-insensitively
// when they do not exist as written: names are UTF-8, and the letters of
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic match their other
// case (simple case folding: "ß" is not "ss", and the Turkish dotted and
// dotless i fold to nothing else); letters of other scripts and bytes that
// are no UTF-8 match only themselves.
#pragma once

#include <string>
#include <string_view>

#include "pm/dos.h"
#include "pm/doserr.h"

// Longest path including its terminating zero, and longest name with its zero.
inline constexpr ULONG CCHMAXPATH = 260;
inline constexpr ULONG CCHMAXPATHCOMP = 256;

// ---- Drives and current directories -----------------------------------

// The current drive (1 = A:) and the map of drives that exist (bit 0 = A:).
// C: is the native root; the other drives come from PM_DRIVES
// ("D=/media/usb,M=/home/me/Music") and from removable media mounted under
// /media/$USER and /run/media/$USER, each given the next free letter from D:.
APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);

// Makes drive disknum (1 = A:) the current drive. ERROR_INVALID_DRIVE when it
// does not exist.
APIRET APIENTRY DosSetDefaultDisk(ULONG disknum);

// The current directory of drive disknum (0 = the current drive) without the
// drive and without a leading backslash; the root is the empty text. When
// *pcbBuf is too small, ERROR_BUFFER_OVERFLOW and *pcbBuf = the size needed.
APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);

// Makes a directory the current directory of the drive it is on (the
// current drive unless the path names one); the current drive stays.
APIRET APIENTRY DosSetCurrentDir(PCSZ pszDir);

// Creates a directory. Extended attributes are not supported; peaop is
// ignored. An existing file or directory of that name: ERROR_ACCESS_DENIED.
APIRET APIENTRY DosCreateDir(PCSZ pszDir, PVOID peaop);

// ---- File search -------------------------------------------------------

using HDIR = ULONG;
using PHDIR = HDIR*;

inline constexpr HDIR HDIR_SYSTEM = 1;
inline constexpr HDIR HDIR_CREATE = 0xFFFFFFFF;

// Attributes of a found entry, and the search attributes. On this system:
// hidden = the name begins with "."; read-only = the owner may not write;
// system = symbolic links, devices, sockets, fifos and everything on a pseudo
// file system (proc, sysfs, devtmpfs, ...); archived is never set.
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_READONLY = 0x0001;
inline constexpr ULONG FILE_HIDDEN = 0x0002;
inline constexpr ULONG FILE_SYSTEM = 0x0004;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;
inline constexpr ULONG FILE_ARCHIVED = 0x0020;

// Search attributes the entry must have, beside the ones it may have.
inline constexpr ULONG MUST_HAVE_READONLY = FILE_READONLY << 8;
inline constexpr ULONG MUST_HAVE_HIDDEN = FILE_HIDDEN << 8;
inline constexpr ULONG MUST_HAVE_SYSTEM = FILE_SYSTEM << 8;
inline constexpr ULONG MUST_HAVE_DIRECTORY = FILE_DIRECTORY << 8;
inline constexpr ULONG MUST_HAVE_ARCHIVED = FILE_ARCHIVED << 8;

inline constexpr ULONG FIL_STANDARD = 1;

// Local date and time, packed as DOS packs them.
struct FDATE {
  USHORT day : 5;
  USHORT month : 4;
  USHORT year : 7;  // years since 1980
};
struct FTIME {
  USHORT twosecs : 5;
  USHORT minutes : 6;
  USHORT hours : 5;
};

// One found entry. Entries in a buffer are variable-sized: an entry takes
// offsetof(FILEFINDBUF3, achName) + cchName + 1 bytes, and oNextEntryOffset
// leads to the next one (0 in the last).
struct FILEFINDBUF3 {
  ULONG oNextEntryOffset;
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile;       // clamped to 0xFFFFFFFF; 0 for directories
  ULONG cbFileAlloc;  // clamped likewise
  ULONG attrFile;
  UCHAR cchName;
  CHAR achName[CCHMAXPATHCOMP];
};
using PFILEFINDBUF3 = FILEFINDBUF3*;

// Starts a search for the entries matching the last component of pszSpec
// (`*` and `?`, case-insensitive; "*.*" also matches names without a dot).
// An entry is found when each of its hidden, system and directory bits is
// among flAttribute, so FILE_NORMAL finds plain files only; symbolic links are
// reported, never followed. A directory other than a drive root also yields
// "." and ".." to searches that include FILE_DIRECTORY, as DOS does (never
// hidden; system only on a pseudo file system), so a walk must skip them by
// name. A walk that descends only into entries whose attribute is exactly
// FILE_DIRECTORY never follows a link and never enters /proc or /sys.
// *phdir: HDIR_CREATE for a new handle, HDIR_SYSTEM or an open handle to reuse
// it. *pcFileNames: in, the most entries wanted; out, the number returned.
// Nothing matches: ERROR_NO_MORE_FILES and no handle is kept. The entries
// are read when the search starts; names are current then, while sizes,
// times and the read-only bit may be up to half a second old when the same
// directory was searched just before (a drive walk reads each directory once).
APIRET APIENTRY DosFindFirst(PCSZ pszSpec, PHDIR phdir, ULONG flAttribute, PVOID pFindBuf,
                             ULONG cbFindBuf, PULONG pcFileNames, ULONG ulInfoLevel);
APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pFindBuf, ULONG cbFindBuf, PULONG pcFileNames);
APIRET APIENTRY DosFindClose(HDIR hDir);

// ---- File-system information ---------------------------------------------

inline constexpr ULONG FSIL_ALLOC = 1;

struct FSALLOCATE {
  ULONG idFileSystem;
  ULONG cSectorUnit;  // sectors per allocation unit
  ULONG cUnit;        // allocation units of the file system
  ULONG cUnitAvail;   // units free for the caller
  USHORT cbSector;    // bytes per sector
};
using PFSALLOCATE = FSALLOCATE*;

// Level FSIL_ALLOC fills an FSALLOCATE for drive disknum (0 = current).
// Sectors are 512 bytes. A unit is the file system's own block (at least one
// sector) unless the disk has more than 0xFFFFFFFF of those; then a unit is
// the smallest number of sectors that keeps both counts within 32 bits.
// Counts are rounded down, so units x sectors x bytes is the real size (free
// space) less under one unit, and free space is never overstated.
// ERROR_NOT_READY when the drive's directory cannot be reached.
APIRET APIENTRY DosQueryFSInfo(ULONG disknum, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf);

// ---- Native paths ------------------------------------------------------------

namespace pm::dos {

// A DOS path as the native absolute path it names, for code that hands files
// to native libraries. NO_ERROR, or ERROR_PATH_NOT_FOUND / ERROR_INVALID_DRIVE
// / ERROR_FILENAME_EXCED_RANGE / ERROR_INVALID_NAME. The last component need
// not exist.
APIRET to_native(std::string_view dos, std::string& native);

}  // namespace pm::dos
