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
// No engine is started again after this.
BOOL StopEngineSession();

// Bringing back an engine that died or hung. Each start of the engine is one
// generation; a caller notes the generation before it talks to the engine,
// so that of two threads that found the same engine gone only the first
// replaces it and the second goes on with the new one.
ULONG EngineGeneration();
// Whether that generation's session has ended (or has been replaced);
// generation 0, before any start, never has.
bool EngineSessionEnded(ULONG generation);
// The engine of that generation answered a command.
void EngineAnswered(ULONG generation);
// Ends the session of that generation if it still runs and starts the
// engine again, quietly, with the program and inputs of the first start.
// Refused, with g_app.engine_started set to 0, when the session to replace
// came from a restart and never answered, and after StopEngineSession.
// TRUE when an engine (this restart's or another thread's) now runs.
bool RestartEngine(ULONG generation);
// The play request's check: when the engine's session has ended it is
// started again. FALSE when there is no engine to play with.
BOOL EnsureEngine();

// One transaction on the engine's pipe, bounded to 5000 ms. A transaction
// that finds the engine ended, or that times out, restarts it (see
// RestartEngine); "*shout " alone is then sent again, to the new engine,
// waiting up to 5000 ms more for it to serve. When a reply
// came it is in reply as zero-terminated text (at most kReplySize - 1
// characters); when none came, reply is left exactly as it was, so a caller
// that must tell silence from an answer clears it first. TRUE when the
// transaction succeeded.
BOOL EngineCommand(PCSZ command, char reply[kReplySize]);
