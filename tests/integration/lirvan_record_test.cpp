// Recording a stream in the whole program on the null driver, against a
// scripted engine that serves the command pipe in this process and keeps a
// log of what it was sent: Save Stream on and off, one file per title, Stop,
// and the free-space test with the disk's free space set through the
// platform's seam.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "dos/fsinfo.h"
#include "engine/engine.h"
#include "engine/record.h"
#include "playlist/playlist.h"
#include "support/lirvan_program.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

const bool g_env = ProgramClockAt("0.1");

constexpr unsigned long long kMb = 1024ull * 1024;
constexpr char kStation[] = "http://127.0.0.1:9/live";

// The engine's side of \PIPE\QMP3: answers as a playing stream would and
// logs every command. Three instances, as the program's threads may ask at
// the same moment.
class ScriptedEngine {
 public:
  ScriptedEngine() {
    for (int i = 0; i < 3; ++i) {
      HPIPE pipe = 0;
      // Blocking, as NP_WAIT (0) asks.
      const ULONG mode = NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 3;
      if (DosCreateNPipe("\\PIPE\\QMP3", &pipe, NP_ACCESS_DUPLEX, mode, 4096, 4096, 0) != NO_ERROR)
        continue;
      pipes_.push_back(pipe);
    }
    for (HPIPE pipe : pipes_) servers_.emplace_back([this, pipe] { Serve(pipe); });
  }
  ~ScriptedEngine() {
    stopping_ = true;
    for (HPIPE pipe : pipes_) DosClose(pipe);
    for (std::thread& t : servers_) t.join();
  }
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;

  bool ok() const { return pipes_.size() == 3; }

  void SetTitle(const std::string& title) {
    std::lock_guard<std::mutex> hold(mu_);
    title_ = title;
  }

  // The recording and stopping commands so far, in order.
  std::vector<std::string> Recording() {
    std::lock_guard<std::mutex> hold(mu_);
    std::vector<std::string> out;
    for (const std::string& c : log_)
      if (c.rfind("*writetodisk", 0) == 0 || c.rfind("*stop", 0) == 0) out.push_back(c);
    return out;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> hold(mu_);
    log_.clear();
  }

 private:
  void Serve(HPIPE pipe) {
    while (!stopping_) {
      if (DosConnectNPipe(pipe) != NO_ERROR) return;
      char buf[4096];
      ULONG n = 0;
      if (DosRead(pipe, buf, sizeof buf, &n) == NO_ERROR) {
        std::string reply = Answer(std::string(buf, n));
        reply.push_back('\0');
        ULONG written = 0;
        DosWrite(pipe, reply.data(), static_cast<ULONG>(reply.size()), &written);
      }
      DosDisConnectNPipe(pipe);
    }
  }

  std::string Answer(const std::string& command) {
    std::lock_guard<std::mutex> hold(mu_);
    log_.push_back(command);
    if (command == "*status info") return "MPEG 1.0 layer III, 128 kbit/s, 44100 Hz joint-stereo";
    if (command == "*id3track") return title_;
    if (command == "*id3artist") return "Loopback FM";
    return "";
  }

  std::vector<HPIPE> pipes_;
  std::vector<std::thread> servers_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::string title_;
  std::vector<std::string> log_;
};

