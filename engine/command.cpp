#include <cstring>

#include "engine/engine.h"
#include "pm/dospipe.h"

namespace {

constexpr char kEnginePipe[] = "\\PIPE\\QMP3";
constexpr ULONG kCommandTimeout = 5000;

}  // namespace

BOOL EngineCommand(PCSZ command, char reply[kReplySize]) {
  // The reply lands in a buffer of our own first: whatever a failed
  // transaction may have scribbled must never reach the caller's text,
  // which some callers keep as their last known answer.
  char received[kReplySize];
  ULONG got = 0;
  const ULONG length = command ? static_cast<ULONG>(std::strlen(command)) : 0;
  APIRET rc = DosCallNPipe(kEnginePipe, const_cast<char*>(command), length, received,
                           sizeof received, &got, kCommandTimeout);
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
