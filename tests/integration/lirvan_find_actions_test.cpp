// What the user does with the rows of the Find Songs window: the row drag
// with its beeps, pointers and edge scrolling, the popup menu on the list,
// Remove, and Save with its overwrite question.
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "lirvan_find_support.h"

namespace {

using namespace lirvan_find_test;

using Names = std::vector<std::string>;

class FindActionsTest : public FindSongsTest {
 protected:
  static void FillRows(int n) {
    WinSendMsg(g_find.results_list, LM_DELETEALL, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      const std::string row = "r" + std::to_string(i) + "\x02M:\\r" + std::to_string(i) + "\x02";
      WinSendMsg(g_find.results_list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)),
                 MPFROMP(const_cast<char*>(row.c_str())));
    }
  }

  static Names Songs() { return Column(g_find.results_list, 0); }

  static std::vector<LONG> Selected() {
    std::vector<LONG> rows;
    LONG at = LIT_FIRST;
    while ((at = LONGFROMMR(WinSendMsg(g_find.results_list, LM_QUERYSELECTION,
                                       MPFROMLONG(static_cast<ULONG>(at)), nullptr))) != LIT_NONE)
      rows.push_back(at);
    return rows;
  }

  // The first column list, whose rows the pointer is over.
  static HWND FirstColumn() { return WinWindowFromID(g_find.results_list, MCLB_COLUMNID); }

  static LONG RowHeight() {
    HPS hps = WinGetPS(FirstColumn());
    POINTL box[TXTBOX_COUNT] = {};
    GpiQueryTextBox(hps, 1, const_cast<PCH>(" "), TXTBOX_COUNT, box);
    WinReleasePS(hps);
    return box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
  }

  // A point of the results list at `part` (0 to 1, from the top) of row `row`.
  static POINTL AtRow(double row, LONG x = 10) {
    RECTL r;
    WinQueryWindowRect(FirstColumn(), &r);
    POINTL p{x, r.yTop - 2 - static_cast<LONG>(row * static_cast<double>(RowHeight()))};
    WinMapWindowPoints(FirstColumn(), g_find.results_list, &p, 1);
    return p;
  }

  static MRESULT Mouse(ULONG msg, POINTL p) {
    return WinSendMsg(g_find.results_list, msg, MPFROM2SHORT(p.x, p.y), nullptr);
  }

  // Drags from one point of the list to another and lets go there.
  static void Drag(POINTL from, POINTL to) {
    Mouse(WM_BEGINDRAG, from);
    Mouse(WM_MOUSEMOVE, to);
    Mouse(WM_ENDDRAG, to);
    ASSERT_TRUE(PmTestWaitIdle(100000));
  }
};

TEST_F(FindActionsTest, DraggedRowGoesToTheGapUnderThePointer) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* what;
    double to;  // rows from the top of the list
    Names rows;
    LONG selected;
  };
  const Names kept = {"r0", "r1", "r2", "r3", "r4"};
  // The list box's top pixel, above the first row's text: still the gap before it.
  const double top_edge = -1.5 / static_cast<double>(RowHeight());
  const Case cases[] = {
      {"upper half of the first row", 0.25, {"r2", "r0", "r1", "r3", "r4"}, 0},
      {"top edge of the list", top_edge, {"r2", "r0", "r1", "r3", "r4"}, 0},
      {"lower half of the fifth row", 4.75, {"r0", "r1", "r3", "r4", "r2"}, 4},
      {"lower half of the second row", 1.75, kept, 2},
      {"upper half of itself", 2.25, kept, 2},
      {"lower half of itself", 2.75, kept, 2},
      {"upper half of the fourth row", 3.25, kept, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillRows(5);
    PmTestClearBeeps();
    Drag(AtRow(2.5), AtRow(c.to));
    EXPECT_EQ(Songs(), c.rows);
    EXPECT_EQ(Selected(), std::vector<LONG>{c.selected});
    const bool stays = c.rows == kept;
    ASSERT_EQ(PmTestBeeps().size(), stays ? 1u : 0u);
    if (stays) {
      EXPECT_EQ(PmTestBeeps()[0].frequency, 700u);
      EXPECT_EQ(PmTestBeeps()[0].duration, 50u);
    }
  }
  // Below the last row nothing is dragged.
  FillRows(5);
  PmTestClearBeeps();
  EXPECT_EQ(Mouse(WM_BEGINDRAG, AtRow(6.5)), nullptr);
  ASSERT_EQ(PmTestBeeps().size(), 1u);
  EXPECT_EQ(PmTestBeeps()[0].frequency, 440u);
  EXPECT_EQ(PmTestBeeps()[0].duration, 50u);
  EXPECT_EQ(Mouse(WM_ENDDRAG, AtRow(0.25)), nullptr);
  EXPECT_EQ(Songs(), kept);
  Close();
}