std::string Text(HWND hwnd) {
  char text[300] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

std::string ItemText(USHORT item) {
  char text[100] = "";
  WinSendMsg(g_app.popup_menu, MM_QUERYITEMTEXT, MPFROM2SHORT(item, sizeof text), MPFROMP(text));
  return text;
}

class RecordTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(scripted_.ok());
    OpenQueue();
  }
  void TearDown() override {
    pm::dos::set_fs_info_override(std::nullopt);
    ProgramTest::TearDown();
  }

  // The program with a stand-in for q.exe that only stays alive: the
  // commands go to the scripted engine of this process.
  void Launch() {
    const std::string standin = dir_ + "/q.exe";
    std::ofstream(standin) << "#!/bin/sh\nexec sleep 600\n";
    chmod(standin.c_str(), 0755);
    WriteProfile(ini_, {{"Qapp", DosOf(standin)}, {"Random", "0"}, {"Tagdata", "0"}});
    Start();
    WaitRunning();
    ASSERT_EQ(g_app.engine_started.load(), 1);
    AppendEntry(kStation, kStation);
    PlayStation();
  }

  // The station as a double click plays it.
  void PlayStation() {
    WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_CONTROL, MPFROM2SHORT(kPlaylistBoxId, LN_ENTER),
                           MPFROMHWND(g_app.playlist_box)));
    ASSERT_TRUE(WaitUntil([] { return g_app.stream.load() == 1 && g_app.busy.load() == 0; }));
  }

  // Waits for a title to be shown: the poll has seen it.
  void WaitTitle(const std::string& title) {
    ASSERT_TRUE(WaitUntil([&] {
      return Text(g_app.status_field[kTitleField]) == title && g_app.busy.load() == 0 &&
             PmTestWaitIdle(100000);
    })) << Text(g_app.status_field[kTitleField]);
  }

  static void Command(USHORT id) {
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(id), MPVOID));
  }

  // Save Stream, then the idle after it; a box it raised stays up.
  void SaveStream() {
    Command(kSaveStreamItem);
    ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }));
  }

  std::string RecordFile(const std::string& name) const {
    return std::string(kCmdWriteToDisk) + DosOf(dir_) + "\\newmp3\\" + name + ".mp3";
  }

  // The error box that is up: its message, then it is answered.
  static std::string AnswerErrorBox() {
    HWND box = WaitForTopLevel("Error");
    if (box == 0) return "<no box>";
    std::string message;
    for (const std::string& t : TextsIn(box))
      if (t != "OK" && t != "Error") message += t;
    PmTestKey(VK_NEWLINE, '\r', 0);
    WaitUntil([&] { return !WinIsWindow(0, box); });
    return message;
  }

  // How many error boxes are up.
  static int ErrorBoxes() {
    int n = 0;
    for (HWND h : PmTestTopLevels()) {
      PMTESTWINDOW w;
      if (PmTestQueryWindow(h, &w) && w.visible && w.text == "Error") ++n;
    }
    return n;
  }

  ScriptedEngine scripted_;
};

TEST_F(RecordTest, EachTitleGoesToAFileOfItsOwnUntilStop) {
  scripted_.SetTitle("Air - Playground Love");
  Launch();
  WaitTitle("Air - Playground Love");
  EXPECT_EQ(ItemText(kSaveStreamItem), "Save S~tream");
  scripted_.ClearLog();

  SaveStream();
  EXPECT_TRUE(Checked(kSaveStreamItem));
  EXPECT_EQ(ItemText(kSaveStreamItem), "Stop S~tream");
  EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "Saving");
  EXPECT_EQ(scripted_.Recording(),
            (std::vector<std::string>{"*writetodisk", RecordFile("Air - Playground Love")}));

  // Every new title closes the file and starts the next: one that shares
  // its first letters with the last, one with characters no file name
  // holds, a long Latin-1 one (no UTF-8: cut where the path's 259
  // characters end), and none at all.
  const std::string latin1(300, '\xA0');
  const size_t room = 259 - RecordFile("").size() + std::strlen(kCmdWriteToDisk);
  struct Step {
    std::string title;
    std::string file;
  } const steps[] = {
      {"Air - Remember", "Air - Remember"},
      {"AC/DC: Back\\In <Black>?", "ACDC BackIn Black"},
      {latin1, latin1.substr(0, room)},
      {"\"*|*\"", "Dud"},
      {"", "Dud"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::PrintToString(s.title));
    scripted_.ClearLog();
    scripted_.SetTitle(s.title);
    ASSERT_TRUE(WaitUntil([&] { return scripted_.Recording().size() >= 2; }));
    ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }));
    EXPECT_EQ(scripted_.Recording(),
              (std::vector<std::string>{"*writetodisk", RecordFile(s.file)}));
    EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "Saving");
  }

  // Stop ends the writing itself: no "*writetodisk" of its own.
  scripted_.ClearLog();
  Command(kStopItem);
  ASSERT_TRUE(WaitUntil([] { return g_app.stream.load() == 0 && PmTestWaitIdle(100000); }));
  EXPECT_EQ(scripted_.Recording(), (std::vector<std::string>{"*stop "}));
  EXPECT_FALSE(Checked(kSaveStreamItem));
  EXPECT_EQ(ItemText(kSaveStreamItem), "Save S~tream");
  EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "");
  Close();
}

TEST_F(RecordTest, SaveStreamAgainEndsTheFileAndRecordingStaysOff) {
  scripted_.SetTitle("Mozart - Symphony 40");
  Launch();
  WaitTitle("Mozart - Symphony 40");
  SaveStream();
  ASSERT_TRUE(Checked(kSaveStreamItem));
  scripted_.ClearLog();

  SaveStream();
  EXPECT_FALSE(Checked(kSaveStreamItem));
  EXPECT_EQ(ItemText(kSaveStreamItem), "Save S~tream");
  EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "");
  EXPECT_EQ(scripted_.Recording(), (std::vector<std::string>{"*writetodisk"}));

  // A new title no longer starts a file.
  scripted_.SetTitle("Mozart - Symphony 41");
  WaitTitle("Mozart - Symphony 41");
  EXPECT_EQ(scripted_.Recording(), (std::vector<std::string>{"*writetodisk"}));
  Close();
}

