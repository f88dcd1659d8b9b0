// Drops onto the Playlist box in the whole program on the null driver, with
// the real engine: which drags it takes, that a dropped MP3 plays without
// joining the playlist, and the pointer over the box and its scroll bar.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/popup_items.h"
#include "playlist/playlist.h"
#include "pm/drag.h"
#include "support/lirvan_program.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

// Runs during static initialization, before any test body, so the clock rate and Q_OUTPUT are in
// place before the program starts. The && makes the setenv depend on ProgramClockAt returning
// true.
const bool g_env = ProgramClockAt("0.2") && setenv("Q_OUTPUT", "no-such-driver", 1) == 0;

// Holds at most 299 characters and the terminator, so a longer title comes back cut and would not
// equal a full path. The buffer starts empty, which gives "" when nothing is written to it.
std::string Text(HWND hwnd) {
  char text[300] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

class DropTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    songs_ = g_root + "/drop songs";
    fs::create_directories(songs_ + "/Folder.d");
    // GTEST_SKIP returns from SetUp here, so the copies and OpenQueue below do not run. The length
    // of 3 seconds is what the "00:03" total is later checked against.
    if (!fs::exists(songs_ + "/Tone.Mp3") && !MakeToneMp3(songs_ + "/Tone.Mp3", 3))
      GTEST_SKIP() << "sox and lame are needed to make the dropped song";
    // skip_existing lets a later test reuse the directory; without it copy_file would fail on the
    // files already there.
    for (const char* name : {"a.mp3", "B.MP3"})
      fs::copy_file(songs_ + "/Tone.Mp3", songs_ + "/" + name, fs::copy_options::skip_existing);
    std::ofstream(songs_ + "/notes.txt") << "not a song";
    OpenQueue();
  }

  // The program with two entries of its own in the playlist.
  void Launch() {
    ProfileWithEngine({{"Random", "0"}, {"Tagdata", "0"}});
    Start();
    WaitRunning();
    ASSERT_TRUE(WaitUntil(EngineAnswers));
    // These two entries are the baseline: EntryCount() must still be 2 after a drop. The engine
    // has answered by now, and the idle wait below lets the list settle.
    for (const char* e : {"C:\\first.mp3", "C:\\second.mp3"}) AppendEntry(e, e);
    ASSERT_TRUE(PmTestWaitIdle(100000));
  }

  // The middle of the Playlist box on the screen.
  static POINTL BoxPoint() {
    RECTL r{};
    WinQueryWindowRect(g_app.playlist_box, &r);
    // The midpoint is in the box's own coordinates until WinMapWindowPoints turns it into the
    // desktop coordinates that PmTestDrop is given.
    POINTL p{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
    WinMapWindowPoints(g_app.playlist_box, HWND_DESKTOP, &p, 1);
    return p;
  }

  // Returns the DOR_ answer the program gave. With drop false the files only hover over the box
  // and then leave, so the answer can be tested without playing anything.
  LONG Drag(const std::vector<std::string>& names, bool drop) {
    std::vector<std::string> paths;
    std::vector<const char*> ptrs;
    paths.reserve(names.size());
    ptrs.reserve(names.size());
    for (const std::string& n : names) paths.push_back(songs_ + "/" + n);
    // Taken only once paths is complete, because the pointers refer to the strings' own storage
    // and must stay valid through PmTestDrop.
    for (const std::string& p : paths) ptrs.push_back(p.c_str());
    const POINTL at = BoxPoint();
    const LONG answer =
        PmTestDrop(ptrs.data(), static_cast<ULONG>(ptrs.size()), at.x, at.y, drop ? TRUE : FALSE);
    if (!drop) PmTestDrop(nullptr, 0, at.x, at.y, FALSE);  // leaves
    return answer;
  }

  // The check mark on this menu item is how the tests put the program into its recording state.
  static void SetSaveStreamCheck(bool on) { SetPopupItemAttr(kSaveStreamItem, MIA_CHECKED, on); }

  std::string songs_;
};

