// The whole program started in this process on the null driver: start-up in
// order, the splash, the placement of the main window, the command line,
// a second copy, and what the end of a run leaves behind. The program runs
// on a thread of its own, as it would on its main thread; the test reaches
// it only through PM calls and the test API.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lirvan_program.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class StartupTest : public ProgramTest {};

TEST_F(StartupTest, FirstRunChecksRandomAndTagInfoAsksForTheEngineAndPlacesByTheFormula) {
  Start();
  HWND about = WaitForTopLevel("Product Information");
  ASSERT_NE(about, 0u) << "no splash";
  // Nobody touches the splash: it goes by itself, and the engine is asked for.
  HWND locate = WaitForTopLevel("Locate q.exe");
  ASSERT_NE(locate, 0u) << "no locate dialog on a first run";
  EXPECT_FALSE(WinIsWindow(0, about));
  EXPECT_EQ(Info(WinWindowFromID(locate, DID_FILENAME_ED)).text, "q.*");
  ASSERT_TRUE(PmTestWaitIdle(100000));
  PmTestKey(VK_ESC, 0, 0);
  WaitRunning();

  EXPECT_TRUE(Checked(506));
  EXPECT_TRUE(Checked(505));
  EXPECT_FALSE(Checked(1999));
  EXPECT_EQ(g_app.engine_started.load(), 0);

  // 1024 x 768 with a menu height of 20.
  ASSERT_EQ(g_app.menu_height, 20);
  SWP swp = FramePos();
  EXPECT_EQ(swp.x, 680);
  EXPECT_EQ(swp.y, 60);
  EXPECT_EQ(swp.cx, 170);
  EXPECT_EQ(swp.cy, 384);
  PMTESTWINDOW frame = Info(g_app.frame);
  EXPECT_TRUE(frame.visible);
  EXPECT_EQ(frame.text, "Lirvan");
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), g_app.frame);

  // The paths follow from the program file.
  EXPECT_EQ(std::string(g_app.program_dir), DosOf(dir_) + "\\");
  EXPECT_EQ(std::string(g_app.profile_path), ini_);
  EXPECT_TRUE(fs::is_directory(dir_ + "/NewMP3"));

  // The end of the run writes what the user chose.
  Close();
  EXPECT_EQ(ProfileString(ini_, "Random"), "1");
  EXPECT_EQ(ProfileString(ini_, "Tagdata"), "1");
  EXPECT_EQ(ProfileString(ini_, "Qapp"), "");
}

