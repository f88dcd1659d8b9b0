// Loading a playlist file into the program's own main window: the read file
// thread from its start until the last entry is shown, for 30,000 and
// 100,000 lines, against its floor, the four sends it makes per entry (three
// list box inserts and the count) times what one send costs in a stream of
// them. Ends with the ratio (target <= 1.5) and with the CPU time the idle
// program used in 10 s afterwards (target: none measurable).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ids.h"
#include "app/state.h"
#include "playlist/playlist.h"
#include "playlist/playlist_files.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"
#include "program_window.h"
#include "report.h"

namespace {

constexpr int kSendsPerEntry = 4;
constexpr int kStream = 100000;
constexpr int kRuns = 5;

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("PM_DRIVER", "null", 1);
  bench::ProgramWindow program;
  if (!program.ok()) {
    std::fprintf(stderr, "could not make the main window\n");
    return 1;
  }

  // A plain load, no tag scan after it.
  WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(kTagInfoItem, TRUE),
             MPFROM2SHORT(MIA_CHECKED, 0));

  char tmpl[] = "/tmp/bench-playlist-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;

  // The machine's pace drifts between runs, so each load is set against a
  // stream of sends measured just before it, and the ratios' median counts.
  double worst_ratio = 0;
  for (long n : {30000L, 100000L}) {
    const std::string native = dir + "/list" + std::to_string(n) + ".lst";
    {
      std::ofstream out(native, std::ios::binary);
      char line[128];
      for (long i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "C:\\Music\\Some Artist Name\\An Album\\%06ld.mp3\r\n", i);
        out << line;
      }
    }
    std::vector<double> times, sends, ratios;
    for (int r = 0; r < kRuns; ++r) {
      sends.push_back(program.StreamedSend(kStream));
      times.push_back(bench::LoadOnce(bench::DosOf(native)));
      ratios.push_back(times.back() / (static_cast<double>(n) * kSendsPerEntry * sends.back()));
      if (EntryCount() != n) {
        std::fprintf(stderr, "the playlist holds %ld entries, not %ld\n",
                     static_cast<long>(EntryCount()), n);
        return 1;
      }
    }
    const double ratio = bench::median(ratios);
    worst_ratio = std::max(worst_ratio, ratio);
    std::printf(
        "load of %ld lines: %.3f s median of %d (%d sends per entry, streamed send %.2f us "
        "median): %.2fx the floor (median of the runs' ratios)\n",
        n, bench::median(times), kRuns, kSendsPerEntry, bench::median(sends) * 1e6, ratio);
  }
  std::printf("load / floor worst ratio: %.2f (target <= 1.50)\n", worst_ratio);

  // The program with 100,000 entries left alone.
  const double cpu_before = bench::ProcessCpu();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  std::printf("CPU used by the idle program in 10 s: %.3f s (target: none measurable)\n",
              bench::ProcessCpu() - cpu_before);

  std::filesystem::remove_all(dir);
  return 0;
}
