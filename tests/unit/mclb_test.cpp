// The multi-column list box kit: the creation record, the window tree, row
// texts split into columns and joined again, selection and scrolling shared
// by all columns, the extended selection rules over the columns, removing
// rows, the separators, horizontal scrolling, colours and the messages the
// owner and the list window hear.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mclb/rows.h"
#include "pm/ctl_listbox.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/mclb.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"
#include "support/pel.h"
#include "support/search.h"

namespace {

using namespace pmtest;

// The owner gets this id in the low half of mp1 with each WM_CONTROL message, and codes_from
// filters on it.
constexpr USHORT kListId = 1948;
// No text in these tests contains this byte, so wherever it turns up in a row it marks a field
// boundary. The same value goes into the creation record, which is how the list learns where to
// split.
constexpr char kSep = '\x02';
// Relative shares, not pels: they add up to 85, so column 0 gets 20/85 of the view. The array
// lives at namespace scope because creation records hold a pointer to it.
const ULONG kSizes[9] = {20, 20, 8, 10, 10, 5, 5, 5, 2};

// The reply is narrowed to a signed LONG so that negative answers such as LIT_NONE and LIT_ERROR
// compare as plain numbers.
LONG send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}
// Goes through ULONG so that negative values, LIT_END or a bad index such as -7, keep their 32-bit
// pattern on the way into the message parameter.
MPARAM lp(LONG v) {
  return MPFROMLONG(static_cast<ULONG>(v));
}

// Puts the separator between fields and not after the last one: {"a", "", "c"} becomes a,
// separator, separator, c. An empty last field therefore shows as a trailing separator, which the
// expected row texts rely on.
std::string join(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? std::string(1, kSep) : "") + fields[i];
  return s;
}

// Kept at namespace scope because results_record stores its c_str() in the record, and that
// pointer has to outlive every copy. The nine titles match the cColumns value of 9.
const std::string kTitles =
    join({"Song", "Location", "Size", "Title", "Artist", "Album", "Year", "Genre", "Comment"});

// Returned by value so that a test can spoil or change one field without touching the others'
// records. Its two pointers lead to namespace-scope data and stay valid in each copy.
MCLBINFO results_record() {
  MCLBINFO info{};
  // The creation call checks this size: UnusableRecordsMakeNoWindow expects 167, one byte less, to
  // be refused.
  info.cb = 168;
  info.pszTitles = kTitles.c_str();
  info.clrTitleBack = 0xFFFF00;
  info.clrTitleFore = 0x000000;
  info.clrListBack = 0x000000;
  info.clrListFore = 0x00FF00;
  info.pulWidths = kSizes;
  info.cColumns = 9;
  info.chSeparator = static_cast<UCHAR>(kSep);
  return info;
}

std::string row_text(HWND list, LONG i) {
  LONG n = send(list, LM_QUERYITEMTEXTLENGTH, lp(i));
  if (n < 0) return "<none>";
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  // The second half of the parameter is the buffer size with the terminator included, while the
  // reply leaves the terminator out: a size of 5 yields at most 4 characters.
  LONG got = send(list, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), n + 1), buf.data());
  buf.resize(static_cast<size_t>(got));
  return buf;
}

// The first field of every row.
std::vector<std::string> first_fields(HWND list) {
  std::vector<std::string> v(static_cast<size_t>(send(list, LM_QUERYITEMCOUNT)));
  for (size_t i = 0; i < v.size(); ++i) {
    std::string row = row_text(list, static_cast<LONG>(i));
    // A row without a separator makes find return npos, and substr then keeps the whole row.
    v[i] = row.substr(0, row.find(kSep));
  }
  return v;
}

// Each query passes the row found last and gets the next selected one after it, so the result is
// in ascending order. The loop ends when a query from the last selected row answers LIT_NONE. It
// works on the list window and on a single column list alike, which lets tests compare the two.
std::vector<LONG> selection(HWND list) {
  std::vector<LONG> v;
  for (LONG i = send(list, LM_QUERYSELECTION, lp(LIT_FIRST)); i != LIT_NONE;
       i = send(list, LM_QUERYSELECTION, lp(i)))
    v.push_back(i);
  return v;
}

// The buffer starts zeroed, so a failed query yields an empty name instead of stray bytes. A
// predefined class comes back in its numeric form, "#7" for a list box.
std::string class_of(HWND hwnd) {
  char buf[32] = {};
  WinQueryClassName(hwnd, sizeof buf, buf);
  return buf;
}

// Children of a window with the class name, left to right.
std::vector<HWND> children(HWND parent, const std::string& cls) {
  std::vector<HWND> v;
  // The enumeration covers direct children in z-order, which says nothing about their place on
  // screen; hence the sort below. The handle has to be given back with WinEndEnumWindows.
  HENUM e = WinBeginEnumWindows(parent);
  for (HWND h = WinGetNextWindow(e); h != 0; h = WinGetNextWindow(e))
    if (class_of(h) == cls) v.push_back(h);
  WinEndEnumWindows(e);
  // Sorting by x makes index k of the result stand for column k when the class occurs once per
  // column. Tests index column lists, titles and separators this way.
  std::sort(v.begin(), v.end(), [](HWND a, HWND b) {
    SWP pa{}, pb{};
    WinQueryWindowPos(a, &pa);
    WinQueryWindowPos(b, &pb);
    return pa.x < pb.x;
  });
  return v;
}

// The position is relative to the parent, so a column that is scrolled off to the left gives a
// negative value.
LONG x_of(HWND hwnd) {
  SWP swp{};
  WinQueryWindowPos(hwnd, &swp);
  return swp.x;
}

// ---- The row model -------------------------------------------------------------

TEST(MclbRows, TextsKeepOneFieldPerColumn) {
  // With four columns, the table covers too few fields, exactly enough and too many. "a" gains
  // three empty fields and so three separators, and six fields are cut to the first four. Empty
  // fields in the middle keep their place, and multi-byte characters pass through unsplit.
  pm::mclb::Rows rows(4, kSep);
  struct Case {
    std::string in;
    std::string out;
    std::vector<std::string> fields;
  } cases[] = {
      {join({"a", "b", "c", "d"}), join({"a", "b", "c", "d"}), {"a", "b", "c", "d"}},
      {"a", join({"a", "", "", ""}), {"a", "", "", ""}},
      {join({"a", "", "c"}), join({"a", "", "c", ""}), {"a", "", "c", ""}},
      {"", join({"", "", "", ""}), {"", "", "", ""}},
      {join({"", "", "", "", ""}), join({"", "", "", ""}), {"", "", "", ""}},
      {join({"a", "b", "c", "d", "e", "f"}), join({"a", "b", "c", "d"}), {"a", "b", "c", "d"}},
      {join({"Ærø", "日本語", "", "x"}),
       join({"Ærø", "日本語", "", "x"}),
       {"Ærø", "日本語", "", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Emptied between cases so that the text under test is always row 0.
    rows.clear();
    rows.insert(0, c.in);
    EXPECT_EQ(rows.text(0), c.out);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rows.field(0, k), c.fields[static_cast<size_t>(k)]);
  }
}

// Waiting deletions must answer every query as if each deletion had been
// carried out at once: checked against a plain vector over random work.
TEST(MclbRows, WaitingDeletionsAnswerLikeImmediateOnes) {
  // The seed is fixed, and the generator's sequence is laid down by the C++ standard, so a failure
  // comes back at the same round and step that the assertion prints.
  std::mt19937 rng(16);
  for (int round = 0; round < 20; ++round) {
    pm::mclb::Rows rows(2, kSep);
    // The plain model of one row. Erasing it from the vector takes its text and selection away
    // together, which is the behaviour the row model has to match.
    struct Ref {
      std::string text;
      bool selected;
    };
    std::vector<Ref> ref;
    // Between 1 and 60 rows, so a round never starts empty.
    int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      std::string t = "r" + std::to_string(i) + kSep + "f";
      rows.insert(i, t);
      bool sel = rng() % 3 == 0;
      rows.set_selected(i, sel);
      ref.push_back({t, sel});
    }
    // Stops as soon as the last row is gone, because the remainder by ref.size() below would then
    // divide by zero.
    for (int step = 0; step < 80 && !ref.empty(); ++step) {
      auto i = static_cast<LONG>(rng() % ref.size());
      // Half of the steps erase, a quarter flip a selection, and the rest call compact one time in
      // four, about one step in sixteen overall. Deletions thus pile up for a while before they
      // are carried out, and flips hit row numbers that have shifted in the meantime.
      switch (rng() % 4) {
        case 0:
        case 1:
          rows.erase(i);
          ref.erase(ref.begin() + i);
          break;
        case 2:
          rows.set_selected(i, !ref[static_cast<size_t>(i)].selected);
          ref[static_cast<size_t>(i)].selected = !ref[static_cast<size_t>(i)].selected;
          break;
        default:
          if (rng() % 4 == 0) rows.compact();
          break;
      }
      // Count, texts and selection are compared in full after each step, not just at the end, so
      // the step that first goes wrong is the one reported.
      ASSERT_EQ(rows.count(), static_cast<LONG>(ref.size()));
      std::vector<LONG> want, got;
      for (size_t j = 0; j < ref.size(); ++j) {
        ASSERT_EQ(rows.text(static_cast<LONG>(j)), ref[j].text);
        if (ref[j].selected) want.push_back(static_cast<LONG>(j));
      }
      // The walk starts at LIT_FIRST and feeds each result back in, the same protocol as
      // LM_QUERYSELECTION, so it also checks that the selected rows come in ascending order.
      for (LONG j = rows.next_selected(LIT_FIRST); j != LIT_NONE; j = rows.next_selected(j))
        got.push_back(j);
      ASSERT_EQ(got, want) << "round " << round << " step " << step;
    }
  }
}

