// Sessions: programs started by this one. A session is a native program
// running without a terminal, its standard input and output on /dev/null,
// that ends when the program that started it ends.
#pragma once

#include "pm/dos.h"
#include "pm/doserr.h"

using PPID = PID*;

// Length counts the record as laid out with 32-bit pointers: the full
// record is 60; a record must reach at least through TermQ (24).
// Fields past Length are taken as zero.
struct STARTDATA {
  USHORT Length;
  USHORT Related;
  USHORT FgBg;
  USHORT TraceOpt;
  PSZ PgmTitle;
  PSZ PgmName;
  PBYTE PgmInputs;
  PBYTE TermQ;
  PBYTE Environment;
  USHORT InheritOpt;
  USHORT SessionType;
  PSZ IconFile;
  ULONG PgmHandle;
  USHORT PgmControl;
  USHORT InitXPos;
  USHORT InitYPos;
  USHORT InitXSize;
  USHORT InitYSize;
  USHORT Reserved;
  PSZ ObjectBuffer;
  ULONG ObjectBuffLen;
};
using PSTARTDATA = STARTDATA*;

inline constexpr USHORT SSF_RELATED_INDEPENDENT = 0;
inline constexpr USHORT SSF_RELATED_CHILD = 1;
inline constexpr USHORT SSF_FGBG_FORE = 0;
inline constexpr USHORT SSF_FGBG_BACK = 1;
inline constexpr USHORT SSF_TRACEOPT_NONE = 0;
inline constexpr USHORT SSF_INHERTOPT_SHELL = 0;
inline constexpr USHORT SSF_INHERTOPT_PARENT = 1;
inline constexpr USHORT SSF_TYPE_DEFAULT = 0;
inline constexpr USHORT SSF_CONTROL_VISIBLE = 0;
inline constexpr USHORT SSF_CONTROL_INVISIBLE = 1;
inline constexpr USHORT SSF_CONTROL_MAXIMIZE = 2;
inline constexpr USHORT SSF_CONTROL_MINIMIZE = 4;
inline constexpr USHORT SSF_CONTROL_NOAUTOCLOSE = 8;

struct STATUSDATA {
  USHORT Length;
  USHORT SelectInd;
  USHORT BondInd;
};
using PSTATUSDATA = STATUSDATA*;

inline constexpr USHORT SET_SESSION_UNCHANGED = 0;
inline constexpr USHORT SET_SESSION_SELECTABLE = 1;
inline constexpr USHORT SET_SESSION_NON_SELECTABLE = 2;
inline constexpr USHORT SET_SESSION_BOND = 1;
inline constexpr USHORT SET_SESSION_NO_BOND = 2;

inline constexpr ULONG STOP_SESSION_SPECIFIED = 0;
inline constexpr ULONG STOP_SESSION_ALL = 1;

inline constexpr APIRET ERROR_SMG_SESSION_NOT_FOUND = 369;

// Starts PgmName (a DOS path) with PgmInputs split into arguments at blanks,
// double quotes grouping blanks into one argument; nothing else in the text
// is special and no shell runs. The program inherits this one's environment.
// Child and independent sessions alike end with this program. The window
// fields (title, icon, position, size, PgmControl, FgBg) have no meaning for
// a program without a terminal and are ignored; TermQ and Environment are
// not supported and must be null. *pidSession and *ppid may be null.
//   ERROR_INVALID_PARAMETER  no record, a short one, or no PgmName
//   ERROR_FILE_NOT_FOUND     the program is missing or not executable
APIRET APIENTRY DosStartSession(const STARTDATA* psd, PULONG pidSession, PPID ppid);

// Accepts the switch list and bond settings of a session this program
// started (there is no switch list entry for them to change).
// ERROR_SMG_SESSION_NOT_FOUND for an id that is not a running session: a
// session that has ended is forgotten within moments, so asking to change
// nothing tells whether it still runs.
APIRET APIENTRY DosSetSession(ULONG idSession, const STATUSDATA* psd);

// Ends session idSession, or with STOP_SESSION_ALL every session this
// program started: asks each to end (SIGTERM, and SIGCONT so that a stopped
// one hears it), ends the ones still running after 2 s (SIGKILL) and returns
// when all are gone. Sessions that end by themselves are collected as they
// end.
APIRET APIENTRY DosStopSession(ULONG scope, ULONG idSession);
