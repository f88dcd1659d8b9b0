// The Recall menu over the program's own popup menu and a Recall list of
// the test: what the nine items show after a row of songs, which of them
// are offered, and what choosing one plays.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/state.h"
#include "playlist/recall.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"

namespace {

namespace fs = std::filesystem;

// Puts the program's popup menu and a list box of its own into g_app, which is where the helpers
// below look for them and how the recall functions reach them.
class RecallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    owner_ = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 10, 10, HWND_DESKTOP, HWND_TOP,
                             1, nullptr, nullptr);
    g_app.popup_menu = WinLoadMenu(owner_, NULLHANDLE, kPopupMenuId);
    g_app.recall_list = WinCreateWindow(owner_, WC_LISTBOX, "", 0, 0, 0, 0, 0, owner_, HWND_BOTTOM,
                                        kRecallListId, nullptr, nullptr);
    ASSERT_NE(g_app.popup_menu, 0u);
    ASSERT_NE(g_app.recall_list, 0u);
    char tmpl[] = "/tmp/recall-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    WinDestroyWindow(g_app.popup_menu);
    // The recall list is a child of this window and is destroyed along with it, so it needs no
    // call of its own. Both globals are cleared afterwards.
    WinDestroyWindow(owner_);
    g_app.popup_menu = g_app.recall_list = 0;
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    fs::remove_all(dir_);
  }

  static std::string ItemText(USHORT item) {
    // Starts empty, so an item that cannot be found reads as "" instead of as stray bytes. The
    // item id and the buffer size travel packed in one parameter.
    char text[300] = "";
    WinSendMsg(g_app.popup_menu, MM_QUERYITEMTEXT, MPFROM2SHORT(item, sizeof text), MPFROMP(text));
    return text;
  }
  // Relies on the item ids running without a gap from the first to the last.
  static std::vector<std::string> Items() {
    std::vector<std::string> texts;
    for (USHORT item = kRecallFirstItem; item <= kRecallLastItem; ++item)
      texts.push_back(ItemText(item));
    return texts;
  }
  static std::vector<std::string> ListTexts() {
    std::vector<std::string> texts;
    const LONG n = LONGFROMMR(WinSendMsg(g_app.recall_list, LM_QUERYITEMCOUNT, nullptr, nullptr));
    for (LONG i = 0; i < n; ++i) {
      char text[300] = "";
      WinSendMsg(g_app.recall_list, LM_QUERYITEMTEXT,
                 MPFROM2LONG(static_cast<ULONG>(i), sizeof text), MPFROMP(text));
      texts.push_back(text);
    }
    return texts;
  }
  static bool Disabled(USHORT item) {
    // TRUE extends the search to submenus. The reply is masked with MIA_DISABLED, so other
    // attributes of the item do not matter.
    MRESULT r = WinSendMsg(g_app.popup_menu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE),
                           MPFROMSHORT(MIA_DISABLED));
    return (SHORT1FROMMR(r) & MIA_DISABLED) != 0;
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND owner_ = 0;
  std::string dir_;
};

using Texts = std::vector<std::string>;

