// The Find Songs window in the whole program: its drive items, size and
// place, the tag data check, the item states of its menus, and what it
// refuses while a search runs.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "finder/find_songs.h"
#include "lirvan_find_support.h"

namespace {

using namespace lirvan_find_test;

using FindWindowTest = FindSongsTest;

// Item ids are the drive's place in the alphabet, as the fixture's Command call computes them: 'D'
// - 'A' + 1 is 4 and F gives 6. Id 3 is C:, expected in both menus although "DF" maps no directory
// for it.
TEST_F(FindWindowTest, DriveItemsFollowTheDrivesInBothMenus) {
  StartWithFindSongs("DF");
  ASSERT_FALSE(HasFatalFailure());
  // C:, D:, F: before Options; the floppies never, whatever the map says.
  EXPECT_EQ(MenuIds(g_find.action_bar), (std::vector<USHORT>{3, 4, 6, kFindOptionsItem}));
  HWND drives = Item(g_find.popup_menu, kFindDriveItem).hwndSubMenu;
  ASSERT_NE(drives, 0u);
  EXPECT_EQ(MenuIds(drives), (std::vector<USHORT>{3, 4, 6}));
  for (USHORT id : {3, 4, 6}) {
    const MENUITEM bar = Item(g_find.action_bar, id);
    const MENUITEM sub = Item(drives, id);
    EXPECT_EQ(bar.afStyle & MIS_BITMAP, MIS_BITMAP) << id;
    EXPECT_EQ(sub.afStyle & MIS_BITMAP, MIS_BITMAP) << id;
    EXPECT_NE(bar.hItem, 0u) << id;
    // For a bitmap item hItem holds the bitmap's handle, and both menus are expected to share one
    // per drive. The size is therefore read through the action bar's handle alone. The bitmap is
    // square, with the menu height as its side.
    EXPECT_EQ(bar.hItem, sub.hItem) << id;
    SIZEL size{};
    ASSERT_TRUE(GpiQueryBitmapSize(bar.hItem, &size));
    const LONG m = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    EXPECT_EQ(size.cx, m);
    EXPECT_EQ(size.cy, m);
  }
  EXPECT_EQ(Item(g_find.action_bar, kFindOptionsItem).afStyle & MIS_BUTTONSEPARATOR,
            MIS_BUTTONSEPARATOR);
  Close();
}

TEST_F(FindWindowTest, TwoThirdsOfTheScreenCentredAndOnlyOne) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  const LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  const LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(g_find.frame, &swp));
  // The product comes before the division, and both round down. On a screen 1280 wide, 2 * 1280 /
  // 3 is 853, where 1280 / 3 * 2 would give 852; the left edge is then (1280 - 853) / 2 = 213.
  EXPECT_EQ(swp.cx, 2 * cx / 3);
  EXPECT_EQ(swp.cy, 2 * cy / 3);
  EXPECT_EQ(swp.x, (cx - 2 * cx / 3) / 2);
  EXPECT_EQ(swp.y, (cy - 2 * cy / 3) / 2);
  // No minimize and no hide in the system menu.
  HWND sys = WinWindowFromID(g_find.frame, FID_SYSMENU);
  // TRUE extends the lookup into submenus, which is where a system menu keeps its entries.
  for (USHORT gone : {SC_MINIMIZE, SC_HIDE})
    EXPECT_FALSE(WinSendMsg(sys, MM_ISITEMVALID, MPFROM2SHORT(gone, TRUE), nullptr)) << gone;

  const HWND first = g_find.frame;
  // The focus goes to the main window first. Otherwise the find window would still be active from
  // its opening, and the last check would hold even if the second request did nothing.
  WinSetFocus(HWND_DESKTOP, g_app.frame);
  WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kFindSongsItem), MPFROM2SHORT(CMDSRC_MENU, 0));
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(g_find.frame, first);
  int windows = 0;
  // Counting titles finds a second window that g_find.frame does not refer to; comparing the
  // handle alone would miss it.
  for (HWND h : PmTestTopLevels())
    if (Info(h).text == "C:\\*.mp3") ++windows;
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), first);
  Close();
}

