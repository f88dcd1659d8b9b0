// The link to the engine q.exe: finding it, running it as a child session
// and talking to it through its command pipe.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

// Command texts as the engine reads them; the trailing blanks belong to
// them, the argument follows directly.
inline constexpr char kCmdShout[] = "*shout ";  // + path or address
inline constexpr char kCmdStop[] = "*stop ";
inline constexpr char kCmdPlaytime[] = "*playtime";
inline constexpr char kCmdStatusInfo[] = "*status info";
inline constexpr char kCmdId3Artist[] = "*id3artist";
inline constexpr char kCmdId3Track[] = "*id3track";
inline constexpr char kCmdWriteToDisk[] = "*writetodisk ";    // + full path of an .mp3 file
inline constexpr char kCmdWriteToDiskOff[] = "*writetodisk";  // ends writing to disk

// Every caller brings its own reply buffer of this size.
inline constexpr ULONG kReplySize = 2048;

// Lets the user pick q.exe in the file dialog. Only a file named Q.EXE (in
// any case) is taken: it becomes g_app.engine_path and the answer is TRUE.
// Cancel or any other choice leaves the engine path as it was.
BOOL LocateEngine(HWND owner);

// Starts the program as an invisible background child session that stays
// out of the switch list; inputs may be null. On failure the user is told
// "DosStartSession - q.exe" and the answer is FALSE.
BOOL StartEngineSession(PCSZ program, PCSZ inputs);

// Ends every child session this program started. TRUE when that worked.
BOOL StopEngineSession();

// One transaction on the engine's pipe, bounded to 5000 ms. When a reply
// came it is in reply as zero-terminated text (at most kReplySize - 1
// characters); when none came, reply is left exactly as it was, so a caller
// that must tell silence from an answer clears it first. TRUE when the
// transaction succeeded.
BOOL EngineCommand(PCSZ command, char reply[kReplySize]);