TEST_F(RecordTest, BelowTenFreeMegabytesEverythingStops) {
  scripted_.SetTitle("Air - Alpha Beta Gaga");
  Launch();
  WaitTitle("Air - Alpha Beta Gaga");
  struct Case {
    unsigned long long free_mb;
    bool low;
  } const cases[] = {{0, true}, {9, true}, {10, false}, {11, false}, {1 << 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_mb);
    pm::dos::set_fs_info_override(pm::dos::FsInfoOverride{false, c.free_mb * kMb});
    scripted_.ClearLog();
    SaveStream();
    const std::vector<std::string> started = {"*writetodisk", RecordFile("Air - Alpha Beta Gaga")};
    if (c.low) {
      EXPECT_EQ(AnswerErrorBox(), "Low Disk Space");
      ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }));
      // Writing ends, then the sent Stop and the posted one.
      std::vector<std::string> expect = started;
      for (const char* more : {"*writetodisk", "*stop ", "*stop "}) expect.push_back(more);
      EXPECT_EQ(scripted_.Recording(), expect);
      EXPECT_FALSE(Checked(kSaveStreamItem));
      EXPECT_EQ(ItemText(kSaveStreamItem), "Save S~tream");
      EXPECT_EQ(g_app.stream.load(), 0);
      EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "");
      PlayStation();
      WaitTitle("Air - Alpha Beta Gaga");
    } else {
      EXPECT_EQ(TopLevel("Error"), 0u);
      EXPECT_EQ(scripted_.Recording(), started);
      EXPECT_TRUE(Checked(kSaveStreamItem));
      EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "Saving");
      SaveStream();
    }
  }
  Close();
}

// The box's own loop goes on polling: once recording is on, titles that
// come while the box is up are recorded, each into its own file, and open
// no box of their own. Once it is answered, the next file tells it again.
TEST_F(RecordTest, ADriveThatCannotBeQueriedIsToldOneBoxAtATimeAndRecordingGoesOn) {
  scripted_.SetTitle("Air - Kelly Watch The Stars");
  Launch();
  WaitTitle("Air - Kelly Watch The Stars");
  pm::dos::set_fs_info_override(pm::dos::FsInfoOverride{true, 0});
  scripted_.ClearLog();
  Command(kSaveStreamItem);
  EXPECT_EQ(AnswerErrorBox(), "Drive access error.");
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }));
  EXPECT_TRUE(Checked(kSaveStreamItem));
  EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "Saving");
  EXPECT_EQ(scripted_.Recording(),
            (std::vector<std::string>{"*writetodisk", RecordFile("Air - Kelly Watch The Stars")}));
  EXPECT_EQ(g_app.stream.load(), 1);

  // A new title starts the next file, and its space test opens the box.
  scripted_.ClearLog();
  scripted_.SetTitle("Zero 7 - Destiny");
  ASSERT_NE(WaitForTopLevel("Error"), 0u);
  std::vector<std::string> files = {"*writetodisk", RecordFile("Zero 7 - Destiny")};
  for (const char* title : {"Moby - Porcelain", "Daft Punk - Da Funk"}) {
    SCOPED_TRACE(title);
    scripted_.SetTitle(title);
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<std::string> sent = scripted_.Recording();
      return std::find(sent.begin(), sent.end(), RecordFile(title)) != sent.end() &&
             PmTestWaitIdle(100000);
    })) << testing::PrintToString(scripted_.Recording());
    files.insert(files.end(), {"*writetodisk", RecordFile(title)});
    EXPECT_EQ(scripted_.Recording(), files);
    EXPECT_EQ(ErrorBoxes(), 1);
  }
  EXPECT_EQ(AnswerErrorBox(), "Drive access error.");
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }));
  EXPECT_EQ(ErrorBoxes(), 0);
  EXPECT_EQ(scripted_.Recording(), files);
  EXPECT_TRUE(Checked(kSaveStreamItem));
  EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "Saving");

  scripted_.ClearLog();
  scripted_.SetTitle("Air - Kelly Watch The Stars");
  EXPECT_EQ(AnswerErrorBox(), "Drive access error.");
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }));
  EXPECT_EQ(ErrorBoxes(), 0);
  EXPECT_EQ(scripted_.Recording(),
            (std::vector<std::string>{"*writetodisk", RecordFile("Air - Kelly Watch The Stars")}));
  EXPECT_TRUE(Checked(kSaveStreamItem));
  Close();
}

}  // namespace
