// The main window of the running program: its layout, the idle display and
// the window-list title, how the Playlist box draws its entries, Remove, the
// popup menu's offers, Stop, and what Enter does while something starts.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/display.h"
#include "app/helpers.h"
#include "app/ids.h"
#include "playlist/playlist.h"
#include "support/lirvan_program.h"
#include "support/shot.h"

namespace {

using namespace lirvan_test;

// Starts the program before each test with a profile that names an engine and has Random and
// Tagdata off, so no locate dialog comes up. The tests then drive the main window through messages
// and g_app, and read back window texts, rectangles, menu attributes and pixels. The helpers put
// the playlist, the selection or the size into a known state first.
class WindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ProfileWithEngine({{"Random", "0"}, {"Tagdata", "0"}});
    Start();
    WaitRunning();
  }
  // A test may have ended the run itself, so Close is called only while the program still runs. It
  // has to come before the base class clears up.
  void TearDown() override {
    if (run_ && !run_->ended) Close();
    ProgramTest::TearDown();
  }

  // The buffer starts empty, so a failed query reads as "". Texts over 299 bytes come back cut.
  std::string Text(HWND hwnd) {
    char buf[300] = "";
    WinQueryWindowText(hwnd, sizeof buf, buf);
    return buf;
  }
  std::string Field(int i) { return Text(g_app.status_field[i]); }

  // Measures the font the client really uses, because the height of the strip and of the list rows
  // is derived from it. The presentation space is given back before returning.
  LONG LineHeight() {
    HPS hps = WinGetPS(g_app.client);
    FONTMETRICS fm{};
    GpiQueryFontMetrics(hps, sizeof fm, &fm);
    WinReleasePS(hps);
    return fm.lMaxBaselineExt;
  }

  RECTL Rect(HWND hwnd) { return Info(hwnd).rect; }

  // Looks the handle up from the frame on each call and starts from a zeroed entry, so a title
  // from an earlier call is never returned.
  std::string SwitchTitle() {
    SWCNTRL entry{};
    WinQuerySwitchEntry(WinQuerySwitchHandle(g_app.frame, 0), &entry);
    return entry.szSwtitle;
  }

  // An MP3 name that exists (an empty file is enough to be drawn green).
  std::string ExistingMp3(const std::string& name) {
    std::ofstream(dir_ + "/" + name) << "x";
    return DosOf(dir_) + "\\" + name;
  }

  // Gives the stored text without its number; DisplayLine is what adds the "1. " in front. The
  // second half of the first parameter tells the list how much room the buffer has.
  std::string DisplayText(LONG i) {
    char buf[300] = "";
    WinSendMsg(g_app.display_list, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof buf),
               MPFROMP(buf));
    return buf;
  }

  // The message is sent, not posted, so the selection is in place when this returns and a command
  // may follow at once.
  void Select(LONG i) {
    WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(i)),
               MPFROMLONG(TRUE));
  }

  // The first MIA_CHECKED is the mask and the second the value, so no other attribute of the item
  // changes. The check mark is the setting itself: on the Save Stream item it stands for a running
  // recording.
  void SetCheck(USHORT item, bool on) {
    WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(item, TRUE),
               MPFROM2SHORT(MIA_CHECKED, on ? MIA_CHECKED : 0));
  }

  bool Enabled(USHORT item) {
    MRESULT r = WinSendMsg(g_app.popup_menu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE),
                           MPFROMSHORT(MIA_DISABLED));
    return (SHORT1FROMMR(r) & MIA_DISABLED) == 0;
  }

  // Client size through the frame, as the user's sizing gives it.
  void SizeClientTo(LONG cx, LONG cy) {
    RECTL frame = Rect(g_app.frame), client = Rect(g_app.client);
    // What the frame adds around the client stays the same at each size. With a frame 10 px wider
    // than its client, a client of 400 needs a frame of 410.
    const LONG extra_x = (frame.xRight - frame.xLeft) - (client.xRight - client.xLeft);
    const LONG extra_y = (frame.yTop - frame.yBottom) - (client.yTop - client.yBottom);
    WinSetWindowPos(g_app.frame, NULLHANDLE, 0, 0, cx + extra_x, cy + extra_y, SWP_SIZE);
    // A failed assertion here leaves only this helper, not the test that called it. The layout
    // test therefore checks the client size again itself.
    ASSERT_TRUE(PmTestWaitIdle(100000));
  }
};

