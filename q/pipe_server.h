// Serves the engine's command pipe: several instances, one thread each, so
// that a slow client never holds up the others. A client has a short time
// to send its request, and while every instance is taken another one is
// added, so idle or slow clients can neither hold the engine nor queue
// the front-end behind them.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "pm/dospipe.h"
#include "q/controls.h"

namespace q {

inline constexpr const char* kPipeName = "\\PIPE\\QMP3";

// Platform milliseconds a client has for its request after it connected.
inline constexpr ULONG kRequestTime = 1000;

class PipeServer {
 public:
  // Creates `instances` instances; up to `max_instances` (at most 254) as
  // clients take them. ERROR_PIPE_BUSY when another engine serves the name.
  APIRET open(const char* name, int instances, int max_instances);
  // Starts serving; the threads run until close().
  void serve(Controls& engine);
  // Removes the name; the serving threads end.
  void close();

  // Instances now, and instances waiting for a client.
  int instances();
  int idle() const { return idle_.load(); }

 private:
  APIRET add_locked();
  void start_locked(HPIPE h);
  void run(HPIPE h);

  std::string name_;
  int max_ = 0;
  Controls* engine_ = nullptr;  // set once by serve(), before any thread starts
  std::mutex mu_;
  std::vector<HPIPE> pipes_;  // guarded by mu_
  bool closed_ = false;       // guarded by mu_
  std::atomic<int> idle_{0};
};

// One connection on an instance: reads the command, answers it. A client
// that has not sent it within request_ms is dropped unanswered.
void serve_one(HPIPE pipe, Controls& engine, ULONG request_ms = kRequestTime);

}  // namespace q