// ---- The list window -----------------------------------------------------------

class MclbTest : public WinTest {
 protected:
  // Makes the owner window that the lists are children of and report to. Its handler answers
  // WM_CONTROL and records it in notes; for other messages it returns false and leaves them
  // unanswered.
  void SetUp() override {
    WinTest::SetUp();
    Handler h = [this](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      if (msg == WM_CONTROL) {
        // The low half of mp1 is the control's id, the high half the notification code, and mp2
        // carries the window that sent it.
        notes.push_back({SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), HWNDFROMMP(mp2)});
        *r = nullptr;
        return true;
      }
      return false;
    };
    owner_ = make_window(HWND_DESKTOP, 50, 50, 700, 400, WS_VISIBLE, 0, HWND_TOP, &h);
    ASSERT_NE(owner_, 0u);
  }

  // Creates a list, fills it and leaves the fixture ready: cols_ and h_ describe this newest list,
  // and notes is empty. The generated rows set two fields, "song0" and "C:\m\0.mp3" for row 0, and
  // leave the other columns blank. The record is a by-value parameter that ends with this call, so
  // the list has to work without it afterwards.
  HWND make_list(ULONG style, MCLBINFO info = results_record(), int rows = 0) {
    HWND list = MCLBCreateWindow(owner_, owner_, WS_VISIBLE | style, 0, 0, 600, 300, HWND_TOP,
                                 kListId, &info);
    // A fatal assertion cannot be used in a function that returns a value, so the code goes on
    // after a failure and tests the handle again before it looks for columns.
    EXPECT_NE(list, 0u);
    for (int i = 0; i < rows; ++i) {
      std::string t = join({"song" + std::to_string(i), "C:\\m\\" + std::to_string(i) + ".mp3"});
      send(list, LM_INSERTITEM, lp(LIT_END), t.data());
    }
    pump(hab_);
    if (list != 0) {
      // Replaced on each call. click and row_point use these members, so after a second make_list
      // they act on the newer list. h_ is measured just once here and does not follow a later font
      // change.
      cols_ = children(list, WC_LISTBOX);
      h_ = row_height(cols_[0]);
    }
    // Drops what creating and filling the list reported, so a test that counts notifications sees
    // just those it caused itself.
    notes.clear();
    return list;
  }

  // Measures the text box of a single blank in the window's current font; top minus bottom is the
  // full character height, which the tests take as the height of a row.
  static LONG row_height(HWND col) {
    HPS hps = WinGetPS(col);
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(hps, 1, " ", TXTBOX_COUNT, box);
    WinReleasePS(hps);
    return box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
  }

  // The middle of row i in column list `col`, the row being on screen.
  POINTL row_point(HWND col, LONG i) const {
    LONG top = send(col, LM_QUERYTOPINDEX);
    RECTL rc;
    WinQueryWindowRect(col, &rc);
    // Window coordinates grow upwards, so rows count down from the top edge, with 2 pels above the
    // first one. With yTop 280, a row height of 16 and row 10 on top, the middle of row 12 is 280
    // - 2 - 32 - 8 = 238.
    return POINTL{12, rc.yTop - 2 - (i - top) * h_ - h_ / 2};
  }

  // Sends the same modifier keys with the move, the press and the release, as if they were held
  // all through the click. The row has to be on screen, since the point is worked out from the
  // current top row.
  void click(size_t column, LONG row, ULONG keys = 0) {
    POINTL p = row_point(cols_[column], row);
    PmTestMouse(cols_[column], p.x, p.y, PMT_MOVE, keys);
    PmTestMouse(cols_[column], p.x, p.y, PMT_BUTTON1DOWN, keys);
    PmTestMouse(cols_[column], p.x, p.y, PMT_BUTTON1UP, keys);
    pump(hab_);
  }

  // Keeps the order of arrival and any repeats, so comparing with a one-element vector proves that
  // a notification came exactly once.
  std::vector<USHORT> codes_from(USHORT id) const {
    std::vector<USHORT> v;
    for (const Note& n : notes)
      if (n.id == id) v.push_back(n.code);
    return v;
  }

  // One WM_CONTROL message as the owner received it.
  struct Note {
    USHORT id, code;
    HWND from;
  };
  // Filled by the owner's handler and emptied by make_list; a test clears it again before a step
  // whose notifications it wants to see alone.
  std::vector<Note> notes;
  HWND owner_ = 0;
  // Column lists of the newest list, left to right, so that cols_[k] belongs to column k.
  std::vector<HWND> cols_;
  // Row height in pels at the time make_list ran.
  LONG h_ = 0;
};