TEST_F(StartupTest, TheMainWindowHasItsFrameListsMenuAndPointers) {
  ProfileWithEngine();
  Start();
  WaitRunning();

  // The frame: icon, title bar, system menu without restore, maximise and hide.
  HWND sysmenu = WinWindowFromID(g_app.frame, FID_SYSMENU);
  ASSERT_NE(sysmenu, 0u);
  for (USHORT gone : {SC_RESTORE, SC_MAXIMIZE, SC_HIDE}) {
    SCOPED_TRACE(gone);
    EXPECT_EQ(
        LONGFROMMR(WinSendMsg(sysmenu, MM_ITEMPOSITIONFROMID, MPFROM2SHORT(gone, TRUE), nullptr)),
        static_cast<ULONG>(-1));
  }
  EXPECT_NE(
      LONGFROMMR(WinSendMsg(sysmenu, MM_ITEMPOSITIONFROMID, MPFROM2SHORT(SC_CLOSE, TRUE), nullptr)),
      static_cast<ULONG>(-1));
  EXPECT_NE(LONGFROMMR(WinSendMsg(g_app.frame, WM_QUERYICON, nullptr, nullptr)), 0u);
  EXPECT_EQ(Info(g_app.client).className, "Lirvan");

  // The switch list shows the program by name.
  SWCNTRL entry{};
  ASSERT_EQ(WinQuerySwitchEntry(g_app.switch_handle, &entry), 0u);
  EXPECT_STREQ(entry.szSwtitle, "Lirvan");
  EXPECT_EQ(entry.hwnd, g_app.frame);

  // The Playlist box and the three hidden lists.
  struct Child {
    ULONG id;
    HWND hwnd;
    bool visible;
    RECTL rect;
  };
  // The Playlist box fills the client above the status strip, two lines of
  // the client's font high.
  HPS hps = WinGetPS(g_app.client);
  FONTMETRICS fm{};
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  WinReleasePS(hps);
  RECTL client = Info(g_app.client).rect;
  const RECTL box{0, 2 * fm.lMaxBaselineExt, client.xRight - client.xLeft,
                  client.yTop - client.yBottom};
  const Child children[] = {{701, g_app.playlist_box, true, box},
                            {702, g_app.recall_list, false, {0, 0, 0, 0}},
                            {703, g_app.path_list, false, {0, 0, 0, 0}},
                            {704, g_app.display_list, false, {0, 0, 0, 0}}};
  for (const Child& c : children) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(WinWindowFromID(g_app.client, c.id), c.hwnd);
    PMTESTWINDOW w = Info(c.hwnd);
    EXPECT_EQ(w.className, WC_LISTBOX);
    EXPECT_EQ((w.style & WS_VISIBLE) != 0, c.visible);
    EXPECT_EQ(w.style & LS_NOADJUSTPOS, LS_NOADJUSTPOS);
    EXPECT_EQ((w.style & LS_OWNERDRAW) != 0, c.id == 701);
    EXPECT_EQ(w.rect.xLeft, c.rect.xLeft);
    EXPECT_EQ(w.rect.yBottom, c.rect.yBottom);
    EXPECT_EQ(w.rect.xRight, c.rect.xRight);
    EXPECT_EQ(w.rect.yTop, c.rect.yTop);
  }

  // The popup menu with the items its marks and commands need.
  ASSERT_NE(g_app.popup_menu, 0u);
  for (USHORT id :
       {501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 1999, 100, 108}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(WinSendMsg(g_app.popup_menu, MM_ISITEMVALID, MPFROM2SHORT(id, TRUE), nullptr));
  }
  // The three pointers come from the program's own resources.
  EXPECT_NE(g_app.ptr_scan, 0u);
  EXPECT_NE(g_app.ptr_busy, 0u);
  EXPECT_NE(g_app.ptr_list, 0u);

  // The title poll runs from now on, and the window is painted pale grey.
  EXPECT_TRUE(WinStopTimer(g_app.hab, g_app.client, 32765));
  std::string shot = dir_ + "/main.png";
  ASSERT_TRUE(PmTestScreenshot(g_app.frame, shot.c_str()));
  EXPECT_GT(fs::file_size(shot), 0u);
  Close();
}

TEST_F(StartupTest, AStoredPositionWinsOverTheFormula) {
  ProfileWithEngine();
  Start();
  WaitRunning();
  ASSERT_TRUE(WinSetWindowPos(g_app.frame, HWND_TOP, 100, 200, 300, 250, SWP_MOVE | SWP_SIZE));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  Close();

  ResetAppState();
  Start();
  WaitRunning();
  SWP swp = FramePos();
  EXPECT_EQ(swp.x, 100);
  EXPECT_EQ(swp.y, 200);
  EXPECT_EQ(swp.cx, 300);
  EXPECT_EQ(swp.cy, 250);
  // The profile exists now: the marks come only from it.
  EXPECT_FALSE(Checked(506));
  EXPECT_FALSE(Checked(505));
  Close();
}

