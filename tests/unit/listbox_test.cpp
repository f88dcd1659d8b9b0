// The list box: item storage and queries, the three selection rules under
// mouse and keyboard, LN_ENTER, searching, owner draw and its highlight,
// scroll bars, big lists, and the messages a subclass and the owner see.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_listbox.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/fixture.h"
#include "support/msglog.h"
#include "support/pel.h"
#include "support/search.h"

namespace {

using namespace pmtest;

// The tests' lists share this child id, so a WM_CONTROL that carries it does not by itself say
// which list sent it. notifications() therefore compares the window in mp2 as well.
constexpr ULONG kId = 42;
const char* const kNames[] = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                              "Foxtrot", "Golf",  "Hotel",   "India", "Juliet"};

// Narrows the reply to a signed LONG, so that the negative answers LIT_NONE and LIT_ERROR compare
// directly with what a test expects. Replies that pack two 16-bit halves, such as SBM_QUERYRANGE,
// are read with WinSendMsg itself where the test wants them unsigned.
LONG send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}
MPARAM lp(LONG v) {
  return MPFROMLONG(static_cast<ULONG>(v));
}

// Walks the selection by handing each index found back as the start of the next query. The start
// itself is excluded, so the walk moves forward and the result is ascending, whatever order the
// items were selected in. An empty vector means nothing is selected.
std::vector<LONG> selection(HWND lb) {
  std::vector<LONG> v;
  for (LONG i = send(lb, LM_QUERYSELECTION, lp(LIT_FIRST)); i != LIT_NONE;
       i = send(lb, LM_QUERYSELECTION, lp(i)))
    v.push_back(i);
  return v;
}

// mp1 carries the index in its low half and the buffer size in its high half, so text longer than
// 299 bytes arrives cut. An item that does not exist leaves an empty string, which makes a wrong
// index show up as a text mismatch.
std::string text_of(HWND lb, LONG i) {
  char buf[300];
  send(lb, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof buf), buf);
  return buf;
}

// The height of one row the way a drag handler works it out: the text
// box of one blank in the list box's presentation space.
LONG blank_height(HWND lb) {
  // The presentation space has the font the window uses at this moment, so the result holds only
  // until the font changes. A test that sets another font has to measure again afterwards.
  HPS hps = WinGetPS(lb);
  POINTL box[TXTBOX_COUNT];
  GpiQueryTextBox(hps, 1, " ", TXTBOX_COUNT, box);
  WinReleasePS(hps);
  return box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
}

// Packs a colour as 0xRRGGBB, the form in which pel() results and presentation parameters are
// compared here. rgb(50, 50, 255) gives 0x3232FF.
constexpr LONG rgb(int r, int g, int b) {
  return (r << 16) | (g << 8) | b;
}

// A top-level owner window at (100, 100), 400 x 300, and list boxes in it.
class ListBoxTest : public WinTest {
 protected:
  // The window's handler looks owner_handler up at each message instead of keeping a copy, so a
  // test can install, replace or remove its own handler while the owner window exists. With none
  // installed it answers false, meaning not handled.
  void SetUp() override {
    WinTest::SetUp();
    Handler h = [this](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      return owner_handler ? owner_handler(hwnd, msg, mp1, mp2, r) : false;
    };
    owner_ = make_window(HWND_DESKTOP, 100, 100, 400, 300, WS_VISIBLE, 0, HWND_TOP, &h);
    ASSERT_NE(owner_, 0u);
    // Lets the messages of creating the owner run out before the log is cleared, so they cannot
    // turn up in what a test reads later.
    pump(hab_);
    msglog().clear();
  }

  // Makes a list with the shared id, filled from kNames, which repeats after ten items. A cy of 0
  // asks for a list six rows high, which row_point() and the expected top rows in many tests
  // depend on. The queue is drained and the log cleared last, so a test starts without the traffic
  // of the setup.
  HWND make_list(ULONG style, LONG cx = 200, LONG cy = 0, int items = 10) {
    HWND lb = WinCreateWindow(owner_, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS | style, 10, 10,
                              cx, cy == 0 ? 100 : cy, owner_, HWND_TOP, kId, nullptr, nullptr);
    // The font can be measured only once the window exists, so a six-row list is created 100 high
    // and resized after measuring. LS_NOADJUSTPOS, set on creation, keeps the list from rounding
    // that height itself. With rows of 16 the height becomes 6 * 16 + 3 = 99.
    EXPECT_NE(lb, 0u);
    if (cy == 0) {
      // Room for exactly six rows inside the frame.
      h_ = blank_height(lb);
      WinSetWindowPos(lb, 0, 0, 0, cx, 6 * h_ + 3, SWP_SIZE);
    }
    h_ = blank_height(lb);
    for (int i = 0; i < items; ++i)
      send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(kNames[i % 10]));
    pump(hab_);
    msglog().clear();
    return lb;
  }

  // The middle of item i's row, scrolling it into view first.
  POINTL row_point(HWND lb, LONG i) {
    // Meant for lists six rows high. The top is asked again after scrolling because it stops at
    // the last page: for item 9 of ten, LM_SETTOPINDEX 9 gives a top of 4, so the item is in the
    // sixth row and not the first. The scrolling itself can send LN_SCROLL to the owner.
    LONG top = send(lb, LM_QUERYTOPINDEX);
    if (i < top || i >= top + 6) {
      send(lb, LM_SETTOPINDEX, lp(i));
      top = send(lb, LM_QUERYTOPINDEX);
    }
    RECTL rc;
    WinQueryWindowRect(lb, &rc);
    // Rows begin two below yTop, and subtracting half a row more lands in the middle. With yTop
    // 99, rows of 16, item 9 and top 4 this is 99 - 2 - 80 - 8 = 9, inside the sixth row's 2 to
    // 17. An x of 20 stays clear of the scroll bar at the right edge.
    return POINTL{20, rc.yTop - 2 - (i - top) * h_ - h_ / 2};
  }

  // A click far enough from the one before that it never pairs into a double click.
  void click(HWND lb, LONG i, ULONG keys = 0) {
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
    // The point is worked out before the mouse moves, since row_point() may scroll the list. The
    // move comes before the press so that the pointer is already over the row when the button goes
    // down.
    POINTL p = row_point(lb, i);
    PmTestMouse(lb, p.x, p.y, PMT_MOVE, keys);
    PmTestMouse(lb, p.x, p.y, PMT_BUTTON1DOWN, keys);
    PmTestMouse(lb, p.x, p.y, PMT_BUTTON1UP, keys);
    pump(hab_);
  }

  // The order of arguments differs from PmTestKey, which takes the character second and the shift
  // keys last. A vk of 0 with a character types that character; the space bar needs both, because
  // it is a virtual key and a character at once.
  void key(USHORT vk, ULONG keys = 0, USHORT ch = 0) {
    PmTestKey(vk, ch, keys);
    pump(hab_);
  }

  // WM_CONTROL codes the owner received from the list, in order.
  std::vector<USHORT> notifications(HWND lb) {
    // Reads the log since it was last cleared. The low half of mp1 is the control's id and the
    // high half the notification code.
    std::vector<USHORT> v;
    for (const Logged& l : msglog().entries())
      if (l.hwnd == owner_ && l.msg == WM_CONTROL && LOUSHORT(l.mp1) == kId && l.mp2 == lb)
        v.push_back(HIUSHORT(l.mp1));
    return v;
  }

  HWND owner_ = 0;
  // The row height of the list made last by make_list(). row_point() uses it for whichever list it
  // is given, which works while the lists of a test share one font.
  LONG h_ = 0;
  // Called for messages that reach the owner window; true means the message is answered and the
  // result is in *r. The lambdas stored here mostly capture a test's locals by reference, so they
  // must not be called after those locals are gone.
  Handler owner_handler;
};

// ---- Items ---------------------------------------------------------------------

TEST_F(ListBoxTest, InsertPlacesItemsAndReportsWhere) {
  HWND lb = make_list(0, 200, 0, 0);
  // The cases build on one another in this order. "two" goes in at 1 between "one" and "three",
  // "zero" at 0 moves all three down, and an index of 99 is taken as the end, giving 4. A negative
  // index that is no LIT_ value answers LIT_ERROR and adds nothing, so five items remain.
  struct Case {
    LONG where;
    const char* text;
    LONG want;
  } cases[] = {
      {LIT_END, "one", 0}, {LIT_END, "three", 1}, {1, "two", 1},
      {0, "zero", 0},      {99, "past end", 4},   {-7, "bad", LIT_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(send(lb, LM_INSERTITEM, lp(c.where), const_cast<char*>(c.text)), c.want);
  }
  std::vector<std::string> got;
  got.reserve(5);
  for (LONG i = 0; i < send(lb, LM_QUERYITEMCOUNT); ++i) got.push_back(text_of(lb, i));
  EXPECT_EQ(got, (std::vector<std::string>{"zero", "one", "two", "three", "past end"}));
}

TEST_F(ListBoxTest, SortedInsertsIgnoreCaseAndKeepArrivalOrderOfEquals) {
  // "Charlie" lands between "Bravo" and "delta" although its capital would sort first by byte
  // value. The last "bravo" equals "Bravo" without case and goes in behind it.
  HWND lb = make_list(0, 200, 0, 0);
  for (const char* t : {"delta", "Bravo", "alpha", "Charlie", "bravo"})
    send(lb, LM_INSERTITEM, lp(LIT_SORTASCENDING), const_cast<char*>(t));
  std::vector<std::string> got;
  got.reserve(5);
  for (LONG i = 0; i < 5; ++i) got.push_back(text_of(lb, i));
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "Bravo", "bravo", "Charlie", "delta"}));

  HWND down = make_list(0, 200, 0, 0);
  // The positions returned are those at the moment of insertion. "b" goes to 0, "C" before it at
  // 0, "a" behind both at 2 and "d" in front at 0, which leaves d, C, b, a.
  std::vector<LONG> at;
  for (const char* t : {"b", "C", "a", "d"})
    at.push_back(send(down, LM_INSERTITEM, lp(LIT_SORTDESCENDING), const_cast<char*>(t)));
  EXPECT_EQ(at, (std::vector<LONG>{0, 0, 2, 0}));
  EXPECT_EQ(text_of(down, 0) + text_of(down, 1) + text_of(down, 2) + text_of(down, 3), "dCba");

  // UTF-8 letters sort by character, either case alike: "été" and "Été" are
  // equal and keep their arrival order, after every ASCII letter ("zèbre").
  HWND utf = make_list(0, 200, 0, 0);
  // The b of the second word is written \x62 because a hex escape takes in all the hex digits that
  // follow it, and b is one. The accented words begin above z in code point order, so they come
  // after "zèbre", whose first letter is a plain z.
  for (const char* t : {"\xC3\xA9t\xC3\xA9", "z\xC3\xA8\x62re", "\xC3\x89t\xC3\xA9", "eta"})
    send(utf, LM_INSERTITEM, lp(LIT_SORTASCENDING), const_cast<char*>(t));
  std::vector<std::string> sorted;
  sorted.reserve(4);
  for (LONG i = 0; i < 4; ++i) sorted.push_back(text_of(utf, i));
  EXPECT_EQ(sorted, (std::vector<std::string>{"eta", "z\xC3\xA8\x62re", "\xC3\xA9t\xC3\xA9",
                                              "\xC3\x89t\xC3\xA9"}));
}

