// The tag scan after a load of 10,000 tagged files, with their paths in
// the disk's case and in another case: the load with the scan less the same
// load without it, against the floor of a loop that opens each file, seeks
// to its last 128 bytes, reads them and closes it, plus the five sends the
// scan makes per entry (Save Stream's check, the position, the path's length
// and text, the display text put in place) at what one send costs in a
// stream.
// Ends with the ratios (target <= 1.5).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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
#include "pm/crt.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"
#include "program_window.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSendsPerEntry = 5;
constexpr long kFiles = 10000;
constexpr int kStream = 100000;
constexpr int kRuns = 5;

void SetTagInfo(bool on) {
  WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(kTagInfoItem, TRUE),
             MPFROM2SHORT(MIA_CHECKED, on ? MIA_CHECKED : 0));
}

// Seconds of the loop the scan cannot beat: every file opened, its tag read.
double ReadLoop(const std::vector<std::string>& paths) {
  const auto start = Clock::now();
  char tag[128];
  for (const std::string& p : paths) {
    CRTFILE* f = crt_fopen(p.c_str(), "rb");
    if (f == nullptr) return -1;
    crt_fseek(f, -128, SEEK_END);
    if (crt_fread(tag, 1, sizeof tag, f) != sizeof tag) return -1;
    crt_fclose(f);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("PM_DRIVER", "null", 1);
  bench::ProgramWindow program;
  if (!program.ok()) {
    std::fprintf(stderr, "could not make the main window\n");
    return 1;
  }

  char tmpl[] = "/tmp/bench-tags-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  const std::string songs = dir + "/Songs";
  std::filesystem::create_directories(songs);
  // Each file a little audio and its tag.
  std::vector<std::string> exact, other;
  for (long i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Song%05ld.mp3", i);
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    const std::string title = "Title " + std::to_string(i);
    tag.replace(3, title.size(), title);
    tag.replace(33, 11, "Some Artist");
    tag[127] = '\xFF';
    std::ofstream(songs + "/" + name, std::ios::binary) << std::string(1024, '\x55') << tag;
    exact.push_back(bench::DosOf(songs + "/" + name));
    other.push_back(bench::DosOf(dir + "/" + Upper(std::string("Songs/") + name)));
  }

  double worst = 0;
  for (const auto* paths : {&exact, &other}) {
    const char* what = paths == &exact ? "disk's case" : "other case";
    const std::string list = dir + (paths == &exact ? "/exact.lst" : "/other.lst");
    {
      std::ofstream out(list, std::ios::binary);
      for (const std::string& p : *paths) out << p << "\r\n";
    }
    // Each run's scan against the floor measured beside it: the machine's
    // pace drifts between runs.
    std::vector<double> scans, floors, ratios, sends;
    for (int r = 0; r < kRuns; ++r) {
      SetTagInfo(false);
      const double without = bench::LoadOnce(bench::DosOf(list));
      SetTagInfo(true);
      const double with = bench::LoadOnce(bench::DosOf(list));
      sends.push_back(program.StreamedSend(kStream));
      floors.push_back(ReadLoop(*paths) +
                       static_cast<double>(kFiles) * kSendsPerEntry * sends.back());
      scans.push_back(with - without);
      ratios.push_back(scans.back() / floors.back());
    }
    char shown[300] = "";
    WinSendMsg(g_app.display_list, LM_QUERYITEMTEXT, MPFROM2LONG(kFiles - 1, sizeof shown),
               MPFROMP(shown));
    if (EntryCount() != kFiles || std::string(shown) != "Some Artist - Title 9999") {
      std::fprintf(stderr, "the scan did not relabel the list (%s)\n", shown);
      return 1;
    }
    const double ratio = bench::median(ratios);
    worst = std::max(worst, ratio);
    std::printf(
        "tag scan of %ld files, paths in the %s: %.3f s median (floor %.3f s: read loop "
        "and %d sends per file at %.2f us): %.2fx the floor (median of the runs' ratios)\n",
        kFiles, what, bench::median(scans), bench::median(floors), kSendsPerEntry,
        bench::median(sends) * 1e6, ratio);
  }
  std::printf("tag scan / floor worst ratio: %.2f (target <= 1.50)\n", worst);

  std::filesystem::remove_all(dir);
  return 0;
}