TEST_F(DropTest, OnlyOneMp3IsTakenAndOnlyWhenNothingElseIsUnderWay) {
  Launch();
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool busy;
    bool recording;
    LONG answer;
  } cases[] = {
      {"one mp3", {"a.mp3"}, false, false, DOR_DROP},
      {"upper case", {"B.MP3"}, false, false, DOR_DROP},
      {"mixed case", {"Tone.Mp3"}, false, false, DOR_DROP},
      {"two mp3s", {"a.mp3", "B.MP3"}, false, false, DOR_NODROP},
      {"a text file", {"notes.txt"}, false, false, DOR_NODROP},
      {"a folder", {"Folder.d"}, false, false, DOR_NODROP},
      {"while busy", {"a.mp3"}, true, false, DOR_NODROP},
      {"while recording", {"a.mp3"}, false, true, DOR_NODROP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both conditions are set on every pass, so the busy case does not carry over into the
    // recording case after it.
    g_app.busy = c.busy ? 1 : 0;
    SetSaveStreamCheck(c.recording);
    EXPECT_EQ(Drag(c.names, false), c.answer);
  }
  g_app.busy = 0;
  SetSaveStreamCheck(false);
  // Lets any work a drag might have queued finish first, so the unchanged title below proves that
  // nothing was played.
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Text(g_app.frame), "Lirvan") << "a drag alone plays nothing";
  Close();
}

TEST_F(DropTest, ADroppedMp3PlaysOnceWithoutJoiningThePlaylist) {
  Launch();
  // Selects the second entry (index 1) beforehand, so finding LIT_NONE later shows that the drop
  // cleared a real selection.
  WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(1), MPFROMLONG(TRUE));
  ASSERT_EQ(Drag({"Tone.Mp3"}, true), DOR_DROP);
  const std::string song = DosOf(songs_) + "\\Tone.Mp3";
  ASSERT_TRUE(WaitUntil([&] { return Text(g_app.frame) == song; })) << Text(g_app.frame);
  // The title can change before playing is fully under way; the entry count, selection and total
  // time are read only once busy is back to 0.
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }));
  EXPECT_EQ(EntryCount(), 2);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.playlist_box, LM_QUERYSELECTION,
                                  MPFROMLONG(static_cast<ULONG>(LIT_FIRST)), nullptr)),
            static_cast<ULONG>(LIT_NONE))
      << "a dropped song selects no entry";
  EXPECT_EQ(Text(g_app.status_field[kTotalField]), "00:03");

  // A text file dropped anyway plays nothing.
  WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kStopItem), MPVOID);
  // The title has to be back to "Lirvan" before the text file is dropped, or the same check
  // afterwards would prove nothing.
  ASSERT_TRUE(WaitUntil([] { return PmTestWaitIdle(100000) && Text(g_app.frame) == "Lirvan"; }));
  EXPECT_EQ(Drag({"notes.txt"}, true), DOR_NODROP);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Text(g_app.frame), "Lirvan");
  EXPECT_EQ(EntryCount(), 2);
  Close();
}

TEST_F(DropTest, ThePointerOverTheBoxAndItsScrollBar) {
  Launch();
  // Enough entries for the scroll bar to matter.
  for (int i = 0; i < 60; ++i) AppendEntry("C:\\more.mp3", "C:\\more.mp3");
  ASSERT_TRUE(PmTestWaitIdle(100000));
  HWND scroll = 0;
  // Takes the visible scroll bar only, since the list box may also own a hidden one; the 60 added
  // entries give it something to scroll.
  for (HWND child : PmTestChildren(g_app.playlist_box))
    if (Info(child).visible && Info(child).className == WC_SCROLLBAR) scroll = child;
  ASSERT_NE(scroll, 0u);
  const RECTL box = Info(g_app.playlist_box).rect;
  const RECTL bar = Info(scroll).rect;
  // Points are relative to each window's own lower left corner, hence half of a width or height
  // and not a screen position. A bar from x 200 to 216 is entered at x 8.
  struct Where {
    const char* what;
    HWND hwnd;
    LONG x, y;
  } places[] = {
      {"the box", g_app.playlist_box, 5, (box.yTop - box.yBottom) / 2},
      {"its scroll bar", scroll, (bar.xRight - bar.xLeft) / 2, (bar.yTop - bar.yBottom) / 2},
  };
  for (const Where& w : places) {
    for (bool busy : {false, true}) {
      SCOPED_TRACE(std::string(w.what) + (busy ? " while busy" : ""));
      g_app.busy = busy ? 1 : 0;
      ASSERT_TRUE(PmTestMouse(w.hwnd, w.x, w.y, PMT_MOVE, 0));
      // The pointer is chosen while the move message is handled, so it is read only after the
      // queue is idle.
      ASSERT_TRUE(PmTestWaitIdle(100000));
      const PMTESTPOINTER p = PmTestPointer();
      if (busy) {
        EXPECT_EQ(p.system, SPTR_WAIT);
      } else {
        EXPECT_EQ(p.resource, kListPointerId);
      }
    }
  }
  // The last pass leaves busy at 1; it is cleared before the program is closed.
  g_app.busy = 0;
  Close();
}

}  // namespace