TEST_F(FindWindowTest, TagdataTogglesInBothMenus) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(MenuText(g_find.popup_menu, kFindTagdataItem), "~Tagdata ?");
  EXPECT_EQ(MenuText(g_find.action_bar, kFindBarTagdataItem), "~Tagdata ?");
  // From either menu; the check shows after every odd toggle.
  const USHORT sources[] = {kFindTagdataItem, kFindBarTagdataItem, kFindBarTagdataItem,
                            kFindTagdataItem, kFindTagdataItem};
  // The sources switch between the menus and repeat within one, so a check state kept per menu
  // would fall out of step. The expected checks run on, off, on, off, on. The question mark is
  // there just until the first toggle and does not return when the check goes off.
  for (size_t i = 0; i < std::size(sources); ++i) {
    Command(sources[i]);
    ASSERT_TRUE(PmTestWaitIdle(100000));
    const bool odd = i % 2 == 0;
    SCOPED_TRACE("toggle " + std::to_string(i + 1));
    EXPECT_EQ((MenuAttrs(g_find.popup_menu, kFindTagdataItem) & MIA_CHECKED) != 0, odd);
    EXPECT_EQ((MenuAttrs(g_find.action_bar, kFindBarTagdataItem) & MIA_CHECKED) != 0, odd);
    EXPECT_EQ(MenuText(g_find.popup_menu, kFindTagdataItem), "~Tagdata");
    EXPECT_EQ(MenuText(g_find.action_bar, kFindBarTagdataItem), "~Tagdata");
  }
  Close();
}

// Rows are put straight into the list box, so no search has to run. Save follows the number of
// rows and Remove follows the selection, while Tagdata stays available in the three cases.
TEST_F(FindWindowTest, SaveAndRemoveOfferedByRowsAndSelection) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* what;
    int rows;
    int selected;  // -1: none
    bool tagdata, save, remove;
  };
  const Case cases[] = {
      {"empty list", 0, -1, true, false, false},
      {"rows, no selection", 3, -1, true, true, false},
      {"rows and a selection", 3, 1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinSendMsg(g_find.results_list, LM_DELETEALL, nullptr, nullptr);
    // Equal rows will do, since what counts is how many there are. The byte 2 ends a field, as
    // Column splits them. The letter after \x02 in the literal must not be a hex digit: with D:
    // the escape would read as \x02D, one character, and swallow the drive letter.
    for (int i = 0; i < c.rows; ++i)
      WinSendMsg(g_find.results_list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)),
                 MPFROMP(const_cast<char*>("a.mp3\x02M:\\a.mp3\x02")));
    if (c.selected >= 0)
      WinSendMsg(g_find.results_list, LM_SELECTITEM, MPFROMSHORT(c.selected), MPFROMSHORT(TRUE));
    for (HWND menu : {g_find.popup_menu, g_find.action_bar}) {
      // Item states are brought up to date when a menu is about to open, so the message is sent by
      // hand for the menu under test. WinSendMsg returns after the handler has run, and the
      // attributes can be read at once.
      WinSendMsg(g_find.client, WM_INITMENU, MPFROMSHORT(0), MPFROMHWND(menu));
      const bool popup = menu == g_find.popup_menu;
      const USHORT tag = popup ? kFindTagdataItem : kFindBarTagdataItem;
      const USHORT save = popup ? kFindSaveItem : kFindBarSaveItem;
      const USHORT remove = popup ? kFindRemoveItem : kFindBarRemoveItem;
      EXPECT_EQ((MenuAttrs(menu, tag) & MIA_DISABLED) == 0, c.tagdata) << popup;
      EXPECT_EQ((MenuAttrs(menu, save) & MIA_DISABLED) == 0, c.save) << popup;
      EXPECT_EQ((MenuAttrs(menu, remove) & MIA_DISABLED) == 0, c.remove) << popup;
    }
  }
  Close();
}

