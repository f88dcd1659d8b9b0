// The multi-column list with nine columns of found songs:
// - painting after scrolling one page, with 100 rows and with 100,000
//   (target: the large list <= 1.5 x the small one);
// - removing the 50,000 selected rows (every other one) of 100,000 the way
//   the Remove command does, first selected row after first selected row,
//   against building a list of the 50,000 rows that remain (target <= 2 x).
// Each ends with the ratio of the medians.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "pm/mclb.h"
#include "pm/win.h"
#include "report.h"

namespace {

constexpr const char* kClass = "BenchFrame";
HWND g_top = 0;
HWND g_small = 0;
HWND g_large = 0;

MRESULT EXPENTRY frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

const char kSep = '\x02';
// Column widths, in the order of the names in titles() and the fields in fill(). Adding a column
// means changing all three together with cColumns in make_list().
const ULONG kSizes[9] = {20, 20, 8, 10, 10, 5, 5, 5, 2};

// Puts the separator in front of each name but the first, where t is still empty. Nine names so
// get eight separators, with none at either end that would add an empty column.
std::string titles() {
  std::string t;
  for (const char* s :
       {"Song", "Location", "Size", "Title", "Artist", "Album", "Year", "Genre", "Comment"})
    t += (t.empty() ? "" : std::string(1, kSep)) + s;
  return t;
}

HWND make_list(LONG x) {
  // Static, because info.pszTitles points into this string; the pointer stays good after
  // make_list() returns.
  static const std::string t = titles();
  MCLBINFO info{};
  info.cb = sizeof info;
  info.pszTitles = t.c_str();
  info.clrTitleBack = 0xFFFF00;
  info.clrListFore = 0x00FF00;
  info.pulWidths = kSizes;
  info.cColumns = 9;
  // Has to be the same byte that titles() and fill() write, or the rows would not split into their
  // nine fields.
  info.chSeparator = static_cast<UCHAR>(kSep);
  return MCLBCreateWindow(g_top, g_top, WS_VISIBLE | LS_HORZSCROLL | MCLBS_EXTENDEDSEL, x, 10, 480,
                          380, HWND_TOP, 1948, &info);
}

void fill(HWND list, LONG rows) {
  char text[256];
  for (LONG i = 0; i < rows; ++i) {
    // Nine fields with eight separators. Row 5 has "Song 5.mp3" as its first field, its full path
    // as the second and 4000005 as the third; the other six are the same in each row. The longest
    // row stays well below the 256 bytes of text.
    std::snprintf(text, sizeof text,
                  "Song %ld.mp3%cC:\\Music\\Some Artist\\Some Album\\Song %ld.mp3%c%ld%c"
                  "A Song Title Of Some Length%cSome Artist%cSome Album%c1999%cRock%cA comment",
                  static_cast<long>(i), kSep, static_cast<long>(i), kSep, 4000000L + i, kSep, kSep,
                  kSep, kSep, kSep, kSep);
    WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)), text);
  }
}

LONG count(HWND list) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr)));
}

// The id of the list's vertical scroll bar.
USHORT vbar_id(HWND list) {
  // Stays 0 when no child matches. The loop has no early exit, so the enumeration is closed on the
  // one way out.
  USHORT id = 0;
  HENUM e = WinBeginEnumWindows(list);
  for (HWND h = WinGetNextWindow(e); h != 0; h = WinGetNextWindow(e)) {
    char cls[16] = {};
    WinQueryClassName(h, sizeof cls, cls);
    // The class name alone is not enough: the lists are made with LS_HORZSCROLL, and a horizontal
    // bar has the same class.
    if (std::string(cls) == WC_SCROLLBAR && (WinQueryWindowULong(h, QWL_STYLE) & SBS_VERT))
      id = WinQueryWindowUShort(h, QWS_ID);
  }
  WinEndEnumWindows(e);
  return id;
}

// One page down, then back up, each time painted.
void scroll_and_paint(benchmark::State& state, HWND list) {
  bool down = true;
  // Looked up once, before the loop, so that walking the child windows is not part of the measured
  // time.
  USHORT bar = vbar_id(list);
  for (auto _ : state) {
    // The message takes the bar's id in mp1 and, in mp2, a slider position (0 here) followed by
    // the scroll command.
    WinSendMsg(list, WM_VSCROLL, MPFROMSHORT(bar), MPFROM2SHORT(0, down ? SB_PAGEDOWN : SB_PAGEUP));
    // Within a run the list swings between two pages instead of travelling to its end, where a
    // page down would leave nothing new to paint.
    down = !down;
    WinUpdateWindow(list);
  }
}

