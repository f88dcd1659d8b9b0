// A search in the program's own Find Songs window of a generated tree of
// 50,000 files (5,000 of them MP3s) mapped as M:, from the drive command to
// the end of the FindFiles thread and to "Search Complete.": without tag
// data against `find DIR -iname '*.mp3'`, with tag data against that find
// plus a loop reading the last 128 bytes of every MP3 it printed. The tree is
// walked once by both before anything is timed, so both read it from the
// page cache. Each pair runs back to back; the medians of the pairs' ratios
// are reported, of wall time and of CPU time (the program's threads but the
// one that watches it, against find's own). The time to "Search Complete."
// includes the 100 ms beep that the window sounds before the box of every
// search; find has nothing like it, so it is also reported less the time
// the window spent beeping (from the platform's beep log).
// Targets: <= 2x both. The window belongs to a UI thread of its own, as the
// program's main thread; the list is painted as rows arrive.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ids.h"
#include "app/state.h"
#include "dos/beep.h"
#include "dos/drives.h"
#include "find_tree.h"
#include "finder/find_songs.h"
#include "finder/find_state.h"
#include "pm/ctl_listbox.h"
#include "pm/dlg.h"
#include "pm/test.h"
#include "pm/win.h"
#include "program_window.h"
#include "report.h"

