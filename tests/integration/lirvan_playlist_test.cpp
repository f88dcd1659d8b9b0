// Playlist files in the whole program with the real engine: the reload at
// start-up and its tag scan, the song named on the command line, Load and
// Save through their dialogs, a load that stops an earlier scan, and the
// Recall menu across a restart.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "playlist/playlist.h"
#include "support/lirvan_program.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

// The clock at a fifth, as in the play tests: the engine must open a file
// within the play thread's first pause. Sound goes to the silent sink.
const bool g_env = ProgramClockAt("0.2") && setenv("Q_OUTPUT", "no-such-driver", 1) == 0;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Text(HWND hwnd) {
  char text[300] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

std::vector<std::string> ListTexts(HWND list) {
  std::vector<std::string> texts;
  const LONG n = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  for (LONG i = 0; i < n; ++i) {
    char text[300] = "";
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof text),
               MPFROMP(text));
    texts.push_back(text);
  }
  return texts;
}

std::string ItemText(USHORT item) {
  char text[300] = "";
  WinSendMsg(g_app.popup_menu, MM_QUERYITEMTEXT, MPFROM2SHORT(item, sizeof text), MPFROMP(text));
  return text;
}

// The texts one window is given, from the moment it is watched.
std::mutex g_said_mu;
std::vector<std::string> g_said;
PFNWP g_said_prev = nullptr;

MRESULT EXPENTRY SaidProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP prev = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_said_mu);
    prev = g_said_prev;
    auto* params = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
    if (msg == WM_SETWINDOWPARAMS && params != nullptr && (params->fsStatus & WPM_TEXT) != 0)
      g_said.emplace_back(params->pszText, params->cchText);
  }
  return prev(hwnd, msg, mp1, mp2);
}

void WatchTexts(HWND hwnd) {
  std::lock_guard<std::mutex> hold(g_said_mu);
  g_said.clear();
  g_said_prev = WinSubclassWindow(hwnd, SaidProc);
}

std::vector<std::string> TextsSaid() {
  std::lock_guard<std::mutex> hold(g_said_mu);
  return g_said;
}

class PlaylistTest : public ProgramTest {
 protected:
  static void SetUpTestSuite() {
    songs_ = g_root + "/my songs";
    fs::create_directories(songs_);
    made_ = std::system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") == 0;
    struct Song {
      const char* name;
      const char* title;
      const char* artist;
    };
    for (const Song& s : {Song{"one", "First", "Band"}, Song{"two", "Second", ""},
                          Song{"three", "", "Solo"}, Song{"plain", "", ""}}) {
      if (!made_) return;
      const std::string base = songs_ + "/" + s.name;
      std::string cmd =
          "sox -n -r 44100 -c 2 '" + base + ".wav' synth 2 sine 440 && lame --quiet -b 128";
      if (s.title[0] != '\0' || s.artist[0] != '\0')
        cmd += std::string(" --id3v1-only --tt '") + s.title + "' --ta '" + s.artist + "'";
      cmd.append(" '").append(base).append(".wav' '").append(base).append(".mp3'");
      made_ = std::system(cmd.c_str()) == 0;
    }
  }

  void SetUp() override {
    if (!made_) GTEST_SKIP() << "sox and lame are needed to make the songs";
    ProgramTest::SetUp();
  }

  static std::string Song(const std::string& name) { return DosOf(songs_ + "/" + name + ".mp3"); }

  std::string WriteList(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
    return DosOf(dir_ + "/" + name);
  }

  static void Command(USHORT id) {
    ASSERT_TRUE(
        WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, 0)));
  }

  // Types name into the file dialog with this title and takes it.
  static void Choose(const std::string& title, const std::string& name) {
    HWND dlg = WaitForTopLevel(title);
    ASSERT_NE(dlg, 0u) << "no dialog " << title;
    ASSERT_TRUE(PmTestWaitIdle(100000));
    HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
    WinSetFocus(HWND_DESKTOP, field);
    WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), nullptr);
    PmTestType(name.c_str());
    ASSERT_TRUE(PmTestWaitIdle(100000));
    PmTestKey(VK_NEWLINE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !WinIsWindow(0, dlg); }));
  }

  static void Answer(HWND box, USHORT button) {
    ASSERT_NE(box, 0u);
    WinPostMsg(box, WM_COMMAND, MPFROMSHORT(button), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
    ASSERT_TRUE(WaitUntil([&] { return !WinIsWindow(0, box); }));
  }

  static bool LoadsDone() {
    return WaitUntil([] { return g_app.worker_threads.load() == 0; }, 60s) &&
           PmTestWaitIdle(100000);
  }

  static bool RecallTop(const std::string& song) {
    return WaitUntil([&] { return ItemText(kRecallFirstItem) == "~1. " + song; });
  }

  static inline std::string songs_;
  static inline bool made_ = false;
};

