// The program's own Playlist box, owner drawn by the main window, with 100
// entries and with 100,000: painting one page, and scrolling by one page
// (the new page painted). Both show rows near the middle, one of them
// selected, so only the entry count differs; ends with the ratios of the
// medians (target <= 1.5) and the resident memory the 100,000 entries
// added (target <= 50 MB). "drawn" is the rows the main window drew per
// iteration: one page, whatever the count.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "app/ids.h"
#include "app/main_window.h"
#include "app/state.h"
#include "controls/controls.h"
#include "playlist/playlist.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/win.h"
#include "program_window.h"
#include "report.h"

namespace {

constexpr LONG kSmall = 100;
constexpr LONG kLarge = 100000;

// Resident bytes of this process now.
long long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A 60-character path of the kind a playlist holds, and its file name.
void entry_texts(LONG i, std::string& path, std::string& name) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06ld.mp3", static_cast<long>(i));
  name = buf;
  path = "C:\\Music\\Some Artist Name\\An Album Of Some Length\\" + name;
}

// Appends entries up to n, or starts again when there are more.
void fill_to(LONG n) {
  if (EntryCount() > n) ClearPlaylist();
  std::string path, name;
  for (LONG i = EntryCount(); i < n; ++i) {
    entry_texts(i, path, name);
    AppendEntry(path.c_str(), name.c_str());
  }
}

// Rows the main window was asked to draw, counted on the way to it.
long g_drawn = 0;
PFNWP g_main_proc = nullptr;

MRESULT EXPENTRY counting_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_DRAWITEM) ++g_drawn;
  return g_main_proc(hwnd, msg, mp1, mp2);
}

LONG send_long(ULONG msg, LONG v) {
  return static_cast<LONG>(
      LONGFROMMR(WinSendMsg(g_app.playlist_box, msg, MPFROMLONG(static_cast<ULONG>(v)), nullptr)));
}

// Whole rows the box shows: its height over the row height the main
// window gives when the box measures an item.
LONG page_rows() {
  RECTL rc;
  WinQueryWindowRect(g_app.playlist_box, &rc);
  LONG h = static_cast<SHORT>(SHORT1FROMMR(
      WinSendMsg(g_app.client, WM_MEASUREITEM, MPFROMSHORT(kPlaylistBoxId), MPFROMLONG(0))));
  return h > 0 ? std::max<LONG>(1, (rc.yTop - rc.yBottom) / h) : 1;
}

// n entries, the top row a page above the middle, so a page down still
// shows whole rows, and the fourth row selected.
LONG prepare(LONG n) {
  fill_to(n);
  LONG top = std::max<LONG>(0, n / 2 - page_rows());
  send_long(LM_SETTOPINDEX, top);
  WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(top + 3)),
             MPFROMLONG(TRUE));
  WinUpdateWindow(g_app.frame);
  return top;
}

void BM_PaintPage(benchmark::State& state, LONG n) {
  prepare(n);
  if (EntryCount() != n) state.SkipWithError("the playlist did not fill");
  g_drawn = 0;
  for (auto _ : state) {
    WinInvalidateRect(g_app.playlist_box, nullptr, TRUE);
    WinUpdateWindow(g_app.playlist_box);
  }
  state.counters["drawn"] =
      benchmark::Counter(static_cast<double>(g_drawn), benchmark::Counter::kAvgIterations);
}

// Down a page and back up again, every step painting a new page.
void BM_ScrollPage(benchmark::State& state, LONG n) {
  LONG top = prepare(n);
  LONG page = page_rows();
  if (EntryCount() != n) state.SkipWithError("the playlist did not fill");
  bool down = true;
  g_drawn = 0;
  for (auto _ : state) {
    send_long(LM_SETTOPINDEX, down ? top + page : top);
    WinUpdateWindow(g_app.playlist_box);
    down = !down;
  }
  if (send_long(LM_QUERYTOPINDEX, 0) != (down ? top : top + page))
    state.SkipWithError("the box did not scroll by a page");
  state.counters["drawn"] =
      benchmark::Counter(static_cast<double>(g_drawn), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_PaintPage, 100, kSmall)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ScrollPage, 100, kSmall)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PaintPage, 100000, kLarge)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ScrollPage, 100000, kLarge)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void print_ratio(const bench::Reporter& reporter, const char* what, const std::string& large,
                 const std::string& small) {
  auto l = reporter.medians.find(large);
  auto s = reporter.medians.find(small);
  if (l != reporter.medians.end() && s != reporter.medians.end() && s->second > 0)
    std::printf("%s 100,000 entries / 100 entries median ratio: %.2f (target <= 1.50)\n", what,
                l->second / s->second);
  else
    std::printf("%s 100,000 entries / 100 entries median ratio: n/a (both must run)\n", what);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("PM_DRIVER", "null", 1);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  bench::MakeMainWindow(hab, hmq);
  if (g_app.frame == NULLHANDLE || g_app.playlist_box == NULLHANDLE) {
    std::fprintf(stderr, "could not make the main window\n");
    return 1;
  }
  g_main_proc = WinSubclassWindow(g_app.client, counting_proc);
  if (g_main_proc == nullptr) {
    std::fprintf(stderr, "could not watch the main window\n");
    return 1;
  }
  WinSetWindowPos(g_app.frame, HWND_TOP, 100, 100, 320, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  WinUpdateWindow(g_app.frame);

  // What 100,000 entries add, counted from an empty playlist.
  long long before = resident_bytes();
  auto start = std::chrono::steady_clock::now();
  fill_to(kLarge);
  double fill_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long long added = resident_bytes() - before;
  if (EntryCount() != kLarge) {
    std::fprintf(stderr, "the playlist holds %ld entries, not %ld\n",
                 static_cast<long>(EntryCount()), static_cast<long>(kLarge));
    return 1;
  }
  ClearPlaylist();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  print_ratio(reporter, "paint one page,", "BM_PaintPage/100000", "BM_PaintPage/100");
  print_ratio(reporter, "scroll one page,", "BM_ScrollPage/100000", "BM_ScrollPage/100");
  std::printf(
      "resident memory added by 100,000 entries: %.1f MB, %lld bytes per entry "
      "(target <= 50 MB)\n",
      static_cast<double>(added) / 1e6, added / kLarge);
  std::printf("appending 100,000 entries took %.2f s\n", fill_s);

  WinDestroyWindow(g_app.frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
