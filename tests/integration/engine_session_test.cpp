// The engine session: a started program runs with the inputs it was
// given until the sessions are stopped, and a program that cannot start
// tells the user so.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "pm/ctl_frame.h"
#include "pm/dlg.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/session_child.h"

namespace {

using namespace std::chrono_literals;

// Set during static initialisation, so the scale is in place before the fixture starts the window
// system. The tests' own deadlines use steady_clock and stay in real time.
const bool g_env = [] {
  setenv("PM_TIME_SCALE", "0.05", 1);
  return true;
}();

// The pid a sleeping child writes once it runs; 0 when none came.
pid_t wait_for_pid(const std::string& file) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(file);
    pid_t pid = 0;
    // A file that is missing or still empty fails the extraction, and the loop simply tries again.
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(5ms);
  }
  return 0;
}

// Signal 0 delivers nothing and only checks that the process exists. An error other than ESRCH
// still means that it does. An ended child that has not been reaped counts as running too.
bool running(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_env);
    char tmpl[] = "/tmp/lirvan-session-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    child_ = session_child_path();
    ASSERT_EQ(access(child_.c_str(), X_OK), 0) << "build the support programs first: " << child_;
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
  }

  void TearDown() override {
    // Stops the children of a test that failed half-way as well, before the directory they were
    // given is removed.
    StopEngineSession();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  std::string dir_, child_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_F(SessionTest, StartedProgramsRunUntilTheSessionsAreStopped) {
  // A native absolute path is a DOS path too.
  const std::string first = dir_ + "/first", second = dir_ + "/second";
  // Two sessions, so that one stop has to end more than the latest. Each child writes its pid to
  // the file named in its inputs, which shows that the inputs arrived.
  ASSERT_TRUE(StartEngineSession(child_.c_str(), ("sleep " + first).c_str()));
  ASSERT_TRUE(StartEngineSession(child_.c_str(), ("sleep " + second).c_str()));
  const pid_t a = wait_for_pid(first), b = wait_for_pid(second);
  ASSERT_NE(a, 0) << "the first program did not get its inputs";
  ASSERT_NE(b, 0) << "the second program did not get its inputs";
  EXPECT_TRUE(running(a));
  EXPECT_TRUE(running(b));

  EXPECT_TRUE(StopEngineSession());
  // Asked at once, without a grace period: both children must be gone and reaped by the time
  // StopEngineSession returns.
  EXPECT_FALSE(running(a));
  EXPECT_FALSE(running(b));
}

TEST_F(SessionTest, AProgramThatCannotStartIsReported) {
  std::atomic<bool> returned{false};
  std::string title, text;
  std::vector<std::string> buttons;
  bool moveable = false;
  std::thread driver([&] {
    HWND box = 0;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (box == 0 && std::chrono::steady_clock::now() < until) {
      // Takes a visible window whatever its title, so a wrong title shows up in the comparison
      // below and not as a box that never came.
      for (HWND h : PmTestTopLevels()) {
        PMTESTWINDOW w;
        if (PmTestQueryWindow(h, &w) && w.visible) box = h;
      }
      std::this_thread::sleep_for(2ms);
    }
    PmTestWaitIdle(100000);
    PMTESTWINDOW w;
    if (box && PmTestQueryWindow(box, &w)) {
      title = w.text;
      moveable = WinWindowFromID(box, FID_SYSMENU) != 0;
      for (HWND c : PmTestChildren(box)) {
        PMTESTWINDOW cw;
        if (!PmTestQueryWindow(c, &cw)) continue;
        if (cw.className == WC_STATIC && !cw.text.empty()) text += cw.text;
        if (cw.className == WC_BUTTON) buttons.push_back(cw.text);
      }
    }
    // Enter is repeated every 20 ms, for about a second at most, until the call has returned, so
    // one press that comes too early does not matter.
    for (int i = 0; i < 50 && !returned; ++i) {
      PmTestKey(VK_NEWLINE, 0, 0);
      std::this_thread::sleep_for(20ms);
    }
  });
  // Nothing creates this file, so the start has to fail. The box is expected to name q.exe alone,
  // without its directory.
  const std::string missing = dir_ + "/q.exe";
  BOOL ok = StartEngineSession(missing.c_str(), nullptr);
  returned = true;
  // The driver writes title, text, buttons and moveable without a lock, so they may be read only
  // after this join.
  driver.join();

  EXPECT_FALSE(ok);
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(text, "DosStartSession - q.exe");
  EXPECT_EQ(buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(moveable);
}

}  // namespace
