#include <cstring>

#include "app/state.h"
#include "engine/engine.h"
#include "pm/dos.h"
#include "pm/dospipe.h"

namespace {

constexpr char kEnginePipe[] = "\\PIPE\\QMP3";
constexpr ULONG kCommandTimeout = 5000;
// How often a song waits for an engine that has not made its pipe yet.
constexpr ULONG kPipePause = 20;
constexpr ULONG kPipePauses = kCommandTimeout / kPipePause;

APIRET Transact(PCSZ command, char (&received)[kReplySize], ULONG& got) {
  got = 0;
  const ULONG length = command ? static_cast<ULONG>(std::strlen(command)) : 0;
  return DosCallNPipe(kEnginePipe, const_cast<char*>(command), length, received, sizeof received,
                      &got, kCommandTimeout);
}

bool IsShout(PCSZ command) {
  return command != nullptr && std::strncmp(command, kCmdShout, sizeof kCmdShout - 1) == 0;
}

// No pipe to talk to: the engine has ended, or is still on its way up.
bool NoPipe(APIRET rc) {
  return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND || rc == ERROR_BROKEN_PIPE;
}

// The whole bound went by without an answer: the engine is hung.
bool TimedOut(APIRET rc) {
  return rc == ERROR_PIPE_BUSY || rc == ERROR_SEM_TIMEOUT;
}

// A transaction that failed: an engine found ended or hung is started again,
// once per command. Only a song is sent again, to the new engine once it
// serves: a new engine plays nothing, so any other command would get the
// empty answer (or do the nothing) that its failure stands for already.
APIRET Recover(PCSZ command, APIRET rc, ULONG& generation, char (&received)[kReplySize],
               ULONG& got) {
  // Only an engine this program started can be started again.
  if (generation == 0) return rc;
  const bool song = IsShout(command);
  bool restarted = false;
  ULONG pauses = 0;
  for (;;) {
    bool replace = TimedOut(rc);
    if (NoPipe(rc)) {
      const bool ended = EngineSessionEnded(generation);
      if (!ended && !song) return rc;
      if (!ended && ++pauses <= kPipePauses) {
        DosSleep(kPipePause);
        rc = Transact(command, received, got);
        if (rc == NO_ERROR || rc == ERROR_MORE_DATA) return rc;
        continue;
      }
      // Ended, or alive and never serving, which is as good as hung.
      replace = true;
    }
    if (!replace || restarted || !RestartEngine(generation)) return rc;
    restarted = true;
    generation = EngineGeneration();
    if (!song) return rc;
    pauses = 0;
    rc = ERROR_FILE_NOT_FOUND;  // the new engine makes its pipe in a moment
  }
}

}  // namespace

BOOL EngineCommand(PCSZ command, char reply[kReplySize]) {
  // The reply lands in a buffer of our own first: whatever a failed
  // transaction may have scribbled must never reach the caller's text,
  // which some callers keep as their last known answer.
  char received[kReplySize];
  ULONG got = 0;
  ULONG generation = EngineGeneration();
  APIRET rc = Transact(command, received, got);
  // Without an engine started there is nothing to bring back.
  if (rc != NO_ERROR && rc != ERROR_MORE_DATA && g_app.engine_started != 0)
    rc = Recover(command, rc, generation, received, got);
  if (rc == NO_ERROR || rc == ERROR_MORE_DATA) EngineAnswered(generation);
  if (got > 0) {
    // A reply that fills the whole buffer loses its last byte to the zero.
    size_t n = got < kReplySize ? got : kReplySize - 1;
    const void* zero = std::memchr(received, '\0', n);
    if (zero) n = static_cast<size_t>(static_cast<const char*>(zero) - received);
    std::memcpy(reply, received, n);
    reply[n] = '\0';
  }
  return rc == NO_ERROR ? TRUE : FALSE;
}