TEST_F(RecallTest, TheItemsFollowTheSongsStarted) {
  struct Case {
    const char* what;
    Texts songs;  // in the order they started
    Texts items;  // the nine items afterwards
  };
  Texts ten;
  // Songs 1 to 10 in starting order: 10 ends up in the first item, 2 in the ninth, and 1 drops
  // out.
  for (int i = 1; i <= 10; ++i) ten.push_back("C:\\m\\" + std::to_string(i) + ".mp3");
  // The newest song comes first. A song started again moves up instead of appearing twice: after
  // a, b, a the items show a, b. The comparison is by exact text, so paths that differ only in
  // case are two songs. An unused item keeps its number and has nothing after it.
  const Case cases[] = {
      {"fewer than nine",
       {"C:\\m\\a.mp3", "http://radio.example/"},
       {"~1. http://radio.example/", "~2. C:\\m\\a.mp3", "~3. ", "~4. ", "~5. ", "~6. ", "~7. ",
        "~8. ", "~9. "}},
      {"the same file twice",
       {"C:\\m\\a.mp3", "C:\\m\\b.mp3", "C:\\m\\a.mp3"},
       {"~1. C:\\m\\a.mp3", "~2. C:\\m\\b.mp3", "~3. ", "~4. ", "~5. ", "~6. ", "~7. ", "~8. ",
        "~9. "}},
      {"paths that differ in case",
       {"C:\\m\\a.mp3", "C:\\M\\A.MP3"},
       {"~1. C:\\M\\A.MP3", "~2. C:\\m\\a.mp3", "~3. ", "~4. ", "~5. ", "~6. ", "~7. ", "~8. ",
        "~9. "}},
      {"ten songs",
       ten,
       {"~1. C:\\m\\10.mp3", "~2. C:\\m\\9.mp3", "~3. C:\\m\\8.mp3", "~4. C:\\m\\7.mp3",
        "~5. C:\\m\\6.mp3", "~6. C:\\m\\5.mp3", "~7. C:\\m\\4.mp3", "~8. C:\\m\\3.mp3",
        "~9. C:\\m\\2.mp3"}},
      // What the settings load hands over for a profile with keys 0 and 1
      // only, oldest first: the empty texts sink below the songs.
      {"the settings load",
       {"", "", "", "", "", "", "", "C:\\m\\older.mp3", "C:\\m\\newest.mp3"},
       {"~1. C:\\m\\newest.mp3", "~2. C:\\m\\older.mp3", "~3. ", "~4. ", "~5. ", "~6. ", "~7. ",
        "~8. ", "~9. "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the list is emptied between cases; the menu still shows the texts of the case before.
    // The last case therefore also proves that items 3 to 9, filled by the ten songs, are blanked
    // again.
    WinSendMsg(g_app.recall_list, LM_DELETEALL, nullptr, nullptr);
    for (const std::string& song : c.songs) RecallUpdate(song.c_str());
    EXPECT_EQ(Items(), c.items);
    // An upper bound and not an exact count, as the cases start different numbers of songs.
    EXPECT_LE(ListTexts().size(), 9u);
  }
}

TEST_F(RecallTest, SongTextsComeBackWholeAndEmptyItemsHaveNone) {
  // The double blank and the blank in the address must come back as they were, without the "~1. "
  // in front. The second song pushes the first down to item 2.
  for (const char* song : {"C:\\My Music\\a  b.mp3", "http://radio.example/x y"}) {
    RecallUpdate(song);
    char out[300];
    ASSERT_TRUE(RecallSong(kRecallFirstItem, out, sizeof out));
    EXPECT_STREQ(out, song);
  }
  char out[300] = "junk";
  // Only two songs were started, so the ninth item is empty: the call fails and clears the junk
  // from the buffer.
  EXPECT_FALSE(RecallSong(kRecallLastItem, out, sizeof out));
  EXPECT_STREQ(out, "");
  // An item's song never arrives cut.
  char tiny[8];
  // Item 1 now holds a 24-character address, which needs 25 bytes with its terminator. Given 8,
  // the call must fail and not return a shortened song.
  EXPECT_FALSE(RecallSong(kRecallFirstItem, tiny, sizeof tiny));
}

TEST_F(RecallTest, OnlySongsThatAreThereAreOfferedUpToTheFirstEmptyItem) {
  const std::string kept = dir_ + "/kept one.mp3";
  const std::string gone = dir_ + "/gone.mp3";
  std::ofstream(kept) << "x";
  std::ofstream(gone) << "x";
  // Takes the path by value, so kept and gone stay native for the file calls further down.
  auto dos = [](std::string p) {
    for (char& ch : p)
      if (ch == '/') ch = '\\';
    return "C:" + p;
  };
  // The last one started comes first, so the station is item 1, the kept file item 2 and the file
  // to be deleted item 3. Items 4 to 9 are empty.
  for (const std::string& s : {dos(gone), dos(kept), std::string("HTTP://radio.example/")})
    RecallUpdate(s.c_str());
  // An empty item keeps whatever state it had.
  WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(kRecallFirstItem + 3, TRUE),
             MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  // Item 4 was disabled by hand and item 5 was not. Both must stay as they are, which shows that
  // the update stops at the first empty item and neither enables nor disables from there on.
  UpdateRecallStates();
  EXPECT_FALSE(Disabled(kRecallFirstItem));      // the station
  EXPECT_FALSE(Disabled(kRecallFirstItem + 1));  // kept
  EXPECT_FALSE(Disabled(kRecallFirstItem + 2));  // still there
  EXPECT_TRUE(Disabled(kRecallFirstItem + 3));
  EXPECT_FALSE(Disabled(kRecallFirstItem + 4));

  // Only the file goes; the song stays in the list. The next update has to notice this by itself
  // and disable item 3 alone.
  fs::remove(gone);
  UpdateRecallStates();
  EXPECT_FALSE(Disabled(kRecallFirstItem));
  EXPECT_FALSE(Disabled(kRecallFirstItem + 1));
  EXPECT_TRUE(Disabled(kRecallFirstItem + 2));
  // Back again: offered again at the next opening.
  std::ofstream(gone) << "x";
  // No song was started in between, so the item can only be enabled again by looking for the file
  // anew.
  UpdateRecallStates();
  EXPECT_FALSE(Disabled(kRecallFirstItem + 2));
}

}  // namespace
