// What a list box paint costs with 100 items and with 100,000: two boxes of
// the same size showing the same number of rows, each repainted whole
// (scroll bar included). Only visible rows are drawn, so the two should
// cost the same; ends with the ratio of the medians (target <= 1.5).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "pm/ctl_listbox.h"
#include "pm/win.h"
#include "report.h"

namespace {

constexpr const char* kClass = "BenchFrame";
HWND g_small = 0;
HWND g_large = 0;

MRESULT EXPENTRY frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND make_list(HWND parent, LONG x, LONG items) {
  HWND lb = WinCreateWindow(parent, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, x, 10, 280, 380,
                            parent, HWND_TOP, 1, nullptr, nullptr);
  char text[64];
  for (LONG i = 0; i < items; ++i) {
    std::snprintf(text, sizeof text, "%ld. Some Artist - A Song Title Of Some Length",
                  static_cast<long>(i) + 1);
    WinSendMsg(lb, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)), text);
  }
  // Both show rows from the middle, one of them selected.
  LONG middle = items / 2;
  WinSendMsg(lb, LM_SETTOPINDEX, MPFROMLONG(static_cast<ULONG>(middle)), nullptr);
  WinSendMsg(lb, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(middle + 3)), MPFROMLONG(TRUE));
  return lb;
}

void paint(benchmark::State& state, HWND lb) {
  for (auto _ : state) {
    WinInvalidateRect(lb, nullptr, TRUE);
    WinUpdateWindow(lb);
  }
}

void BM_Paint100(benchmark::State& state) {
  paint(state, g_small);
}
BENCHMARK(BM_Paint100)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Paint100000(benchmark::State& state) {
  paint(state, g_large);
}
BENCHMARK(BM_Paint100000)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("PM_DRIVER", "null", 1);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, kClass, frame_proc, 0, 0);
  HWND top = WinCreateWindow(HWND_DESKTOP, kClass, "", WS_VISIBLE, 0, 0, 600, 400, 0, HWND_TOP, 0,
                             nullptr, nullptr);
  g_small = make_list(top, 10, 100);
  g_large = make_list(top, 310, 100000);
  if (top == 0 || g_small == 0 || g_large == 0 ||
      LONGFROMMR(WinSendMsg(g_large, LM_QUERYITEMCOUNT, nullptr, nullptr)) != 100000) {
    std::fprintf(stderr, "could not make the list boxes\n");
    return 1;
  }
  WinUpdateWindow(top);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto small = reporter.medians.find("BM_Paint100");
  auto large = reporter.medians.find("BM_Paint100000");
  if (small != reporter.medians.end() && large != reporter.medians.end() && small->second > 0) {
    std::printf("paint 100,000 items / paint 100 items median ratio: %.2f (target <= 1.50)\n",
                large->second / small->second);
  } else {
    std::printf("paint 100,000 items / paint 100 items median ratio: n/a (both must run)\n");
  }
  WinDestroyWindow(top);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
