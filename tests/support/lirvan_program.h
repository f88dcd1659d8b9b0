// Runs the whole program in the test's process on the null driver: a
// private home and runtime directory, the engine built beside the tests,
// the program on a thread of its own (as on its main thread), and small
// readers of what it shows. The test reaches it only through PM calls and
// the test API.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/about.h"
#include "app/startup.h"
#include "app/state.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/dosfile.h"
#include "pm/dospipe.h"
#include "pm/filedlg.h"
#include "pm/shell.h"
#include "pm/test.h"
#include "pm/win.h"

namespace lirvan_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Everything the program and the platform write goes below one private
// directory, made before the platform first looks at the environment.
inline const std::string g_root = [] {
  char tmpl[] = "/tmp/lirvan-test-XXXXXX";
  std::string root = mkdtemp(tmpl) ? tmpl : "";
  for (const char* sub : {"/home", "/config", "/data", "/runtime"}) {
    std::string dir = root + sub;
    mkdir(dir.c_str(), 0700);
  }
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  setenv("PM_TIME_SCALE", "0.05", 1);
  return root;
}();

// Copies of the program and its engine make the directory large: it goes
// when the test program ends, but never from a forked child's exit.
struct RootRemover {
  pid_t owner = getpid();
  ~RootRemover() {
    std::error_code ec;
    if (getpid() == owner && !g_root.empty()) fs::remove_all(g_root, ec);
  }
};
inline const RootRemover g_root_remover;

// Sets the platform clock of this process to `scale` (read once, by the
// first platform call) and puts the variable back to real time for the
// engines the program starts later.
inline bool ProgramClockAt(const char* scale) {
  setenv("PM_TIME_SCALE", scale, 1);
  DosSleep(1);
  setenv("PM_TIME_SCALE", "1", 1);
  return true;
}

inline std::string DosOf(const std::string& native) {
  std::string dos = "C:" + native;
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

// The engine built beside the tests; the program starts it as its child.
inline std::string BuiltEngine() {
  fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path())
    if (fs::exists(dir / "q.exe")) return (dir / "q.exe").string();
  return {};
}

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

inline PMTESTWINDOW Info(HWND hwnd) {
  PMTESTWINDOW w{};
  PmTestQueryWindow(hwnd, &w);
  return w;
}

// A visible top-level window with this title, or 0.
inline HWND TopLevel(const std::string& title) {
  for (HWND h : PmTestTopLevels()) {
    PMTESTWINDOW w;
    if (PmTestQueryWindow(h, &w) && w.visible && w.text == title) return h;
  }
  return 0;
}

inline HWND WaitForTopLevel(const std::string& title) {
  HWND found = 0;
  WaitUntil([&] { return (found = TopLevel(title)) != 0; });
  return found;
}

// The texts of a window's descendants, as the user reads them.
inline std::vector<std::string> TextsIn(HWND hwnd) {
  std::vector<std::string> texts;
  for (HWND child : PmTestChildren(hwnd)) {
    PMTESTWINDOW w = Info(child);
    if (!w.text.empty()) texts.push_back(w.text);
    for (std::string& t : TextsIn(child)) texts.push_back(t);
  }
  return texts;
}

inline bool HasText(HWND hwnd, const std::string& text) {
  for (const std::string& t : TextsIn(hwnd))
    if (t == text) return true;
  return false;
}

inline bool Checked(USHORT item) {
  MRESULT r = WinSendMsg(g_app.popup_menu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE),
                         MPFROMSHORT(MIA_CHECKED));
  return (SHORT1FROMMR(r) & MIA_CHECKED) != 0;
}

inline SWP FramePos() {
  SWP swp{};
  WinQueryWindowPos(g_app.frame, &swp);
  return swp;
}

// Whether something answers on the engine's pipe.
inline bool EngineAnswers() {
  const char cmd[] = "*status info";
  char reply[2048];
  ULONG got = 0;
  return DosCallNPipe("\\PIPE\\QMP3", const_cast<char*>(cmd), sizeof cmd - 1, reply, sizeof reply,
                      &got, 1000) == NO_ERROR;
}

// Processes whose parent is this one: the sessions the program started.
inline std::vector<pid_t> Children() {
  std::vector<pid_t> kids;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("PPid:", 0) == 0 && line.substr(line.find_first_not_of(" \t", 5)) == self)
        kids.push_back(std::stoi(name));
  }
  return kids;
}

inline std::string ProfileString(const std::string& ini_dos, const char* key) {
  HINI ini = PrfOpenProfile(0, ini_dos.c_str());
  if (ini == NULLHANDLE) return "<no profile>";
  char buf[300] = "<missing>";
  PrfQueryProfileString(ini, "Lirvan", key, "<missing>", buf, sizeof buf);
  PrfCloseProfile(ini);
  return buf;
}

