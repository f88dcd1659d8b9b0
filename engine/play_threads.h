// What the play request, the play threads and the progress timers share
// inside engine/; nothing outside it includes this.
#pragma once

#include <cstddef>

#include "app/state.h"
#include "engine/engine.h"
#include "pm/os2def.h"

// The play request's argument record: the play thread owns it from its
// start and frees it before it ends. The index is a whole 32-bit word so
// that a playlist of more than 32,767 entries plays its last ones too.
struct PlayRecord {
  char text[kPathSize];
  LONG index;
};

inline constexpr ULONG kPlayThreadStack = 32768;

// The two play threads and the one that tells a stream's status and artist
// in the title bar afterwards.
void FilePlayThread(void* record);
void StreamPlayThread(void* record);
void StartSttpThread();

// An error box as every failure of playing shows it: "Error", OK, the error
// icon, moveable.
void PlayErrorBox(HWND owner, PCSZ text);

// A worker thread's own anchor block and queue, made at its start and
// destroyed before it ends.
struct WorkerQueue {
  HAB hab;
  HMQ hmq;
};
WorkerQueue BeginWorker();
// Destroys the queue and anchor block and, as the thread's very last act,
// counts it out of g_app.worker_threads.
void EndWorker(WorkerQueue worker);

// The first and last steps both play threads share: the elapsed count
// back to 0, the thread's queue, the busy flag set; and at the end the busy
// flag clear, the record freed, the queue gone.
WorkerQueue BeginPlayThread();
void EndPlayThread(PlayRecord* record, WorkerQueue worker);

// One engine command into a buffer cleared first, so that silence reads as
// an empty reply.
void AskEngine(PCSZ command, char reply[kReplySize]);

// "*shout " and the path or address (at most kPathSize - 1 characters).
void ShoutToEngine(PCSZ target, char reply[kReplySize]);

// The elapsed text of a second count: "%02u:%02u" with minutes unlimited.
// out holds kTimeTextSize bytes, enough for any count.
void FormatElapsed(unsigned seconds, char (&out)[kTimeTextSize]);

// A time text read as a number once its colons are gone ("03:25" is 325):
// leading white space and one sign allowed, digits up to the first other
// character, 0 when there are none.
long TimeNumber(PCSZ time_text);

// Whether a track title reply differs from the title shown, anywhere, not
// counting case of letters.
bool IsNewTitle(PCSZ reply, PCSZ shown);
