// Playing songs in the whole program on the null driver with the real
// engine: runs of Play/Next in order and at random, Stop, a double click,
// entries that do not play, radio stations from a loopback server, and the
// requests that are refused. What played is read from a log of the texts
// the main frame and the status fields were given.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/random.h"
#include "playlist/playlist.h"
#include "support/lirvan_program.h"
#include "support/radio_server.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

// The program's clock at a fifth: slow enough for the engine to open a file
// within the play thread's first pause and a loopback station to deliver
// within its polls, even on a loaded machine. The scale is read once, here;
// the engine started later keeps real time, so a station that holds back
// its blocks for a while is not given up as stalled. It plays into the
// silent sink.
const bool g_env = ProgramClockAt("0.2") && setenv("Q_OUTPUT", "no-such-driver", 1) == 0;

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// ---- A log of the texts windows were given -------------------------------

struct Said {
  HWND hwnd;
  std::string text;
};

std::mutex g_log_mu;
std::vector<Said> g_log;
std::map<HWND, PFNWP> g_prev;

MRESULT EXPENTRY LoggingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP prev = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_log_mu);
    prev = g_prev[hwnd];
    auto* params = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
    if (msg == WM_SETWINDOWPARAMS && params != nullptr && (params->fsStatus & WPM_TEXT) != 0)
      g_log.push_back({hwnd, std::string(params->pszText, params->cchText)});
  }
  return prev != nullptr ? prev(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void LogTexts(HWND hwnd) {
  // Taken under the lock, so the first message cannot find no procedure.
  std::lock_guard<std::mutex> hold(g_log_mu);
  g_prev[hwnd] = WinSubclassWindow(hwnd, LoggingProc);
}

std::vector<std::string> TextsGiven(HWND hwnd) {
  std::lock_guard<std::mutex> hold(g_log_mu);
  std::vector<std::string> texts;
  for (const Said& s : g_log)
    if (s.hwnd == hwnd) texts.push_back(s.text);
  return texts;
}

// A window's text as its own procedure answers it; the status fields keep
// theirs apart from the window record.
std::string Text(HWND hwnd) {
  char text[300] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

size_t Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// ---- The fixture ----------------------------------------------------------

class PlayTest : public ProgramTest {
 protected:
  static void SetUpTestSuite() {
    songs_ = g_root + "/songs";
    mkdir(songs_.c_str(), 0700);
    have_tools_ = Shell("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1");
    if (!have_tools_) return;
    made_ = true;
    for (const auto& [name, seconds] :
         {std::pair<const char*, int>{"one", 3}, {"two", 3}, {"three", 3}, {"long", 20}}) {
      const std::string base = songs_ + "/" + name;
      char commands[1024];
      std::snprintf(commands, sizeof commands,
                    "sox -n -r 44100 -c 2 %s.wav synth %d sine 440 && "
                    "lame --quiet -b 128 %s.wav %s.mp3",
                    base.c_str(), seconds, base.c_str(), base.c_str());
      made_ = made_ && Shell(commands);
    }
    made_ = made_ && Shell("echo 'not a song' > " + songs_ + "/notes.txt");
  }

  void SetUp() override {
    ProgramTest::SetUp();
    if (!have_tools_) GTEST_SKIP() << "sox and lame are needed to make the test songs";
    ASSERT_TRUE(made_) << "sox or lame failed";
    {
      std::lock_guard<std::mutex> hold(g_log_mu);
      g_log.clear();
      g_prev.clear();
    }
    OpenQueue();
  }

  static std::string Song(const std::string& name) { return DosOf(songs_) + "\\" + name; }

  // The program with its engine, Random as given, no tag scan, the entries
  // in its playlist and the texts of the frame and fields logged.
  void Launch(const std::vector<std::string>& entries, bool random = false) {
    ProfileWithEngine({{"Random", random ? "1" : "0"}, {"Tagdata", "0"}});
    Start();
    WaitRunning();
    ASSERT_EQ(g_app.engine_started.load(), 1);
    // The engine is a process of its own that takes a moment to serve.
    ASSERT_TRUE(WaitUntil(EngineAnswers));
    for (const std::string& e : entries) AppendEntry(e.c_str(), e.c_str());
    ASSERT_EQ(EntryCount(), static_cast<LONG>(entries.size()));
    ASSERT_TRUE(PmTestWaitIdle(100000));
    for (HWND hwnd : {g_app.frame, g_app.status_field[kElapsedField],
                      g_app.status_field[kTotalField], g_app.status_field[kTitleField]}) {
      ASSERT_NE(hwnd, NULLHANDLE);
      LogTexts(hwnd);
    }
  }

  static void Command(USHORT id) {
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(id), MPVOID));
  }

  // The entries the file and stream play threads announced, in order.
  static std::vector<std::string> Played(const std::vector<std::string>& entries) {
    std::vector<std::string> played;
    for (const std::string& t : TextsGiven(g_app.frame))
      if (std::find(entries.begin(), entries.end(), t) != entries.end()) played.push_back(t);
    return played;
  }

  // Nothing plays, nothing is on its way, and no run is under way.
  static bool Quiet() {
    return g_app.busy == 0 && g_app.worker_threads == 0 && g_app.no_advance == 1 &&
           PmTestWaitIdle(100000) && g_app.busy == 0 && g_app.worker_threads == 0 &&
           Text(g_app.frame) == "Lirvan";
  }

  // Waits for n announced entries and then for the quiet after them.
  static bool PlaysThenQuiet(const std::vector<std::string>& entries, size_t n) {
    return WaitUntil([&] { return Played(entries).size() >= n && Quiet(); }, 60s);
  }

  static inline std::string songs_;
  static inline bool have_tools_ = false;
  static inline bool made_ = false;
};

