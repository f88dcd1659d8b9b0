// The two timers that carry playback forward, on stand-in windows of the
// test thread: the elapsed count, its text and the end of a file; the title
// poll against a scripted engine serving \PIPE\QMP3 in this process.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/state.h"
#include "engine/play.h"
#include "pm/ctl_frame.h"
#include "pm/dospipe.h"
#include "pm/test.h"
#include "pm/win.h"

namespace {

// A pipe directory of our own, so no real engine of this user answers.
const std::string g_runtime_dir = [] {
  char tmpl[] = "/tmp/lirvan-progress-XXXXXX";
  std::string dir = mkdtemp(tmpl) ? tmpl : "";
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  setenv("PM_TIME_SCALE", "0.05", 1);
  return dir;
}();

struct RemoveRuntimeDir {
  ~RemoveRuntimeDir() {
    if (!g_runtime_dir.empty()) std::system(("rm -rf '" + g_runtime_dir + "'").c_str());
  }
} g_remove_runtime_dir;

// Answers every command with the title set last and keeps what it was asked.
struct ScriptedEngine {
  ScriptedEngine() {
    const ULONG mode = NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1;
    created = DosCreateNPipe("\\PIPE\\QMP3", &pipe, NP_ACCESS_DUPLEX, mode, 4096, 4096, 0);
    if (created != NO_ERROR) return;
    server = std::thread([this] {
      while (!stopping && DosConnectNPipe(pipe) == NO_ERROR) {
        std::vector<char> buf(4096);
        ULONG n = 0;
        if (!stopping &&
            DosRead(pipe, buf.data(), static_cast<ULONG>(buf.size()), &n) == NO_ERROR) {
          std::string answer;
          {
            std::lock_guard<std::mutex> hold(mu);
            asked.emplace_back(buf.data(), n);
            answer = reply;
          }
          ULONG written = 0;
          DosWrite(pipe, answer.data(), static_cast<ULONG>(answer.size()), &written);
        }
        DosDisConnectNPipe(pipe);
      }
    });
  }
  ~ScriptedEngine() {
    stopping = true;
    // One last caller wakes the server from its wait for a client.
    char out[16];
    ULONG got = 0;
    DosCallNPipe("\\PIPE\\QMP3", const_cast<char*>("x"), 1, out, sizeof out, &got, 1000);
    if (server.joinable()) server.join();
    if (created == NO_ERROR) DosClose(pipe);
  }
  void Say(const std::string& text) {
    std::lock_guard<std::mutex> hold(mu);
    reply = text;
  }
  std::vector<std::string> Asked() {
    std::lock_guard<std::mutex> hold(mu);
    return asked;
  }

