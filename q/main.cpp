// q.exe, the playback engine: serves \PIPE\QMP3 until its parent session
// ends or it is told to end.
#include <curl/curl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "q/engine.h"
#include "q/pipe_server.h"

namespace {

// Instances that wait from the start; more are added while all are taken.
constexpr int kInstances = 4;
constexpr int kMaxInstances = 128;

}  // namespace

int main() {
  // The main thread takes the ending signals; every other thread, created
  // below, inherits the mask.
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The engine ends with the program that started it.
  pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return 0;

  // Before any thread: the sound server's client library reads it at
  // every connection.
  setenv("PULSE_PROP", q::sound_properties(std::getenv("PULSE_PROP")).c_str(), 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  auto owned = std::make_unique<q::PipeServer>();
  APIRET rc = owned->open(q::kPipeName, kInstances, kMaxInstances);
  if (rc == ERROR_PIPE_BUSY) {
    std::fputs("q.exe: another engine already serves \\PIPE\\QMP3\n", stderr);
    return 1;
  }
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "q.exe: cannot serve \\PIPE\\QMP3 (error %u)\n", rc);
    return 1;
  }

  // Never destroyed: the serving threads use it until the process ends.
  auto* engine = new q::Engine(q::OutputSpec::parse(std::getenv("Q_OUTPUT")));
  // Never destroyed, like the engine: its serving threads run until _exit.
  q::PipeServer& server = *owned.release();
  server.serve(*engine);

  int sig = 0;
  while (sigwait(&ending, &sig) != 0) {
  }
  server.close();
  engine->shutdown();
  std::fflush(nullptr);
  _exit(0);
}