// ---- Files ----------------------------------------------------------------

TEST_F(PlayTest, PlayNextInOrderPlaysEachEntryOnceAndTheNextRunStartsAtTheTop) {
  const std::vector<std::string> entries = {Song("one.mp3"), Song("two.mp3"), Song("three.mp3")};
  Launch(entries);
  Command(kPlayNextItem);
  ASSERT_TRUE(PlaysThenQuiet(entries, 3));
  EXPECT_EQ(Played(entries), entries);
  EXPECT_EQ(g_app.play_counter.load(), 0);

  // Each song counted its three seconds and ended on the third.
  const std::vector<std::string> elapsed = TextsGiven(g_app.status_field[kElapsedField]);
  for (const char* second : {"00:01", "00:02", "00:03"}) EXPECT_EQ(Count(elapsed, second), 3u);
  EXPECT_EQ(Count(elapsed, "00:04"), 0u);
  EXPECT_EQ(Count(TextsGiven(g_app.status_field[kTotalField]), "00:03"), 3u);
  EXPECT_EQ(Text(g_app.status_field[kElapsedField]), "00:00");

  Command(kPlayNextItem);
  ASSERT_TRUE(WaitUntil([&] { return Played(entries).size() == 4; }));
  EXPECT_EQ(Played(entries).back(), entries[0]);
  Command(kStopItem);
  ASSERT_TRUE(PlaysThenQuiet(entries, 4));
  Close();
}

TEST_F(PlayTest, StopDuringARunAndPlayNextGoOnWithTheEntryAfterTheLastOneStarted) {
  // The middle song is long, so Stop comes while it plays.
  const std::vector<std::string> entries = {Song("one.mp3"), Song("long.mp3"), Song("three.mp3")};
  Launch(entries);
  Command(kPlayNextItem);
  ASSERT_TRUE(WaitUntil([&] {
    return Played(entries).size() == 2 && g_app.busy == 0 && g_app.elapsed_seconds >= 1;
  }));
  Command(kStopItem);
  ASSERT_TRUE(PlaysThenQuiet(entries, 2));
  EXPECT_EQ(Text(g_app.status_field[kElapsedField]), "00:00");
  EXPECT_EQ(Played(entries), (std::vector<std::string>{entries[0], entries[1]}));

  Command(kPlayNextItem);
  ASSERT_TRUE(PlaysThenQuiet(entries, 3));
  EXPECT_EQ(Played(entries), entries);
  Close();
}

TEST_F(PlayTest, AtRandomARunIsOneMoreSongThanTheListHolds) {
  const std::vector<std::string> entries = {Song("one.mp3"), Song("two.mp3"), Song("three.mp3")};
  Launch(entries, true);
  // The draws the run will make, from the same seed.
  constexpr uint32_t kSeed = 12345;
  SeedRandom(kSeed);
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) {
    auto pick = static_cast<size_t>(3 * DrawRandom() / 32767);
    expected.push_back(entries[std::min<size_t>(pick, 2)]);
  }
  SeedRandom(kSeed);
  Command(kPlayNextItem);
  ASSERT_TRUE(PlaysThenQuiet(entries, 4));
  EXPECT_EQ(Played(entries), expected);
  EXPECT_EQ(g_app.play_counter.load(), 0);
  Close();
}