TEST_F(WindowTest, TheStripSitsAtTheBottomTheTitleFieldFollowsTheWidthAndTheListFillsTheRest) {
  const LONG h = 2 * LineHeight();
  ASSERT_GT(h, 0);
  // The title field starts at 250 and ends 10 px before the right edge, so its width is cx - 260,
  // but at least 0: 400 gives 140, 261 gives 1, 260 gives 0, and 170 would give -90 and is held at
  // 0.
  struct Case {
    LONG cx, cy, title_width;
  } cases[] = {
      {400, 300, 140},  // ends 10 px before the strip's right edge
      {261, 200, 1},   {260, 200, 0},
      {170, 384, 0},  // the first-run placement: no room, never a negative width
      {800, 150, 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cx);
    SizeClientTo(c.cx, c.cy);
    RECTL client = Rect(g_app.client);
    // The expected widths hold only if the client got exactly the size asked for, so the case
    // stops here otherwise.
    ASSERT_EQ(client.xRight - client.xLeft, c.cx);
    ASSERT_EQ(client.yTop - client.yBottom, c.cy);

    RECTL strip = Rect(g_app.status_strip);
    EXPECT_EQ(strip.xLeft, 0);
    EXPECT_EQ(strip.yBottom, 0);
    EXPECT_EQ(strip.xRight, c.cx);
    EXPECT_EQ(strip.yTop, h);

    RECTL title = Rect(g_app.status_field[kTitleField]);
    EXPECT_EQ(title.xLeft, 250);
    EXPECT_EQ(title.yBottom, 5);
    EXPECT_EQ(title.xRight - title.xLeft, c.title_width);
    EXPECT_EQ(title.yTop, 25);

    // The fields before it stay where they were made.
    for (int i = 0; i < 4; ++i) {
      // Fields are 50 wide and 60 apart: the fourth covers 190 to 240, and the title field follows
      // at 10 + 60 * 4 = 250.
      RECTL f = Rect(g_app.status_field[i]);
      EXPECT_EQ(f.xLeft, 10 + 60 * i);
      EXPECT_EQ(f.yBottom, 5);
      EXPECT_EQ(f.xRight - f.xLeft, 50);
      EXPECT_EQ(f.yTop - f.yBottom, 20);
    }

    RECTL box = Rect(g_app.playlist_box);
    EXPECT_EQ(box.xLeft, 0);
    // The list begins exactly where the strip ends, so the two neither overlap nor leave a gap.
    EXPECT_EQ(box.yBottom, h);
    EXPECT_EQ(box.xRight, c.cx);
    EXPECT_EQ(box.yTop, c.cy);
    EXPECT_TRUE(Info(g_app.playlist_box).visible);
  }

  // A Playlist box row is one line of the client's font.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.client, WM_MEASUREITEM, MPFROMSHORT(kPlaylistBoxId),
                                  MPFROMLONG(0))),
            static_cast<ULONG>(LineHeight()));
  // No WarpSans face here: the list, the fields and the menu use Helv.
  for (HWND w :
       {g_app.playlist_box, g_app.status_field[0], g_app.status_field[4], g_app.popup_menu}) {
    char font[40] = "";
    // QPF_NOINHERIT counts only a font set on the window itself; one inherited from its owner
    // would not pass.
    WinQueryPresParam(w, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, QPF_NOINHERIT);
    EXPECT_STREQ(font, "8.Helv");
  }
}

