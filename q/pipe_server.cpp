#include "q/pipe_server.h"

#include <thread>

#include "q/commands.h"

namespace q {

namespace {

// Longer than any command the front-end sends; a longer message is cut.
constexpr ULONG kMaxCommand = 8192;

}  // namespace

APIRET PipeServer::open(const char* name, int instances) {
  for (int i = 0; i < instances; ++i) {
    HPIPE h = 0;
    APIRET rc = DosCreateNPipe(
        name, &h, NP_ACCESS_DUPLEX | NP_NOINHERIT,
        NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | static_cast<ULONG>(instances), 2048,
        kMaxCommand, 0);
    if (rc != NO_ERROR) {
      // The first instance decides; later ones only add capacity.
      if (pipes_.empty()) return rc;
      break;
    }
    pipes_.push_back(h);
  }
  return NO_ERROR;
}

void serve_one(HPIPE pipe, Controls& engine) {
  std::string message(kMaxCommand, '\0');
  ULONG got = 0;
  APIRET rc = DosRead(pipe, message.data(), kMaxCommand, &got);
  if (rc != NO_ERROR && rc != ERROR_MORE_DATA) return;
  message.resize(got);
  std::string reply = handle(engine, message);
  ULONG sent = 0;
  DosWrite(pipe, reply.data(), static_cast<ULONG>(reply.size()), &sent);
}

void PipeServer::serve(Controls& engine) {
  for (HPIPE h : pipes_) {
    std::thread([h, &engine] {
      for (;;) {
        APIRET rc = DosConnectNPipe(h);
        if (rc == ERROR_INTERRUPT || rc == ERROR_INVALID_HANDLE) return;
        if (rc == NO_ERROR) {
          serve_one(h, engine);
        } else {
          DosSleep(50);  // an unexpected failure must not turn into a busy loop
        }
        DosDisConnectNPipe(h);
      }
    }).detach();
  }
}

void PipeServer::close() {
  for (HPIPE h : pipes_) DosClose(h);
  pipes_.clear();
}

}  // namespace q