TEST_F(PlaylistTest, StartUpReloadsTheLastPlaylistAndThePendingSongPlaysWhenItHasLoaded) {
  for (bool tag_info : {true, false}) {
    SCOPED_TRACE(tag_info ? "Tag Info" : "no Tag Info");
    SetUp();
    const std::string list =
        WriteList("last.lst", {Song("one"), "", Song("two"), DosOf(dir_) + "\\notes.txt",
                               Song("three"), Song("plain"), "http://radio.example:8000/live"});
    ProfileWithEngine({{"Mp3List", list}, {"Tagdata", tag_info ? "1" : "0"}});
    Start({Song("plain")});
    WaitRunning();
    ASSERT_TRUE(LoadsDone());
    EXPECT_EQ(Text(g_app.status_field[kCountField]), "5");
    EXPECT_EQ(ListTexts(g_app.path_list),
              (std::vector<std::string>{Song("one"), Song("two"), Song("three"), Song("plain"),
                                        "http://radio.example:8000/live"}));
    if (tag_info)
      EXPECT_EQ(ListTexts(g_app.display_list),
                (std::vector<std::string>{"Band - First", "Second", "Solo -", "plain.mp3",
                                          "http://radio.example:8000/live"}));
    else
      EXPECT_EQ(ListTexts(g_app.display_list),
                (std::vector<std::string>{"one.mp3", "two.mp3", "three.mp3", "plain.mp3",
                                          "http://radio.example:8000/live"}));
    // The song from the command line started, either way.
    EXPECT_TRUE(RecallTop(Song("plain")));
    EXPECT_EQ(g_app.remove_enable.load(), 1);
    // The reload leaves the stored playlist as it was.
    EXPECT_EQ(std::string(g_app.last_playlist_path), list);
    Close();
    TearDown();
  }
}

TEST_F(PlaylistTest, AnMp3ChosenInTheLoadDialogPlaysAndChangesNeitherPlaylistNorMp3List) {
  const std::string list = WriteList("last.lst", {Song("one"), Song("two")});
  ProfileWithEngine({{"Mp3List", list}, {"Tagdata", "0"}});
  Start();
  WaitRunning();
  ASSERT_TRUE(LoadsDone());
  Command(kLoadItem);
  Choose("Open MP3 SongList", Song("three"));
  EXPECT_TRUE(RecallTop(Song("three")));
  ASSERT_TRUE(LoadsDone());
  EXPECT_EQ(ListTexts(g_app.path_list), (std::vector<std::string>{Song("one"), Song("two")}));
  Close();
  EXPECT_EQ(ProfileString(ini_, "Mp3List"), list);
}

TEST_F(PlaylistTest, LoadThenSaveAfterARemoveAndTheOverwriteQuestion) {
  ProfileWithEngine({{"Tagdata", "0"}});
  Start();
  WaitRunning();
  const std::string list = WriteList("in.lst", {Song("one"), Song("two"), Song("three")});
  Command(kLoadItem);
  Choose("Open MP3 SongList", list);
  ASSERT_TRUE(LoadsDone());
  ASSERT_EQ(EntryCount(), 3);
  EXPECT_EQ(std::string(g_app.last_playlist_path), list);

  WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(1), MPFROMLONG(TRUE));
  WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kRemoveItem), nullptr);
  ASSERT_EQ(EntryCount(), 2);

  const std::string out = dir_ + "/out.lst";
  std::ofstream(out, std::ios::binary) << "C:\\old.mp3\r\n";
  // No: the dialog again; Cancel: nothing written.
  Command(kSaveItem);
  Choose("Save As", DosOf(out));
  Answer(WaitForTopLevel("OverWrite?"), MBID_NO);
  Choose("Save As", DosOf(out));
  Answer(WaitForTopLevel("OverWrite?"), MBID_CANCEL);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(TopLevel("Save As"), 0u);
  EXPECT_EQ(Slurp(out), "C:\\old.mp3\r\n");
  // Yes: written, CR LF, no header.
  Command(kSaveItem);
  Choose("Save As", DosOf(out));
  Answer(WaitForTopLevel("OverWrite?"), MBID_YES);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Slurp(out), Song("one") + "\r\n" + Song("three") + "\r\n");

  // And it loads back as the same entries in the same order.
  Command(kLoadItem);
  Choose("Open MP3 SongList", DosOf(out));
  ASSERT_TRUE(LoadsDone());
  EXPECT_EQ(ListTexts(g_app.path_list), (std::vector<std::string>{Song("one"), Song("three")}));
  Close();
  EXPECT_EQ(ProfileString(ini_, "Mp3List"), DosOf(out));
}