TEST_F(StartupTest, TheSplashClosesByItselfButTheAboutBoxLaterWaitsForTheUser) {
  ProfileWithEngine();
  Start();
  HWND splash = WaitForTopLevel("Product Information");
  ASSERT_NE(splash, 0u);
  EXPECT_TRUE(HasText(splash, "Lirvan"));
  EXPECT_TRUE(HasText(splash, "Ver 0.6"));
  // Its OK button exists but is never shown.
  PMTESTWINDOW ok = Info(WinWindowFromID(splash, DID_OK));
  EXPECT_EQ(ok.text, "OK");
  EXPECT_FALSE(ok.visible);
  // Centred on the screen.
  SWP swp{};
  WinQueryWindowPos(splash, &swp);
  EXPECT_EQ(swp.x, (1024 - swp.cx) / 2);
  EXPECT_EQ(swp.y, (768 - swp.cy) / 2);
  // It goes without any input, and start-up goes on.
  ASSERT_TRUE(WaitUntil([&] { return !WinIsWindow(0, splash); }));
  WaitRunning();

  // Shown again once start-up is over, it stays until a click or a key
  // press.
  enum class Dismiss { kButton1, kButton2, kKey };
  for (Dismiss how : {Dismiss::kButton1, Dismiss::kButton2, Dismiss::kKey}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::atomic<bool> closed{false};
    std::thread shower([&] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      ShowAbout(g_app.client);
      closed = true;
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    HWND about = WaitForTopLevel("Product Information");
    bool stayed = false;
    bool dismissed = false;
    if (about != 0) {
      PmTestWaitIdle(100000);
      // Ten times the splash's time on the platform clock.
      std::this_thread::sleep_for(1s);
      // The release of the Enter that chose "P ~Info" arrives after the
      // box is up; it is no key press of the user's.
      WinPostMsg(about, WM_CHAR,
                 MPFROMSH2CH(KC_CHAR | KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0),
                 MPFROM2SHORT('\r', VK_NEWLINE));
      PmTestWaitIdle(100000);
      stayed = !closed && Info(about).visible;
      switch (how) {
        case Dismiss::kButton1:
          PmTestClick(about, 130, 60, 1, FALSE);
          break;
        case Dismiss::kButton2:
          PmTestClick(about, 130, 60, 2, FALSE);
          break;
        case Dismiss::kKey:
          PmTestKey(0, 'x', 0);
          break;
      }
      dismissed = WaitUntil([&] { return closed.load(); });
      // Never leave the box behind for the next case.
      if (!closed) WinPostMsg(about, WM_COMMAND, nullptr, nullptr);
    }
    shower.join();
    EXPECT_NE(about, 0u);
    EXPECT_TRUE(stayed) << "closed by itself after start-up";
    EXPECT_TRUE(dismissed);
  }
  Close();
}

TEST_F(StartupTest, TheFrameCannotBeTrackedSmallerThanFourteenByFourMenuHeights) {
  ProfileWithEngine();
  Start();
  WaitRunning();
  // The frame answers the tracker with its minimum...
  TRACKINFO ti{};
  WinSendMsg(g_app.frame, WM_QUERYTRACKINFO, MPFROMLONG(TF_RIGHT | TF_TOP), &ti);
  EXPECT_EQ(ti.ptlMinTrackSize.x, 14 * 20);
  EXPECT_EQ(ti.ptlMinTrackSize.y, 4 * 20);
  // ...and sizing with the mouse stops there.
  ASSERT_TRUE(WinSetWindowPos(g_app.frame, HWND_TOP, 100, 100, 500, 400, SWP_MOVE | SWP_SIZE));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  ASSERT_TRUE(PmTestMouse(g_app.frame, 499, 399, PMT_BUTTON1DOWN, 0));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  PmTestMouse(g_app.frame, -300, -300, PMT_MOVE, 0);
  PmTestMouse(g_app.frame, -300, -300, PMT_BUTTON1UP, 0);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  SWP swp = FramePos();
  EXPECT_EQ(swp.x, 100);
  EXPECT_EQ(swp.y, 100);
  EXPECT_EQ(swp.cx, 280);
  EXPECT_EQ(swp.cy, 80);
  Close();
}

TEST_F(StartupTest, ShutdownWritesTheProfileStoresThePositionAndStopsTheEngine) {
  ProfileWithEngine({{"Random", "1"}});
  const std::string engine = DosOf(dir_) + "\\q.exe";
  Start();
  WaitRunning();
  EXPECT_EQ(g_app.engine_started.load(), 1);
  ASSERT_TRUE(WaitUntil(EngineAnswers)) << "the engine never served its pipe";
  EXPECT_FALSE(Children().empty());
  // The check marks are the live settings: what they say at the end is kept.
  WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(505, TRUE),
             MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
  WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(506, TRUE),
             MPFROM2SHORT(MIA_CHECKED, 0));

  Close();
  EXPECT_TRUE(Children().empty()) << "a child session outlived the program";
  EXPECT_FALSE(EngineAnswers());
  EXPECT_EQ(ProfileString(ini_, "Random"), "0");
  EXPECT_EQ(ProfileString(ini_, "Tagdata"), "1");
  EXPECT_EQ(ProfileString(ini_, "Qapp"), engine);
  EXPECT_EQ(ProfileString(ini_, "Mp3List"), "");
  for (const char* key : {"0", "4", "8"}) EXPECT_EQ(ProfileString(ini_, key), "") << key;
  ULONG size = 0;
  EXPECT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "Lirvan", "Main", &size));
  EXPECT_GT(size, 0u);
  // The windows and the switch entry are gone with the run.
  EXPECT_FALSE(WinIsWindow(0, g_app.frame));
  SWCNTRL entry{};
  EXPECT_NE(WinQuerySwitchEntry(g_app.switch_handle, &entry), 0u);
}