TEST_F(ListBoxTest, TextQueriesAreBoundedAndMissingItemsChangeNothing) {
  HWND lb = make_list(0, 200, 0, 3);
  char buf[8];
  // Filling the buffer first makes a write past the size given visible: with a size of 5 the text
  // takes four bytes and the terminator the fifth, so buf[5] must still be x. The reply counts the
  // text without its terminator.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(send(lb, LM_QUERYITEMTEXT, MPFROM2LONG(2, 5), buf), 4);  // "Charlie" cut to 4
  EXPECT_STREQ(buf, "Char");
  EXPECT_EQ(buf[5], 'x');
  EXPECT_EQ(send(lb, LM_QUERYITEMTEXT, MPFROM2LONG(7, sizeof buf), buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(send(lb, LM_QUERYITEMTEXTLENGTH, lp(2)), 7);
  EXPECT_EQ(send(lb, LM_QUERYITEMTEXTLENGTH, lp(3)), LIT_ERROR);

  EXPECT_EQ(send(lb, LM_SETITEMTEXT, lp(1), const_cast<char*>("Bravissimo")), TRUE);
  EXPECT_EQ(text_of(lb, 1), "Bravissimo");
  EXPECT_EQ(send(lb, LM_SETITEMTEXT, lp(3), const_cast<char*>("none")), FALSE);

  // The handle is a value the caller attaches to an item. Asking for that of a missing item gives
  // 0, the same reply as for an item whose handle is 0.
  EXPECT_EQ(send(lb, LM_SETITEMHANDLE, lp(2), MPFROMLONG(0xCAFE)), TRUE);
  EXPECT_EQ(send(lb, LM_QUERYITEMHANDLE, lp(2)), 0xCAFE);
  EXPECT_EQ(send(lb, LM_QUERYITEMHANDLE, lp(5)), 0);

  // LM_DELETEITEM answers with the number of items left, so an index that names no item shows as
  // an unchanged 3. Deleting item 0 then gives 2 and moves the item with the handle from 2 to 1.
  EXPECT_EQ(send(lb, LM_DELETEITEM, lp(LIT_NONE)), 3);
  EXPECT_EQ(send(lb, LM_DELETEITEM, lp(9)), 3);
  EXPECT_EQ(send(lb, LM_DELETEITEM, lp(0)), 2);
  EXPECT_EQ(text_of(lb, 0), "Bravissimo");
  EXPECT_EQ(send(lb, LM_QUERYITEMHANDLE, lp(1)), 0xCAFE);  // the handle moved with its item
  EXPECT_EQ(send(lb, LM_DELETEALL), TRUE);
  EXPECT_EQ(send(lb, LM_QUERYITEMCOUNT), 0);
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), LIT_NONE);
  EXPECT_EQ(send(lb, LM_QUERYSELECTION, lp(LIT_FIRST)), LIT_NONE);
}

TEST_F(ListBoxTest, InsertMultipleItems) {
  HWND lb = make_list(0, 200, 0, 2);
  const char* texts[] = {"x", "y", "z"};
  // The first field is the index to insert at and the second the number of texts in the array. The
  // reply is the number inserted, 3, and not the new total of 5.
  LBOXINFO info{1, 3, 0, 0};
  EXPECT_EQ(send(lb, LM_INSERTMULTITEMS, &info, texts), 3);
  std::string all;
  for (LONG i = 0; i < 5; ++i) all += text_of(lb, i) + ",";
  EXPECT_EQ(all, "Alpha,x,y,z,Bravo,");
}

TEST_F(ListBoxTest, SelectionFollowsItsItemThroughInsertsAndDeletes) {
  HWND lb = make_list(LS_MULTIPLESEL);
  // Items 2 and 7 move to 3 and 8 when one goes in at the front. Deleting 3 removes a selected
  // item, so its selection goes with it and does not pass to the item that moves up, while "Hotel"
  // returns to 7.
  send(lb, LM_SELECTITEM, lp(2), MPFROMLONG(TRUE));
  send(lb, LM_SELECTITEM, lp(7), MPFROMLONG(TRUE));
  send(lb, LM_INSERTITEM, lp(0), const_cast<char*>("new"));
  EXPECT_EQ(selection(lb), (std::vector<LONG>{3, 8}));
  send(lb, LM_DELETEITEM, lp(3));
  EXPECT_EQ(selection(lb), (std::vector<LONG>{7}));
  EXPECT_EQ(text_of(lb, 7), "Hotel");
  // Deselecting one by one until nothing is left, as a caller clearing a list does.
  send(lb, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  // Asks from LIT_FIRST each time because the item just found is no longer selected. The loop ends
  // only if deselecting takes effect; otherwise the same item would be found again and again.
  for (LONG i = send(lb, LM_QUERYSELECTION, lp(LIT_FIRST)); i != LIT_NONE;
       i = send(lb, LM_QUERYSELECTION, lp(LIT_FIRST)))
    send(lb, LM_SELECTITEM, lp(i), MPFROMLONG(FALSE));
  EXPECT_TRUE(selection(lb).empty());
  // One insert and one delete leave ten items, so 10 is the first index past the end.
  EXPECT_EQ(send(lb, LM_SELECTITEM, lp(10), MPFROMLONG(TRUE)), FALSE);
}

// ---- Searching -------------------------------------------------------------------

TEST_F(ListBoxTest, SearchStringCaseAndMatchRules) {
  HWND lb = make_list(0, 200, 0, 0);
  // 6 is in Windows-1252 bytes, 7 the same word in UTF-8, 8 a character whose
  // UTF-8 bytes look like a folded "\xC3\xA9" to a byte-wise compare.
  for (const char* t : {"Alpha", "alphabet", "Beta", "ALPHA", "gamma ray", "Ray", "\xC9t\xE9",
                        "\xC3\x89t\xC3\xA9", "\xE3\xA9\x80", "na\xC3\xAFve"})
    send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(t));
  // Each case holds the flags, the start index, the text sought and the index expected. The search
  // begins after the start, wraps at the end and tries the start last: "alpha" from 0 finds 3,
  // from 3 it finds 0, and with case "ALPHA" from 3 comes round to 3 itself. Without a prefix or
  // substring flag the whole text has to match, which is why "alph" finds nothing.
  const std::vector<SearchCase> cases = {
      {0, LIT_FIRST, "alpha", 0},  // whole text, any case
      {LSS_CASESENSITIVE, LIT_FIRST, "alpha", LIT_NONE},
      {LSS_CASESENSITIVE, LIT_FIRST, "ALPHA", 3},
      {0, 0, "alpha", 3},                  // starts after the start index
      {0, 3, "alpha", 0},                  // and wraps
      {LSS_CASESENSITIVE, 3, "ALPHA", 3},  // round to the start itself
      {0, LIT_FIRST, "alph", LIT_NONE},
      {LSS_PREFIX, LIT_FIRST, "ALPHAB", 1},
      {LSS_PREFIX | LSS_CASESENSITIVE, LIT_FIRST, "ALPHAB", LIT_NONE},
      {LSS_PREFIX, LIT_FIRST, "ray", 5},  // "gamma ray" only contains it
      {LSS_SUBSTRING, LIT_FIRST, "RAY", 4},
      {LSS_SUBSTRING, 4, "ray", 5},
      {LSS_SUBSTRING | LSS_CASESENSITIVE, LIT_FIRST, "Ray", 5},
      {LSS_SUBSTRING | LSS_CASESENSITIVE, LIT_FIRST, "BET", LIT_NONE},
      {0, LIT_FIRST, "\xE9T\xC9", 6},  // accented letters fold too
      {LSS_CASESENSITIVE, LIT_FIRST, "\xE9T\xC9", LIT_NONE},
      // UTF-8 compares by whole characters, and a stray byte as what it shows.
      {0, LIT_FIRST, "\xC3\xA9T\xC3\x89", 6},
      {0, 6, "\xC3\xA9T\xC3\x89", 7},
      {LSS_CASESENSITIVE, LIT_FIRST, "\xC3\x89t\xC3\xA9", 7},
      {LSS_PREFIX, 7, "\xC3\xA9", 6},
      {LSS_SUBSTRING, LIT_FIRST, "\xC3\x8FV", 9},
      {LSS_SUBSTRING | LSS_CASESENSITIVE, LIT_FIRST, "\xA9", LIT_NONE},  // inside a character
  };
  expect_searches(lb, cases);
}

// ---- Selection rules ---------------------------------------------------------------

struct Step {
  char kind;   // 'c' click item, 'k' virtual key, 't' typed character
  LONG value;  // item, VK_ or character
  ULONG keys;  // KC_SHIFT, KC_CTRL
  // The whole selection after the step, in ascending order as selection() returns it. An item that
  // should have been dropped is thus caught as well as one that is missing.
  std::vector<LONG> want;
};