inline void WriteProfile(const std::string& ini_dos,
                         const std::vector<std::pair<std::string, std::string>>& keys) {
  HINI ini = PrfOpenProfile(0, ini_dos.c_str());
  ASSERT_NE(ini, NULLHANDLE);
  for (const auto& [key, value] : keys)
    ASSERT_TRUE(PrfWriteProfileString(ini, "Lirvan", key.c_str(), value.c_str()));
  PrfCloseProfile(ini);
}

// An MP3 of a sine tone, seconds long, made with sox and lame at 128 kbit/s
// as native path `mp3`; false when the tools are missing or fail.
inline bool MakeToneMp3(const std::string& mp3, int seconds) {
  const std::string wav = mp3 + ".wav";
  const std::string cmd =
      "command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1 && "
      "sox -n -r 44100 -c 2 '" +
      wav + "' synth " + std::to_string(seconds) + " sine 440 && lame --quiet -b 128 '" + wav +
      "' '" + mp3 + "'";
  return std::system(cmd.c_str()) == 0;
}

// One run of the program on its own thread.
struct ProgramRun {
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::thread thread;
  std::atomic<bool> ended{false};
  int rc = -1;

  void Start() {
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    thread = std::thread([this] {
      rc = LirvanMain(static_cast<int>(args.size()), argv.data());
      ended = true;
    });
  }
  bool WaitEnded() {
    return WaitUntil([this] { return ended.load(); });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(g_root.empty());
    ASSERT_FALSE(engine_.empty()) << "q.exe is not built beside the tests";
    ResetAppState();
    // Each run starts without a stored window position.
    PrfWriteProfileData(HINI_USERPROFILE, "Lirvan", nullptr, nullptr, 0);
    dir_ = g_root + "/prog" + std::to_string(++count_);
    fs::create_directories(dir_);
    program_ = DosOf(dir_) + "\\lirvan";
    ini_ = DosOf(dir_) + "\\lirvan.ini";
  }

  void TearDown() override {
    // A test that failed half-way must not leave the program running.
    if (run_ && run_->thread.joinable()) {
      if (!run_->ended && g_app.client != 0) WinPostMsg(g_app.client, WM_CLOSE, nullptr, nullptr);
      run_->WaitEnded();
      run_->Join();
    }
    EXPECT_TRUE(WaitUntil([] { return Children().empty(); }));
    // Play threads outlive the program; the next test's record must not be
    // pulled from under them.
    EXPECT_TRUE(WaitUntil([] { return g_app.worker_threads.load() == 0; }));
    if (hmq_ != NULLHANDLE) WinDestroyMsgQueue(hmq_);
    if (hab_ != NULLHANDLE) WinTerminate(hab_);
    hmq_ = NULLHANDLE;
    hab_ = NULLHANDLE;
  }

  // For a test whose own thread sends to windows or answers message boxes.
  void OpenQueue() {
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
  }

  // A copy of the engine in the program directory, under the given name.
  std::string EngineCopy(const std::string& name) {
    fs::copy_file(engine_, dir_ + "/" + name, fs::copy_options::overwrite_existing);
    return DosOf(dir_) + "\\" + name;
  }

  // A profile that names a working engine, so start-up needs no dialog.
  void ProfileWithEngine(std::vector<std::pair<std::string, std::string>> more = {}) {
    more.emplace_back("Qapp", EngineCopy("q.exe"));
    WriteProfile(ini_, more);
  }

  void Start(std::vector<std::string> extra_args = {}) {
    std::vector<std::string> args = {program_};
    for (std::string& a : extra_args) args.push_back(a);
    StartWith(std::move(args));
  }

  void StartWith(std::vector<std::string> args) {
    run_ = std::make_unique<ProgramRun>();
    run_->args = std::move(args);
    run_->Start();
  }

  // Start-up has reached the message loop.
  void WaitRunning() {
    ASSERT_TRUE(WaitUntil([] { return g_app.startup_finished.load() == 1; }));
    ASSERT_TRUE(PmTestWaitIdle(100000));
  }

  void Close() {
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_CLOSE, nullptr, nullptr));
    ASSERT_TRUE(run_->WaitEnded()) << "the message loop did not end";
    run_->Join();
    EXPECT_EQ(run_->rc, 0);
  }

  static inline int count_ = 0;
  const std::string engine_ = BuiltEngine();
  HAB hab_ = NULLHANDLE;
  HMQ hmq_ = NULLHANDLE;
  std::string dir_, program_, ini_;
  std::unique_ptr<ProgramRun> run_;
};

}  // namespace lirvan_test