// Rows under the pointer count from the top row shown, not from the first.
TEST_F(FindActionsTest, DragInAScrolledListCountsFromTheTopRow) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  FillRows(80);
  WinSendMsg(g_find.results_list, LM_SETTOPINDEX, MPFROMLONG(10), nullptr);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  ASSERT_EQ(LONGFROMMR(WinSendMsg(g_find.results_list, LM_QUERYTOPINDEX, nullptr, nullptr)), 10);
  Drag(AtRow(2.5), AtRow(0.25));
  const Names songs = Songs();
  ASSERT_EQ(songs.size(), 80u);
  EXPECT_EQ(songs[9], "r9");
  EXPECT_EQ(songs[10], "r12");
  EXPECT_EQ(songs[11], "r10");
  EXPECT_EQ(songs[13], "r13");
  EXPECT_EQ(Selected(), std::vector<LONG>{10});
  Close();
}

// The same through real input: mouse button 2 pressed on a column, moved
// and let go, as the column list hands the drag to the list window.
TEST_F(FindActionsTest, MouseButtonTwoDragsARow) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  FillRows(5);
  HWND column = WinWindowFromID(g_find.results_list, MCLB_COLUMNID + 1);  // Location
  ASSERT_NE(column, 0u);
  auto at = [&](double row) {
    POINTL p = AtRow(row, 30);
    WinMapWindowPoints(g_find.results_list, column, &p, 1);
    return p;
  };
  const POINTL from = at(3.5), to = at(0.25);
  ASSERT_TRUE(PmTestMouse(column, from.x, from.y, PMT_BUTTON2DOWN, 0));
  ASSERT_TRUE(PmTestMouse(column, from.x, from.y - 6, PMT_MOVE, 0));
  // The drag has begun, and the list holds the capture, once that is handled.
  ASSERT_TRUE(PmTestWaitIdle(100000));
  ASSERT_TRUE(PmTestMouse(column, to.x, to.y, PMT_MOVE, 0));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(PmTestPointer().resource, kDropHerePointerId);
  ASSERT_TRUE(PmTestMouse(column, to.x, to.y, PMT_BUTTON2UP, 0));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Songs(), (Names{"r3", "r0", "r1", "r2", "r4"}));
  EXPECT_EQ(Selected(), std::vector<LONG>{0});
  EXPECT_FALSE(WinIsWindowVisible(g_find.popup_menu));
  Close();
}