TEST_F(WindowTest, ResetDisplayReturnsEverythingToIdle) {
  // Each value is first set to something that is not idle, so that the checks below can pass only
  // if ResetDisplay changed it.
  WinSetWindowText(g_app.frame, "C:\\MUSIC\\Song.mp3");
  const char* busy_texts[] = {"01:02", "03:04", "5", "Saving", "Some title"};
  for (int i = 0; i < 5; ++i) WinSetWindowText(g_app.status_field[i], busy_texts[i]);
  UpdateSwitchTitle("C:\\MUSIC\\Song.mp3");
  g_app.stream = 1;

  ResetDisplay();
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(Field(kElapsedField), "00:00");
  EXPECT_EQ(Field(kTotalField), "00:00");
  EXPECT_EQ(Field(kCountField), "5");  // the count is no part of the idle display
  EXPECT_EQ(Field(kStatusWordField), "");
  EXPECT_EQ(Field(kTitleField), "");
  EXPECT_EQ(Text(g_app.frame), "Lirvan");
  EXPECT_EQ(SwitchTitle(), "");
  EXPECT_EQ(g_app.stream.load(), 0);
}

TEST_F(WindowTest, TheWindowListTitleIsTheSongsNameOrTheWholeTextCutTo63) {
  const std::string address = "http://radio.example:8000/" + std::string(60, 's');
  // 30 two-byte letters and a 3-byte one that would straddle byte 63.
  std::string umlauts;
  // The 31 letters fill 62 bytes. The dash after them would take bytes 63 to 65, so a cut at 63
  // would split it and the title has to end at 62.
  for (int i = 0; i < 31; ++i) umlauts += "\xC3\xB6";
  umlauts += "\xE2\x80\x93tail";
  // Only a last extension of .mp3, in upper or lower case, makes the text a song: its directory
  // and that extension go, while other dots stay, as in "c.d". Other texts are kept whole up to 63
  // bytes, so the 86 bytes of the address lose their last 23.
  struct Case {
    std::string text, title;
  } cases[] = {
      {"C:\\MUSIC\\Song One.mp3", "Song One"},
      {"D:\\a.b\\c.d.MP3", "c.d"},
      {"/home/me/x.Mp3", "x"},
      {"C:\\MUSIC\\notes.txt", "C:\\MUSIC\\notes.txt"},
      {address, address.substr(0, 63)},
      {"Björk - Jóga", "Björk - Jóga"},
      {umlauts, umlauts.substr(0, 62)},  // never half a character
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UpdateSwitchTitle(c.text.c_str());
    EXPECT_EQ(SwitchTitle(), c.title);
  }
}