// One selection style with a script for it. The steps run on a single list, so the cursor and the
// anchor of a range carry over from one step to the next; adding or moving a step changes what the
// later ones must expect.
struct Rules {
  const char* name;
  ULONG style;
  std::vector<Step> steps;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter in a report. Without
// it the struct would appear as a dump of its bytes.
void PrintTo(const Rules& r, std::ostream* os) {
  *os << r.name;
}

class SelectionRules : public ListBoxTest, public testing::WithParamInterface<Rules> {};

// Ten items, six rows on screen: Page Down moves five.
TEST_P(SelectionRules, ClicksAndKeysGiveTheSelectedSet) {
  const Rules& r = GetParam();
  HWND lb = make_list(r.style);
  // Key input goes to the window with the focus, and a script may begin with a key instead of a
  // click.
  WinSetFocus(HWND_DESKTOP, lb);
  pump(hab_);
  int n = 0;
  for (const Step& s : r.steps) {
    SCOPED_TRACE(testing::Message()
                 << "step " << ++n << " " << s.kind << " " << s.value << " keys " << s.keys);
    // A click names an item and a key a VK_ code, while a typed character is sent with no virtual
    // key. The space bar also carries its character, as a real key press would.
    if (s.kind == 'c')
      click(lb, s.value, s.keys);
    else if (s.kind == 'k')
      key(static_cast<USHORT>(s.value), s.keys, s.value == VK_SPACE ? ' ' : 0);
    else
      key(0, s.keys, static_cast<USHORT>(s.value));
    // Stops at the first wrong step, since the later ones start from the state it leaves behind.
    ASSERT_EQ(selection(lb), s.want);
  }
}

const ULONG S = KC_SHIFT, C = KC_CTRL;

// In the extended script a plain click sets the anchor: 2, then Shift with 5, gives 2 to 5.
// Ctrl+Down moves only the cursor, from 6 to 7, and Ctrl+Space toggles item 7 and puts the anchor
// there, so Shift with 9 gives 7 to 9. Shift and Ctrl together add the range 1 to 7 to that. In
// the multiple script a click or the space bar toggles one item, the arrow keys leave the
// selection alone and Shift has no effect on a click.
INSTANTIATE_TEST_SUITE_P(
    ListBox, SelectionRules,
    testing::Values(Rules{"single",
                          0,
                          {{'c', 1, 0, {1}},
                           {'c', 4, 0, {4}},
                           {'c', 2, C, {2}},
                           {'c', 2, 0, {2}},
                           {'k', VK_DOWN, 0, {3}},
                           {'k', VK_PAGEDOWN, 0, {8}},
                           {'k', VK_END, 0, {9}},
                           {'k', VK_DOWN, 0, {9}},
                           {'k', VK_HOME, 0, {0}},
                           {'k', VK_UP, 0, {0}},
                           {'k', VK_SPACE, 0, {0}},
                           {'t', 'g', 0, {6}},
                           {'t', 'D', 0, {3}}}},
                    Rules{"multiple",
                          LS_MULTIPLESEL,
                          {{'c', 1, 0, {1}},
                           {'c', 3, 0, {1, 3}},
                           {'c', 1, 0, {3}},
                           {'k', VK_DOWN, 0, {3}},
                           {'k', VK_SPACE, 0, {2, 3}},
                           {'k', VK_END, 0, {2, 3}},
                           {'k', VK_SPACE, 0, {2, 3, 9}},
                           {'c', 5, S, {2, 3, 5, 9}},
                           {'k', VK_SPACE, 0, {2, 3, 9}}}},
                    Rules{"extended",
                          LS_EXTENDEDSEL,
                          {{'c', 2, 0, {2}},
                           {'c', 5, S, {2, 3, 4, 5}},
                           {'c', 3, C, {2, 4, 5}},
                           {'c', 7, 0, {7}},
                           {'k', VK_UP, S, {6, 7}},
                           {'k', VK_UP, S, {5, 6, 7}},
                           {'k', VK_DOWN, 0, {6}},
                           {'k', VK_DOWN, C, {6}},
                           {'k', VK_SPACE, C, {6, 7}},
                           {'c', 9, S, {7, 8, 9}},
                           {'c', 1, S | C, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                           {'k', VK_HOME, 0, {0}},
                           {'k', VK_END, S, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                           {'c', 4, 0, {4}}}},
                    Rules{"extended with multiple",
                          LS_EXTENDEDSEL | LS_MULTIPLESEL,
                          {{'c', 0, 0, {0}}, {'c', 2, C, {0, 2}}, {'c', 4, S, {2, 3, 4}}}}),
    [](const testing::TestParamInfo<Rules>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "extended with
      // multiple" becomes "extended_with_multiple".
      std::string s = info.param.name;
      for (char& c : s)
        if (c == ' ') c = '_';
      return s;
    });

// A typed character is a code point: it finds items by their UTF-8 text,
// ignoring case, and the next one each time.
TEST_F(ListBoxTest, TypingJumpsByWholeCharacters) {
  HWND lb = make_list(0, 200, 0, 0);
  for (const char* t :
       {"Zulu", "\xC3\x89\x63ole", "echo", "\xC3\xA9t\xC3\xA9", "\xE3\xA9\x80", "\xC3\x84rger"})
    send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(t));
  WinSetFocus(HWND_DESKTOP, lb);
  // Every step starts from the item the one before selected. "é" goes from "École" at 1 to "été"
  // at 3 and then wraps back to 1; a plain "e" matches only "echo". No item begins with "q", so
  // the last step leaves item 0 selected.
  struct Step {
    const char* typed;
    LONG want;
  } steps[] = {{"\xC3\xA9", 1}, {"\xC3\xA9", 3}, {"\xC3\xA9", 1}, {"e", 2},
               {"\xC3\xA4", 5}, {"z", 0},        {"q", 0}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.typed);
    PmTestType(st.typed);
    pump(hab_);
    EXPECT_EQ(selection(lb), (std::vector<LONG>{st.want}));
  }
}

TEST_F(ListBoxTest, LnSelectOnlyWhenTheSelectionChanges) {
  HWND lb = make_list(0);
  // The first click also brings the focus, hence LN_SETFOCUS before LN_SELECT. The second click
  // and the message name the item already selected and so add nothing to the list.
  click(lb, 2);
  click(lb, 2);
  send(lb, LM_SELECTITEM, lp(2), MPFROMLONG(TRUE));
  EXPECT_EQ(notifications(lb), (std::vector<USHORT>{LN_SETFOCUS, LN_SELECT}));
  msglog().clear();
  // Selecting by message notifies the owner just as a click does. LIT_NONE clears the selection,
  // which is a change the first time; the second time nothing is selected any more, so two codes
  // come from three messages.
  send(lb, LM_SELECTITEM, lp(5), MPFROMLONG(TRUE));
  send(lb, LM_SELECTITEM, lp(LIT_NONE), MPFROMLONG(FALSE));
  send(lb, LM_SELECTITEM, lp(LIT_NONE), MPFROMLONG(FALSE));
  EXPECT_EQ(notifications(lb), (std::vector<USHORT>{LN_SELECT, LN_SELECT}));
  EXPECT_TRUE(selection(lb).empty());
}

// ---- LN_ENTER ----------------------------------------------------------------------

TEST_F(ListBoxTest, EnterAndDoubleClickSendLnEnter) {
  for (ULONG style : {0u, LS_MULTIPLESEL, LS_EXTENDEDSEL}) {
    SCOPED_TRACE(testing::Message() << "style " << style);
    HWND lb = make_list(style);
    // The click gives the list the focus the keys below need. Its own LN_SETFOCUS and LN_SELECT
    // are cleared from the log before the keys are pressed.
    click(lb, 1);
    msglog().clear();
    key(VK_ENTER);
    key(VK_NEWLINE);
    EXPECT_EQ(notifications(lb), (std::vector<USHORT>{LN_ENTER, LN_ENTER}));

    msglog().clear();
    // Waits out the double-click time so that the first press on item 4 cannot count as the second
    // press after the click on item 1.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
    POINTL p = row_point(lb, 4);
    ASSERT_TRUE(PmTestClick(lb, p.x, p.y, 1, TRUE));
    pump(hab_);
    std::vector<USHORT> n = notifications(lb);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n.back(), LN_ENTER);
    EXPECT_EQ(std::count(n.begin(), n.end(), LN_ENTER), 1);
    // The double-clicked item is the one selected when LN_ENTER arrives,
    // also where a click toggles.
    std::vector<LONG> sel = selection(lb);
    // Under LS_MULTIPLESEL a press toggles. The first press of the pair selects item 4, and the
    // second must not take it off again before the owner hears LN_ENTER.
    EXPECT_TRUE(std::find(sel.begin(), sel.end(), 4) != sel.end());

    // Below the last item there is nothing to confirm.
    send(lb, LM_DELETEALL);
    // With a single item only the top row is filled, so the double click at y 10 near the bottom
    // edge falls on empty space.
    send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>("only"));
    pump(hab_);
    msglog().clear();
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
    ASSERT_TRUE(PmTestClick(lb, 20, 10, 1, TRUE));
    pump(hab_);
    n = notifications(lb);
    EXPECT_EQ(std::count(n.begin(), n.end(), LN_ENTER), 0);
    WinDestroyWindow(lb);
  }
}

// ---- Geometry ----------------------------------------------------------------------