TEST_F(StartupTest, AStoredEngineThatIsGoneAsksForItAndOnlyQExeStartsOne) {
  struct Case {
    const char* file;  // the copy of the engine offered
    bool started;
  };
  const Case cases[] = {{"Q.EXE", true}, {"q.Exe", true}, {"player.exe", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    const std::string offered = EngineCopy(c.file);
    WriteProfile(ini_, {{"Qapp", DosOf(dir_) + "\\gone\\q.exe"}});
    Start();
    HWND locate = WaitForTopLevel("Locate q.exe");
    ASSERT_NE(locate, 0u);
    ASSERT_TRUE(PmTestWaitIdle(100000));
    HWND field = WinWindowFromID(locate, DID_FILENAME_ED);
    WinSetFocus(HWND_DESKTOP, field);
    WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), nullptr);
    PmTestType(offered.c_str());
    ASSERT_TRUE(PmTestWaitIdle(100000));
    PmTestKey(VK_NEWLINE, 0, 0);
    WaitRunning();
    EXPECT_EQ(g_app.engine_started.load(), c.started ? 1 : 0);
    if (c.started) {
      EXPECT_EQ(std::string(g_app.engine_path), offered);
      EXPECT_TRUE(WaitUntil(EngineAnswers));
    } else {
      EXPECT_EQ(std::string(g_app.engine_path), DosOf(dir_) + "\\gone\\q.exe");
      EXPECT_TRUE(Children().empty());
      EXPECT_FALSE(EngineAnswers());
    }
    Close();
    TearDown();
  }
}

TEST_F(StartupTest, AnMp3ArgumentBecomesThePendingSong) {
  const std::string long_song = "C:\\" + std::string(300, 'a') + ".mp3";
  struct Case {
    std::vector<std::string> args;
    std::string pending;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"C:\\Music\\One Song.mp3"}, "C:\\Music\\One Song.mp3"},
      {{"two.MP3"}, "two.MP3"},
      {{"three.Mp3", "four.mp3"}, "three.Mp3"},
      {{"five.mp2"}, ""},
      {{"six.mp3.txt"}, ""},
      {{"C:\\seven"}, ""},
      {{long_song}, ""},
  };
  ProfileWithEngine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0].substr(0, 40));
    ResetAppState();
    Start(c.args);
    // With no playlist to reload it plays once start-up has finished: the
    // play thread shows it as the window title, and it is used up.
    ASSERT_TRUE(WaitUntil([] { return g_app.startup_finished.load() == 1; }));
    if (!c.pending.empty()) {
      EXPECT_TRUE(WaitUntil([&] { return Info(g_app.frame).text == c.pending; }));
    }
    WaitRunning();
    if (c.pending.empty()) {
      EXPECT_EQ(std::string(g_app.pending_song), "");
    }
    Close();
    // Its play thread outlives the run; the next run's record must not be
    // reset under it.
    EXPECT_TRUE(WaitUntil([] { return g_app.worker_threads.load() == 0; }));
  }
}

TEST_F(StartupTest, ASecondCopyBeepsTellsTheUserBringsTheFirstForwardAndEnds) {
  ProfileWithEngine();
  Start();
  WaitRunning();
  const HWND first = g_app.frame;

  // Another program's window is in front when the second copy starts.
  std::atomic<HWND> other{0};
  std::atomic<bool> other_done{false};
  std::thread other_thread([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ULONG flags = FCF_TITLEBAR;
    HWND frame =
        WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, nullptr, "Other", 0, 0, 0, nullptr);
    WinSetFocus(HWND_DESKTOP, frame);
    other = frame;
    while (!other_done) {
      QMSG qmsg;
      while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
      std::this_thread::sleep_for(1ms);
    }
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  ASSERT_TRUE(WaitUntil([&] { return other.load() != 0; }));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), other.load());

  PmTestClearBeeps();
  ProgramRun second;
  second.args = {program_};
  second.Start();
  HWND box = WaitForTopLevel("Error");
  ASSERT_NE(box, 0u) << "no message box";
  EXPECT_TRUE(HasText(box, "Another instance of Lirvan was detected."));
  std::vector<PMTESTBEEP> beeps = PmTestBeeps();
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].frequency, 1750u);
  EXPECT_EQ(beeps[0].duration, 100u);
  EXPECT_FALSE(second.ended.load()) << "ended before the user saw the message";

  ASSERT_TRUE(PmTestWaitIdle(100000));
  PmTestKey(VK_NEWLINE, '\r', 0);
  ASSERT_TRUE(second.WaitEnded());
  second.Join();
  EXPECT_EQ(second.rc, 0);

  // One main window, the first one, now in front; the first copy runs on.
  int frames = 0;
  for (HWND h : PmTestTopLevels())
    if (Info(WinWindowFromID(h, FID_CLIENT)).className == "Lirvan") ++frames;
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(g_app.frame, first);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), first);
  EXPECT_TRUE(Info(first).visible);
  EXPECT_FALSE(run_->ended.load());
  other_done = true;
  other_thread.join();
  Close();
}