TEST_F(FindActionsTest, NoDropOverThePlaylistBox) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  // The main window where the Find Songs window does not cover it.
  WinSetWindowPos(g_app.frame, HWND_TOP, 0, 0, 0, 0, SWP_MOVE | SWP_ZORDER);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  POINTL over{-1, -1};
  RECTL box;
  WinQueryWindowRect(g_app.playlist_box, &box);
  for (LONG y = box.yBottom + 4; y < box.yTop && over.x < 0; y += 4)
    for (LONG x = box.xLeft + 4; x < box.xRight && over.x < 0; x += 4) {
      POINTL p{x, y};
      WinMapWindowPoints(g_app.playlist_box, HWND_DESKTOP, &p, 1);
      if (WinWindowFromPoint(HWND_DESKTOP, &p, TRUE) == g_app.playlist_box) over = p;
    }
  ASSERT_GE(over.x, 0) << "the Playlist box is covered";
  WinMapWindowPoints(HWND_DESKTOP, g_find.results_list, &over, 1);

  FillRows(5);
  Mouse(WM_BEGINDRAG, AtRow(1.5));
  Mouse(WM_MOUSEMOVE, AtRow(3.5));
  EXPECT_EQ(PmTestPointer().resource, kDropHerePointerId);
  Mouse(WM_MOUSEMOVE, over);
  EXPECT_EQ(PmTestPointer().resource, kNoDropPointerId);
  Mouse(WM_ENDDRAG, over);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Songs(), (Names{"r0", "r1", "r2", "r3", "r4"}));
  EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.playlist_box, LM_QUERYITEMCOUNT, nullptr, nullptr)), 0);
  Close();
}

TEST_F(FindActionsTest, HoldingThePointerPastAnEdgeScrolls) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  FillRows(80);
  auto top = [] {
    return LONGFROMMR(WinSendMsg(g_find.results_list, LM_QUERYTOPINDEX, nullptr, nullptr));
  };
  ASSERT_EQ(top(), 0);
  RECTL r;
  WinQueryWindowRect(g_find.results_list, &r);
  Mouse(WM_BEGINDRAG, AtRow(0.5));
  // Just below the list: down, one row per scroll interval.
  Mouse(WM_MOUSEMOVE, POINTL{20, r.yBottom - 3});
  EXPECT_EQ(PmTestPointer().resource, kScrollDownPointerId);
  ASSERT_TRUE(WaitUntil([&] { return top() >= 3; }));
  // Just above its column titles: back up to the first row, and no further.
  Mouse(WM_MOUSEMOVE, POINTL{20, r.yTop + 3});
  EXPECT_EQ(PmTestPointer().resource, kScrollUpPointerId);
  ASSERT_TRUE(WaitUntil([&] { return top() == 0; }));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(top(), 0);
  // Far from the list nothing accepts the row.
  const POINTL away{20, r.yBottom - 200};
  Mouse(WM_MOUSEMOVE, away);
  EXPECT_EQ(PmTestPointer().resource, kNoDropPointerId);
  Mouse(WM_ENDDRAG, away);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Songs().front(), "r0");
  EXPECT_EQ(Songs().size(), 80u);
  Close();
}

// The row the last row-menu notification named, seen on its way to the client.
std::atomic<long> g_menu_row{-2};
PFNWP g_client_proc = nullptr;

MRESULT EXPENTRY RowMenuSpy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == kRowMenuNotify)
    g_menu_row = static_cast<LONG>(LONGFROMMP(mp2));
  return g_client_proc(hwnd, msg, mp1, mp2);
}

TEST_F(FindActionsTest, MouseButtonTwoOpensThePopupMenuEvenBelowTheRows) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  FillRows(2);
  g_client_proc = WinSubclassWindow(g_find.client, RowMenuSpy);
  struct Case {
    double row;
    long named;
  };
  for (const Case& c : {Case{1.5, 1}, Case{6.5, -1}}) {
    const double row = c.row;
    SCOPED_TRACE(row);
    g_menu_row = -2;
    const POINTL p = AtRow(row);
    WinPostMsg(g_find.results_list, WM_CONTEXTMENU, MPFROM2SHORT(p.x, p.y), nullptr);
    ASSERT_TRUE(WaitUntil([] { return WinIsWindowVisible(g_find.popup_menu) != FALSE; }));
    ASSERT_TRUE(PmTestWaitIdle(100000));
    EXPECT_EQ(g_menu_row.load(), c.named);
    PmTestKey(VK_ESC, 0x1b, 0);
    ASSERT_TRUE(WaitUntil([] { return WinIsWindowVisible(g_find.popup_menu) == FALSE; }));
  }
  Close();
}