TEST_F(WindowTest, EntriesAreNumberedAndDrawnGreenRedAndBlueOnBlack) {
  SizeClientTo(300, 200);
  AppendEntry(ExistingMp3("here.mp3").c_str(), "here.mp3");
  AppendEntry((DosOf(dir_) + "\\gone.mp3").c_str(), "gone.mp3");
  AppendEntry("http://127.0.0.1:9/radio", "http://127.0.0.1:9/radio");
  // This file is missing as well, but the shown text differs from the file name, which makes it a
  // tag text and the row green.
  AppendEntry((DosOf(dir_) + "\\gone too.mp3").c_str(), "Artist - Title");
  Select(0);
  // The rows must be painted before the screenshot is taken.
  ASSERT_TRUE(PmTestWaitIdle(100000));

  char line[300];
  // The result says whether the entry counts as available, which is what decides between green and
  // red below.
  EXPECT_TRUE(DisplayLine(0, line, sizeof line));
  EXPECT_STREQ(line, "1. here.mp3");
  EXPECT_FALSE(DisplayLine(1, line, sizeof line));
  EXPECT_STREQ(line, "2. gone.mp3");
  EXPECT_TRUE(DisplayLine(2, line, sizeof line));
  EXPECT_TRUE(DisplayLine(3, line, sizeof line));  // a tag text is always available

  Shot shot(g_app.frame, dir_ + "/rows.png");
  ASSERT_TRUE(shot.ok());
  // Rows from the top of the box, in the frame's coordinates.
  POINTL origin{0, 0};
  // The screenshot has the frame's origin, so the corner of the list is mapped from the list to
  // the frame.
  WinMapWindowPoints(g_app.playlist_box, g_app.frame, &origin, 1);
  RECTL box = Rect(g_app.playlist_box);
  const LONG row_h = LineHeight();
  const LONG top = origin.y + (box.yTop - box.yBottom) - 1;
  // PM counts y upwards while rows count downwards from the top of the box. With rows 16 high, row
  // 1 runs from top - 32 to top - 17, as yTop itself is not part of it.
  auto row = [&](int k) {
    return RECTL{origin.x + 2, top - (k + 1) * row_h, origin.x + 150, top - k * row_h};
  };
  auto inked = [&](int k, auto is_ink) {
    RECTL r = row(k);
    int n = 0;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
      for (LONG x = r.xLeft; x < r.xRight; ++x) n += is_ink(shot.rgb(x, y)) ? 1 : 0;
    return n;
  };
  // Colours are 0xRRGGBB. Blue is left out of both tests, so the blue of the selected row counts
  // as neither green nor red, and green text on it is still found.
  auto green = [](LONG c) { return ((c >> 8) & 0xFF) > 128 && (c >> 16) < 64; };
  auto red = [](LONG c) { return (c >> 16) > 128 && ((c >> 8) & 0xFF) < 64; };
  struct Case {
    int row;
    LONG back;
    bool red_ink;
  } cases[] = {
      {0, 0x0000FF, false},  // selected: blue, file there: green
      {1, 0x000000, true},   // the file is gone: red
      {2, 0x000000, false},  // a stream
      {3, 0x000000, false},  // a tag text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    RECTL r = row(c.row);
    // The right part of the row holds no text: all background.
    RECTL tail{r.xLeft + 120, r.yBottom, r.xRight, r.yTop};
    // Each pixel of this 28 px wide strip must have the background colour, so the row has to be
    // filled beyond the end of its text.
    EXPECT_EQ(shot.count(tail, c.back), (tail.xRight - tail.xLeft) * (tail.yTop - tail.yBottom));
    // The unary plus turns both lambdas into plain function pointers; without it the two branches
    // would have different types and no common one.
    EXPECT_GT(inked(c.row, c.red_ink ? +red : +green), 10);
    EXPECT_EQ(inked(c.row, c.red_ink ? +green : +red), 0);
  }
}

TEST_F(WindowTest, TheThousandthLineHasNoCommaWhileTheCountHasOne) {
  // One entry more than needed: removing the last, index 1000, leaves 1000 and makes the program
  // write the count field.
  for (int i = 0; i < 1001; ++i) AppendEntry("http://127.0.0.1:9/x", "station");
  // Remove keeps the count field true.
  Select(1000);
  WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kRemoveItem), nullptr);
  EXPECT_EQ(EntryCount(), 1000);
  EXPECT_EQ(Field(kCountField), "1,000");
  char line[300];
  DisplayLine(999, line, sizeof line);
  EXPECT_STREQ(line, "1000. station");
}

TEST_F(WindowTest, RemovingTheThirdOfFiveRenumbersTheRest) {
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"})
    AppendEntry((DosOf(dir_) + "\\" + name).c_str(), name);
  // Index 2 is c.mp3. After the removal d.mp3 holds that index and is drawn as "3. d.mp3".
  Select(2);
  WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kRemoveItem), nullptr);
  ASSERT_EQ(EntryCount(), 4);
  // The paths and the display texts lie in two lists matched by index, so Remove has to take the
  // same entry out of both. The loop below checks that they still agree.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.path_list, LM_QUERYITEMCOUNT, nullptr, nullptr)), 4u);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.display_list, LM_QUERYITEMCOUNT, nullptr, nullptr)), 4u);
  const char* left[] = {"a.mp3", "b.mp3", "d.mp3", "e.mp3"};
  for (LONG i = 0; i < 4; ++i) {
    EXPECT_EQ(DisplayText(i), left[i]);
    char* path = EntryPath(i);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), DosOf(dir_) + "\\" + left[i]);
    // EntryPath hands over a string that the caller has to release, here after the comparison is
    // done with it.
    ReportingRelease(path);
  }
  char line[300];
  DisplayLine(2, line, sizeof line);
  EXPECT_STREQ(line, "3. d.mp3");
  EXPECT_EQ(Field(kCountField), "4");

  // Nothing selected: Remove removes nothing.
  WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kRemoveItem), nullptr);
  EXPECT_EQ(EntryCount(), 4);
}

