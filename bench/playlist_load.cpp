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
#include "app/main_window.h"
#include "app/state.h"
#include "controls/controls.h"
#include "playlist/playlist.h"
#include "playlist/playlist_files.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSendsPerEntry = 4;
constexpr int kStream = 100000;
constexpr int kRuns = 5;

MRESULT EXPENTRY answer_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) return MRFROMLONG(LONGFROMMP(mp1) + 1);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::atomic<bool> g_ready{false};
HWND g_answer = NULLHANDLE;
HMQ g_ui_queue = NULLHANDLE;

// The main thread of the program: its main window, as start-up makes it,
// and one plain window that answers sends for the floor.
void UiThread() {
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  g_app.hab = hab;
  g_app.hmq = hmq;
  g_app.menu_height = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
  g_app.screen_width = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  g_app.screen_height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  WinRegisterClass(hab, kMainClass, MainWindowProc, CS_SIZEREDRAW | CS_SAVEBITS, 0);
  WinRegisterClass(hab, "BenchAnswer", answer_proc, 0, 0);
  RegisterControls(hab);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_ICON;
  g_app.frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kMainClass, nullptr, 0, NULLHANDLE,
                                   kProgramIconId, &g_app.client);
  WinSetWindowPos(g_app.frame, HWND_TOP, 100, 100, 320, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  g_answer = WinCreateWindow(HWND_OBJECT, "BenchAnswer", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr,
                             nullptr);
  g_ui_queue = hmq;
  g_ready = true;
  QMSG q;
  while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
  WinDestroyWindow(g_app.frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

// Seconds per send of kStream back-to-back sends from a thread with a
// queue, as the read file thread is.
double StreamedSend() {
  double seconds = 0;
  std::thread sender([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    const auto start = Clock::now();
    for (int i = 0; i < kStream; ++i) WinSendMsg(g_answer, WM_USER, MPFROMLONG(i), nullptr);
    seconds = std::chrono::duration<double>(Clock::now() - start).count() / kStream;
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  sender.join();
  return seconds;
}

std::string DosOf(const std::string& native) {
  std::string dos = "C:" + native;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

// Seconds from the start of the load to its last step.
double LoadOnce(const std::string& list) {
  const auto start = Clock::now();
  if (!StartupLoad(list.c_str())) return -1;
  while (PlaylistLoadRunning()) std::this_thread::sleep_for(std::chrono::microseconds(20));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("PM_DRIVER", "null", 1);
  std::thread ui(UiThread);
  while (!g_ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (g_app.frame == NULLHANDLE || g_answer == NULLHANDLE) {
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
      sends.push_back(StreamedSend());
      times.push_back(LoadOnce(DosOf(native)));
      ratios.push_back(times.back() / (static_cast<double>(n) * kSendsPerEntry * sends.back()));
      if (EntryCount() != n) {
        std::fprintf(stderr, "the playlist holds %ld entries, not %ld\n",
                     static_cast<long>(EntryCount()), n);
        return 1;
      }
    }
    const double ratio = Median(ratios);
    worst_ratio = std::max(worst_ratio, ratio);
    std::printf(
        "load of %ld lines: %.3f s median of %d (%d sends per entry, streamed send %.2f us "
        "median): %.2fx the floor (median of the runs' ratios)\n",
        n, Median(times), kRuns, kSendsPerEntry, Median(sends) * 1e6, ratio);
  }
  std::printf("load / floor worst ratio: %.2f (target <= 1.50)\n", worst_ratio);

  // The program with 100,000 entries left alone.
  const double cpu_before = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  std::printf("CPU used by the idle program in 10 s: %.3f s (target: none measurable)\n",
              CpuSeconds() - cpu_before);

  WinPostQueueMsg(g_ui_queue, WM_QUIT, nullptr, nullptr);
  ui.join();
  std::filesystem::remove_all(dir);
  return 0;
}