TEST_F(FindActionsTest, RemoveTakesTheSelectedRowsOnly) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  FillRows(6);
  for (LONG i : {1, 2, 4})
    WinSendMsg(g_find.results_list, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(i)),
               MPFROMSHORT(TRUE));
  Command(kFindBarRemoveItem);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Songs(), (Names{"r0", "r3", "r5"}));
  EXPECT_TRUE(Selected().empty());
  Close();
}

class FindSaveTest : public FindActionsTest {
 protected:
  // Runs Save (or takes the dialog it shows again) and takes the name the
  // dialog proposes.
  static std::string SaveProposed(bool command = true) {
    if (command) Command(kFindSaveItem);
    HWND dlg = WaitForTopLevel("Save As");
    if (dlg == 0) return "<no dialog>";
    EXPECT_TRUE(PmTestWaitIdle(100000));
    std::string name = WindowText(WinWindowFromID(dlg, DID_FILENAME_ED));
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, DID_FILENAME_ED));
    PmTestKey(VK_NEWLINE, '\r', 0);
    EXPECT_TRUE(WaitUntil([&] { return !WinIsWindow(0, dlg); }));
    return name;
  }

  std::string Saved() const {
    std::ifstream in(dir_ + "/D.lst", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  bool TempsLeft() const {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".tmp") return true;
    return false;
  }
};

TEST_F(FindSaveTest, SaveProposesTheDriveListAndOverwritesOnYes) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  TaggedSong(Drive('D') + "/sub/tagged.mp3", "T", "A", "", "", 1);
  Touch(Drive('D') + "/plain.mp3");
  Command(kFindTagdataItem);
  Search('D');
  ASSERT_TRUE(PmTestWaitIdle(100000));

  // In the program directory, which Save makes current first.
  EXPECT_EQ(SaveProposed(), "D.lst");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ + "/D.lst"); }));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Saved(), "D:\\sub\\tagged.mp3\r\nD:\\plain.mp3\r\n");

  // No asks again; Yes replaces the contents.
  WinSendMsg(g_find.results_list, LM_DELETEITEM, MPFROMLONG(0), nullptr);
  EXPECT_EQ(SaveProposed(), "D.lst");
  HWND ask = WaitForTopLevel("OverWrite?");
  ASSERT_NE(ask, 0u);
  EXPECT_TRUE(HasText(ask, "File Exists! OverWrite?"));
  Answer(ask, MBID_NO);
  EXPECT_EQ(SaveProposed(false), "D.lst");
  Answer(WaitForTopLevel("OverWrite?"), MBID_YES);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Saved(), "D:\\plain.mp3\r\n");
  EXPECT_FALSE(TempsLeft());
  Close();
}

TEST_F(FindSaveTest, AFailedWriteLeavesWhatWasThere) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  Touch(Drive('D') + "/plain.mp3");
  Search('D');
  EXPECT_EQ(SaveProposed(), "D.lst");
  ASSERT_TRUE(WaitUntil([&] { return Saved() == "D:\\plain.mp3\r\n"; }));
  FillRows(6);
  // A disk that is full after a few bytes.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 20;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_EQ(SaveProposed(), "D.lst");
  Answer(WaitForTopLevel("OverWrite?"), MBID_YES);
  HWND box = WaitForTopLevel("Error");
  setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_NE(box, 0u);
  EXPECT_TRUE(HasText(box, "Error allocating file."));
  Answer(box, MBID_OK);
  EXPECT_EQ(Saved(), "D:\\plain.mp3\r\n");
  EXPECT_FALSE(TempsLeft());
  Close();
}

}  // namespace