TEST_F(WindowTest, ThePopupMenuOffersWhatMayBeChosenNow) {
  // The order of the rows matters. The busy and recording rows expect Remove and Save Stream
  // enabled only because the stream row before them left them so.
  struct Case {
    const char* what;
    int entries;
    bool select, busy, recording, remove_enable, stream;
    bool play_next, save, setup, load, recall, remove, save_stream, stop;
  } cases[] = {
      // what                 n  sel  busy   rec  rmv  strm  play save setup load recall remove
      // sstream stop
      {"empty list", 0, false, false, false, true, false, false, false, true, true, true, false,
       false, true},
      {"entries, none selected", 3, false, false, false, true, false, true, true, true, true, true,
       false, false, true},
      {"a selection", 3, true, false, false, true, false, true, true, true, true, true, true, false,
       true},
      {"a selection, no removing", 3, true, false, false, false, false, true, true, true, true,
       true, false, false, true},
      {"a stream plays", 3, true, false, false, true, true, true, true, true, true, true, true,
       true, true},
      // Busy and recording leave Remove and Save Stream as they were.
      {"busy", 3, true, true, false, true, true, false, false, false, false, false, true, true,
       true},
      {"recording", 3, true, false, true, true, true, false, false, false, false, false, true, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stop writes busy, remove_enable and stream itself, so it has to run before the case sets
    // them.
    WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kStopItem), nullptr);
    ClearPlaylist();
    for (int i = 0; i < c.entries; ++i) AppendEntry("http://127.0.0.1:9/x", "x");
    if (c.select) Select(1);
    g_app.busy = c.busy ? 1 : 0;
    g_app.remove_enable = c.remove_enable ? 1 : 0;
    g_app.stream = c.stream ? 1 : 0;
    SetCheck(kSaveStreamItem, c.recording);

    // Posted like a real click, so the test goes on while the program opens the menu. The
    // attributes are read only once the menu is visible.
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_BUTTON2DOWN, MPFROM2SHORT(20, 20), nullptr));
    ASSERT_TRUE(WaitUntil([] { return Info(g_app.popup_menu).visible != 0; }));
    EXPECT_EQ(Enabled(kPlayNextItem), c.play_next);
    EXPECT_EQ(Enabled(kSaveItem), c.save);
    EXPECT_EQ(Enabled(kSetupItem), c.setup);
    EXPECT_EQ(Enabled(kLoadItem), c.load);
    EXPECT_EQ(Enabled(kRecallItem), c.recall);
    EXPECT_EQ(Enabled(kRemoveItem), c.remove);
    EXPECT_EQ(Enabled(kSaveStreamItem), c.save_stream);
    EXPECT_EQ(Enabled(kStopItem), c.stop);
    for (USHORT never : {kVolumeItem, kRandomItem, kTagInfoItem, kInfoItem})
      EXPECT_TRUE(Enabled(never)) << never;
    ASSERT_TRUE(PmTestWaitIdle(100000));
    // Escape closes the menu without choosing anything, and the next case starts only after it is
    // hidden.
    PmTestKey(VK_ESC, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return Info(g_app.popup_menu).visible == 0; }));
    g_app.busy = 0;
    SetCheck(kSaveStreamItem, false);
  }
}

TEST_F(WindowTest, MouseButtonTwoOnTheStatusStripOpensThePopupMenu) {
  // At the first-run width of 170 the title field is 0 px wide and could not be clicked; at 400 it
  // is 140 px wide.
  SizeClientTo(400, 200);
  // The strip and its fields let the mouse through to the client beneath.
  for (HWND target :
       {g_app.status_field[kElapsedField], g_app.status_field[kTitleField], g_app.status_strip}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(PmTestClick(target, 3, 3, 2, FALSE));
    ASSERT_TRUE(WaitUntil([] { return Info(g_app.popup_menu).visible != 0; }));
    ASSERT_TRUE(PmTestWaitIdle(100000));
    PmTestKey(VK_ESC, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return Info(g_app.popup_menu).visible == 0; }));
  }
}

