// What painting one page of a list box full of non-ASCII song names costs
// (30 rows, repainted whole), against drawing the same 30 rows with bare
// Pango into the same surface: each row's background filled and a laid-out
// line shown. Ends with the ratio of the medians (target <= 1.3).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gpi/font.h"
#include "gpi/text.h"
#include "pm/ctl_listbox.h"
#include "pm/win.h"
#include "report.h"
#include "win/internal.h"

// After the platform's headers: glib's TRUE and FALSE are macros.
#include <pango/pangocairo.h>

namespace {

constexpr const char* kClass = "BenchFrame";
constexpr int kRows = 30;
constexpr LONG kRowHeight = 16;
constexpr LONG kWidth = 360;
HWND g_list = 0;

const char* const kNames[] = {
    "Björk - Jóga.mp3",
    "Sigur Rós – Hoppípolla.mp3",
    "Кино - Группа крови.mp3",
    "久石譲 - Summer.mp3",
    "D\xE9j\xE0 vu - caf\xE9.mp3",  // an old Windows-1252 tag
    "Motörhead - Ace of Spades.mp3",
};

MRESULT EXPENTRY frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::string row_text(int i) {
  return std::to_string(i + 1) + ". " + kNames[i % (sizeof kNames / sizeof *kNames)];
}

void BM_ListBoxPage(benchmark::State& state) {
  for (auto _ : state) {
    WinInvalidateRect(g_list, nullptr, TRUE);
    WinUpdateWindow(g_list);
  }
}
BENCHMARK(BM_ListBoxPage)->UseRealTime()->Repetitions(12);

// The same rows drawn by Pango alone, on the list box's own surface, from
// layouts made once.
void BM_BarePango(benchmark::State& state) {
  pm::win::PaintTarget t;
  if (!pm::win::paint_target(g_list, t) || !t.surface) {
    state.SkipWithError("no surface");
    return;
  }
  cairo_surface_t* surface = t.surface.cairo_reference();
  cairo_t* cr = cairo_create(surface);
  PangoLayout* proto = pango_cairo_create_layout(cr);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(proto), opts);
  cairo_font_options_destroy(opts);
  pm::gpi::FontRef font = pm::gpi::window_font(g_list);
  std::vector<PangoLayout*> rows;
  for (int i = 0; i < kRows; ++i) {
    PangoLayout* l = pango_layout_copy(proto);
    pango_layout_set_font_description(l, font->desc);
    std::string shown = pm::gpi::display_text(row_text(i));
    pango_layout_set_text(l, shown.data(), static_cast<int>(shown.size()));
    rows.push_back(l);
  }
  double top = t.top_cy - t.origin.y - (kRows * kRowHeight + 4) + 2;
  for (auto _ : state) {
    for (int i = 0; i < kRows; ++i) {
      double y = top + i * kRowHeight;
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, t.origin.x + 2, y, kWidth - 4, kRowHeight);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, t.origin.x + 4, y + 1);
      pango_cairo_show_layout(cr, rows[static_cast<size_t>(i)]);
    }
    cairo_surface_flush(surface);
  }
  for (PangoLayout* l : rows) g_object_unref(l);
  g_object_unref(proto);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_BarePango)->UseRealTime()->Repetitions(12);

}  // namespace

int main(int argc, char** argv) {
  setenv("PM_DRIVER", "null", 1);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, kClass, frame_proc, 0, 0);
  HWND top = WinCreateWindow(HWND_DESKTOP, kClass, "", WS_VISIBLE, 0, 0, kWidth + 40, 520, 0,
                             HWND_TOP, 0, nullptr, nullptr);
  g_list = WinCreateWindow(top, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 10, 10, kWidth,
                           kRows * kRowHeight + 4, top, HWND_TOP, 1, nullptr, nullptr);
  WinSendMsg(g_list, LM_SETITEMHEIGHT, MPFROMLONG(kRowHeight), nullptr);
  for (int i = 0; i < kRows; ++i)
    WinSendMsg(g_list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)), row_text(i).data());
  if (top == 0 || g_list == 0 ||
      LONGFROMMR(WinSendMsg(g_list, LM_QUERYITEMCOUNT, nullptr, nullptr)) != kRows) {
    std::fprintf(stderr, "could not make the list box\n");
    return 1;
  }
  WinUpdateWindow(top);

  // The two halves run in turns, so a busy machine slows both alike and
  // the ratio stays fair.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int nargs = static_cast<int>(args.size());
  benchmark::Initialize(&nargs, args.data());
  if (benchmark::ReportUnrecognizedArguments(nargs, args.data())) return 1;
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto box = reporter.medians.find("BM_ListBoxPage");
  auto bare = reporter.medians.find("BM_BarePango");
  if (box != reporter.medians.end() && bare != reporter.medians.end() && bare->second > 0) {
    std::printf("list box page / bare Pango rows median ratio: %.2f (target <= 1.30)\n",
                box->second / bare->second);
  } else {
    std::printf("list box page / bare Pango rows median ratio: n/a (both must run)\n");
  }
  // Other work on the machine only ever adds time: the fastest runs show
  // the cost itself.
  const auto& box_runs = reporter.times["BM_ListBoxPage"];
  const auto& bare_runs = reporter.times["BM_BarePango"];
  if (!box_runs.empty() && !bare_runs.empty()) {
    double fastest_box = *std::min_element(box_runs.begin(), box_runs.end());
    double fastest_bare = *std::min_element(bare_runs.begin(), bare_runs.end());
    if (fastest_bare > 0)
      std::printf("list box page / bare Pango rows fastest-run ratio: %.2f (target <= 1.30)\n",
                  fastest_box / fastest_bare);
  }
  WinDestroyWindow(top);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