TEST_F(PlayTest, ADoubleClickPlaysThatEntryOnce) {
  const std::vector<std::string> entries = {Song("one.mp3"), Song("two.mp3")};
  Launch(entries);
  const PMTESTWINDOW box = Info(g_app.playlist_box);
  ASSERT_TRUE(PmTestClick(g_app.playlist_box, 20, box.rect.yTop - box.rect.yBottom - 4, 1, TRUE));
  ASSERT_TRUE(WaitUntil(
      [&] { return Count(TextsGiven(g_app.status_field[kElapsedField]), "00:03") == 1; }));
  ASSERT_TRUE(PlaysThenQuiet(entries, 1));
  EXPECT_EQ(Played(entries), (std::vector<std::string>{entries[0]}));
  Close();
}

TEST_F(PlayTest, EntriesThatDoNotPlayAreSkippedAndTheRunGoesOn) {
  const std::vector<std::string> entries = {Song("one.mp3"), Song("gone.mp3"), Song("notes.txt"),
                                            Song("two.mp3")};
  Launch(entries);
  Command(kPlayNextItem);
  ASSERT_TRUE(PlaysThenQuiet(entries, 4));
  EXPECT_EQ(Played(entries), entries);
  // Only the two songs had a length; the others showed an empty total.
  const std::vector<std::string> totals = TextsGiven(g_app.status_field[kTotalField]);
  EXPECT_EQ(Count(totals, "00:03"), 2u);
  EXPECT_EQ(Count(totals, ""), 2u);
  Close();
}

// ---- Refused requests -----------------------------------------------------

TEST_F(PlayTest, RefusedRequestsSayWhyAndLeaveTheDisplayAsItWas) {
  // Play/Next hands over at most 260 characters of it: one too many.
  Launch({"C:\\" + std::string(300, 'x') + ".mp3"});
  struct Case {
    const char* why;
    int engine_started;
    const char* message;
  };
  const Case cases[] = {
      {"no engine", 0, "No response from q.exe."},
      {"too long", 1, "This path or address is too long to play."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WinSetWindowText(g_app.frame, "C:\\earlier.mp3");
    WinSetWindowText(g_app.status_field[kTotalField], "04:20");
    WinSetWindowText(g_app.status_field[kTitleField], "earlier status");
    g_app.engine_started = c.engine_started;
    g_app.play_counter = 0;
    Command(kPlayNextItem);
    HWND box = WaitForTopLevel("Error");
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(HasText(box, c.message));
    EXPECT_EQ(Text(g_app.frame), "C:\\earlier.mp3");
    EXPECT_EQ(Text(g_app.status_field[kTotalField]), "04:20");
    EXPECT_EQ(Text(g_app.status_field[kTitleField]), "earlier status");
    EXPECT_EQ(g_app.worker_threads.load(), 0);
    PmTestKey(VK_NEWLINE, '\r', 0);
    ASSERT_TRUE(WaitUntil([&] { return !WinIsWindow(0, box); }));
  }
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(g_app.worker_threads.load(), 0);
  Close();
}

// ---- Streams --------------------------------------------------------------

class StreamTest : public PlayTest {
 protected:
  static radio::Stream Station() {
    radio::Stream s;
    s.name = "Loopback FM";
    std::ifstream in(songs_ + "/long.mp3", std::ios::binary);
    s.audio.assign(std::istreambuf_iterator<char>(in), {});
    s.gated = true;
    s.blocks = 40;
    return s;
  }

  static std::string EngineStatus() {
    const std::string cmd = "*status info";
    char reply[2048] = "";
    ULONG got = 0;
    DosCallNPipe("\\PIPE\\QMP3", const_cast<char*>(cmd.data()), static_cast<ULONG>(cmd.size()),
                 reply, sizeof reply - 1, &got, 5000);
    reply[std::min<ULONG>(got, sizeof reply - 1)] = '\0';
    FoldWhiteSpace(reply);
    return reply;
  }

  radio::Server server_;
};

TEST_F(StreamTest, TheTitleBarTellsAddressStatusAndArtistAndTheFieldEachNewTitle) {
  radio::Stream live = Station();
  live.metas = {"StreamTitle='Air - Cherry Blossom Girl';", "", "",
                "StreamTitle='Air - Playground Love';"};
  server_.add_stream("/live", live);
  server_.release(3);
  const std::string address = server_.url("/live");
  Launch({address});
  Command(kPlayNextItem);

  // The artist comes last, after the address and the status line.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> titles = TextsGiven(g_app.frame);
    return !titles.empty() && titles.back() == "Air";
  })) << ::testing::PrintToString(TextsGiven(g_app.frame));
  std::vector<std::string> titles = TextsGiven(g_app.frame);
  const auto at = std::find(titles.begin(), titles.end(), address);
  ASSERT_NE(at, titles.end());
  ASSERT_EQ(titles.end() - at, 3);
  const std::string status = EngineStatus();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(at[1], status);

  // The stream ends any run and counts no time.
  EXPECT_EQ(g_app.stream.load(), 1);
  EXPECT_EQ(g_app.no_advance.load(), 1);
  EXPECT_EQ(Text(g_app.status_field[kElapsedField]), "00:00");

  ASSERT_TRUE(WaitUntil(
      [&] { return Text(g_app.status_field[kTitleField]) == "Air - Cherry Blossom Girl"; }));
  // The next track of the same artist is a new title too.
  server_.release(5);
  ASSERT_TRUE(
      WaitUntil([&] { return Text(g_app.status_field[kTitleField]) == "Air - Playground Love"; }));
  {
    std::lock_guard<std::mutex> hold(SharedTextLock());
    EXPECT_STREQ(g_app.switch_entry.szSwtitle, "Air - Playground Love");
  }
  Command(kStopItem);
  ASSERT_TRUE(WaitUntil(Quiet));
  Close();
}