// "Search Complete." is shown while the search still counts as running, so
// the window's refusals can be seen there without racing a walk.
TEST_F(FindWindowTest, DriveCommandsAndCloseRefusedDuringASearch) {
  StartWithFindSongs("DF");
  ASSERT_FALSE(HasFatalFailure());
  // One differently named file per drive lets the list tell which drive was searched.
  Touch(Drive('D') + "/one.mp3");
  Touch(Drive('F') + "/two.mp3");
  PmTestClearBeeps();
  HWND box = SearchUntilComplete('D');
  ASSERT_NE(box, 0u);
  ASSERT_EQ(g_find.search_running.load(), 1);
  // The search's own end beeps once before its box.
  ASSERT_EQ(PmTestBeeps().size(), 1u);
  EXPECT_EQ(PmTestBeeps()[0].frequency, 1750u);
  EXPECT_EQ(PmTestBeeps()[0].duration, 100u);

  struct Case {
    const char* what;
    ULONG msg;
    USHORT id;
  };
  // Id 26 is Z:, for which "DF" maps no directory; it must be refused in the same way as the
  // mapped F:.
  const Case refused[] = {{"drive F:", WM_COMMAND, 6},
                          {"drive Z:", WM_COMMAND, 26},
                          {"close", WM_CLOSE, 0},
                          {"tagdata", WM_COMMAND, kFindTagdataItem}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    PmTestClearBeeps();
    // Sent rather than posted, so the refusal is over when the call returns and the checks need no
    // wait. The test does not reset the pointer between cases, so it is the beep that shows a
    // fresh refusal in each one.
    WinSendMsg(g_find.client, c.msg, MPFROMSHORT(c.id), nullptr);
    ASSERT_EQ(PmTestBeeps().size(), 1u);
    EXPECT_EQ(PmTestBeeps()[0].frequency, 1750u);
    EXPECT_EQ(PmTestPointer().resource, kBusyPointerId);
    EXPECT_TRUE(WinIsWindow(0, g_find.frame));
    EXPECT_EQ(Column(g_find.results_list, 0), (std::vector<std::string>{"one.mp3"}));
    EXPECT_STREQ(g_find.drive_letter, "D");
  }
  // Tag data, Save and Remove are greyed while it runs, rows or not.
  WinSendMsg(g_find.results_list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
  WinSendMsg(g_find.client, WM_INITMENU, MPFROMSHORT(0), MPFROMHWND(g_find.popup_menu));
  for (USHORT item : {kFindTagdataItem, kFindSaveItem, kFindRemoveItem})
    EXPECT_NE(MenuAttrs(g_find.popup_menu, item) & MIA_DISABLED, 0) << item;

  Answer(box, MBID_OK);
  EXPECT_EQ(g_find.search_running.load(), 0);
  // The running flag is expected to be clear once the box has gone, but the thread may still be on
  // its way out, so its count is waited for.
  ASSERT_TRUE(WaitUntil([] { return g_find.search_threads.load() == 0; }));
  // A full search of F: shows that the refused commands left nothing behind, and that a new search
  // replaces the rows: one.mp3 must be gone.
  Search('F');
  EXPECT_EQ(Column(g_find.results_list, 0), (std::vector<std::string>{"two.mp3"}));
  // Idle again: the close goes through.
  const HWND frame = g_find.frame;
  WinSendMsg(g_find.client, WM_CLOSE, nullptr, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return !WinIsWindow(0, frame); }));
  Close();
}

TEST_F(FindWindowTest, EachDriveItemSearchesItsOwnDrive) {
  StartWithFindSongs("DZ");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(MenuIds(g_find.action_bar), (std::vector<USHORT>{3, 4, 26, kFindOptionsItem}));
  struct Case {
    char letter;
    const char* file;
    const char* location;
    const char* title;
  };
  const Case cases[] = {
      {'Z', "last.mp3", "Z:\\last.mp3", "Z:\\ - 1 MP3 files found."},
      {'D', "first.mp3", "D:\\first.mp3", "D:\\ - 1 MP3 files found."},
  };
  // Both files exist before the first search. A search of the wrong drive would then show the
  // other file instead of an empty list.
  for (const Case& c : cases) Touch(Drive(c.letter) + "/" + c.file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    Search(c.letter);
    EXPECT_EQ(Column(g_find.results_list, 1), (std::vector<std::string>{c.location}));
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(g_find.drive_letter, std::string(1, c.letter));
  }
  Close();
}

