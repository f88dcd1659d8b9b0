/*
 * Frames each worker thread's life and carries its engine commands. The starter counts the thread
 * before creating it, as StartSttpThread does; BeginWorker leaves the count alone, and EndWorker
 * lowers it last.
 */
#include <cstdio>

#include "app/state.h"
#include "engine/engine.h"
#include "engine/play_threads.h"
#include "pm/win.h"

WorkerQueue BeginWorker() {
  WorkerQueue worker{};
  worker.hab = WinInitialize(0);
  worker.hmq = WinCreateMsgQueue(worker.hab, 0);
  return worker;
}

void EndWorker(WorkerQueue worker) {
  if (worker.hmq != NULLHANDLE) WinDestroyMsgQueue(worker.hmq);
  WinTerminate(worker.hab);
  --g_app.worker_threads;
}

void AskEngine(PCSZ command, char reply[kReplySize]) {
  reply[0] = '\0';
  EngineCommand(command, reply);
}

void ShoutToEngine(PCSZ target, char reply[kReplySize]) {
  char command[sizeof kCmdShout + kPathSize];
  std::snprintf(command, sizeof command, "%s%s", kCmdShout, target);
  AskEngine(command, reply);
}

WorkerQueue BeginPlayThread() {
  g_app.elapsed_seconds = 0;
  const WorkerQueue worker = BeginWorker();
  g_app.busy = 1;
  return worker;
}

void EndPlayThread(PlayRecord* record, WorkerQueue worker) {
  // Cleared before EndWorker counts the thread out, so busy never outlasts its thread's place in
  // the count.
  g_app.busy = 0;
  delete record;
  EndWorker(worker);
}