TEST_F(StreamTest, StopWhileTheStationIsBeingToldLeavesTheIdleTitle) {
  radio::Stream live = Station();
  live.metas = {"StreamTitle='Air - Cherry Blossom Girl';"};
  server_.add_stream("/live", live);
  server_.release(3);
  Launch({server_.url("/live")});
  Command(kPlayNextItem);
  // The status line is up; the artist would follow.
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> titles = TextsGiven(g_app.frame);
    return titles.size() >= 2 && titles[titles.size() - 2] == server_.url("/live");
  }));
  Command(kStopItem);
  ASSERT_TRUE(WaitUntil(Quiet));
  const std::vector<std::string> titles = TextsGiven(g_app.frame);
  EXPECT_EQ(titles.back(), "Lirvan");
  EXPECT_EQ(Count(titles, "Air"), 0u);
  Close();
}

TEST_F(StreamTest, AStationThatSendsNothingIsReportedAndTheRunGoesOn) {
  server_.add_stream("/silent", Station());  // never released
  const std::vector<std::string> entries = {server_.url("/silent"), Song("one.mp3")};
  Launch(entries);
  Command(kPlayNextItem);
  ASSERT_TRUE(PlaysThenQuiet(entries, 2));
  EXPECT_EQ(Played(entries), entries);
  const std::vector<std::string> titles = TextsGiven(g_app.frame);
  const auto failed = std::find(titles.begin(), titles.end(), "Error: Radio Stream No Data");
  ASSERT_NE(failed, titles.end());
  EXPECT_LT(std::find(titles.begin(), titles.end(), entries[0]), failed);
  EXPECT_GT(std::find(titles.begin(), titles.end(), entries[1]), failed);
  Close();
}

TEST_F(StreamTest, APlayThreadThatOutlivesTheProgramEndsQuietly) {
  server_.add_stream("/silent", Station());  // never released: the thread polls on
  Launch({server_.url("/silent")});
  Command(kPlayNextItem);
  ASSERT_TRUE(WaitUntil([] { return g_app.busy == 1; }));
  Close();
  EXPECT_GT(g_app.worker_threads.load(), 0) << "the thread ended before the program";
  // Its last steps meet windows that are gone: no crash, no box, nothing left.
  EXPECT_TRUE(WaitUntil([] { return g_app.worker_threads == 0; }, 60s));
  EXPECT_FALSE(WinIsWindow(0, g_app.frame));
  for (HWND left : PmTestTopLevels()) EXPECT_FALSE(Info(left).visible) << Info(left).text;
}

}  // namespace
