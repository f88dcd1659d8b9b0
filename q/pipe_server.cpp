#include "q/pipe_server.h"

#include <algorithm>
#include <thread>

#include "pm/dospipe.h"
#include "q/commands.h"

namespace q {

namespace {

// Longer than any command the front-end sends; a longer message is cut.
constexpr ULONG kMaxCommand = 8192;

}  // namespace

APIRET PipeServer::open(const char* name, int instances, int max_instances) {
  std::lock_guard lock(mu_);
  name_ = name;
  max_ = std::clamp(max_instances, 1, 254);
  for (int i = 0; i < instances && i < max_; ++i) {
    APIRET rc = add_locked();
    if (rc != NO_ERROR) {
      // The first instance decides; later ones only add capacity.
      if (pipes_.empty()) return rc;
      break;
    }
  }
  return NO_ERROR;
}

APIRET PipeServer::add_locked() {
  HPIPE h = 0;
  APIRET rc =
      DosCreateNPipe(name_.c_str(), &h, NP_ACCESS_DUPLEX | NP_NOINHERIT,
                     NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | static_cast<ULONG>(max_),
                     2048, kMaxCommand, 0);
  if (rc != NO_ERROR) return rc;
  pipes_.push_back(h);
  if (engine_ != nullptr) start_locked(h);
  return NO_ERROR;
}

void serve_one(HPIPE pipe, Controls& engine, ULONG request_ms) {
  char message[kMaxCommand];
  ULONG got = 0;
  APIRET rc = pm::dos::pipe::read_within(pipe, message, kMaxCommand, &got, request_ms);
  if (rc != NO_ERROR && rc != ERROR_MORE_DATA) return;
  std::string reply = handle(engine, std::string_view(message, got));
  ULONG sent = 0;
  DosWrite(pipe, reply.data(), static_cast<ULONG>(reply.size()), &sent);
}

void PipeServer::run(HPIPE h) {
  for (;;) {
    APIRET rc = DosConnectNPipe(h);
    if (rc == ERROR_INTERRUPT || rc == ERROR_INVALID_HANDLE) {
      idle_.fetch_sub(1);
      return;
    }
    if (rc == NO_ERROR) {
      // The last waiting instance was taken: the next client gets a new one
      // rather than waiting for this one.
      if (idle_.fetch_sub(1) == 1) {
        std::lock_guard lock(mu_);
        if (!closed_ && static_cast<int>(pipes_.size()) < max_) add_locked();
      }
      serve_one(h, *engine_);
      idle_.fetch_add(1);
    } else {
      DosSleep(50);  // an unexpected failure must not turn into a busy loop
    }
    DosDisConnectNPipe(h);
  }
}

void PipeServer::start_locked(HPIPE h) {
  idle_.fetch_add(1);
  std::thread([this, h] { run(h); }).detach();
}

void PipeServer::serve(Controls& engine) {
  std::lock_guard lock(mu_);
  engine_ = &engine;
  for (HPIPE h : pipes_) start_locked(h);
}

int PipeServer::instances() {
  std::lock_guard lock(mu_);
  return static_cast<int>(pipes_.size());
}

void PipeServer::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (HPIPE h : pipes_) DosClose(h);
  pipes_.clear();
}

}  // namespace q