namespace {

constexpr int kTop = 20, kSub = 25, kFiles = 100;  // 50,000 files
constexpr int kMp3Every = 10;
constexpr int kRuns = 7;

using Clock = std::chrono::steady_clock;

// The program's main window and its Find Songs window on one UI thread.
class FindWindow {
 public:
  FindWindow() : ui_([this] { Run(); }) {
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FindWindow() {
    WinPostQueueMsg(queue_, WM_QUIT, nullptr, nullptr);
    ui_.join();
  }
  FindWindow(const FindWindow&) = delete;
  FindWindow& operator=(const FindWindow&) = delete;

  bool ok() const { return ok_; }

 private:
  void Run() {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    bench::MakeMainWindow(hab, hmq);
    ok_ = CreateFindSongs(g_app.client, "C:\\*.mp3", "C:\\tmp") != FALSE;
    queue_ = hmq;
    ready_ = true;
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
    if (g_find.frame != NULLHANDLE) WinDestroyWindow(g_find.frame);
    WinDestroyWindow(g_app.frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }

  bool ok_ = false;
  HMQ queue_ = NULLHANDLE;
  std::atomic<bool> ready_{false};
  std::thread ui_;  // last: it starts once the rest is made
};

HWND InformationBox() {
  for (HWND h : PmTestTopLevels()) {
    PMTESTWINDOW w;
    if (PmTestQueryWindow(h, &w) && w.visible && w.text == "Information") return h;
  }
  return NULLHANDLE;
}

struct SearchTimes {
  double thread = 0;  // seconds to the FindFiles thread's end
  double box = 0;     // seconds to "Search Complete.", after the search's closing beep
  double beeps = 0;   // seconds the window spent beeping before the box
  double cpu = 0;     // CPU seconds of the program's threads to the thread's end
  long rows = 0;
};

// CPU seconds of the calling thread.
double ThreadCpu() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return bench::Seconds(u.ru_utime) + bench::Seconds(u.ru_stime);
}

SearchTimes SearchOnce() {
  SearchTimes t;
  pm::dos::clear_beep_log();
  const double cpu = bench::ProcessCpu() - ThreadCpu();
  const auto start = Clock::now();
  WinPostMsg(g_find.client, WM_COMMAND, MPFROMSHORT(13), nullptr);  // M:
  // Only an atomic is watched while the search runs: asking for windows
  // takes the window core's lock, which the search's messages need.
  const auto until = start + std::chrono::seconds(2);
  while (g_find.search_threads.load() == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  while (g_find.search_threads.load() != 0)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  t.thread = std::chrono::duration<double>(Clock::now() - start).count();
  t.cpu = bench::ProcessCpu() - ThreadCpu() - cpu;
  HWND box;
  while ((box = InformationBox()) == NULLHANDLE)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  t.box = std::chrono::duration<double>(Clock::now() - start).count();
  for (const pm::dos::Beep& b : pm::dos::beep_log()) t.beeps += b.ms / 1000.0;
  t.rows = LONGFROMMR(WinSendMsg(g_find.results_list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  WinPostMsg(box, WM_COMMAND, MPFROMSHORT(MBID_OK), nullptr);
  while (g_find.search_running.load() != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return t;
}

// find's wall and CPU time plus, with tags, a loop reading each MP3's last
// 128 bytes.
bench::Times FindTime(const std::string& root, bool tags) {
  if (!tags) return bench::FindMp3s(root);
  const auto start = Clock::now();
  const double cpu = ThreadCpu();
  std::string list = root + ".list";
  std::vector<std::string> args = {"sh", "-c", "find \"$0\" -iname '*.mp3' > \"$1\"", root, list};
  const bench::Times f = bench::Run(args);
  if (f.wall < 0) return f;
  FILE* in = std::fopen(list.c_str(), "r");
  if (in == nullptr) return {-1, -1};
  char path[4096];
  char tag[128];
  while (std::fgets(path, sizeof path, in) != nullptr) {
    path[std::strcspn(path, "\n")] = '\0';
    int fd = open(path, O_RDONLY);
    if (fd < 0) continue;
    if (lseek(fd, -128, SEEK_END) >= 0 && read(fd, tag, sizeof tag) < 0) std::abort();
    close(fd);
  }
  std::fclose(in);
  std::remove(list.c_str());
  return {std::chrono::duration<double>(Clock::now() - start).count(), f.cpu + ThreadCpu() - cpu};
}

bool Compare(const char* what, const std::string& root, long mp3s, bool tags) {
  // Once unmeasured: the tree is in the page cache for both sides.
  SearchOnce();
  FindTime(root, tags);
  std::vector<double> to_thread, to_box, to_box_unbeeped, cpu, ms_thread, ms_box, ms_find;
  for (int i = 0; i < kRuns; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const SearchTimes s = SearchOnce();
    const bench::Times f = FindTime(root, tags);
    if (s.rows != mp3s || f.wall <= 0) {
      std::printf("%s: %ld rows of %ld MP3 files, or find did not run\n", what, s.rows, mp3s);
      return false;
    }
    to_thread.push_back(s.thread / f.wall);
    to_box.push_back(s.box / f.wall);
    to_box_unbeeped.push_back((s.box - s.beeps) / f.wall);
    cpu.push_back(s.cpu / std::max(f.cpu, 1e-6));
    ms_thread.push_back(s.thread * 1e3);
    ms_box.push_back(s.box * 1e3);
    ms_find.push_back(f.wall * 1e3);
    std::printf(
        "%s: search %.0f ms to its end (%.0f ms CPU), %.0f ms to Search Complete.; "
        "find %.0f ms (%.0f ms CPU)\n",
        what, s.thread * 1e3, s.cpu * 1e3, s.box * 1e3, f.wall * 1e3, f.cpu * 1e3);
  }
  std::printf("%s: medians: search %.0f ms to its end, %.0f ms to Search Complete.; find %.0f ms\n",
              what, bench::median(ms_thread), bench::median(ms_box), bench::median(ms_find));
  std::printf("%s: search/find to the thread's end: wall %.2f, CPU %.2f (target <= 2.00)\n", what,
              bench::median(to_thread), bench::median(cpu));
  std::printf(
      "%s: search/find to Search Complete.: wall %.2f (target <= 2.00; includes the window's "
      "100 ms beep before the box)\n",
      what, bench::median(to_box));
  std::printf("%s: search/find to Search Complete., less the time it beeps: wall %.2f\n", what,
              bench::median(to_box_unbeeped));
  return true;
}

}  // namespace

int main() {
  long mp3s = 0;
  const std::string root = bench::MakeTree(kTop, kSub, kFiles, kMp3Every, &mp3s);
  setenv("PM_DRIVES", ("M=" + root).c_str(), 1);
  pm::dos::reload_drives();
  bool ok = false;
  {
    FindWindow window;
    if (!window.ok()) {
      std::fprintf(stderr, "could not make the Find Songs window\n");
    } else {
      ok = Compare("without tag data", root, mp3s, false);
      WinPostMsg(g_find.client, WM_COMMAND, MPFROMSHORT(kFindTagdataItem), nullptr);
      ok = Compare("with tag data", root, mp3s, true) && ok;
    }
  }
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