TEST_F(ListBoxTest, RowsStartBelowTheFrameAndFollowTheFont) {
  for (const char* font : {"8.Helv", "24.Helv"}) {
    SCOPED_TRACE(font);
    // LS_NOADJUSTPOS keeps the height at exactly 280 in both fonts, and the y values below are
    // reckoned from that.
    HWND lb = WinCreateWindow(owner_, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 10, 10, 200, 280,
                              owner_, HWND_TOP, kId, nullptr, nullptr);
    for (const char* t : kNames) send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(t));
    // The size passed counts the terminating zero. The font is set after the items are in, so rows
    // that already exist have to take on the new height.
    WinSetPresParam(lb, PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(font) + 1),
                    const_cast<char*>(font));
    pump(hab_);
    LONG h = blank_height(lb);
    ASSERT_GT(h, 0);
    // Row r is where (yTop - 2 - y) / h is r.
    for (LONG r : {0, 1, 3}) {
      // Tries the highest and the lowest line of each row, where an error of one would hit the
      // neighbour. With rows of 16, row 1 is clicked at y 262 and y 247.
      for (LONG d : {LONG{0}, h - 1}) {
        LONG y = 280 - 2 - r * h - d;
        // Below 2 there are no rows, so a large font may leave nothing to click for the lower
        // rows.
        if (y < 2) continue;
        DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
        PmTestClick(lb, 20, y, 1, FALSE);
        pump(hab_);
        EXPECT_EQ(selection(lb), (std::vector<LONG>{r})) << "y " << y;
      }
    }
    WinDestroyWindow(lb);
  }
}

TEST_F(ListBoxTest, ScrollBarsAppearWhenNeeded) {
  HWND lb = make_list(LS_HORZSCROLL, 200, 0, 3);
  // Reads the style and visibility of the list's scroll bar children. The bars are looked up
  // afresh at each call because the checks come between changes to the items.
  auto bars = [&] {
    std::vector<std::pair<bool, bool>> v;  // (vertical, visible)
    for (HWND c : PmTestChildren(lb)) {
      PMTESTWINDOW w;
      PmTestQueryWindow(c, &w);
      if (w.className == WC_SCROLLBAR) v.push_back({(w.style & SBS_VERT) != 0, w.visible != 0});
    }
    return v;
  };
  // Also false if the list has no bar in that direction at all.
  auto shown = [&](bool vertical) {
    for (auto [v, vis] : bars())
      if (v == vertical) return vis;
    return false;
  };
  EXPECT_FALSE(shown(true));
  EXPECT_FALSE(shown(false));
  // Seven more make ten items, too many for six rows. There is no pump between the inserts and the
  // checks, so the bars have to be right as soon as something asks about them and not just after a
  // paint.
  for (int i = 3; i < 10; ++i) send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(kNames[i]));
  EXPECT_TRUE(shown(true));
  EXPECT_FALSE(shown(false));
  std::string wide(80, 'W');
  // Eighty wide letters do not fit across 200 and bring up the horizontal bar. The text is item
  // 10, and deleting it must bring the width down again to that of the widest item left.
  send(lb, LM_INSERTITEM, lp(LIT_END), wide.data());
  EXPECT_TRUE(shown(false));
  send(lb, LM_DELETEITEM, lp(10));
  EXPECT_FALSE(shown(false));
  send(lb, LM_DELETEALL);
  EXPECT_FALSE(shown(true));

  HWND plain = make_list(0, 200, 0, 10);
  EXPECT_EQ(PmTestChildren(plain).size(), 1u);  // no horizontal bar without LS_HORZSCROLL
}

TEST_F(ListBoxTest, ScrollBarArrowsAndPagingScrollTheList) {
  HWND lb = make_list(0, 200, 0, 0);
  for (int i = 0; i < 40; ++i)
    send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(kNames[i % 10]));
  pump(hab_);
  // Without LS_HORZSCROLL the vertical bar is the list's one child. at() throws if there is none,
  // which ends the test in place of reading past the vector.
  HWND bar = PmTestChildren(lb).at(0);
  PMTESTWINDOW w;
  PmTestQueryWindow(bar, &w);
  LONG bh = w.rect.yTop - w.rect.yBottom;
  msglog().clear();

  // Clicks the bar in its own coordinates, where y counts up from the bottom, and returns the
  // list's top row afterwards. A y of 3 is in the lower arrow and bh - 3 in the upper one. The
  // wait keeps quick presses from pairing into double clicks.
  auto press_bar = [&](LONG y) {
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
    PmTestClick(bar, 8, y, 1, FALSE);
    pump(hab_);
    return send(lb, LM_QUERYTOPINDEX);
  };
  EXPECT_EQ(press_bar(3), 1);  // down arrow
  EXPECT_EQ(press_bar(3), 2);
  EXPECT_EQ(press_bar(bh - 3), 1);   // up arrow
  EXPECT_EQ(press_bar(20), 7);       // trough below the thumb: a page of six
  EXPECT_EQ(press_bar(bh - 20), 1);  // above it
  EXPECT_EQ(press_bar(bh - 3), 0);
  EXPECT_EQ(press_bar(bh - 3), 0);  // already at the top
  std::vector<USHORT> n = notifications(lb);
  // Seven presses but six moves: the last one finds the list already at the top and must not
  // notify.
  EXPECT_EQ(std::count(n.begin(), n.end(), LN_SCROLL), 6);

  // The bar follows scrolling done by message.
  send(lb, LM_SETTOPINDEX, lp(34));
  // Forty items less six rows give 34 as the last top row. The bar uses the same numbers, with a
  // range from 0 to 34, the lower limit in the low half of the reply.
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), 34);
  EXPECT_EQ(send(bar, SBM_QUERYPOS), 34);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(bar, SBM_QUERYRANGE, nullptr, nullptr)), MAKEULONG(0, 34));
  send(lb, LM_SETTOPINDEX, lp(39));  // no further than the last page
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), 34);
}

TEST_F(ListBoxTest, KeyboardScrollsTheCursorIntoView) {
  HWND lb = make_list(0);
  WinSetFocus(HWND_DESKTOP, lb);
  // The cursor goes to item 9 and the page showing it is 4 to 9. Page Up moves the cursor five, to
  // 4, which is still in view, so the top stays; Up then goes to 3 and pulls the top along by one
  // row.
  key(VK_END);
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), 4);
  key(VK_PAGEUP);
  EXPECT_EQ(selection(lb), (std::vector<LONG>{4}));
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), 4);
  key(VK_UP);
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), 3);
}

// ---- LN_SCROLL ---------------------------------------------------------------------

// The owner hears of every move of the top row once, after it happened,
// whatever moved it; and never when the top stayed.
TEST_F(ListBoxTest, LnScrollOnceForEveryMoveOfTheTop) {
  struct Case {
    const char* what;
    LONG top;     // before: the top row
    LONG cursor;  // and the cursor (LM_SELECTITEM, which scrolls nothing)
    std::function<void(HWND)> act;
    // With ten items the last top row is 4. Deleting an item leaves nine and a last top of 3, so a
    // list at top 4 must move up and notify, while one at top 2 stays at 2. Making it twelve rows
    // high fits all the items and brings the top to 0.
    LONG want_top;
    int want_notes;
  };
  // These helpers return the action of a case, to be run later on that case's list. The key
  // actions ignore the window they are given, because keys go to the window with the focus.
  auto keys = [this](USHORT vk) { return [this, vk](HWND) { key(vk); }; };
  auto set_top = [](LONG i) {
    return [i](HWND lb) { WinSendMsg(lb, LM_SETTOPINDEX, lp(i), nullptr); };
  };
  auto remove = [](LONG i) {
    return [i](HWND lb) { WinSendMsg(lb, LM_DELETEITEM, lp(i), nullptr); };
  };
  // The bar's arrows: the lower one at its bottom, the upper one at its top.
  auto arrow = [this](bool down) {
    // The bar is looked up when the action runs, since each case has a list of its own.
    return [this, down](HWND lb) {
      HWND bar = PmTestChildren(lb).at(0);
      PMTESTWINDOW w;
      PmTestQueryWindow(bar, &w);
      DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
      PmTestClick(bar, 8, down ? 3 : w.rect.yTop - w.rect.yBottom - 3, 1, FALSE);
      pump(hab_);
    };
  };
  // Ten items, six rows on screen: the last page starts at 4.
  const Case cases[] = {
      {"down past the last row", 0, 5, keys(VK_DOWN), 1, 1},
      {"down inside the page", 0, 2, keys(VK_DOWN), 0, 0},
      {"page down inside the page", 0, 0, keys(VK_PAGEDOWN), 0, 0},
      {"page down past it", 0, 5, keys(VK_PAGEDOWN), 4, 1},
      {"end", 0, 0, keys(VK_END), 4, 1},
      {"home", 4, 9, keys(VK_HOME), 0, 1},
      {"up above the top", 3, 3, keys(VK_UP), 2, 1},
      {"a typed letter below the page", 0, 0, [this](HWND) { key(0, 0, 'i'); }, 3, 1},
      {"LM_SETTOPINDEX", 0, 0, set_top(3), 3, 1},
      {"LM_SETTOPINDEX where it is", 2, 0, set_top(2), 2, 0},
      {"LM_SETTOPINDEX past the last page", 0, 0, set_top(9), 4, 1},
      {"delete above the top on the last page", 4, 0, remove(0), 3, 1},
      {"delete above the top before it", 2, 0, remove(0), 2, 0},
      {"delete below the page", 0, 0, remove(9), 0, 0},
      {"insert above the top", 2, 0,
       [](HWND lb) { WinSendMsg(lb, LM_INSERTITEM, lp(0), const_cast<char*>("new")); }, 2, 0},
      {"delete all", 3, 0, [](HWND lb) { WinSendMsg(lb, LM_DELETEALL, nullptr, nullptr); },
       LIT_NONE, 1},
      {"a taller list", 4, 0,
       [this](HWND lb) { WinSetWindowPos(lb, 0, 0, 0, 200, 12 * h_ + 3, SWP_SIZE); }, 0, 1},
      {"the bar's down arrow", 0, 0, arrow(true), 1, 1},
      {"the bar's down arrow at the end", 4, 0, arrow(true), 4, 0},
      {"the bar's up arrow", 2, 0, arrow(false), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND lb = make_list(0);
    WinSetFocus(HWND_DESKTOP, lb);
    // The cursor is placed first, then the top row, which may leave the cursor out of view. The
    // check after it stops the test if the starting position was not reached, as the expected move
    // would then mean nothing.
    send(lb, LM_SELECTITEM, lp(c.cursor), MPFROMLONG(TRUE));
    send(lb, LM_SETTOPINDEX, lp(c.top));
    ASSERT_EQ(send(lb, LM_QUERYTOPINDEX), c.top);
    pump(hab_);
    // Setting the top row up may itself have sent LN_SCROLL, so the log is cleared before the
    // action whose notifications are counted.
    msglog().clear();
    std::vector<LONG> seen;  // the top as the owner finds it at each LN_SCROLL
    owner_handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT*) {
      if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == LN_SCROLL)
        seen.push_back(send(lb, LM_QUERYTOPINDEX));
      return false;
    };
    c.act(lb);
    pump(hab_);
    // The handler refers to this round's seen and lb. It is taken away before they go out of scope
    // and before the list is destroyed.
    owner_handler = nullptr;
    EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), c.want_top);
    std::vector<USHORT> n = notifications(lb);
    EXPECT_EQ(std::count(n.begin(), n.end(), LN_SCROLL), c.want_notes);
    // Compares the number of notifications and the top found at each one: one move to 4 must give
    // {4}, and no move an empty vector. A notification sent before the top had changed would
    // record the old row.
    EXPECT_EQ(seen, std::vector<LONG>(static_cast<size_t>(c.want_notes), c.want_top));
    WinDestroyWindow(lb);
  }
}