void BM_ScrollPaint100(benchmark::State& state) {
  scroll_and_paint(state, g_small);
}
BENCHMARK(BM_ScrollPaint100)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ScrollPaint100000(benchmark::State& state) {
  scroll_and_paint(state, g_large);
}
BENCHMARK(BM_ScrollPaint100000)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Remove50000Of100000(benchmark::State& state) {
  for (auto _ : state) {
    // The removal uses up its list, so each iteration needs a new one; making, filling and
    // selecting it stay off the clock.
    state.PauseTiming();
    HWND list = make_list(10);
    fill(list, 100000);
    for (LONG i = 0; i < 100000; i += 2)
      WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(i)), MPFROMLONG(TRUE));
    // Paints what filling and selecting left pending, which would otherwise be charged to the
    // removal.
    WinUpdateWindow(list);
    state.ResumeTiming();

    // With updating off, the deletions are not drawn one by one. The single repaint after the loop
    // is still timed.
    WinEnableWindowUpdate(list, FALSE);
    for (;;) {
      // Asked afresh from the start each time, because a deletion moves the later rows up. With
      // rows 0, 2 and 4 selected, deleting row 0 puts old row 2 at index 1, and deleting that puts
      // old row 4 at index 2.
      auto i = static_cast<LONG>(LONGFROMMR(
          WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(static_cast<ULONG>(LIT_FIRST)), nullptr)));
      if (i == LIT_NONE) break;
      WinSendMsg(list, LM_DELETEITEM, MPFROMLONG(static_cast<ULONG>(i)), nullptr);
    }
    WinEnableWindowUpdate(list, TRUE);
    WinUpdateWindow(list);

    state.PauseTiming();
    if (count(list) != 50000) state.SkipWithError("the wrong rows remained");
    WinDestroyWindow(list);
    state.ResumeTiming();
  }
}
// One iteration per repetition, since each needs a full untimed setup of 100,000 rows; the median
// comes from the five repetitions.
BENCHMARK(BM_Remove50000Of100000)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_Build50000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    HWND list = make_list(10);
    state.ResumeTiming();

    // Filling and one paint are timed, to match the deletions and one paint of the removal
    // benchmark.
    fill(list, 50000);
    WinUpdateWindow(list);

    state.PauseTiming();
    WinDestroyWindow(list);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Build50000)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Divides the median of a by that of b. A command line filter can leave either one out, which
// prints n/a; the test for a positive divisor keeps the division valid.
void ratio(const bench::Reporter& r, const char* what, const char* a, const char* b,
           double target) {
  auto x = r.medians.find(a);
  auto y = r.medians.find(b);
  if (x != r.medians.end() && y != r.medians.end() && y->second > 0)
    std::printf("%s median ratio: %.2f (target <= %.2f)\n", what, x->second / y->second, target);
  else
    std::printf("%s median ratio: n/a (both must run)\n", what);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("PM_DRIVER", "null", 1);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, kClass, frame_proc, 0, 0);
  // Made first, because make_list() uses it as parent and owner. Its width of 1000 holds both
  // lists side by side: 10 to 490 and 510 to 990.
  g_top = WinCreateWindow(HWND_DESKTOP, kClass, "", WS_VISIBLE, 0, 0, 1000, 400, 0, HWND_TOP, 0,
                          nullptr, nullptr);
  g_small = make_list(10);
  g_large = make_list(510);
  if (g_top == 0 || g_small == 0 || g_large == 0) {
    std::fprintf(stderr, "could not make the lists\n");
    return 1;
  }
  fill(g_small, 100);
  fill(g_large, 100000);
  // Both start in the middle, one row selected.
  for (HWND l : {g_small, g_large}) {
    // Needs the filled lists: 100 rows give top row 50 and selected row 53, 100,000 give 50000 and
    // 50003.
    LONG middle = count(l) / 2;
    WinSendMsg(l, LM_SETTOPINDEX, MPFROMLONG(static_cast<ULONG>(middle)), nullptr);
    WinSendMsg(l, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(middle + 3)), MPFROMLONG(TRUE));
  }
  WinUpdateWindow(g_top);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  ratio(reporter, "scroll and paint a page, 100,000 rows / 100 rows", "BM_ScrollPaint100000",
        "BM_ScrollPaint100", 1.5);
  ratio(reporter, "remove 50,000 selected of 100,000 / build 50,000", "BM_Remove50000Of100000",
        "BM_Build50000", 2.0);
  WinDestroyWindow(g_top);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