  APIRET created = ERROR_INVALID_PARAMETER;
  HPIPE pipe = 0;
  std::atomic<bool> stopping{false};
  std::mutex mu;
  std::string reply;
  std::vector<std::string> asked;
  std::thread server;
};

std::string TextOf(HWND hwnd) {
  PMTESTWINDOW w{};
  PmTestQueryWindow(hwnd, &w);
  return w.text;
}

// Stand-ins for the main frame, its client and the status fields, made on
// the test thread, so every PM call of the timers is a direct one.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(g_runtime_dir.empty());
    ResetAppState();
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, NULLHANDLE);
    ASSERT_TRUE(WinRegisterClass(hab_, "ProgressClient", WinDefWindowProc, 0, 0));
    g_app.hab = hab_;
    g_app.frame = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "Lirvan", 0, 0, 0, 100, 100, 0, HWND_TOP,
                                  1, nullptr, nullptr);
    g_app.client = WinCreateWindow(g_app.frame, "ProgressClient", "", 0, 0, 0, 100, 100,
                                   g_app.frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    ASSERT_NE(g_app.client, NULLHANDLE);
    for (int i = 0; i < 5; ++i) {
      g_app.status_field[i] =
          WinCreateWindow(g_app.client, WC_STATIC, "", 0, 0, 0, 10, 10, g_app.client, HWND_TOP,
                          kElapsedFieldId + static_cast<ULONG>(i), nullptr, nullptr);
      ASSERT_NE(g_app.status_field[i], NULLHANDLE);
    }
  }
  void TearDown() override {
    WinDestroyWindow(g_app.frame);
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    ResetAppState();
  }

  // Play/Next requests that reached the client's queue (taken off it).
  int PlayNextPosted() {
    int count = 0;
    QMSG qmsg;
    while (WinPeekMsg(hab_, &qmsg, g_app.client, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
      EXPECT_EQ(SHORT1FROMMP(qmsg.mp1), kPlayNextItem);
      EXPECT_EQ(qmsg.mp2, MPVOID);
      ++count;
    }
    return count;
  }

  // What a file play thread leaves behind once it knows the total time.
  void Playing(const char* total) {
    StoreSharedText(g_app.total_time_text, total);
    WinSetWindowText(g_app.status_field[kTotalField], total);
    WinSetWindowText(g_app.frame, "C:\\music\\song.mp3");
    g_app.elapsed_seconds = 0;
  }

  HAB hab_ = NULLHANDLE;
  HMQ hmq_ = NULLHANDLE;
};

TEST_F(ProgressTest, AShortFileEndsOnItsLastTickAndAsksForTheNextSong) {
  Playing("00:03");
  g_app.no_advance = 0;
  for (const char* expected : {"00:01", "00:02"}) {
    ElapsedTimerTick();
    EXPECT_EQ(TextOf(g_app.status_field[kElapsedField]), expected);
    EXPECT_EQ(PlayNextPosted(), 0);
  }
  ElapsedTimerTick();
  EXPECT_EQ(PlayNextPosted(), 1);
  // The display is idle again right after.
  EXPECT_EQ(TextOf(g_app.status_field[kElapsedField]), "00:00");
  EXPECT_EQ(TextOf(g_app.status_field[kTotalField]), "00:00");
  EXPECT_EQ(TextOf(g_app.frame), "Lirvan");
  // Reset display leaves the count alone.
  EXPECT_EQ(g_app.elapsed_seconds.load(), 3);
}