// Button 1 held below the rows scrolls a row at a time, each one told.
TEST_F(ListBoxTest, LnScrollForEachRowADragScrolls) {
  HWND lb = make_list(0, 200, 0, 40);
  std::vector<LONG> seen;
  owner_handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT*) {
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == LN_SCROLL)
      seen.push_back(send(lb, LM_QUERYTOPINDEX));
    return false;
  };
  POINTL p = row_point(lb, 3);
  PmTestMouse(lb, p.x, p.y, PMT_MOVE, 0);
  PmTestMouse(lb, p.x, p.y, PMT_BUTTON1DOWN, 0);
  pump(hab_);
  // The pointer leaves the window at the bottom while the button is held, which starts the
  // scrolling. It then stays where it is, so further rows can come only from the timer.
  PmTestMouse(lb, p.x, -10, PMT_MOVE, 0);
  for (int i = 0; i < 4; ++i) {
    // Twice the scroll rate leaves time for at least one tick in each round. How many ticks really
    // come depends on the machine, so the test sets no exact number.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE)) * 2);
    pump(hab_);
  }
  PmTestMouse(lb, p.x, -10, PMT_BUTTON1UP, 0);
  pump(hab_);
  owner_handler = nullptr;
  LONG top = send(lb, LM_QUERYTOPINDEX);
  ASSERT_GE(top, 2);  // the move itself and at least one tick of the timer
  std::vector<LONG> want(static_cast<size_t>(top));
  // The notifications must have reported 1, 2, 3 and so on up to the final top, whatever that is.
  // A skipped row or one told twice would break the sequence.
  for (LONG i = 0; i < top; ++i) want[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(seen, want);
  std::vector<USHORT> n = notifications(lb);
  EXPECT_EQ(std::count(n.begin(), n.end(), LN_SCROLL), top);
}

TEST_F(ListBoxTest, WithoutNoAdjustPosTheHeightIsWholeRows) {
  HWND lb = WinCreateWindow(owner_, WC_LISTBOX, "", WS_VISIBLE, 10, 10, 200, 50, owner_, HWND_TOP,
                            kId, nullptr, nullptr);
  LONG h = blank_height(lb);
  // Half a row more than five rows need. With rows of 16 this asks for 91 and the list rounds down
  // to 83; the second list, which has LS_NOADJUSTPOS from make_list(), keeps the 91.
  WinSetWindowPos(lb, 0, 0, 0, 200, 5 * h + 3 + h / 2, SWP_SIZE);
  SWP swp;
  WinQueryWindowPos(lb, &swp);
  EXPECT_EQ(swp.cy, 5 * h + 3);

  HWND keep = make_list(0);
  WinSetWindowPos(keep, 0, 0, 0, 200, 5 * h + 3 + h / 2, SWP_SIZE);
  WinQueryWindowPos(keep, &swp);
  EXPECT_EQ(swp.cy, 5 * h + 3 + h / 2);
}

// ---- Owner draw ---------------------------------------------------------------------

struct DrawCase {
  const char* name;
  BOOL answer;       // what the owner returns from WM_DRAWITEM
  bool clear_state;  // whether it clears fsState and fsStateOld
  // The colour expected in the middle of the selected row, which shows who painted it last: the
  // owner, the list inverting the owner's work, or the list alone.
  LONG want_selected_row;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnerDraw : public ListBoxTest, public testing::WithParamInterface<DrawCase> {};

constexpr LONG kOwnerFill = rgb(0, 0, 0);  // CLR_BLACK, what the owner paints rows with
// This and the two colours beside it differ from one another and from white, so a single sampled
// pel tells which step painted a row.
constexpr LONG kHiliteBack = rgb(50, 50, 255);
constexpr LONG kBack = rgb(0, 96, 0);

TEST_P(OwnerDraw, OwnerDecidesTheHighlight) {
  const DrawCase& dc = GetParam();
  std::vector<OWNERITEM> drawn;
  // Installed before the list is created, so that the question for the row height and the first
  // draw messages find it.
  owner_handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
    if (msg == WM_MEASUREITEM) {
      EXPECT_EQ(SHORT1FROMMP(mp1), kId);
      *r = MRFROMSHORT(20);
      return true;
    }
    if (msg != WM_DRAWITEM) return false;
    auto* oi = static_cast<OWNERITEM*>(mp2);
    // Copies the item before the state fields are cleared below. A copy taken afterwards would
    // show the owner's zeros and not the state the list passed in.
    drawn.push_back(*oi);
    if (dc.answer) {
      // Paints the whole row, so that any highlight seen later must have been added by the list
      // after the owner was done.
      WinFillRect(oi->hps, &oi->rclItem, CLR_BLACK);  // in the PS's default index mode
      if (dc.clear_state) oi->fsState = oi->fsStateOld = 0;
    }
    *r = MRFROMLONG(dc.answer);
    return true;
  };
  HWND lb = WinCreateWindow(owner_, WC_LISTBOX, "", WS_VISIBLE | LS_OWNERDRAW | LS_NOADJUSTPOS, 10,
                            10, 200, 104, owner_, HWND_TOP, kId, nullptr, nullptr);
  LONG back = kBack, hilite = kHiliteBack, white = rgb(255, 255, 255);
  WinSetPresParam(lb, PP_BACKGROUNDCOLOR, sizeof back, &back);
  WinSetPresParam(lb, PP_HILITEBACKGROUNDCOLOR, sizeof hilite, &hilite);
  WinSetPresParam(lb, PP_HILITEFOREGROUNDCOLOR, sizeof white, &white);
  // Empty texts keep glyphs out of the rows, so the pels sampled below show background or
  // highlight only.
  for (int i = 0; i < 3; ++i) send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(""));
  send(lb, LM_SETITEMHANDLE, lp(1), MPFROMLONG(77));
  send(lb, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  pump(hab_);

  // Rows are 20 high from y = 102 down: row 0 is 83..102, row 1 63..82.
  const LONG row0 = 92, row1 = 72, below = 30;
  LONG want_unselected = dc.answer ? kOwnerFill : kBack;
  // Samples near the left edge, in the middle and near the right edge, so that a highlight
  // covering just part of the row is noticed.
  for (LONG x : {4, 100, 180}) {
    EXPECT_EQ(pel(lb, x, row0), want_unselected) << x;
    EXPECT_EQ(pel(lb, x, row1), dc.want_selected_row) << x;
    EXPECT_EQ(pel(lb, x, below), kBack) << x;  // no item there
    if (dc.clear_state) {
      EXPECT_NE(pel(lb, x, row1), kHiliteBack);
    }
  }

  // One message for each of the three rows, although the items, the handle and the selection were
  // set separately before the pump.
  ASSERT_EQ(drawn.size(), 3u);
  const OWNERITEM& sel = drawn[1];
  EXPECT_EQ(sel.hwnd, lb);
  EXPECT_EQ(sel.idItem, 1);
  EXPECT_EQ(sel.hItem, 77u);
  EXPECT_NE(sel.fsState, 0u);
  EXPECT_EQ(sel.fsStateOld, 0u);  // first drawn now
  EXPECT_EQ(sel.rclItem.yTop - sel.rclItem.yBottom, 20);
  EXPECT_EQ(drawn[0].fsState, 0u);

  // A repaint without a change reports the state it was drawn with.
  drawn.clear();
  WinInvalidateRect(lb, nullptr, FALSE);
  pump(hab_);
  ASSERT_EQ(drawn.size(), 3u);
  // The list must remember for itself that the row was drawn selected. That also holds where the
  // owner set both state fields to 0 in the first paint.
  EXPECT_NE(drawn[1].fsStateOld, 0u);
  EXPECT_EQ(pel(lb, 100, row1), dc.want_selected_row);
}

