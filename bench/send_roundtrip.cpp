// What a message costs: a WinSendMsg to another thread's window against the
// floor of any cross-thread round trip (a condition-variable ping-pong), a
// send to a window of the same thread, and a post read back by WinGetMsg.
// Then a stream of 100,000 cross-thread sends back to back, as a worker
// thread filling a list box makes them, against the least any hand-over
// between two threads costs (two threads spinning on one atomic). Ends with
// the ratios of the medians: send to ping-pong (target <= 2) and stream to
// spin, per round trip (target <= 10).
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "answer_server.h"
#include "pm/win.h"
#include "report.h"

namespace {

using bench::answer_proc;
using bench::kAnswerClass;
using bench::Server;

constexpr int kStream = 100000;

HAB g_hab = 0;
Server* g_server = nullptr;
HWND g_local = 0;

void BM_SendCrossThread(benchmark::State& state) {
  HWND w = g_server->hwnd();
  ULONG n = 0;
  for (auto _ : state) {
    n = LONGFROMMR(WinSendMsg(w, WM_USER, MPFROMLONG(n), nullptr));
  }
  if (n != static_cast<ULONG>(state.iterations()))
    state.SkipWithError("the server answered wrongly");
}
BENCHMARK(BM_SendCrossThread)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The same hand-over of a value and back between two threads, with nothing
// but a mutex and a condition variable.
void BM_CondVarPingPong(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  ULONG value = 0;
  int turn = 0;  // 1: the other thread's
  bool stop = false;
  std::thread pong([&] {
    std::unique_lock lk(mu);
    for (;;) {
      cv.wait(lk, [&] { return turn == 1 || stop; });
      if (stop) return;
      ++value;
      turn = 0;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock lk(mu);
    turn = 1;
    cv.notify_all();
    cv.wait(lk, [&] { return turn == 0; });
  }
  {
    std::lock_guard lk(mu);
    stop = true;
  }
  cv.notify_all();
  pong.join();
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_CondVarPingPong)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Each iteration is the whole stream; the report gives it per round trip.
void BM_SendStream(benchmark::State& state) {
  HWND w = g_server->hwnd();
  for (auto _ : state) {
    ULONG n = 0;
    for (int i = 0; i < kStream; ++i)
      n = LONGFROMMR(WinSendMsg(w, WM_USER, MPFROMLONG(n), nullptr));
    if (n != static_cast<ULONG>(kStream)) {
      state.SkipWithError("the server answered wrongly");
      return;
    }
  }
}
BENCHMARK(BM_SendStream)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Two threads handing a value back and forth by spinning on one atomic: no
// lock, no sleep.
void BM_AtomicSpinPingPong(benchmark::State& state) {
  std::atomic<int> turn{0};  // 1: the other thread's; -1: stop
  ULONG value = 0;           // touched only by whoever holds the turn
  std::thread pong([&] {
    for (;;) {
      int t = turn.load(std::memory_order_acquire);
      if (t == -1) return;
      if (t != 1) continue;
      ++value;
      turn.store(0, std::memory_order_release);
    }
  });
  for (auto _ : state) {
    for (int i = 0; i < kStream; ++i) {
      turn.store(1, std::memory_order_release);
      while (turn.load(std::memory_order_acquire) != 0) {
      }
    }
  }
  turn.store(-1, std::memory_order_release);
  pong.join();
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_AtomicSpinPingPong)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SendSameThread(benchmark::State& state) {
  ULONG n = 0;
  for (auto _ : state) {
    n = LONGFROMMR(WinSendMsg(g_local, WM_USER, MPFROMLONG(n), nullptr));
  }
  if (n != static_cast<ULONG>(state.iterations()))
    state.SkipWithError("the window answered wrongly");
}
BENCHMARK(BM_SendSameThread)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PostGetMsg(benchmark::State& state) {
  QMSG q;
  for (auto _ : state) {
    WinPostMsg(g_local, WM_USER, nullptr, nullptr);
    WinGetMsg(g_hab, &q, 0, 0, 0);
    benchmark::DoNotOptimize(q.msg);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostGetMsg)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("PM_DRIVER", "null", 1);
  g_hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(g_hab, 0);
  Server server;
  g_server = &server;
  WinRegisterClass(g_hab, kAnswerClass, answer_proc, 0, 0);
  g_local = WinCreateWindow(HWND_OBJECT, kAnswerClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr,
                            nullptr);
  if (g_local == 0 || server.hwnd() == 0) {
    std::fprintf(stderr, "could not create the windows\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto send = reporter.medians.find("BM_SendCrossThread");
  auto ping = reporter.medians.find("BM_CondVarPingPong");
  if (send != reporter.medians.end() && ping != reporter.medians.end() && ping->second > 0) {
    std::printf("send round trip / ping-pong median ratio: %.2f (target <= 2.00)\n",
                send->second / ping->second);
  } else {
    std::printf("send round trip / ping-pong median ratio: n/a (both benchmarks must run)\n");
  }
  auto stream = reporter.medians.find("BM_SendStream");
  auto spin = reporter.medians.find("BM_AtomicSpinPingPong");
  if (stream != reporter.medians.end() && spin != reporter.medians.end() && spin->second > 0) {
    std::printf("per round trip: streamed send %.3f us, atomic spin %.3f us",
                stream->second * 1e6 / kStream, spin->second * 1e6 / kStream);
    if (ping != reporter.medians.end())
      std::printf(", condition variable %.3f us", ping->second * 1e6);
    std::printf("\nstreamed send / atomic spin median ratio: %.2f (target <= 10.00)\n",
                stream->second / spin->second);
  } else {
    std::printf("streamed send / atomic spin median ratio: n/a (both benchmarks must run)\n");
  }
  WinDestroyMsgQueue(hmq);
  WinTerminate(g_hab);
  return 0;
}
