// An engine that dies or hangs, in the whole program on the null driver with
// the real engine: killed mid-song or stopped, it is ended and started again,
// the next song plays on the new engine (its sound goes to a WAV file), and
// the main window keeps answering. An engine that cannot be brought back
// ends in "No response from q.exe.", once, and is not started over and over.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "playlist/playlist.h"
#include "support/lirvan_program.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

// The program's clock at a fifth, as in the play tests: the 5000 ms bound of
// a command passes in 1 s. The engine started later keeps real time.
const bool g_env = ProgramClockAt("0.2");

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string Text(HWND hwnd) {
  char text[300] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

off_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool Alive(pid_t pid) {
  return fs::exists("/proc/" + std::to_string(pid));
}

// The one engine the program runs now, or 0.
pid_t TheEngine() {
  std::vector<pid_t> kids = Children();
  return kids.size() == 1 ? kids[0] : 0;
}

class RestartTest : public ProgramTest {
 protected:
  static void SetUpTestSuite() {
    songs_ = g_root + "/restart-songs";
    mkdir(songs_.c_str(), 0700);
    have_tools_ = Shell("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1");
    if (!have_tools_) return;
    made_ = true;
    for (const char* name : {"first", "second"}) {
      const std::string base = songs_ + "/" + name;
      std::string make = "sox -n -r 44100 -c 2 " + base;
      make += ".wav synth 20 sine 440 && lame --quiet -b 128 " + base;
      make += ".wav " + base;
      make += ".mp3";
      made_ = made_ && Shell(make);
    }
  }

  void SetUp() override {
    ProgramTest::SetUp();
    if (!have_tools_) GTEST_SKIP() << "sox and lame are needed to make the test songs";
    ASSERT_TRUE(made_) << "sox or lame failed";
    // Every engine of this test, the restarted one too, plays into this file.
    sound_ = dir_ + "/sound.wav";
    setenv("Q_OUTPUT", ("wav:" + sound_).c_str(), 1);
    OpenQueue();
  }

  static std::string Song(const std::string& name) { return DosOf(songs_) + "\\" + name + ".mp3"; }

  void Launch() {
    ProfileWithEngine({{"Random", "0"}, {"Tagdata", "0"}});
    Start();
    WaitRunning();
    ASSERT_EQ(g_app.engine_started.load(), 1);
    ASSERT_TRUE(WaitUntil(EngineAnswers));
    for (const char* name : {"first", "second"}) {
      const std::string song = Song(name);
      AppendEntry(song.c_str(), song.c_str());
    }
    ASSERT_TRUE(PmTestWaitIdle(100000));
  }

  static void Command(USHORT id) {
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(id), MPVOID));
  }

  // The song shows as playing: its title, its total time, the timer counting.
  static bool Playing(const std::string& name) {
    return WaitUntil(
        [&] {
          return Text(g_app.frame) == Song(name) && g_app.busy == 0 &&
                 Text(g_app.status_field[kTotalField]) == "00:20" && g_app.elapsed_seconds >= 1;
        },
        30s);
  }

  // What the window shows and who serves, for a failure's message.
  static std::string Seen() {
    std::string engines;
    for (pid_t pid : Children()) engines += " " + std::to_string(pid);
    return "title \"" + Text(g_app.frame) + "\", total \"" + Text(g_app.status_field[kTotalField]) +
           "\", busy " + std::to_string(g_app.busy) + ", engine started " +
           std::to_string(g_app.engine_started) + ", engines" + engines;
  }

  // Sound keeps coming: the file grows from what it holds now.
  bool Sounding() const {
    const off_t now = SizeOf(sound_);
    return WaitUntil([&] { return SizeOf(sound_) > now && now >= 0; });
  }

  // The main window answers a message sent to it within 6 s.
  static bool Answers() {
    auto answered = std::async(std::launch::async, [] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      WinSendMsg(g_app.client, WM_NULL, MPVOID, MPVOID);
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    const bool in_time = answered.wait_for(6s) == std::future_status::ready;
    answered.wait();
    return in_time;
  }

  // An error box's text, once one shows; the box is then dismissed.
  static std::string ErrorBoxText() {
    HWND box = WaitForTopLevel("Error");
    if (box == 0) return "<no box>";
    EXPECT_TRUE(PmTestWaitIdle(100000));
    std::string text;
    for (const std::string& t : TextsIn(box))
      if (t != "OK" && t != "Error") text += t;
    WaitUntil([&] {
      PmTestKey(VK_NEWLINE, 0, 0);
      return TopLevel("Error") == 0;
    });
    return text;
  }

  // Killed, the engine is found gone by the play request; stopped, by the
  // play thread's command timing out. Either way the next song plays.
  void ReplacedMidSong(int sig) {
    Launch();
    Command(kPlayNextItem);
    ASSERT_TRUE(Playing("first")) << Seen();
    ASSERT_TRUE(Sounding());

    const pid_t old = TheEngine();
    ASSERT_NE(old, 0);
    ASSERT_EQ(kill(old, sig), 0);
    Command(kPlayNextItem);
    ASSERT_TRUE(Playing("second")) << Seen();
    EXPECT_FALSE(Alive(old));
    const pid_t now = TheEngine();
    EXPECT_NE(now, 0);
    EXPECT_NE(now, old);
    EXPECT_TRUE(Sounding()) << "the new engine plays nothing";
    EXPECT_EQ(TopLevel("Error"), 0u);
    EXPECT_EQ(g_app.engine_started.load(), 1);
    EXPECT_TRUE(Answers());

    Command(kStopItem);
    ASSERT_TRUE(WaitUntil([] { return Text(g_app.frame) == "Lirvan" && g_app.busy == 0; }));
    Close();
  }

  // What becomes of the engine program once the first engine runs: removed
  // (replacement empty), or a program that ends at once.
  void CannotComeBack(const std::string& replacement) {
    Launch();
    const std::string program = dir_ + "/q.exe";
    if (replacement.empty()) {
      ASSERT_TRUE(fs::remove(program));
    } else {
      // Written beside it and renamed over it: the running copy stays whole.
      const std::string next = program + ".next";
      std::ofstream(next) << replacement;
      fs::permissions(next, fs::perms::owner_all);
      fs::rename(next, program);
    }
    const pid_t old = TheEngine();
    ASSERT_NE(old, 0);
    ASSERT_EQ(kill(old, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Alive(old); }));

    Command(kPlayNextItem);
    EXPECT_EQ(ErrorBoxText(), "No response from q.exe.");
    EXPECT_EQ(g_app.engine_started.load(), 0);
    // The run ends at the box: no second one follows.
    ASSERT_TRUE(WaitUntil([] { return g_app.busy == 0 && g_app.worker_threads == 0; }));
    ASSERT_TRUE(PmTestWaitIdle(100000));
    EXPECT_EQ(TopLevel("Error"), 0u);
    Close();
  }

  static inline std::string songs_;
  static inline bool have_tools_ = false;
  static inline bool made_ = false;
  std::string sound_;
};