// Clearing the state tells the list that the owner has shown the selection, so the row stays
// black. Left as it was, the list inverts the row and black turns white. An owner that answers
// FALSE has drawn nothing, and the list paints the row with its own highlight colour.
INSTANTIATE_TEST_SUITE_P(
    ListBox, OwnerDraw,
    testing::Values(DrawCase{"owner_clears_state", TRUE, true, kOwnerFill},
                    DrawCase{"owner_leaves_state", TRUE, false, rgb(255, 255, 255)},  // inverted
                    DrawCase{"owner_declines", FALSE, false, kHiliteBack}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

TEST_F(ListBoxTest, OnlyVisibleRowsAreDrawn) {
  std::set<LONG> drawn;
  owner_handler = [&](HWND, ULONG msg, MPARAM, MPARAM mp2, MRESULT* r) {
    if (msg != WM_DRAWITEM) return false;
    drawn.insert(static_cast<OWNERITEM*>(mp2)->idItem);
    *r = MRFROMLONG(TRUE);
    return true;
  };
  // The handler does not answer WM_MEASUREITEM, and the rows keep the height of the font, so the
  // usual six fit the list.
  HWND lb = make_list(LS_OWNERDRAW, 200, 0, 0);
  for (int i = 0; i < 5000; ++i) send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(""));
  send(lb, LM_SETTOPINDEX, lp(2500));
  pump(hab_);
  // Drops the rows drawn while the list was being filled and scrolled. Only the full repaint that
  // follows is judged.
  drawn.clear();
  WinInvalidateRect(lb, nullptr, TRUE);
  pump(hab_);
  EXPECT_EQ(drawn, (std::set<LONG>{2500, 2501, 2502, 2503, 2504, 2505}));
}

// Inserts and deletes leave the bars and the layout to the next paint:
// whatever asks before (the bar's range and position, the top row) and
// the paint after a burst must find exactly what one change at a time gave.
// The bar's thumb is checked against a bar set by hand to the same state.
TEST_F(ListBoxTest, BurstsSettleBeforeAnythingSeesThem) {
  struct Case {
    const char* what;
    LONG start_items;
    LONG start_top;
    LONG insert_at;  // LIT_NONE: no inserts
    LONG inserts;
    LONG delete_at;  // LIT_NONE: no deletes; LIT_END: from the end
    LONG deletes;
    LONG top;  // LM_QUERYTOPINDEX after the burst
    // The rows the paint after the burst has to draw, and no others. Items added below the page
    // change nothing on screen, so that set is empty; items added above it keep the top at 50, but
    // its six rows are drawn under the indices 50 to 55.
    std::set<LONG> drawn;
  } cases[] = {
      {"10,000 at the end of an empty list",
       0,
       0,
       LIT_END,
       10000,
       LIT_NONE,
       0,
       0,
       {0, 1, 2, 3, 4, 5}},
      {"10,000 below the rows shown", 7, 0, LIT_END, 10000, LIT_NONE, 0, 0, {}},
      {"before the top row", 100, 50, 0, 20, LIT_NONE, 0, 50, {50, 51, 52, 53, 54, 55}},
      {"deletes from the end pull the top up",
       10000,
       9994,
       LIT_NONE,
       0,
       LIT_END,
       4000,
       5994,
       {5994, 5995, 5996, 5997, 5998, 5999}},
      {"deletes and inserts at the top", 200, 0, 0, 30, 0, 60, 0, {0, 1, 2, 3, 4, 5}},
      {"down to fewer rows than fit", 300, 100, LIT_NONE, 0, 3, 297, 0, {0, 1, 2}},
  };
  std::set<LONG> drawn;
  owner_handler = [&](HWND, ULONG msg, MPARAM, MPARAM mp2, MRESULT* r) {
    if (msg != WM_DRAWITEM) return false;
    drawn.insert(static_cast<OWNERITEM*>(mp2)->idItem);
    *r = MRFROMLONG(TRUE);
    return true;
  };
  for (const Case& c : cases) {
    // Runs each case twice, because a question may bring the list up to date just as a paint does.
    // Asked first, the reply must be right without a paint; painted first, the drawn rows must be
    // right without a question.
    for (bool ask : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << c.what << (ask ? ", asked before the paint" : ", painted first"));
      HWND lb = make_list(LS_OWNERDRAW, 200, 0, 0);
      for (LONG i = 0; i < c.start_items; ++i)
        send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(""));
      if (c.start_items > 0) send(lb, LM_SETTOPINDEX, lp(c.start_top));
      pump(hab_);
      drawn.clear();

      for (LONG i = 0; i < c.deletes; ++i) {
        // Deleting from the end needs the current count, since the last index falls by one each
        // time. Deletes run before the inserts: 200 items less 60 and plus 30 leave 170.
        LONG at = c.delete_at == LIT_END ? send(lb, LM_QUERYITEMCOUNT) - 1 : c.delete_at;
        send(lb, LM_DELETEITEM, lp(at));
      }
      for (LONG i = 0; i < c.inserts; ++i)
        send(lb, LM_INSERTITEM, lp(c.insert_at), const_cast<char*>(""));
      const LONG n = c.start_items + c.inserts - c.deletes;
      ASSERT_EQ(send(lb, LM_QUERYITEMCOUNT), n);

      // The bar asked before the list box, so neither settles the other.
      HWND bar = PmTestChildren(lb).at(0);
      // The highest top row, or 0 if all the items fit. The ranges here stay under 32,767, so the
      // bar holds rows directly and no scaling comes into the comparison.
      const LONG range = std::max<LONG>(0, n - 6);
      EXPECT_EQ(WinIsWindowVisible(bar), n > 6 ? TRUE : FALSE);
      auto asked = [&] {
        EXPECT_EQ(LONGFROMMR(WinSendMsg(bar, SBM_QUERYRANGE, nullptr, nullptr)),
                  MAKEULONG(0, static_cast<USHORT>(range)));
        EXPECT_EQ(send(bar, SBM_QUERYPOS), c.top);
        EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), n == 0 ? LIT_NONE : c.top);
      };
      if (ask) asked();
      pump(hab_);
      EXPECT_EQ(drawn, c.drawn);

      if (n > 6) {
        RECTL rb;
        WinQueryWindowRect(bar, &rb);
        // A bar of the same size, standing to the right of the list, given the same position,
        // range and share of visible rows. It shows what the thumb should look like without the
        // test knowing how thumbs are drawn.
        HWND ref = WinCreateWindow(owner_, WC_SCROLLBAR, nullptr, WS_VISIBLE | SBS_VERT, 300, 10,
                                   rb.xRight, rb.yTop, owner_, HWND_TOP, 7, nullptr, nullptr);
        WinSendMsg(ref, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(c.top)),
                   MPFROM2SHORT(0, static_cast<USHORT>(range)));
        WinSendMsg(ref, SBM_SETTHUMBSIZE, MPFROM2SHORT(6, static_cast<USHORT>(n)), nullptr);
        pump(hab_);
        int differ = 0;
        // One column down the middle is enough to compare the length and place of the thumb.
        for (LONG y = 0; y < rb.yTop; ++y)
          if (pel(bar, rb.xRight / 2, y) != pel(ref, rb.xRight / 2, y)) ++differ;
        EXPECT_EQ(differ, 0) << "the thumb differs from a bar set to the same state";
        WinDestroyWindow(ref);
      }
      if (!ask) asked();
      WinDestroyWindow(lb);
      pump(hab_);
    }
  }
}

// ---- Big lists ------------------------------------------------------------------------

TEST_F(ListBoxTest, HundredThousandItems) {
  HWND lb = make_list(LS_MULTIPLESEL, 200, 0, 0);
  constexpr LONG kN = 100000;
  for (LONG i = 0; i < kN; ++i) {
    // The string lives for one round of the loop, so the texts found later depend on the list
    // having taken a copy.
    std::string t = "song " + std::to_string(i);
    ASSERT_EQ(send(lb, LM_INSERTITEM, lp(LIT_END), t.data()), i);
  }
  EXPECT_EQ(send(lb, LM_QUERYITEMCOUNT), kN);
  EXPECT_EQ(send(lb, LM_QUERYITEMTEXTLENGTH, lp(kN - 1)), 10);
  EXPECT_EQ(send(lb, LM_SETITEMHANDLE, lp(kN - 1), MPFROMLONG(5)), TRUE);
  EXPECT_EQ(send(lb, LM_QUERYITEMHANDLE, lp(kN - 1)), 5);

  send(lb, LM_SELECTITEM, lp(kN - 1), MPFROMLONG(TRUE));
  send(lb, LM_SELECTITEM, lp(70000), MPFROMLONG(TRUE));
  // The later item was selected first; the query still returns them in index order.
  EXPECT_EQ(selection(lb), (std::vector<LONG>{70000, kN - 1}));

  EXPECT_EQ(send(lb, LM_SETTOPINDEX, lp(kN - 1)), TRUE);
  // 99,999 is beyond the last page, so the top stops at 99,994.
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), kN - 6);
  HWND bar = PmTestChildren(lb).at(0);
  ULONG range = LONGFROMMR(WinSendMsg(bar, SBM_QUERYRANGE, nullptr, nullptr));
  EXPECT_EQ(LOUSHORT(range), 0);
  EXPECT_EQ(static_cast<SHORT>(HIUSHORT(range)), 32767);  // scaled into 16 bits
  EXPECT_EQ(send(bar, SBM_QUERYPOS), 32767);
  send(lb, LM_SETTOPINDEX, lp(50000));
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), 50000);
  // Row 50,000 of a last top of 99,994 scales to 50,000 * 32,767 / 99,994, a little over 16,384.
  // The tolerance of 1 leaves the rounding open.
  EXPECT_NEAR(send(bar, SBM_QUERYPOS), 16384, 1);
  // Dragging the thumb to the bottom brings the last page up.
  WinSendMsg(lb, WM_VSCROLL, MPFROMSHORT(WinQueryWindowUShort(bar, QWS_ID)),
             MPFROM2SHORT(32767, SB_SLIDERPOSITION));
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), kN - 6);
  WinUpdateWindow(lb);

  // Removes the selected last item, then the first, leaving 99,998. The other selected item moves
  // from 70,000 to 69,999, the last top falls to 99,992, and "song 99998" is found one place
  // earlier, at 99,997.
  EXPECT_EQ(send(lb, LM_DELETEITEM, lp(kN - 1)), kN - 1);
  EXPECT_EQ(send(lb, LM_DELETEITEM, lp(0)), kN - 2);
  EXPECT_EQ(selection(lb), (std::vector<LONG>{69999}));
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), kN - 2 - 6);
  EXPECT_EQ(send(lb, LM_SEARCHSTRING, MPFROM2LONG(0, static_cast<ULONG>(LIT_FIRST)),
                 const_cast<char*>("song 99998")),
            kN - 3);
  send(lb, LM_DELETEALL);
  EXPECT_EQ(send(lb, LM_QUERYITEMCOUNT), 0);
  EXPECT_EQ(send(bar, SBM_QUERYPOS), 0);
}