TEST_F(MclbTest, UnusableRecordsMakeNoWindow) {
  // Each case starts from a good record and spoils one field, so the refusal can be put down to
  // that field.
  struct Case {
    const char* what;
    void (*spoil)(MCLBINFO&);
  } cases[] = {
      {"size 167", [](MCLBINFO& i) { i.cb = 167; }},
      {"size 0", [](MCLBINFO& i) { i.cb = 0; }},
      {"no columns", [](MCLBINFO& i) { i.cColumns = 0; }},
      {"no titles", [](MCLBINFO& i) { i.pszTitles = nullptr; }},
      {"empty titles", [](MCLBINFO& i) { i.pszTitles = ""; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MCLBINFO info = results_record();
    c.spoil(info);
    EXPECT_EQ(
        MCLBCreateWindow(owner_, owner_, WS_VISIBLE, 0, 0, 100, 100, HWND_TOP, kListId, &info), 0u);
  }
  EXPECT_EQ(
      MCLBCreateWindow(owner_, owner_, WS_VISIBLE, 0, 0, 100, 100, HWND_TOP, kListId, nullptr), 0u);
  // Nor through the class directly.
  MCLBINFO bad = results_record();
  bad.cb = 100;
  MCLBINFO good = results_record();
  // A good list comes first, so the class exists when WinCreateWindow names it below and the 0
  // expected there comes from the short record.
  ASSERT_NE(MCLBCreateWindow(owner_, owner_, 0, 0, 0, 10, 10, HWND_TOP, 1, &good), 0u);
  EXPECT_EQ(
      WinCreateWindow(owner_, WC_MCLB, "", 0, 0, 0, 10, 10, owner_, HWND_TOP, 2, &bad, nullptr),
      0u);
}

TEST_F(MclbTest, ColumnListsAreListBoxesOwnedByTheListWindow) {
  HWND list = make_list(LS_HORZSCROLL | MCLBS_EXTENDEDSEL);
  EXPECT_EQ(class_of(list), "MCLBCls");
  ASSERT_EQ(cols_.size(), 9u);
  for (size_t k = 0; k < cols_.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(class_of(cols_[k]), "#7");
    EXPECT_EQ(WinQueryWindow(cols_[k], QW_OWNER), list);
    // Window ids start at 1 while MCLBM_QUERYCOLUMNLIST counts columns from 0, so column k has id
    // k + 1.
    EXPECT_EQ(WinQueryWindowUShort(cols_[k], QWS_ID), k + 1);
    EXPECT_EQ(
        HWNDFROMMP(WinSendMsg(list, MCLBM_QUERYCOLUMNLIST, lp(static_cast<LONG>(k)), nullptr)),
        cols_[k]);
    // The list's own style flag is MCLBS_EXTENDEDSEL; each column list has to be given the
    // matching list box flag.
    EXPECT_TRUE(WinQueryWindowULong(cols_[k], QWL_STYLE) & LS_EXTENDEDSEL);
  }
  EXPECT_EQ(WinWindowFromID(list, 1), cols_[0]);
  EXPECT_EQ(children(list, "MCLBFrm").size(), 9u);
  EXPECT_EQ(children(list, "MCLBSep").size(), 9u);  // one right of every column
  EXPECT_EQ(send(list, MCLBM_QUERYCOLUMNCOUNT), 9);

  // The first window word stays the program's: the kit works on with it changed.
  EXPECT_EQ(WinQueryWindowULong(list, QWL_USER), 0u);
  ASSERT_TRUE(WinSetWindowULong(list, QWL_USER, 0xDEADBEEF));
  std::string row = join({"a", "b"});
  EXPECT_EQ(send(list, LM_INSERTITEM, lp(LIT_END), row.data()), 0);
  EXPECT_EQ(send(list, LM_QUERYITEMCOUNT), 1);
  EXPECT_EQ(WinQueryWindowULong(list, QWL_USER), 0xDEADBEEFu);
}

TEST_F(MclbTest, NineFieldsGoInAndComeBackJoined) {
  // The cases feed rows with nine fields, fewer and none. Whatever goes in, the text that comes
  // back has nine fields and thus eight separators: "only" and "two" give 7 characters plus 8
  // separators, a length of 15.
  HWND list = make_list(0);
  const std::vector<std::string> nine = {
      "Song.mp3", "C:\\Music\\Song.mp3", "4711", "Title", "Artist", "Album", "1999", "Rock",
      "Comment"};
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {join(nine), join(nine)},
      {join({"only", "two"}), join({"only", "two", "", "", "", "", "", "", ""})},
      {join({"a", "", "", "d"}), join({"a", "", "", "d", "", "", "", "", ""})},
      {join({"", "b"}), join({"", "b", "", "", "", "", "", "", ""})},
      {"", join({"", "", "", "", "", "", "", "", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Emptying the list first makes each insert return index 0 and leaves one row in each column
    // list.
    send(list, LM_DELETEALL);
    EXPECT_EQ(send(list, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(c.in.c_str())), 0);
    EXPECT_EQ(send(list, LM_QUERYITEMTEXTLENGTH, lp(0)), static_cast<LONG>(c.out.size()));
    EXPECT_EQ(row_text(list, 0), c.out);
    // A column list gets a row even where its field is empty; otherwise row numbers would drift
    // apart between columns.
    for (HWND col : cols_) EXPECT_EQ(send(col, LM_QUERYITEMCOUNT), 1);
  }
  // A short buffer is cut and terminated; a missing row gives nothing.
  send(list, LM_DELETEALL);
  std::string full = join(nine);
  send(list, LM_INSERTITEM, lp(LIT_END), full.data());
  char buf[6];
  // The buffer has 6 bytes but the message is told 5. The filler in the last byte has to survive,
  // which shows that the copy and its terminator stay within the stated size.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(send(list, LM_QUERYITEMTEXT, MPFROM2LONG(0, 5), buf), 4);
  EXPECT_STREQ(buf, "Song");
  EXPECT_EQ(buf[5], 'x');
  // A missing row answers differently to the two messages: LIT_ERROR for the length, but 0 and an
  // empty string for the text. row_text relies on the negative length to tell a missing row from
  // an empty one.
  EXPECT_EQ(send(list, LM_QUERYITEMTEXTLENGTH, lp(1)), LIT_ERROR);
  EXPECT_EQ(send(list, LM_QUERYITEMTEXT, MPFROM2LONG(1, sizeof buf), buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(MclbTest, InsertPositionsHandlesAndRowMoves) {
  HWND list = make_list(0);
  // The cases build on each other. "one" and "three" are appended, "two" goes between them at 1,
  // and "zero" in front at 0. Index 99 lies past the end and appends as row 4. -7 is neither a row
  // nor one of the special positions, so it is refused and the list stays as it was.
  struct Case {
    LONG where;
    const char* text;
    LONG want;
  } cases[] = {{LIT_END, "one", 0}, {LIT_END, "three", 1}, {1, "two", 1},
               {0, "zero", 0},      {99, "end", 4},        {-7, "bad", LIT_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(send(list, LM_INSERTITEM, lp(c.where), const_cast<char*>(c.text)), c.want);
  }
  EXPECT_EQ(first_fields(list), (std::vector<std::string>{"zero", "one", "two", "three", "end"}));
  for (HWND col : cols_) EXPECT_EQ(send(col, LM_QUERYITEMCOUNT), 5);

  // A handle stays with its row when rows before it go.
  EXPECT_EQ(send(list, LM_SETITEMHANDLE, lp(3), MPFROMLONG(0xCAFE)), TRUE);
  EXPECT_EQ(send(list, LM_SETITEMHANDLE, lp(9), MPFROMLONG(1)), FALSE);
  EXPECT_EQ(send(list, LM_DELETEITEM, lp(0)), 4);
  EXPECT_EQ(static_cast<ULONG>(send(list, LM_QUERYITEMHANDLE, lp(2))), 0xCAFEu);
  EXPECT_EQ(send(list, LM_QUERYITEMHANDLE, lp(9)), 0);
  EXPECT_EQ(send(list, LM_DELETEITEM, lp(9)), 4);  // no such row: the count
  // Deletions may wait before they reach the column lists, so their counts are compared after the
  // pending messages have been handled.
  pump(hab_);
  for (HWND col : cols_) EXPECT_EQ(send(col, LM_QUERYITEMCOUNT), 4);
}

// Several rows in one message land where one insert each would put them,
// in every column, with the selection moving with its row.
TEST_F(MclbTest, MultipleInsertsGoWhereSingleOnesWould) {
  HWND list = make_list(MCLBS_EXTENDEDSEL);
  const char* start[] = {"a", "b"};
  // The record names the position and the number of rows, and the texts travel separately as an
  // array of pointers. The reply is the number of rows inserted, not an index.
  LBOXINFO first{LIT_END, 2, 0, 0};
  ASSERT_EQ(send(list, LM_INSERTMULTITEMS, &first, start), 2);
  send(list, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  // The list is not emptied between cases, so each expected result starts from the one before. The
  // sorted case meets rows that are out of order: "c" lands after "b" and before "e1" although "z"
  // stands above, and "0" goes to the front.
  struct Case {
    LONG where;
    std::vector<const char*> texts;
    LONG want;
    std::vector<std::string> rows;
  } cases[] = {
      {1, {"x", "y"}, 2, {"a", "x", "y", "b"}},
      {0, {"z"}, 1, {"z", "a", "x", "y", "b"}},
      {LIT_END, {"e1", "e2"}, 2, {"z", "a", "x", "y", "b", "e1", "e2"}},
      {99, {"far"}, 1, {"z", "a", "x", "y", "b", "e1", "e2", "far"}},
      {-7, {"bad"}, 0, {"z", "a", "x", "y", "b", "e1", "e2", "far"}},
      {LIT_SORTASCENDING, {"c", "0"}, 2, {"0", "z", "a", "x", "y", "b", "c", "e1", "e2", "far"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    LBOXINFO info{c.where, static_cast<ULONG>(c.texts.size()), 0, 0};
    EXPECT_EQ(send(list, LM_INSERTMULTITEMS, &info, const_cast<const char**>(c.texts.data())),
              c.want);
    EXPECT_EQ(first_fields(list), c.rows);
    for (HWND col : cols_)
      EXPECT_EQ(send(col, LM_QUERYITEMCOUNT), static_cast<LONG>(c.rows.size()));
    // Row "b" was selected at index 1 at the start. Its expected index is looked up in the wanted
    // rows, so after "x" and "y" go in at 1 the selection has to be on row 3, in the list and in
    // column 0.
    const auto b = std::find(c.rows.begin(), c.rows.end(), "b") - c.rows.begin();
    EXPECT_EQ(selection(list), (std::vector<LONG>{static_cast<LONG>(b)}));
    EXPECT_EQ(selection(cols_[0]), (std::vector<LONG>{static_cast<LONG>(b)}));
  }
  // Without texts the rows are empty.
  LBOXINFO blank{0, 2, 0, 0};
  // A null text array is allowed and still adds rows, while a null record adds none and answers 0.
  EXPECT_EQ(send(list, LM_INSERTMULTITEMS, &blank, nullptr), 2);
  EXPECT_EQ(row_text(list, 1), join({"", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(send(list, LM_INSERTMULTITEMS, nullptr, nullptr), 0);
}

TEST_F(MclbTest, SortedInsertsAndTextChangesWorkOnWholeRows) {
  HWND list = make_list(0);
  // The order ignores case, and an equal text goes behind the one already there: "bravo" comes
  // last and ends up after "Bravo".
  for (const char* first : {"delta", "Bravo", "alpha", "Charlie", "bravo"}) {
    std::string t = join({first, "x"});
    send(list, LM_INSERTITEM, lp(LIT_SORTASCENDING), t.data());
  }
  EXPECT_EQ(first_fields(list),
            (std::vector<std::string>{"alpha", "Bravo", "bravo", "Charlie", "delta"}));

  std::string t = join({"new", "", "fields"});
  // Changing a text neither sorts the row again nor merges it with the old one: "new" stays at row
  // 1 between "alpha" and "bravo", and fields it does not mention become empty. Row 5 does not
  // exist, hence FALSE.
  EXPECT_EQ(send(list, LM_SETITEMTEXT, lp(1), t.data()), TRUE);
  EXPECT_EQ(row_text(list, 1), join({"new", "", "fields", "", "", "", "", "", ""}));
  EXPECT_EQ(send(list, LM_SETITEMTEXT, lp(5), t.data()), FALSE);
  EXPECT_EQ(search_string(list, 0, LIT_FIRST, "new"), 1);
}

TEST_F(MclbTest, AFontOnTheListSetsEveryColumnsRowsAndTheBar) {
  HWND list = make_list(0, results_record(), 100);
  std::vector<HWND> bars = children(list, WC_SCROLLBAR);
  ASSERT_EQ(bars.size(), 1u);
  // The highest top row that still fills the page: 100 rows less those that fit whole. With a
  // window 259 pels high and rows of 16, (259 - 3) / 16 = 16 rows fit and the answer is 84. The
  // height is measured anew on each call because h_ still holds the old font's.
  auto last_page_start = [&] {
    RECTL rc;
    WinQueryWindowRect(cols_[0], &rc);
    return 100 - (rc.yTop - 3) / row_height(cols_[0]);
  };
  LONG before = row_height(cols_[0]);
  // The high half of the reply is the end of the bar's range, which has to match the last top row
  // and not the row count.
  EXPECT_EQ(SHORT2FROMMR(WinSendMsg(bars[0], SBM_QUERYRANGE, nullptr, nullptr)), last_page_start());

  const char font[] = "24.Helv";
  WinSetPresParam(list, PP_FONTNAMESIZE, sizeof font, const_cast<char*>(font));
  // The new font is measured after the pending messages are handled, so the columns have had their
  // chance to take it over.
  pump(hab_);
  ASSERT_GT(row_height(cols_[0]), before);
  for (HWND c : cols_) EXPECT_EQ(row_height(c), row_height(cols_[0]));
  EXPECT_EQ(SHORT2FROMMR(WinSendMsg(bars[0], SBM_QUERYRANGE, nullptr, nullptr)), last_page_start());
  // The titles grew with it: the rows start lower.
  SWP title{};
  WinQueryWindowPos(children(list, "MCLBFrm")[0], &title);
  RECTL rc;
  WinQueryWindowRect(list, &rc);
  EXPECT_GT(title.cy, before + 6);
  // With the origin at the bottom, y plus height is the title's upper edge; it stays at the top of
  // the list, so a taller title pushes the rows down.
  EXPECT_EQ(title.y + title.cy, rc.yTop);
  // Asks for the last row on top, which the columns cut back to the start of the last page.
  send(list, LM_SETTOPINDEX, lp(99));
  for (HWND c : cols_) EXPECT_EQ(send(c, LM_QUERYTOPINDEX), last_page_start());
}

// A search thread fills the list with WinSendMsg while the window's thread
// keeps handling its messages, removals and paints included.
TEST_F(MclbTest, RowsSentFromAnotherThreadArriveInOrder) {
  // The worker inserts 150 rows and waits, this thread deletes the first one, and the worker goes
  // on with the rest. The two atomics order these steps, so the index each insert should return is
  // known.
  HWND list = make_list(MCLBS_EXTENDEDSEL);
  constexpr LONG kRows = 300;
  std::atomic<LONG> sent{0};
  std::atomic<bool> removed{false};
  std::thread worker([&] {
    HAB hab = WinInitialize(0);
    // The worker needs a message queue of its own before it can send window messages.
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    for (LONG i = 0; i < kRows; ++i) {
      // Halfway the user removes the first row; the rows go on after it.
      while (i == kRows / 2 && !removed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::string t = join({"song" + std::to_string(i), "path" + std::to_string(i)});
      // Before the removal row i lands at index i, afterwards at i - 1. The flag cannot change
      // during an insert: it is set only once sent has reached the halfway mark, when the worker
      // is waiting. A wrong index ends the loop, sent stays short of the total, and pump_until
      // reports the failure.
      if (send(list, LM_INSERTITEM, lp(LIT_END), t.data()) != (removed.load() ? i - 1 : i)) break;
      sent.store(i + 1);
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  // A message sent from another thread is handled when the window's own thread fetches messages,
  // so this thread has to keep pumping or the worker would stay blocked in its first insert.
  EXPECT_TRUE(pump_until(
      hab_,
      [&] {
        if (!removed.load() && sent.load() == kRows / 2) {
          send(list, LM_DELETEITEM, lp(0));
          // Set after the deletion has returned, so the worker resumes against a list that has
          // already lost its first row.
          removed.store(true);
        }
        return sent.load() == kRows;
      },
      std::chrono::seconds(20)));
  worker.join();
  pump(hab_);
  // 300 rows were sent and one removed. "song0" is the one that went, so row 0 is "song1" and
  // "song299" is at 298.
  EXPECT_EQ(send(list, LM_QUERYITEMCOUNT), kRows - 1);
  for (HWND c : cols_) EXPECT_EQ(send(c, LM_QUERYITEMCOUNT), kRows - 1);
  EXPECT_EQ(row_text(list, 0).substr(0, 5), "song1");
  EXPECT_EQ(row_text(list, kRows - 2).substr(0, 7), "song299");
}

TEST_F(MclbTest, SelectionAndTopRowAreSharedByAllColumns) {
  HWND list = make_list(MCLBS_EXTENDEDSEL, results_record(), 60);
  EXPECT_EQ(send(list, LM_SELECTITEM, lp(4), MPFROMLONG(TRUE)), TRUE);
  EXPECT_EQ(send(list, LM_SELECTITEM, lp(7), MPFROMLONG(TRUE)), TRUE);
  EXPECT_EQ(send(list, LM_SELECTITEM, lp(60), MPFROMLONG(TRUE)), FALSE);
  EXPECT_EQ(selection(list), (std::vector<LONG>{4, 7}));
  EXPECT_EQ(selection(cols_[0]), (std::vector<LONG>{4, 7}));
  // LIT_NONE in place of a row takes the selection off every row.
  send(list, LM_SELECTITEM, lp(LIT_NONE), MPFROMLONG(FALSE));
  EXPECT_TRUE(selection(list).empty());

  // Collects the top row of each column list, so one comparison with nine equal numbers shows that
  // none lags behind.
  auto tops = [&] {
    std::vector<LONG> v;
    for (HWND c : cols_) v.push_back(send(c, LM_QUERYTOPINDEX));
    return v;
  };
  EXPECT_EQ(send(list, LM_SETTOPINDEX, lp(10)), TRUE);
  EXPECT_EQ(send(list, LM_QUERYTOPINDEX), 10);
  EXPECT_EQ(tops(), std::vector<LONG>(9, 10));
  EXPECT_EQ(send(list, LM_SETTOPINDEX, lp(60)), FALSE);

  // The shared scroll bar moves them all; so does column 0's own scrolling.
  std::vector<HWND> bars = children(list, WC_SCROLLBAR);
  ASSERT_EQ(bars.size(), 1u);
  // Sent as the shared bar itself would send it, with the bar's id in mp1 and the command in the
  // high half of mp2. One line down takes the top row from 10 to 11.
  WinSendMsg(list, WM_VSCROLL, MPFROMSHORT(WinQueryWindowUShort(bars[0], QWS_ID)),
             MPFROM2SHORT(0, SB_LINEDOWN));
  EXPECT_EQ(tops(), std::vector<LONG>(9, 11));
  send(cols_[0], LM_SETTOPINDEX, lp(20));
  EXPECT_EQ(tops(), std::vector<LONG>(9, 20));
  // Scrolling that starts inside a column also has to reach the bar's slider, not just the other
  // columns.
  EXPECT_EQ(send(bars[0], SBM_QUERYPOS), 20);

  // A click in the last column selects the whole row, for every column.
  click(8, 22);
  EXPECT_EQ(selection(list), (std::vector<LONG>{22}));
  EXPECT_EQ(selection(cols_[0]), (std::vector<LONG>{22}));
  // The keys then work on the whole list: every column follows the scroll.
  PmTestKey(VK_END, 0, 0);
  pump(hab_);
  EXPECT_EQ(selection(list), (std::vector<LONG>{59}));
  // How many rows fit depends on the font, so the final top row is read from column 0, and the
  // other columns and the bar are compared with it.
  LONG last_top = send(cols_[0], LM_QUERYTOPINDEX);
  EXPECT_GT(last_top, 20);
  EXPECT_EQ(tops(), std::vector<LONG>(9, last_top));
  EXPECT_EQ(send(bars[0], SBM_QUERYPOS), last_top);
}

TEST_F(MclbTest, ExtendedSelectionRulesAcrossColumns) {
  struct Click {
    size_t column;
    LONG row;
    ULONG keys;
  };
  // The clicks of a case fall in different columns, so the anchor has to belong to the list and
  // not to one column. In the last extended case row 1 is selected, Ctrl adds row 3 and makes it
  // the anchor, and Ctrl+Shift on row 6 adds 3 to 6, giving 1, 3, 4, 5, 6. With Shift alone row 1
  // would be dropped.
  struct Case {
    const char* what;
    ULONG style;
    std::vector<Click> clicks;
    std::vector<LONG> want;
  } cases[] = {
      {"plain click selects alone", MCLBS_EXTENDEDSEL, {{0, 2, 0}, {3, 5, 0}}, {5}},
      {"ctrl adds", MCLBS_EXTENDEDSEL, {{0, 2, 0}, {4, 5, KC_CTRL}}, {2, 5}},
      {"ctrl removes", MCLBS_EXTENDEDSEL, {{0, 2, 0}, {4, 5, KC_CTRL}, {6, 2, KC_CTRL}}, {5}},
      {"shift extends from the anchor",
       MCLBS_EXTENDEDSEL,
       {{1, 2, 0}, {8, 5, KC_SHIFT}},
       {2, 3, 4, 5}},
      {"shift upwards", MCLBS_EXTENDEDSEL, {{2, 6, 0}, {7, 3, KC_SHIFT}}, {3, 4, 5, 6}},
      {"shift from a ctrl click replaces",
       MCLBS_EXTENDEDSEL,
       {{0, 1, 0}, {3, 3, KC_CTRL}, {5, 6, KC_SHIFT}},
       {3, 4, 5, 6}},
      {"ctrl shift keeps the rest",
       MCLBS_EXTENDEDSEL,
       {{0, 1, 0}, {3, 3, KC_CTRL}, {5, 6, KC_SHIFT | KC_CTRL}},
       {1, 3, 4, 5, 6}},
      {"without the flag one row", 0, {{0, 2, 0}, {3, 5, KC_CTRL}, {6, 7, KC_SHIFT}}, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for each case, since selection and anchor carry over from one click to the next.
    HWND list = make_list(c.style, results_record(), 10);
    for (const Click& k : c.clicks) click(k.column, k.row, k.keys);
    EXPECT_EQ(selection(list), c.want);
    EXPECT_EQ(selection(cols_[0]), c.want);
    WinDestroyWindow(list);
  }
}

TEST_F(MclbTest, RemovingSelectedRowsKeepsTheRestInOrder) {
  struct Case {
    const char* what;
    std::vector<LONG> selected;
  } cases[] = {
      {"a few", {0, 7, 19}},
      {"many", {0, 1, 2, 3, 5, 8, 9, 10, 11, 12, 13, 17, 18, 19}},
      {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND list = make_list(MCLBS_EXTENDEDSEL, results_record(), 20);
    // Handles 100 to 119 mark the rows, so a handle that ends up on the wrong row shows even if
    // the texts are right.
    for (LONG i = 0; i < 20; ++i) send(list, LM_SETITEMHANDLE, lp(i), lp(100 + i));
    for (LONG i : c.selected) send(list, LM_SELECTITEM, lp(i), MPFROMLONG(TRUE));
    send(list, LM_SETTOPINDEX, lp(4));
    std::vector<std::string> want;
    std::vector<LONG> want_handles;
    // The expected texts and handles are read before anything is deleted, while the row numbers
    // still match those in the case.
    for (LONG i = 0; i < 20; ++i)
      if (std::find(c.selected.begin(), c.selected.end(), i) == c.selected.end()) {
        want.push_back(row_text(list, i));
        want_handles.push_back(100 + i);
      }

    // With updating switched off no paint comes between the deletions, so the queries that follow
    // meet the list with its deletions possibly still waiting.
    WinEnableWindowUpdate(list, FALSE);
    // Asks for the first selected row again each time, because a deletion renumbers the rows below
    // it. For 0, 7 and 19 the rows deleted are 0, then 6, then 17; going on from the old index
    // could skip rows.
    for (LONG i = send(list, LM_QUERYSELECTION, lp(LIT_FIRST)); i != LIT_NONE;
         i = send(list, LM_QUERYSELECTION, lp(LIT_FIRST)))
      send(list, LM_DELETEITEM, lp(i));
    // Before anything is drawn the list answers for the rows left.
    std::vector<std::string> got;
    std::vector<LONG> handles;
    for (LONG i = 0; i < send(list, LM_QUERYITEMCOUNT); ++i) {
      got.push_back(row_text(list, i));
      handles.push_back(send(list, LM_QUERYITEMHANDLE, lp(i)));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(handles, want_handles);
    WinEnableWindowUpdate(list, TRUE);
    pump(hab_);

    auto n = static_cast<LONG>(want.size());
    for (HWND col : cols_) EXPECT_EQ(send(col, LM_QUERYITEMCOUNT), n);
    EXPECT_TRUE(selection(cols_[0]).empty());
    // The top row stays on the row it showed, less the removed ones above it.
    LONG above = static_cast<LONG>(
        std::count_if(c.selected.begin(), c.selected.end(), [](LONG i) { return i < 4; }));
    RECTL rc;
    WinQueryWindowRect(cols_[0], &rc);
    // The top row cannot lie past the start of the last page. Removing 0, 7 and 19 takes one row
    // from above row 4, so the top becomes 3 unless the last page begins earlier.
    LONG last_top = std::max<LONG>(0, n - (rc.yTop - 3) / h_);
    // With no row left there is no top row to compare, so that case ends with the empty columns.
    if (n > 0) {
      EXPECT_EQ(send(list, LM_QUERYTOPINDEX), std::min(4 - above, last_top));
      // New rows go in after the remaining ones, everywhere.
      std::string t = join({"new", "row"});
      EXPECT_EQ(send(list, LM_INSERTITEM, lp(LIT_END), t.data()), n);
      for (HWND col : cols_) EXPECT_EQ(send(col, LM_QUERYITEMCOUNT), n + 1);
    }
    WinDestroyWindow(list);
  }
}

TEST_F(MclbTest, WidthsFollowTheRelativeSizes) {
  struct Case {
    const char* what;
    const ULONG* sizes;
    std::vector<double> shares;
  } cases[] = {
      {"given", kSizes, {20, 20, 8, 10, 10, 5, 5, 5, 2}},
      {"none", nullptr, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  // The columns share the width left over beside the vertical scroll bar.
  LONG view = 600 - WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MCLBINFO info = results_record();
    info.pulWidths = c.sizes;
    HWND list = make_list(0, info);
    double sum = 0;
    for (double s : c.shares) sum += s;
    LONG total = 0;
    for (int k = 0; k < 9; ++k) {
      LONG w = send(list, MCLBM_QUERYCOLUMNWIDTH, lp(k));
      // A share rarely comes out as a whole number of pels, so one pel of difference is allowed
      // for each column. The sum below has no such room: the rounding must leave no gap and no
      // overhang.
      EXPECT_NEAR(w, view * c.shares[static_cast<size_t>(k)] / sum, 1.0) << k;
      total += w;
    }
    EXPECT_EQ(total, view);
    WinDestroyWindow(list);
  }
}

TEST_F(MclbTest, DraggingASeparatorResizesItsColumn) {
  // In a plain list the two neighbours trade width and the total stays the same; with
  // LS_HORZSCROLL just the dragged column changes. The case with 1000 pels runs into the limit:
  // column 1 stops at 8 and column 0 gets what the two had together, less 8.
  struct Case {
    const char* what;
    ULONG style;
    LONG dx;
    LONG want0, want1;  // change of columns 0 and 1
  } cases[] = {
      {"wider, the neighbour gives", 0, 30, 30, -30},
      {"narrower, the neighbour takes", 0, -40, -40, 40},
      {"the neighbour keeps its least", 0, 1000, 0, 0},  // checked below
      {"scrolling lists grow instead", LS_HORZSCROLL, 30, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND list = make_list(c.style, results_record(), 5);
    LONG w0 = send(list, MCLBM_QUERYCOLUMNWIDTH, lp(0));
    LONG w1 = send(list, MCLBM_QUERYCOLUMNWIDTH, lp(1));
    // The leftmost separator stands at the right edge of column 0, so dragging it changes columns
    // 0 and 1.
    HWND sep = children(list, "MCLBSep").front();
    // Each event is handled before the next: the separator moves under the pointer.
    auto mouse = [&](LONG x, ULONG event) {
      PmTestMouse(sep, x, 50, event, 0);
      pump(hab_);
    };
    mouse(2, PMT_MOVE);
    mouse(2, PMT_BUTTON1DOWN);
    // Positions are relative to the separator, which moves along. For a drag of 30 the pointer
    // goes to 17, the separator follows by 15, and 17 is then another 15 further on. The release
    // at 2 is the spot where it was grabbed and adds nothing.
    mouse(2 + c.dx / 2, PMT_MOVE);
    mouse(2 + c.dx - c.dx / 2, PMT_MOVE);
    mouse(2, PMT_BUTTON1UP);
    LONG n0 = send(list, MCLBM_QUERYCOLUMNWIDTH, lp(0));
    LONG n1 = send(list, MCLBM_QUERYCOLUMNWIDTH, lp(1));
    if (c.dx == 1000) {
      EXPECT_EQ(n1, 8);
      EXPECT_EQ(n0 + n1, w0 + w1);
    } else {
      EXPECT_EQ(n0 - w0, c.want0);
      EXPECT_EQ(n1 - w1, c.want1);
    }
    // The column list and its title follow; the separator sits at the new edge.
    EXPECT_EQ(x_of(cols_[1]) + 2, n0);
    EXPECT_EQ(x_of(children(list, "MCLBFrm")[1]), n0);
    EXPECT_EQ(x_of(sep), n0 - 2);
    // Two moves took place, yet the owner hears of one change of size for the whole drag and of
    // nothing else.
    EXPECT_EQ(codes_from(kListId), std::vector<USHORT>{MCLBN_COLUMNSIZED});
    WinDestroyWindow(list);
  }
}

TEST_F(MclbTest, HorizontalScrollingMovesTheColumns) {
  HWND list = make_list(LS_HORZSCROLL, results_record(), 5);
  std::vector<HWND> bars = children(list, WC_SCROLLBAR);
  ASSERT_EQ(bars.size(), 2u);  // the shared vertical one and the horizontal one
  HWND hbar = 0;
  // A horizontal bar has no style bit of its own to test for, so it is found by the missing
  // vertical one.
  for (HWND b : bars)
    if (!(WinQueryWindowULong(b, QWL_STYLE) & SBS_VERT)) hbar = b;
  ASSERT_NE(hbar, 0u);
  USHORT hid = WinQueryWindowUShort(hbar, QWS_ID);
  auto hscroll = [&](USHORT cmd, SHORT pos = 0) {
    WinSendMsg(list, WM_HSCROLL, MPFROMSHORT(hid), MPFROM2SHORT(static_cast<USHORT>(pos), cmd));
  };
  // Everything fits: nothing to scroll.
  hscroll(SB_LINERIGHT);
  EXPECT_EQ(x_of(cols_[0]), -2);

  // In a list with LS_HORZSCROLL the other columns keep their widths, so widening column 0 to 400
  // pushes the total past the view and gives the bar something to scroll.
  ASSERT_EQ(send(list, MCLBM_SETCOLUMNWIDTH, lp(0), lp(400)), TRUE);
  LONG view = 600 - WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  LONG total = 0;
  for (int k = 0; k < 9; ++k) total += send(list, MCLBM_QUERYCOLUMNWIDTH, lp(k));
  ASSERT_GT(total, view);
  // Each step starts from the offset the last one left. A line is 8 pels and a page is the view
  // less 8. With a view of 584 and a total of 847 the offset goes 8, 0, 0, then 263 as the page is
  // cut off at the end, 263 again for the far slider position, and finally 10.
  struct Step {
    USHORT cmd;
    SHORT pos;
    LONG want;  // the offset afterwards
  } steps[] = {
      {SB_LINERIGHT, 0, 8},
      {SB_LINELEFT, 0, 0},
      {SB_LINELEFT, 0, 0},
      {SB_PAGERIGHT, 0, std::min(view - 8, total - view)},
      {SB_SLIDERPOSITION, 32000, total - view},
      {SB_SLIDERPOSITION, 10, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.cmd);
    hscroll(s.cmd, s.pos);
    EXPECT_EQ(x_of(cols_[0]), -2 - s.want);
    EXPECT_EQ(x_of(children(list, "MCLBFrm")[0]), -s.want);
  }
  EXPECT_EQ(send(hbar, SBM_QUERYPOS), 10);
  // Four of the six steps changed the offset; the second step left at 0 and the slider position
  // past the end changed nothing and are not reported.
  EXPECT_EQ(codes_from(kListId), std::vector<USHORT>(4, LN_SCROLL));

  // A column partly scrolled off still shows its rows' selection.
  LONG hilite = 0x3232FF;
  WinSetPresParam(list, PP_HILITEBACKGROUNDCOLOR, sizeof hilite, &hilite);
  send(list, LM_SELECTITEM, lp(2), MPFROMLONG(TRUE));
  WinUpdateWindow(owner_);
  // In the column list's own coordinates the cell starts at 2 and is 400 wide; 4 pels in from its
  // right edge gives 398.
  LONG right = 2 + 400 - 4;  // column 0's cell, clear of the text
  EXPECT_EQ(pel(cols_[0], right, row_point(cols_[0], 2).y), hilite);
  EXPECT_EQ(pel(cols_[0], right, row_point(cols_[0], 1).y), 0x000000);

  // Widths stay where mouse positions reach.
  EXPECT_EQ(send(list, MCLBM_SETCOLUMNWIDTH, lp(3), lp(0x7FFFFFFF)), FALSE);
  EXPECT_EQ(send(list, MCLBM_QUERYCOLUMNWIDTH, lp(3)), 32000);
  EXPECT_EQ(send(list, MCLBM_SETCOLUMNWIDTH, lp(3), lp(0)), FALSE);
  EXPECT_EQ(send(list, MCLBM_SETCOLUMNWIDTH, lp(9), lp(50)), FALSE);
}

// ---- Searching and typing ----------------------------------------------------------

TEST_F(MclbTest, SearchStringLooksAtTheFirstField) {
  HWND list = make_list(0);
  // The other fields hold what the searches look for, to show they are not read.
  for (const auto& row : std::vector<std::vector<std::string>>{{"Alpha", "beta"},
                                                               {"alphabet", "x"},
                                                               {"Beta", "Alpha"},
                                                               {"ALPHA", "ray"},
                                                               {"gamma ray", "Beta"}}) {
    std::string t = join(row);
    send(list, LM_INSERTITEM, lp(LIT_END), t.data());
  }
  // Each case gives flags, start row, text and the row wanted. The search begins after the start
  // row and wraps round: "alpha" from row 0 passes over "alphabet", which is no whole match, and
  // finds "ALPHA" at 3, while from row 3 it comes back to row 0.
  const std::vector<SearchCase> cases = {
      {0, LIT_FIRST, "alpha", 0},  // the whole field, any case
      {0, 0, "alpha", 3},          // after the start row
      {0, 3, "alpha", 0},          // and round
      {LSS_CASESENSITIVE, LIT_FIRST, "ALPHA", 3},
      {LSS_CASESENSITIVE, LIT_FIRST, "alpha", LIT_NONE},
      {0, LIT_FIRST, "alph", LIT_NONE},
      {LSS_PREFIX, 0, "alph", 1},
      {LSS_PREFIX | LSS_CASESENSITIVE, LIT_FIRST, "Al", 0},
      {LSS_PREFIX, LIT_FIRST, "ray", LIT_NONE},  // only the second field begins with it
      {LSS_SUBSTRING, LIT_FIRST, "RAY", 4},
      {LSS_SUBSTRING | LSS_CASESENSITIVE, LIT_FIRST, "RAY", LIT_NONE},
      {0, LIT_FIRST, "x", LIT_NONE},
      {0, 99, "beta", 2},  // a start past the rows: from the first
  };
  expect_searches(list, cases);
  // A column list searches its own column.
  EXPECT_EQ(search_string(cols_[1], 0, LIT_FIRST, "ALPHA"), 2);
  // Rows deleted but not yet taken out of the column lists count no more.
  send(list, LM_DELETEITEM, lp(0));
  // With the first row gone "ALPHA" has moved from 3 to 2 and "gamma ray" from 4 to 3. The answers
  // must follow the new numbering at once, without a pump in between.
  EXPECT_EQ(search_string(list, 0, LIT_FIRST, "alpha"), 2);
  EXPECT_EQ(search_string(list, 0, LIT_FIRST, "gamma ray"), 3);
}

// A typed character selects and shows the next row whose first field
// begins with it, whichever column it was typed in; the columns scroll as one.
TEST_F(MclbTest, TypingJumpsToTheNextRowBeginningWithTheCharacter) {
  // Each case starts with row 10 selected by a click, and each character searches on from the
  // selected row. "b" thus goes to 31, then 45, then wraps to 31; "q" matches nothing and leaves
  // row 10 selected.
  struct Case {
    const char* what;
    ULONG style;
    size_t column;  // where the first click goes
    const char* typed;
    std::vector<LONG> rows;  // the selected row after each character
  } cases[] = {
      {"a letter twice", 0, 3, "bb", {31, 45}},
      {"either case", 0, 0, "Bb", {31, 45}},
      {"round to the first", 0, 6, "bbb", {31, 45, 31}},
      {"a letter no row begins with", 0, 2, "q", {10}},
      {"a two-byte character", 0, 5, "\xC3\xA9\xC3\xA9", {38, 52}},
      {"not the letter it is based on", 0, 1, "e", {20}},
      {"in an extended list", MCLBS_EXTENDEDSEL, 8, "bb", {31, 45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND list = make_list(c.style);
    // Row 31 "bravo", 45 "Banjo", 38 "\xC3\x89cole", 52 "\xC3\xA9t\xC3\xA9", 20 "echo";
    // the rest begin with "n", all with "bravo" and "\xC3\xA9" in their other fields.
    for (LONG i = 0; i < 60; ++i) {
      // The text for row 38 is written as two literals because a hex escape takes in as many hex
      // digits as follow, and the "c" of "cole" would count as one.
      std::string first = i == 31   ? "bravo"
                          : i == 45 ? "Banjo"
                          : i == 38 ? "\xC3\x89"
                                      "cole"
                          : i == 52 ? "\xC3\xA9t\xC3\xA9"
                          : i == 20 ? "echo"
                                    : "n" + std::to_string(i);
      std::string t = join({first, "bravo", "\xC3\xA9"});
      send(list, LM_INSERTITEM, lp(LIT_END), t.data());
    }
    pump(hab_);
    click(c.column, 10);
    ASSERT_EQ(selection(list), (std::vector<LONG>{10}));
    std::vector<LONG> got;
    const std::string typed = c.typed;
    for (size_t i = 0; i < typed.size();) {
      // A set high bit is taken as the start of a two-byte UTF-8 character, which holds for the
      // texts in this table; a longer character would be cut in the middle.
      size_t len = (static_cast<unsigned char>(typed[i]) & 0x80) ? 2 : 1;
      PmTestType(typed.substr(i, len).c_str());
      pump(hab_);
      i += len;
      std::vector<LONG> sel = selection(list);
      // A jump replaces the old selection, in an extended list as well, so exactly one row is
      // selected after each character.
      ASSERT_EQ(sel.size(), 1u);
      got.push_back(sel[0]);
      // Shown, in every column.
      LONG top = send(list, LM_QUERYTOPINDEX);
      RECTL rc;
      WinQueryWindowRect(cols_[0], &rc);
      EXPECT_LE(top, sel[0]);
      // Divides the usable height by the row height, so a row that is cut off at the bottom does
      // not count as shown.
      EXPECT_LT(sel[0], top + (rc.yTop - 3) / h_);
      for (HWND col : cols_) EXPECT_EQ(send(col, LM_QUERYTOPINDEX), top);
    }
    EXPECT_EQ(got, c.rows);
    WinDestroyWindow(list);
  }
}

// The focus frame goes round the whole row: every column draws its top and
// bottom line, the last one its right edge, while the list has the focus.
TEST_F(MclbTest, TheFocusFrameSpansEveryColumn) {
  MCLBINFO info = results_record();
  info.pulWidths = nullptr;  // wide enough for a run of dots right of the text
  HWND list = make_list(MCLBS_EXTENDEDSEL, info, 10);
  // Pels unlike the row's background on row i's top line, right in column
  // k's cell, clear of its text (which reaches that line).
  auto dots = [&](size_t k, LONG i) {
    HWND col = cols_[k];
    RECTL rc;
    WinQueryWindowRect(col, &rc);
    LONG w = send(list, MCLBM_QUERYCOLUMNWIDTH, lp(static_cast<LONG>(k)));
    // This is the row's top line, not its middle: the same sum as in row_point without the last
    // half row.
    LONG y = rc.yTop - 2 - (i - send(col, LM_QUERYTOPINDEX)) * h_;
    // The background is sampled half a row lower in the same row, so the comparison holds for a
    // selected row and for an unselected one.
    LONG back = pel(col, w - 4, y - h_ / 2);
    int n = 0;
    // Looks at 20 pels near the cell's right edge. A dotted line colours about every other one, so
    // the tests ask for at least 8, whichever pel the pattern starts on.
    for (LONG x = w - 26; x < w - 6; ++x) n += pel(col, x, y) != back ? 1 : 0;
    return n;
  };
  // Non-dotted pels down the last column's cell at the view's right edge.
  auto right_edge = [&](LONG i) {
    HWND col = cols_.back();
    RECTL rc;
    WinQueryWindowRect(col, &rc);
    std::vector<HWND> bars = children(list, WC_SCROLLBAR);
    // Both positions are relative to the list, so their difference is the bar's left edge in the
    // column's coordinates; one pel less is the last visible one.
    LONG x = x_of(bars.at(0)) - x_of(col) - 1;
    LONG y = rc.yTop - 2 - (i - send(col, LM_QUERYTOPINDEX)) * h_;
    LONG back = pel(col, x - 6, y - h_ / 2);
    int n = 0;
    // Leaves out the first and last lines of the row, where the frame's top and bottom would be
    // counted as part of the edge.
    for (LONG d = 2; d < h_ - 2; ++d) n += pel(col, x, y - d) != back ? 1 : 0;
    return n;
  };
  // The click gives the list the focus and puts the cursor on row 2; the frame is looked for there
  // and must be missing from row 3.
  click(4, 2);
  WinUpdateWindow(owner_);
  pump(hab_);
  for (size_t k : {size_t{2}, size_t{5}, size_t{8}}) {
    SCOPED_TRACE(k);
    EXPECT_GE(dots(k, 2), 8);
    EXPECT_EQ(dots(k, 3), 0);
  }
  EXPECT_GE(right_edge(2), 2);
  EXPECT_EQ(right_edge(3), 0);

  // Ctrl+Down moves only the cursor: the frame moves in every column.
  PmTestKey(VK_DOWN, 0, KC_CTRL);
  pump(hab_);
  WinUpdateWindow(owner_);
  // The selection stays on row 2 while the frame goes to row 3, so the frame must follow the
  // cursor and not the selection.
  EXPECT_EQ(selection(list), (std::vector<LONG>{2}));
  for (size_t k : {size_t{2}, size_t{8}}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(dots(k, 2), 0);
    EXPECT_GE(dots(k, 3), 8);
  }
  EXPECT_GE(right_edge(3), 2);

  // Without the focus there is no frame.
  WinSetFocus(HWND_DESKTOP, owner_);
  pump(hab_);
  WinUpdateWindow(owner_);
  for (size_t k : {size_t{2}, size_t{8}}) EXPECT_EQ(dots(k, 3), 0);
  EXPECT_EQ(right_edge(3), 0);
}

TEST_F(MclbTest, NotificationsReachTheOwnerWithTheListId) {
  HWND list = make_list(MCLBS_EXTENDEDSEL, results_record(), 40);
  click(4, 3);
  std::vector<USHORT> got = codes_from(kListId);
  // Searches for the code instead of comparing the whole list, since a click may cause other
  // notifications too.
  EXPECT_NE(std::find(got.begin(), got.end(), LN_SELECT), got.end());
  for (const Note& n : notes) EXPECT_EQ(n.from, list);
  for (const Note& n : notes) EXPECT_EQ(n.id, kListId);

  notes.clear();
  POINTL p = row_point(cols_[6], 5);
  // LN_ENTER is the list box's notification for a double click, and it has to come from the list,
  // not from column 6.
  PmTestClick(cols_[6], p.x, p.y, 1, TRUE);
  pump(hab_);
  got = codes_from(kListId);
  EXPECT_NE(std::find(got.begin(), got.end(), LN_ENTER), got.end());
  EXPECT_EQ(selection(list), (std::vector<LONG>{5}));

  notes.clear();
  // Nine column lists change their top row here, but the owner is to hear of it once. The same
  // holds for the selection made below.
  send(list, LM_SETTOPINDEX, lp(2));
  EXPECT_EQ(codes_from(kListId), std::vector<USHORT>{LN_SCROLL});
  notes.clear();
  send(list, LM_SELECTITEM, lp(8), MPFROMLONG(TRUE));
  EXPECT_EQ(codes_from(kListId), std::vector<USHORT>{LN_SELECT});

  // Scrolled by a key in a column: one LN_SCROLL, the columns already together.
  notes.clear();
  std::vector<LONG> last_tops;
  // Takes the place of the fixture's handler and reads the last column's top row at the moment
  // LN_SCROLL arrives. Were the notification sent before the columns had moved, the value kept
  // here would be the old top.
  Handler h = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
    if (msg != WM_CONTROL) return false;
    notes.push_back({SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), list});
    if (SHORT2FROMMP(mp1) == LN_SCROLL) last_tops.push_back(send(cols_.back(), LM_QUERYTOPINDEX));
    *r = nullptr;
    return true;
  };
  set_handler(owner_, h);
  PmTestKey(VK_END, 0, 0);
  pump(hab_);
  got = codes_from(kListId);
  EXPECT_EQ(std::count(got.begin(), got.end(), LN_SCROLL), 1);
  LONG top = send(list, LM_QUERYTOPINDEX);
  // The top row was set to 2 above, so a larger value proves that the key did scroll.
  EXPECT_GT(top, 2);
  EXPECT_EQ(last_tops, std::vector<LONG>{top});
  notes.clear();
  // The cursor and the page are already at the end, so a second End moves nothing and must not
  // report a scroll.
  PmTestKey(VK_END, 0, 0);
  pump(hab_);
  got = codes_from(kListId);
  EXPECT_EQ(std::count(got.begin(), got.end(), LN_SCROLL), 0);
}

TEST_F(MclbTest, DragAndContextMessagesOfAColumnGoToTheListWindow) {
  HWND list = make_list(MCLBS_EXTENDEDSEL, results_record(), 10);
  struct Seen {
    ULONG msg;
    LONG x, y;
  };
  // Static, because the window procedure below is a lambda without captures, the kind that
  // converts to a plain function pointer, and can reach no local variables. Being static they
  // outlast one run of the test, hence the clear.
  static std::vector<Seen> seen;
  static PFNWP before = nullptr;
  seen.clear();
  before = WinSubclassWindow(list, [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_BEGINDRAG || msg == WM_ENDDRAG || msg == WM_CONTEXTMENU) {
      // The halves go through SHORT so that a position left of or below the list window stays
      // negative.
      seen.push_back(
          {msg, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))});
      // An arbitrary reply that the sender has to get back, which shows that a column passes on
      // the answer as well as the message.
      return MRFROMLONG(0x77);
    }
    return before(hwnd, msg, mp1, mp2);
  });
  struct Case {
    ULONG msg;
    size_t column;
  } cases[] = {{WM_BEGINDRAG, 0}, {WM_ENDDRAG, 3}, {WM_CONTEXTMENU, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    seen.clear();
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cols_[c.column], c.msg, MPFROM2SHORT(10, 20), nullptr)), 0x77u);
    ASSERT_EQ(seen.size(), 1u);
    POINTL want{10, 20};
    // The column sends the point in its own coordinates, and the list window has to see the same
    // spot in its own, so the expected values are mapped from one to the other.
    WinMapWindowPoints(cols_[c.column], list, &want, 1);
    EXPECT_EQ(seen[0].msg, c.msg);
    EXPECT_EQ(seen[0].x, want.x);
    EXPECT_EQ(seen[0].y, want.y);
  }
  // The mouse's own context menu and drag reach it too.
  seen.clear();
  POINTL p = row_point(cols_[2], 4);
  PmTestMouse(cols_[2], p.x, p.y, PMT_MOVE, 0);
  // Button 2 goes down and up on one spot, so a context menu is expected and no drag: exactly one
  // message is seen.
  PmTestMouse(cols_[2], p.x, p.y, PMT_BUTTON2DOWN, 0);
  PmTestMouse(cols_[2], p.x, p.y, PMT_BUTTON2UP, 0);
  pump(hab_);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].msg, WM_CONTEXTMENU);
}

TEST_F(MclbTest, TitlesAndRowsShowTheirColours) {
  HWND list = make_list(MCLBS_EXTENDEDSEL, results_record(), 3);
  LONG hilite = 0x3232FF;
  WinSetPresParam(list, PP_HILITEBACKGROUNDCOLOR, sizeof hilite, &hilite);
  send(list, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  WinUpdateWindow(WinQueryWindow(list, QW_PARENT));
  pump(hab_);
  HWND title = children(list, "MCLBFrm")[2];
  RECTL rc;
  WinQueryWindowRect(title, &rc);
  // Sampled near the title's left edge at half height, where the background from the creation
  // record should show.
  EXPECT_EQ(pel(title, 2, rc.yTop / 2), 0xFFFF00);
  for (size_t k : {size_t{0}, size_t{5}, size_t{8}}) {
    SCOPED_TRACE(k);
    // Right in the cell, clear of its text.
    LONG x = 2 + send(list, MCLBM_QUERYCOLUMNWIDTH, lp(static_cast<LONG>(k))) - 4;
    EXPECT_EQ(pel(cols_[k], x, row_point(cols_[k], 0).y), 0x000000);
    EXPECT_EQ(pel(cols_[k], x, row_point(cols_[k], 1).y), hilite);
    // Row 6 does not exist in a list of three. The point lies in the empty space below the rows,
    // which has to be painted in the list's background colour as well.
    EXPECT_EQ(pel(cols_[k], x, row_point(cols_[k], 6).y), 0x000000);
  }
}

}  // namespace