TEST_F(RestartTest, AStoppedEngineHoldsTheTitlePollOnlyOnce) {
  Launch();
  const pid_t old = TheEngine();
  ASSERT_NE(old, 0);
  ASSERT_EQ(kill(old, SIGSTOP), 0);
  // As while a station plays: the title poll asks the engine every second
  // from the main thread.
  g_app.stream = 1;
  ASSERT_TRUE(WaitUntil([&] { return !Alive(old) && TheEngine() != 0; }))
      << "the stopped engine was not replaced";
  EXPECT_TRUE(WaitUntil(EngineAnswers));
  // The poll goes on, to the new engine, and never holds the window again.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Answers()) << i;
  EXPECT_EQ(g_app.engine_started.load(), 1);
  g_app.stream = 0;
  Close();
}

TEST_F(RestartTest, AKilledEngineIsStartedAgainAndPlayNextPlaysWithSound) {
  ReplacedMidSong(SIGKILL);
}

TEST_F(RestartTest, AStoppedEngineIsEndedAndStartedAgainAndPlayNextPlaysWithSound) {
  ReplacedMidSong(SIGSTOP);
}

TEST_F(RestartTest, AMissingEngineProgramIsReportedAsNoResponse) {
  CannotComeBack("");
}

TEST_F(RestartTest, AnEngineThatEndsAtOnceIsStartedAgainOnceOnly) {
  CannotComeBack("#!/bin/sh\necho ran >> \"$0.runs\"\nexit 0\n");
  std::ifstream runs(dir_ + "/q.exe.runs");
  const std::string all((std::istreambuf_iterator<char>(runs)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "ran\n");
}

}  // namespace