// Indices past 16 bits in every message that names one: a 16-bit cut of
// 65,536 would land on item 0 and one of 32,768 would turn negative.
TEST_F(ListBoxTest, IndicesPastSixteenBits) {
  std::vector<LONG> drawn;
  std::vector<ULONG> handles;
  owner_handler = [&](HWND, ULONG msg, MPARAM, MPARAM mp2, MRESULT* r) {
    if (msg != WM_DRAWITEM) return false;
    const auto* oi = static_cast<const OWNERITEM*>(mp2);
    drawn.push_back(oi->idItem);
    handles.push_back(oi->hItem);
    *r = MRFROMLONG(TRUE);
    return true;
  };
  HWND lb = make_list(LS_OWNERDRAW, 200, 0, 0);
  constexpr LONG kN = 70001;
  // The texts are all stored before a pointer to one is taken. A short string can hold its
  // characters inside the object, so a vector that grew afterwards would leave the pointers
  // dangling; the reserve also avoids moving them while they are added.
  std::vector<std::string> texts;
  std::vector<const char*> ptrs;
  texts.reserve(kN);
  ptrs.reserve(kN);
  for (LONG i = 0; i < kN; ++i) texts.push_back("entry " + std::to_string(i));
  for (const std::string& t : texts) ptrs.push_back(t.c_str());
  LBOXINFO info{LIT_END, static_cast<ULONG>(kN), 0, 0};
  ASSERT_EQ(send(lb, LM_INSERTMULTITEMS, &info, ptrs.data()), kN);
  pump(hab_);

  const LONG last_top = kN - 6;  // six rows show
  HWND bar = PmTestChildren(lb).at(0);
  const USHORT bar_id = WinQueryWindowUShort(bar, QWS_ID);
  // Rounded up: 69,995 rows over 32,767 positions give 3. A thumb position can therefore name the
  // top row only to within three rows.
  const LONG rows_per_step = (last_top + 32766) / 32767;  // what one bar position spans

  for (LONG i : {0, 32767, 32768, 65535, 65536, 70000}) {
    SCOPED_TRACE(testing::Message() << "item " << i);
    const std::string want = "entry " + std::to_string(i);
    char buf[32];
    EXPECT_EQ(send(lb, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof buf), buf),
              static_cast<LONG>(want.size()));
    EXPECT_EQ(std::string(buf), want);
    EXPECT_EQ(send(lb, LM_QUERYITEMTEXTLENGTH, lp(i)), static_cast<LONG>(want.size()));

    // From beyond 65,535: the whole text wraps round to i; a prefix every
    // item has finds the very next one.
    EXPECT_EQ(send(lb, LM_SEARCHSTRING, MPFROM2LONG(LSS_CASESENSITIVE, 65537),
                   const_cast<char*>(want.c_str())),
              i);
    // From 65,536 the next match is 65,537, where a start cut to 16 bits would give 1. From the
    // last item, 70,000, the search wraps to 0.
    EXPECT_EQ(send(lb, LM_SEARCHSTRING, MPFROM2LONG(LSS_PREFIX, static_cast<ULONG>(i)),
                   const_cast<char*>("entry ")),
              (i + 1) % kN);

    // The list allows one selection, so selecting i drops the item of the round before. The first
    // selected item is then i, with nothing after it.
    EXPECT_EQ(send(lb, LM_SELECTITEM, lp(i), MPFROMLONG(TRUE)), TRUE);
    EXPECT_EQ(send(lb, LM_QUERYSELECTION, lp(LIT_FIRST)), i);
    EXPECT_EQ(send(lb, LM_QUERYSELECTION, lp(LIT_CURSOR)), i);
    EXPECT_EQ(send(lb, LM_QUERYSELECTION, lp(i)), LIT_NONE);

    // The top row is drawn with its own index and handle.
    EXPECT_EQ(send(lb, LM_SETITEMHANDLE, lp(i), MPFROMLONG(static_cast<ULONG>(i) + 1)), TRUE);
    EXPECT_EQ(send(lb, LM_QUERYITEMHANDLE, lp(i)), i + 1);
    EXPECT_EQ(send(lb, LM_SETTOPINDEX, lp(i)), TRUE);
    // The last page starts at 69,995, so item 70,000 cannot become the top row and is drawn as the
    // sixth. This is why its handle is looked up by position among the rows drawn and not taken
    // from the front.
    const LONG top = std::min(i, last_top);
    EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), top);
    drawn.clear();
    handles.clear();
    WinInvalidateRect(lb, nullptr, TRUE);
    pump(hab_);
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn.front(), top);
    EXPECT_EQ(drawn.back(), top + 5);
    auto at = std::find(drawn.begin(), drawn.end(), i);
    ASSERT_NE(at, drawn.end());
    EXPECT_EQ(handles[static_cast<size_t>(at - drawn.begin())], static_cast<ULONG>(i) + 1);

    // The bar shows the top row scaled into 16 bits, and its thumb let go
    // there brings the same rows back.
    LONG pos = send(bar, SBM_QUERYPOS);
    // The product is formed in 64 bits, because 69,995 * 32,767 is about 2.29 billion and does not
    // fit a signed 32-bit LONG.
    EXPECT_NEAR(pos, static_cast<LONG>(static_cast<int64_t>(top) * 32767 / last_top), 1);
    // Scrolls away to row 35,000 first, so that returning near the old top can only be the work of
    // the slider message.
    send(lb, LM_SETTOPINDEX, lp(kN / 2));
    WinSendMsg(lb, WM_VSCROLL, MPFROMSHORT(bar_id),
               MPFROM2SHORT(static_cast<USHORT>(pos), SB_SLIDERPOSITION));
    EXPECT_NEAR(send(lb, LM_QUERYTOPINDEX), top, rows_per_step);
  }

  // The bar reaches the very end: the thumb at the bottom, then paging on.
  send(lb, LM_SETTOPINDEX, lp(0));
  WinSendMsg(lb, WM_VSCROLL, MPFROMSHORT(bar_id), MPFROM2SHORT(32767, SB_SLIDERPOSITION));
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), last_top);
  EXPECT_EQ(send(bar, SBM_QUERYPOS), 32767);
  // Starting ten rows before the end, the first page of six reaches 69,991, the second is held at
  // 69,995, and the third must change nothing.
  send(lb, LM_SETTOPINDEX, lp(last_top - 10));
  for (int k = 0; k < 3; ++k)
    WinSendMsg(lb, WM_VSCROLL, MPFROMSHORT(bar_id), MPFROM2SHORT(0, SB_PAGEDOWN));
  EXPECT_EQ(send(lb, LM_QUERYTOPINDEX), last_top);
  drawn.clear();
  WinInvalidateRect(lb, nullptr, TRUE);
  pump(hab_);
  EXPECT_EQ(drawn, (std::vector<LONG>{69995, 69996, 69997, 69998, 69999, 70000}));

  // Deleted from the highest down, so each index still names its item;
  // what moves up into its place is checked against a copy of the list.
  std::vector<LONG> model(kN);
  for (LONG i = 0; i < kN; ++i) model[static_cast<size_t>(i)] = i;
  for (LONG i : {70000, 65536, 65535, 32768, 32767, 0}) {
    SCOPED_TRACE(testing::Message() << "delete " << i);
    model.erase(model.begin() + i);
    const auto left = static_cast<LONG>(model.size());
    EXPECT_EQ(send(lb, LM_DELETEITEM, lp(i)), left);
    char buf[32];
    send(lb, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof buf), buf);
    // Where the last item was deleted its index is past the end, and the query must leave an empty
    // string.
    EXPECT_EQ(std::string(buf),
              i < left ? "entry " + std::to_string(model[static_cast<size_t>(i)]) : std::string());
  }
  EXPECT_EQ(send(lb, LM_SEARCHSTRING, MPFROM2LONG(LSS_CASESENSITIVE, 65537),
                 const_cast<char*>("entry 65536")),
            LIT_NONE);
}

// Items arrive from a worker thread the way a loader fills a playlist.
TEST_F(ListBoxTest, ItemsSentFromAnotherThread) {
  HWND lb = make_list(0, 200, 0, 0);
  std::atomic<bool> done{false};
  // WinSendMsg to a window of another thread returns only when that thread has handled the
  // message. Each text therefore stays valid for as long as the list needs it, and the items
  // arrive in order.
  std::thread worker([&] {
    for (int i = 0; i < 500; ++i) {
      std::string t = std::to_string(i);
      WinSendMsg(lb, LM_INSERTITEM, lp(LIT_END), t.data());
    }
    done = true;
  });
  QMSG q;
  // This thread owns the list and must keep taking messages while the worker sends. Joining the
  // worker first would leave both waiting for each other. The flag is set after the last send has
  // returned, so nothing is outstanding when the loop ends.
  while (!done) {
    if (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE))
      WinDispatchMsg(hab_, &q);
    else
      DosSleep(1);
  }
  worker.join();
  ASSERT_EQ(send(lb, LM_QUERYITEMCOUNT), 500);
  EXPECT_EQ(text_of(lb, 0), "0");
  EXPECT_EQ(text_of(lb, 499), "499");
}

// ---- Messages for a subclass and the owner ------------------------------------------

PFNWP g_previous = nullptr;
// A log apart from msglog(), so that what the list's subclass sees can be compared separately from
// what its owner receives.
MsgLog g_sub;

// Records the message and then passes it on unchanged. The previous procedure has to run, because
// the list's own handling is what sends these messages on to the owner.
MRESULT EXPENTRY subclass_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  g_sub.record(hwnd, msg, mp1, mp2);
  return g_previous(hwnd, msg, mp1, mp2);
}

