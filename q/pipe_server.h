// Serves the engine's command pipe: several instances, one thread each, so
// that a slow client never holds up the others.
#pragma once

#include <string>
#include <vector>

#include "pm/dospipe.h"
#include "q/controls.h"

namespace q {

inline constexpr const char* kPipeName = "\\PIPE\\QMP3";

class PipeServer {
 public:
  // Creates the instances. ERROR_PIPE_BUSY when another engine serves the name.
  APIRET open(const char* name, int instances);
  // Starts serving; the threads run until close().
  void serve(Controls& engine);
  // Removes the name; the serving threads end.
  void close();

 private:
  std::vector<HPIPE> pipes_;
};

// One connection on an instance: reads the command, answers it.
void serve_one(HPIPE pipe, Controls& engine);

}  // namespace q
