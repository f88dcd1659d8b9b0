// Playing on stand-in windows of the test thread against a scripted engine
// serving \PIPE\QMP3 in this process: what each play thread asks the
// engine and shows, the elapsed count with its text and the end of a file,
// and the title poll.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/state.h"
#include "engine/play.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/dos.h"
#include "pm/dospipe.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/private_runtime.h"

namespace {

// A pipe directory of our own, so no real engine of this user answers.
const PrivateRuntime g_runtime("lirvan-progress", "0.05");

// Answers each command with the reply set for it, any other with the one
// set last by Say, and keeps what it was asked.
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
            const auto set = replies.find(asked.back());
            answer = set != replies.end() ? set->second : reply;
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
  void Answer(const std::string& command, const std::string& text) {
    std::lock_guard<std::mutex> hold(mu);
    replies[command] = text;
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
  std::map<std::string, std::string> replies;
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
    ASSERT_TRUE(g_runtime.ok());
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
    g_app.playlist_box = WinCreateWindow(g_app.client, WC_LISTBOX, "", 0, 0, 0, 50, 50,
                                         g_app.client, HWND_TOP, kPlaylistBoxId, nullptr, nullptr);
    for (const char* item : {"", "", ""})
      WinSendMsg(g_app.playlist_box, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)),
                 MPFROMP(item));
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

  // Makes the request and handles what the threads send to the windows of
  // this thread until the last of them has ended. Play/Next requests are
  // counted, not carried out.
  int PlayAndWait(const char* text, LONG index) {
    int play_next = 0;
    PlayRequest(g_app.client, text, index);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_app.worker_threads > 0 && std::chrono::steady_clock::now() < until) {
      QMSG qmsg;
      if (!WinPeekMsg(hab_, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
        DosSleep(1);
      } else if (qmsg.msg == WM_COMMAND) {
        EXPECT_EQ(SHORT1FROMMP(qmsg.mp1), kPlayNextItem);
        ++play_next;
      } else {
        WinDispatchMsg(hab_, &qmsg);
      }
    }
    EXPECT_EQ(g_app.worker_threads.load(), 0) << "the threads did not end";
    return play_next + PlayNextPosted();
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

TEST_F(ProgressTest, EachPlayThreadAsksTheEngineInItsOrderAndShowsTheAnswers) {
  const std::string kFile = "C:\\music\\a.mp3";
  const std::string kStation = "http://radio.example/live";
  const std::string kShoutFile = "*shout " + kFile;
  const std::string kShoutStation = "*shout " + kStation;
  const std::string kLongest = "C:\\" + std::string(252, 'x') + ".mp3";
  ASSERT_EQ(kLongest.size(), 259u);
  for (int i = 3; i <= 40000; ++i)
    WinSendMsg(g_app.playlist_box, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)),
               MPFROMP(""));
  struct Case {
    const char* what;
    std::string text;
    LONG index;
    const char* playtime;
    const char* status;
    int no_advance;
    std::vector<std::string> asked;
    int play_next;       // Play/Next requests posted
    const char* frame;   // the title bar at the end
    const char* field;   // field 804
    const char* total;   // field 801
    bool timer;          // the elapsed timer runs
    int stream;          // the stream flag
    int no_advance_end;  // the no-advance flag at the end
  };
  std::vector<std::string> polls = {kShoutStation};
  polls.insert(polls.end(), 14, "*status info");
  // clang-format off
  const Case cases[] = {
      {"a file that plays", kFile, 2, "00:03", " MPEG 1 \t Layer III ", 0,
       {kShoutFile, "*playtime", "*status info"}, 0, kFile.c_str(), "MPEG 1 Layer III", "00:03",
       true, 0, 0},
      {"a file without a status line", kFile, 2, "00:03", "", 0,
       {kShoutFile, "*playtime", "*status info", "*status info"}, 0, kFile.c_str(), "", "00:03",
       true, 0, 0},
      {"a file the engine did not take", kFile, 2, "", "x", 0, {kShoutFile, "*playtime"}, 1,
       "Lirvan", "", "00:00", false, 0, 0},
      {"the same, played alone", kFile, 2, "", "x", 1, {kShoutFile, "*playtime"}, 0, "Lirvan", "",
       "00:00", false, 0, 1},
      {"a silent station", kStation, 2, "", "", 0, polls, 1, "Error: Radio Stream No Data", "",
       "00:00", false, 0, 0},
      {"a station that plays", kStation, 2, "", " MPEG 1  Layer III", 0,
       {kShoutStation, "*status info", "*status info", "*id3artist"}, 0, "Air", "", "00:00", false,
       1, 1},
      // The longest path there is goes out whole, and an entry beyond the
      // 16-bit range is the one shown.
      {"the longest path", kLongest, 40000, "", "x", 1, {"*shout " + kLongest, "*playtime"}, 0,
       "Lirvan", "", "00:00", false, 0, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEngine engine;
    ASSERT_EQ(engine.created, NO_ERROR);
    engine.Answer("*playtime", c.playtime);
    engine.Answer("*status info", c.status);
    engine.Answer("*id3artist", "  Air ");
    g_app.engine_started = 1;
    g_app.no_advance = c.no_advance;
    g_app.stream = 0;
    g_app.elapsed_seconds = 7;
    WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(LIT_NONE)),
               MPFROMLONG(FALSE));

    EXPECT_EQ(PlayAndWait(c.text.c_str(), c.index), c.play_next);
    EXPECT_EQ(engine.Asked(), c.asked);
    EXPECT_EQ(TextOf(g_app.frame), c.frame);
    EXPECT_EQ(TextOf(g_app.status_field[kTitleField]), c.field);
    EXPECT_EQ(TextOf(g_app.status_field[kTotalField]), c.total);
    EXPECT_EQ(WinStopTimer(hab_, g_app.client, kElapsedTimer) != FALSE, c.timer);
    EXPECT_EQ(g_app.stream.load(), c.stream);
    EXPECT_EQ(g_app.no_advance.load(), c.no_advance_end);
    EXPECT_EQ(g_app.busy.load(), 0);
    EXPECT_EQ(g_app.elapsed_seconds.load(), 0);
    // The entry played is the one shown selected.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.playlist_box, LM_QUERYSELECTION,
                                    MPFROMLONG(static_cast<ULONG>(LIT_FIRST)), MPVOID)),
              static_cast<ULONG>(c.index));
  }
}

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