TEST_F(ProgressTest, TheElapsedTextAndTheEndFollowTheNumbersOfBothTexts) {
  struct Case {
    int before;         // elapsed seconds before the tick
    const char* total;  // the engine's total
    const char* shown;  // field 800 after the tick, when the end is not met
    bool ends;
  };
  const Case cases[] = {
      {60, "05:00", "01:01", false},
      {5999, "", "100:00", false},    // minutes are not held to two digits
      {204, "03:25", nullptr, true},  // 0325 and 325 are one number
      {204, "3:25", nullptr, true},
      {204, " +3:25", nullptr, true},   // white space and one sign are allowed
      {59, "1:00:00", "01:00", false},  // an hour part is never met
      {2, "x00:03", "00:03", false},    // nor text before the digits
      {0, "00:00", "00:01", false},     // an idle total is never met
      {0, "", "00:01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " after " + std::to_string(c.before));
    Playing(c.total);
    g_app.elapsed_seconds = c.before;
    g_app.no_advance = 0;
    ElapsedTimerTick();
    EXPECT_EQ(g_app.elapsed_seconds.load(), c.before + 1);
    EXPECT_EQ(PlayNextPosted(), c.ends ? 1 : 0);
    if (c.ends) {
      EXPECT_EQ(TextOf(g_app.status_field[kElapsedField]), "00:00");
      EXPECT_EQ(TextOf(g_app.frame), "Lirvan");
    } else {
      EXPECT_EQ(TextOf(g_app.status_field[kElapsedField]), c.shown);
      char elapsed[kTimeTextSize];
      LoadSharedText(g_app.elapsed_text, elapsed);
      EXPECT_STREQ(elapsed, c.shown);
      EXPECT_EQ(TextOf(g_app.status_field[kTotalField]), c.total);
    }
  }
}

TEST_F(ProgressTest, WithTheNoAdvanceFlagTheEndResetsTheDisplayAndNothingFollows) {
  Playing("00:01");
  g_app.no_advance = 1;
  ElapsedTimerTick();
  EXPECT_EQ(PlayNextPosted(), 0);
  EXPECT_EQ(TextOf(g_app.frame), "Lirvan");
  EXPECT_EQ(TextOf(g_app.status_field[kTotalField]), "00:00");
}

TEST_F(ProgressTest, TheLargestCountStillFitsItsText) {
  Playing("");
  g_app.elapsed_seconds = -2;  // the count is unsigned: 4294967294
  ElapsedTimerTick();
  EXPECT_EQ(TextOf(g_app.status_field[kElapsedField]), "71582788:15");
}

TEST_F(ProgressTest, TheTitlePollShowsEveryTitleThatDiffersAnywhere) {
  ScriptedEngine engine;
  ASSERT_EQ(engine.created, NO_ERROR);
  g_app.stream = 1;
  const std::string long_title(300, 'x');
  // 259 letters and a two-byte letter: the kept title ends before it.
  const std::string split_title = std::string(259, 'a') + "\xC3\xA9";
  struct Step {
    std::string reply;
    std::string shown;  // field 804 after the poll
    bool is_new;        // the window-list title follows as well
  };
  const Step steps[] = {
      {"Air - Cherry Blossom Girl", "Air - Cherry Blossom Girl", true},
      {"Air - Cherry Blossom Girl", "Air - Cherry Blossom Girl", false},
      {"AIR - CHERRY BLOSSOM GIRL", "Air - Cherry Blossom Girl", false},  // case only
      {"Air - Playground Love", "Air - Playground Love", true},           // same first letters
      {"Air", "Air", true},                                               // ends within them
      {"", "", true},                                                     // silence is a change too
      {long_title, long_title.substr(0, 260), true},
      {long_title, long_title.substr(0, 260), false},  // what was kept is compared
      {split_title, std::string(259, 'a'), true},
      {split_title, std::string(259, 'a'), false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.reply.substr(0, 30));
    WinSetWindowText(g_app.status_field[kTitleField], "(before)");
    engine.Say(s.reply);
    TitlePollTick();
    EXPECT_EQ(TextOf(g_app.status_field[kTitleField]), s.is_new ? s.shown : "(before)");
    char title[kTextSize];
    LoadSharedText(g_app.current_title, title);
    EXPECT_EQ(title, s.shown);
    std::lock_guard<std::mutex> hold(SharedTextLock());
    if (s.is_new) {
      EXPECT_EQ(std::string(g_app.switch_entry.szSwtitle), s.shown.substr(0, 63));
    }
  }
  const std::vector<std::string> asked = engine.Asked();
  EXPECT_EQ(asked.size(), std::size(steps));
  for (const std::string& command : asked) EXPECT_EQ(command, "*id3track");
}

TEST_F(ProgressTest, TheTitlePollAsksNothingWhileNoStreamPlays) {
  ScriptedEngine engine;
  ASSERT_EQ(engine.created, NO_ERROR);
  engine.Say("Air - Playground Love");
  g_app.stream = 0;
  TitlePollTick();
  EXPECT_TRUE(engine.Asked().empty());
  EXPECT_EQ(TextOf(g_app.status_field[kTitleField]), "");
}

TEST_F(ProgressTest, AnEngineThatIsGoneReadsAsAnEmptyTitle) {
  g_app.stream = 1;
  StoreSharedText(g_app.current_title, "Air - Playground Love");
  WinSetWindowText(g_app.status_field[kTitleField], "Air - Playground Love");
  TitlePollTick();
  EXPECT_EQ(TextOf(g_app.status_field[kTitleField]), "");
}

}  // namespace