TEST_F(WindowTest, StopResetsTheDisplayAndTheRecordingItem) {
  // Sets up the state of a stream being recorded, each value the opposite of what Stop should
  // leave behind.
  g_app.busy = 1;
  g_app.remove_enable = 0;
  g_app.no_advance = 0;
  g_app.stream = 1;
  WinSendMsg(g_app.popup_menu, MM_SETITEMTEXT, MPFROMSHORT(kSaveStreamItem),
             MPFROMP("Stop S~tream"));
  SetCheck(kSaveStreamItem, true);
  WinSetWindowText(g_app.frame, "http://127.0.0.1:9/radio");

  WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kStopItem), nullptr);
  EXPECT_EQ(g_app.busy.load(), 0);
  EXPECT_EQ(g_app.remove_enable.load(), 1);
  EXPECT_EQ(g_app.no_advance.load(), 1);
  EXPECT_EQ(g_app.stream.load(), 0);
  EXPECT_EQ(Text(g_app.frame), "Lirvan");
  EXPECT_FALSE(Checked(kSaveStreamItem));
  char text[40] = "";
  WinSendMsg(g_app.popup_menu, MM_QUERYITEMTEXT, MPFROM2SHORT(kSaveStreamItem, sizeof text),
             MPFROMP(text));
  EXPECT_STREQ(text, "Save S~tream");
}

TEST_F(WindowTest, EnterWhileSomethingStartsShowsTheBusyPointerAndPlaysNothing) {
  AppendEntry("http://127.0.0.1:9/radio", "radio");
  Select(0);
  for (bool recording : {false, true}) {
    SCOPED_TRACE(recording);
    // Exactly one of the two conditions holds in each pass, the busy flag or the recording mark,
    // so each must be enough to refuse Enter by itself.
    g_app.busy = recording ? 0 : 1;
    SetCheck(kSaveStreamItem, recording);
    // Playing would put the address into the window title, so an unchanged "Lirvan" shows that no
    // song was started.
    WinSetWindowText(g_app.frame, "Lirvan");
    WinSendMsg(g_app.client, WM_CONTROL, MPFROM2SHORT(kPlaylistBoxId, LN_ENTER),
               MPFROMHWND(g_app.playlist_box));
    EXPECT_EQ(PmTestPointer().resource, kBusyPointerId);
    EXPECT_EQ(Text(g_app.frame), "Lirvan");
    EXPECT_EQ(g_app.worker_threads.load(), 0);
  }
  // Clears the hand-made state before the fixture closes the program.
  g_app.busy = 0;
  SetCheck(kSaveStreamItem, false);
}

TEST_F(WindowTest, TheTagInfoAndRandomItemsToggleAndLoadFollowsTagInfo) {
  for (USHORT item : {kRandomItem, kTagInfoItem}) {
    SCOPED_TRACE(item);
    const bool before = Checked(item);
    WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(item), nullptr);
    EXPECT_EQ(Checked(item), !before);
    // The second command must undo the first, which also leaves the item as it was for the loads
    // below.
    WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(item), nullptr);
    EXPECT_EQ(Checked(item), before);
  }
  // No Remove while the tag scan after a load may run: decided before the
  // open dialog comes up.
  for (bool tag_info : {true, false}) {
    SCOPED_TRACE(tag_info);
    SetCheck(kTagInfoItem, tag_info);
    // Starts from the opposite of the expected value, so Load has to write the flag in both cases:
    // 1 becomes 0 with Tag Info on, and 0 becomes 1 with it off.
    g_app.remove_enable = tag_info ? 1 : 0;
    // Sending this would hold the test until the dialog is closed, and the test itself has to
    // close it.
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kLoadItem), nullptr));
    HWND open = WaitForTopLevel("Open MP3 SongList");
    ASSERT_NE(open, 0u);
    EXPECT_EQ(g_app.remove_enable.load(), tag_info ? 0 : 1);
    ASSERT_TRUE(PmTestWaitIdle(100000));
    PmTestKey(VK_ESC, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !WinIsWindow(0, open); }));
  }
}

}  // namespace