// Run as the FindFiles thread runs it: on a thread of its own with a queue,
// its boxes owned by the desktop.
TEST_F(FindWindowTest, ChangeDirectorySaysWhichStepFailed) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  fs::create_directories(Drive('D') + "/sub");
  struct Case {
    const char* path;
    BOOL ok;
    const char* message;   // nullptr: no box
    const char* dir_of_d;  // D:'s current directory afterwards; nullptr: not looked at
  };
  // The order matters, because a row starts in the directory the one before it left. "d:sub" works
  // since "d:\\" has just gone to the root, and "D:" and "" must leave sub in place. Among the
  // failing rows, Q: stops at the disk step, and a missing directory is reported differently with
  // and without a drive letter.
  const Case cases[] = {
      {"D:\\sub", TRUE, nullptr, "sub"},
      {"d:\\", TRUE, nullptr, ""},
      {"d:sub", TRUE, nullptr, "sub"},
      {"D:", TRUE, nullptr, "sub"},
      {"", TRUE, nullptr, "sub"},
      {"Q:\\", FALSE, "DosSetDefaultDisk error FFC1.", nullptr},
      {"D:\\missing", FALSE, "DosSetCurrentDir error FFC1.", "sub"},
      {"missing", FALSE, "DosSetCurrentDir error FFC2.", "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // -1 is neither TRUE nor FALSE, so a result that was not stored cannot pass.
    std::atomic<int> result{-1};
    std::thread worker([&] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      result = ChangeDirectory(c.path);
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    if (c.message != nullptr) {
      HWND box = WaitForTopLevel("Error");
      // This must not be an ASSERT: returning here would destroy a joinable std::thread, which
      // ends the process. The box also has to be answered before the join, since the worker waits
      // in it.
      EXPECT_NE(box, 0u);
      if (box != 0) {
        EXPECT_TRUE(HasText(box, c.message));
        Answer(box, MBID_OK);
      }
    }
    worker.join();
    EXPECT_EQ(result.load(), c.ok);
    EXPECT_EQ(TopLevel("Error"), 0u);
    if (c.dir_of_d != nullptr) {
      char dir[300] = "";
      ULONG size = sizeof dir;
      // Drive 4 is D:. The path comes back without drive or leading backslash, so the root reads
      // as "". The query runs on the test's thread after the worker has ended: the change must
      // hold for the process, not just for the thread that made it.
      ASSERT_EQ(DosQueryCurrentDir(4, reinterpret_cast<PBYTE>(dir), &size), NO_ERROR);
      EXPECT_STREQ(dir, c.dir_of_d);
      ULONG disk = 0, map = 0;
      DosQueryCurrentDisk(&disk, &map);
      EXPECT_EQ(disk, 4u);
    }
  }
  Close();
}

TEST_F(FindWindowTest, ADriveWithoutItsRootDoesNothing) {
  StartWithFindSongs("DE");
  ASSERT_FALSE(HasFatalFailure());
  Touch(Drive('D') + "/one.mp3");
  Search('D');
  // E:'s medium is gone: its root is not found.
  fs::remove_all(Drive('E'));
  // The search of D: beeps at its end. Clearing that here leaves the final check to the command
  // for E: alone.
  PmTestClearBeeps();
  Command(5);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(g_find.search_running.load(), 0);
  EXPECT_EQ(g_find.search_threads.load(), 0);
  EXPECT_EQ(TopLevel("Information"), 0u);
  EXPECT_EQ(TopLevel("Error"), 0u);
  EXPECT_EQ(Column(g_find.results_list, 0), (std::vector<std::string>{"one.mp3"}));
  EXPECT_TRUE(PmTestBeeps().empty());
  Close();
}

}  // namespace
