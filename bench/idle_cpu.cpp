// What an idle program costs: two threads with message queues, one that
// has just answered a stream of 100,000 sends from the other (so both have
// learnt to spin), then 10 s with nothing to do. Reports the CPU time the
// process used meanwhile (target: none measurable, under 10 ms). An
// optional argument sets the idle seconds.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "answer_server.h"
#include "pm/win.h"

namespace {

// Every thread of the process, to the nanosecond.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("PM_DRIVER", "null", 1);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);

  bench::Server server;
  if (server.hwnd() == 0) {
    std::fprintf(stderr, "could not create the window\n");
    return 1;
  }
  ULONG n = 0;
  for (int i = 0; i < 100000; ++i)
    n = LONGFROMMR(WinSendMsg(server.hwnd(), WM_USER, MPFROMLONG(n), nullptr));
  if (n != 100000) {
    std::fprintf(stderr, "the server answered wrongly\n");
    return 1;
  }

  // The answering thread's clock catches up with the stream only once it
  // stops running; a moment later the idle time alone is counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double before = cpu_seconds();
  const auto from = std::chrono::steady_clock::now();
  // The main thread idles in its own message loop until its timer ends it.
  WinStartTimer(hab, 0, 0, static_cast<ULONG>(seconds) * 1000);
  QMSG m;
  WinGetMsg(hab, &m, 0, 0, 0);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  const double used = cpu_seconds() - before;

  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  std::printf(
      "idle %.1f s after a stream of sends: CPU %.4f s (%.3f%% of one core; target < 0.0100 s)\n",
      wall, used, wall > 0 ? used / wall * 100 : 0);
  return 0;
}