TEST_F(StartupTest, WithoutAProgramPathTheFilesAreInTheCurrentDirectory) {
  const std::string cwd = dir_ + "/cwd";
  fs::create_directories(cwd);
  ASSERT_EQ(DosSetCurrentDir(DosOf(cwd).c_str()), NO_ERROR);
  WriteProfile(DosOf(cwd) + "\\lirvan.ini", {{"Qapp", EngineCopy("q.exe")}, {"Random", "1"}});
  StartWith({});
  WaitRunning();
  EXPECT_STREQ(g_app.program_path, "");
  EXPECT_STREQ(g_app.program_dir, "");
  EXPECT_STREQ(g_app.profile_path, "lirvan.ini");
  EXPECT_TRUE(Checked(506));
  EXPECT_FALSE(Checked(505));
  EXPECT_EQ(g_app.engine_started.load(), 1);
  EXPECT_TRUE(fs::is_directory(cwd + "/NewMP3"));
  Close();
}

TEST_F(StartupTest, AnOverlongProgramPathIsNeverCutIntoAnotherOne) {
  // Nothing may land in the current directory either.
  const std::string cwd = dir_ + "/cwd";
  fs::create_directories(cwd);
  ASSERT_EQ(DosSetCurrentDir(DosOf(cwd).c_str()), NO_ERROR);
  WriteProfile(DosOf(cwd) + "\\lirvan.ini", {{"Random", "1"}});

  program_ = "C:\\" + std::string(300, 'x') + "\\lirvan";
  Start();
  HWND locate = WaitForTopLevel("Locate q.exe");
  ASSERT_NE(locate, 0u);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  PmTestKey(VK_ESC, 0, 0);
  WaitRunning();
  for (const char* path :
       {g_app.program_path, g_app.program_dir, g_app.profile_path, g_app.newmp3_dir})
    EXPECT_STREQ(path, "");
  // No profile of ours was read: a first run.
  EXPECT_TRUE(Checked(506));
  EXPECT_TRUE(Checked(505));
  Close();
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(cwd), {}),
            std::vector<fs::path>{fs::path(cwd) / "lirvan.ini"});
  EXPECT_EQ(ProfileString(DosOf(cwd) + "\\lirvan.ini", "Tagdata"), "<missing>");
}

TEST_F(StartupTest, APathThatDoesNotFitIsRefusedAndTheOthersStillServe) {
  // The program path just fits; the profile path beside it would not.
  const std::string dir = "C:\\" + std::string(248, 'd') + "\\";
  program_ = dir + "lirvan";
  ASSERT_EQ(program_.size(), 258u);
  Start();
  HWND locate = WaitForTopLevel("Locate q.exe");
  ASSERT_NE(locate, 0u);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  PmTestKey(VK_ESC, 0, 0);
  // The NewMP3 directory fits, but its parent does not exist.
  HWND box = WaitForTopLevel("Error");
  ASSERT_NE(box, 0u);
  const std::string said = "\"" + dir + "NewMP3\" directory was not created.";
  EXPECT_TRUE(HasText(box, said.substr(0, 260))) << "the message is cut to its buffer";
  ASSERT_TRUE(PmTestWaitIdle(100000));
  PmTestKey(VK_NEWLINE, '\r', 0);
  WaitRunning();
  EXPECT_EQ(std::string(g_app.program_path), program_);
  EXPECT_EQ(std::string(g_app.program_dir), dir);
  EXPECT_STREQ(g_app.profile_path, "");
  EXPECT_EQ(std::string(g_app.newmp3_dir), dir + "NewMP3");
  Close();
}

}  // namespace
