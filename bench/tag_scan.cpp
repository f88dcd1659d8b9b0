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
#include "app/main_window.h"
#include "app/state.h"
#include "controls/controls.h"
#include "playlist/playlist.h"
#include "playlist/playlist_files.h"
#include "pm/crt.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSendsPerEntry = 5;
constexpr long kFiles = 10000;
constexpr int kStream = 100000;
constexpr int kRuns = 3;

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
  std::thread ui(UiThread);
  while (!g_ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (g_app.frame == NULLHANDLE || g_answer == NULLHANDLE) {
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
    exact.push_back(DosOf(songs + "/" + name));
    other.push_back(DosOf(dir + "/" + Upper(std::string("Songs/") + name)));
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
      const double without = LoadOnce(DosOf(list));
      SetTagInfo(true);
      const double with = LoadOnce(DosOf(list));
      sends.push_back(StreamedSend());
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
    const double ratio = Median(ratios);
    worst = std::max(worst, ratio);
    std::printf(
        "tag scan of %ld files, paths in the %s: %.3f s median (floor %.3f s: read loop "
        "and %d sends per file at %.2f us): %.2fx the floor (median of the runs' ratios)\n",
        kFiles, what, Median(scans), Median(floors), kSendsPerEntry, Median(sends) * 1e6, ratio);
  }
  std::printf("tag scan / floor worst ratio: %.2f (target <= 1.50)\n", worst);

  WinPostQueueMsg(g_ui_queue, WM_QUIT, nullptr, nullptr);
  ui.join();
  std::filesystem::remove_all(dir);
  return 0;
}