TEST_F(PlaylistTest, ASaveThatFailsPartWayKeepsTheOldFileAndSaysSo) {
  std::vector<std::string> many;
  many.reserve(300);
  for (int i = 0; i < 300; ++i) many.push_back(Song(i % 2 ? "one" : "two"));
  const std::string list = WriteList("many.lst", many);
  ProfileWithEngine({{"Mp3List", list}, {"Tagdata", "0"}});
  Start();
  WaitRunning();
  ASSERT_TRUE(LoadsDone());
  ASSERT_EQ(EntryCount(), 300);
  const std::string out = dir_ + "/out.lst";
  const std::string old = "C:\\old one.mp3\r\nhttp://old.example/\r\n";
  std::ofstream(out, std::ios::binary) << old;

  // Files of this process may grow to 4 KB only: a disk that fills up.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Command(kSaveItem);
  Choose("Save As", DosOf(out));
  Answer(WaitForTopLevel("OverWrite?"), MBID_YES);
  HWND box = WaitForTopLevel("Error");
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);
  ASSERT_NE(box, 0u);
  EXPECT_TRUE(HasText(box, "Error allocating file."));
  Answer(box, MBID_OK);
  EXPECT_EQ(Slurp(out), old);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.path().extension() == ".tmp";
  EXPECT_EQ(files, 0u) << "the temporary file was left behind";

  // An empty playlist over an existing file: said, and the file untouched.
  ClearPlaylist();
  Command(kSaveItem);
  Choose("Save As", DosOf(out));
  Answer(WaitForTopLevel("OverWrite?"), MBID_YES);
  box = WaitForTopLevel("Error");
  ASSERT_NE(box, 0u);
  EXPECT_TRUE(HasText(box, "No files to list."));
  Answer(box, MBID_OK);
  EXPECT_EQ(Slurp(out), old);
  Close();
}

TEST_F(PlaylistTest, ASecondLoadStopsTheRunningTagScanAndOnlyItsOwnTextsRemain) {
  // A long scan over one tagged file, again and again.
  const std::vector<std::string> first(30000, Song("one"));
  const std::string list1 = WriteList("first.lst", first);
  const std::string list2 = WriteList("second.lst", {Song("two"), Song("plain"), Song("three")});
  ProfileWithEngine({{"Mp3List", list1}, {"Tagdata", "1"}});
  // While a station plays the scan pauses at every entry, so the first one
  // is still far from its end when the second list has been chosen, however
  // fast the machine.
  g_app.stream = 1;
  Start();
  WaitRunning();
  WatchTexts(g_app.status_field[kStatusWordField]);
  // The scan of the first list is under way.
  ASSERT_TRUE(WaitUntil(
      [] {
        const std::string at = Text(g_app.status_field[kStatusWordField]);
        return g_app.busy.load() == 0 && at.size() >= 2 && at != "0";
      },
      60s));
  Command(kLoadItem);
  Choose("Open MP3 SongList", list2);
  ASSERT_TRUE(LoadsDone());
  g_app.stream = 0;
  EXPECT_EQ(ListTexts(g_app.path_list),
            (std::vector<std::string>{Song("two"), Song("plain"), Song("three")}));
  EXPECT_EQ(ListTexts(g_app.display_list),
            (std::vector<std::string>{"Second", "plain.mp3", "Solo -"}));
  EXPECT_EQ(Text(g_app.status_field[kCountField]), "3");
  EXPECT_EQ(g_app.scan_stop.load(), 0);
  // The first scan never reached its end; the second one ran whole.
  const std::vector<std::string> said = TextsSaid();
  EXPECT_EQ(std::count(said.begin(), said.end(), "30,000"), 0);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "3");
  Close();
}

TEST_F(PlaylistTest, TheRecallMenuComesBackAfterARestartInTheSameOrder) {
  std::vector<std::pair<std::string, std::string>> keys = {{"0", Song("one")},
                                                           {"1", "http://radio.example/"},
                                                           {"2", Song("one")},
                                                           {"3", DosOf(dir_) + "\\gone.mp3"},
                                                           {"4", Song("two")}};
  keys.emplace_back("Tagdata", "0");
  ProfileWithEngine(keys);
  Start();
  WaitRunning();
  // The duplicate is gone, the rest keep their order, the empty keys sink.
  const std::vector<std::string> shown = {"~1. " + Song("one"), "~2. http://radio.example/",
                                          "~3. " + DosOf(dir_) + "\\gone.mp3",
                                          "~4. " + Song("two")};
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_EQ(ItemText(static_cast<USHORT>(kRecallFirstItem + i)), shown[i]);
  EXPECT_EQ(ItemText(kRecallLastItem), "~9. ");
  // A Recall item plays its song, a path with blanks in it included.
  WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kRecallFirstItem + 3), nullptr);
  EXPECT_TRUE(RecallTop(Song("two")));
  ASSERT_TRUE(LoadsDone());
  Close();
  EXPECT_EQ(ProfileString(ini_, "0"), Song("two"));
  EXPECT_EQ(ProfileString(ini_, "1"), Song("one"));
  EXPECT_EQ(ProfileString(ini_, "2"), "http://radio.example/");
  EXPECT_EQ(ProfileString(ini_, "3"), DosOf(dir_) + "\\gone.mp3");
  EXPECT_EQ(ProfileString(ini_, "4"), "");

  // And the next run shows them as they were left.
  ResetAppState();
  Start();
  WaitRunning();
  EXPECT_EQ(ItemText(kRecallFirstItem), "~1. " + Song("two"));
  EXPECT_EQ(ItemText(kRecallFirstItem + 1), "~2. " + Song("one"));
  EXPECT_EQ(ItemText(kRecallFirstItem + 3), "~4. " + DosOf(dir_) + "\\gone.mp3");
  Close();
}

}  // namespace