TEST_F(ListBoxTest, DragContextMenuAndButtonTwoReachSubclassAndOwner) {
  HWND lb = make_list(0);
  g_previous = WinSubclassWindow(lb, subclass_proc);
  ASSERT_NE(g_previous, nullptr);
  g_sub.watch({WM_BEGINDRAG, WM_ENDDRAG, WM_CONTEXTMENU});
  msglog().watch({WM_BEGINDRAG, WM_ENDDRAG, WM_CONTEXTMENU, WM_BUTTON2DOWN});

  // Moving 20 up with button 2 held makes a drag. The later click without a move asks for the
  // context menu, after a pause that keeps it from counting as the second half of a double click.
  PmTestMouse(lb, 30, 40, PMT_MOVE, 0);
  PmTestMouse(lb, 30, 40, PMT_BUTTON2DOWN, 0);
  PmTestMouse(lb, 30, 60, PMT_MOVE, 0);
  PmTestMouse(lb, 30, 60, PMT_BUTTON2UP, 0);
  DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
  PmTestClick(lb, 50, 20, 2, FALSE);
  pump(hab_);

  // The drag is reported at (30, 40), where the button went down, and not where the movement was
  // noticed. The owner receives the same points in its own coordinates, ten more each way, so (30,
  // 40) becomes (40, 50).
  EXPECT_TRUE(g_sub.matches({{lb, WM_BEGINDRAG, kMp1, MAKEULONG(30, 40)},
                             {lb, WM_ENDDRAG},
                             {lb, WM_CONTEXTMENU, kMp1, MAKEULONG(50, 20)}}));
  // The list box sits at (10, 10) in its owner.
  EXPECT_TRUE(msglog().matches({{owner_, WM_BUTTON2DOWN, kMp1, MAKEULONG(40, 50)},
                                {owner_, WM_BEGINDRAG, kMp1, MAKEULONG(40, 50)},
                                {owner_, WM_ENDDRAG},
                                {owner_, WM_BUTTON2DOWN, kMp1, MAKEULONG(60, 30)},
                                {owner_, WM_CONTEXTMENU, kMp1, MAKEULONG(60, 30)}}));
  EXPECT_TRUE(selection(lb).empty());  // button 2 selects nothing
}

TEST_F(ListBoxTest, OwnerChoosesThePointerAlsoOverTheScrollBar) {
  HPOINTER wait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
  std::vector<ULONG> asked;
  owner_handler = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
    if (msg != WM_CONTROLPOINTER) return false;
    asked.push_back(LONGFROMMP(mp1));
    *r = MRFROMLONG(wait);
    return true;
  };
  // Twenty items are more than six rows hold, so the vertical bar is showing for the second part
  // of the test.
  HWND lb = make_list(0, 200, 0, 20);
  PmTestMouse(lb, 30, 30, PMT_MOVE, 0);
  pump(hab_);
  EXPECT_EQ(PmTestPointer().system, SPTR_WAIT);
  // Puts the arrow back, so that the second check cannot pass on the pointer left over from the
  // first.
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  PmTestMouse(lb, 200 - 2 - 8, 30, PMT_MOVE, 0);  // over the vertical bar
  pump(hab_);
  EXPECT_EQ(PmTestPointer().system, SPTR_WAIT);
  // Both questions name the list's id. Over the bar the owner must not be asked about the bar's
  // own id, which it would not know.
  EXPECT_EQ(asked, (std::vector<ULONG>{kId, kId}));
}

// ---- Looks ------------------------------------------------------------------------------

TEST_F(ListBoxTest, Screenshot) {
  HWND lb = make_list(0, 200, 0, 10);
  send(lb, LM_SELECTITEM, lp(2), MPFROMLONG(TRUE));
  WinSetFocus(HWND_DESKTOP, lb);
  HWND colours = WinCreateWindow(owner_, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS, 220, 10, 170,
                                 6 * h_ + 3, owner_, HWND_TOP, 7, nullptr, nullptr);
  LONG back = rgb(0, 0, 0), fore = rgb(0, 255, 0), hfore = rgb(255, 255, 255),
       hback = rgb(50, 50, 255);
  WinSetPresParam(colours, PP_BACKGROUNDCOLOR, 4, &back);
  WinSetPresParam(colours, PP_FOREGROUNDCOLOR, 4, &fore);
  WinSetPresParam(colours, PP_HILITEFOREGROUNDCOLOR, 4, &hfore);
  WinSetPresParam(colours, PP_HILITEBACKGROUNDCOLOR, 4, &hback);
  for (int i = 0; i < 4; ++i)
    send(colours, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(kNames[i]));
  send(colours, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  // Both scroll bars, scrolled right a little.
  HWND wide = WinCreateWindow(owner_, WC_LISTBOX, "", WS_VISIBLE | LS_NOADJUSTPOS | LS_HORZSCROLL,
                              10, 150, 250, 100, owner_, HWND_TOP, 8, nullptr, nullptr);
  // Twelve rows of long text are too much for the list in both directions, so both bars show.
  for (int i = 0; i < 12; ++i) {
    std::string t =
        std::string(kNames[i % 10]) + " - a text much wider than the list box, so it scrolls";
    send(wide, LM_INSERTITEM, lp(LIT_END), t.data());
  }
  send(wide, LM_SELECTITEM, lp(0), MPFROMLONG(TRUE));
  key(VK_RIGHT);  // the focus is still on the first list: nothing moves there
  WinSetFocus(HWND_DESKTOP, wide);
  for (int i = 0; i < 3; ++i) key(VK_RIGHT);
  WinSetFocus(HWND_DESKTOP, lb);
  pump(hab_);
  ASSERT_TRUE(PmTestScreenshot(owner_, "listbox.png"));

  // The selected row of the coloured list is the hilite colour, the others black.
  LONG y1 = 6 * h_ + 3 - 2 - h_ - h_ / 2;
  // y1 is the middle of row 1, the selected one, and one row height up is row 0. An x of 160 lies
  // to the right of the short names, so no letter is sampled.
  EXPECT_EQ(pel(colours, 160, y1), hback);
  EXPECT_EQ(pel(colours, 160, y1 + h_), back);
  // Row 2 of the first list, which has no colours of its own and must use the system's highlight.
  EXPECT_EQ(pel(lb, 150, 6 * h_ + 3 - 2 - 2 * h_ - h_ / 2),
            WinQuerySysColor(HWND_DESKTOP, SYSCLR_HILITEBACKGROUND, 0));
}

// Owner-drawn rows the list inverts, rows the list draws itself, and the
// focus frame, compared with pictures taken of them. The owner paints
// figures rather than text, so no font shapes the pixels.
struct LookCase {
  const char* name;
  const char* picture;
  bool focus;
  ULONG style;
  // Such a case shares its picture with the plain one, so anything the left-over settings did to
  // the highlight would show as a difference.
  bool owner_leaves_attrs;  // a transform and a mix the list must not draw its highlight with
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

class ListLooks : public ListBoxTest, public testing::WithParamInterface<LookCase> {};

TEST_P(ListLooks, RowsMatchTheirPicture) {
  const LookCase& lc = GetParam();
  owner_handler = [&lc](HWND, ULONG msg, MPARAM, MPARAM mp2, MRESULT* r) {
    if (msg == WM_MEASUREITEM) {
      *r = MRFROMSHORT(14);
      return true;
    }
    if (msg != WM_DRAWITEM) return false;
    auto* oi = static_cast<OWNERITEM*>(mp2);
    // Items 4 and 5 are left to the list box.
    if (oi->idItem >= 4) {
      *r = MRFROMLONG(FALSE);
      return true;
    }
    const RECTL& row = oi->rclItem;
    const LONG colours[] = {CLR_RED, CLR_DARKGREEN, CLR_YELLOW, CLR_DARKBLUE};
    // The bar grows by 10 with the item number, from 37 wide in item 0 to 67 in item 3, so two
    // rows that changed places would not match the picture.
    RECTL left{row.xLeft + 3, row.yBottom + 2, row.xLeft + 40 + 10 * oi->idItem, row.yTop - 2};
    WinFillRect(oi->hps, &left, colours[oi->idItem % 4]);
    GpiSetColor(oi->hps, CLR_PINK);
    POINTL a{row.xLeft + 60, row.yBottom}, b{row.xLeft + 110, row.yTop - 1};
    GpiMove(oi->hps, &a);
    GpiLine(oi->hps, &b);
    if (lc.owner_leaves_attrs) {
      // A scale of 2 with a shift of (30, 7), and a mix that draws nothing. Both are set after the
      // owner's own drawing, so they can affect only what the list draws later in the same
      // presentation space.
      const MATRIXLF away{MAKEFIXED(2, 0), 0, 0, 0, MAKEFIXED(2, 0), 0, 30, 7, 1};
      GpiSetModelTransformMatrix(oi->hps, 9, &away, TRANSFORM_REPLACE);
      GpiSetMix(oi->hps, FM_LEAVEALONE);
    }
    *r = MRFROMLONG(TRUE);
    return true;
  };
  HWND lb =
      WinCreateWindow(owner_, WC_LISTBOX, "", WS_VISIBLE | LS_OWNERDRAW | LS_NOADJUSTPOS | lc.style,
                      10, 10, 150, 90, owner_, HWND_TOP, kId, nullptr, nullptr);
  ASSERT_NE(lb, 0u);
  LONG back = rgb(230, 230, 200), hilite = rgb(40, 60, 160);
  WinSetPresParam(lb, PP_BACKGROUNDCOLOR, sizeof back, &back);
  WinSetPresParam(lb, PP_HILITEBACKGROUNDCOLOR, sizeof hilite, &hilite);
  for (int i = 0; i < 6; ++i) send(lb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(""));
  send(lb, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  // Selects items on both sides of the boundary: 2 is painted by the owner and inverted, 4 is
  // highlighted by the list itself.
  if (lc.style & LS_MULTIPLESEL) {
    send(lb, LM_SELECTITEM, lp(2), MPFROMLONG(TRUE));
    send(lb, LM_SELECTITEM, lp(4), MPFROMLONG(TRUE));
  }
  // For the picture without focus the owner window takes it, so the list is drawn without the
  // focus frame.
  WinSetFocus(HWND_DESKTOP, lc.focus ? lb : owner_);
  pump(hab_);
  EXPECT_TRUE(looks_like(lb, lc.picture));
}

INSTANTIATE_TEST_SUITE_P(
    ListBox, ListLooks,
    testing::Values(LookCase{"focus", "listbox_inverted_focus", true, 0, false},
                    LookCase{"no_focus", "listbox_inverted_nofocus", false, 0, false},
                    LookCase{"multiple", "listbox_inverted_multiple", true, LS_MULTIPLESEL, false},
                    LookCase{"owner_leaves_attrs", "listbox_inverted_focus", true, 0, true}),
    [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

}  // namespace
