// The entry field's editing model and layout, on plain strings: scripts of
// editing steps against the text and selection they must leave.
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/entryfield_edit.h"

namespace {

using pm::ctl::edit::Model;
using pm::ctl::edit::Move;
using pm::ctl::edit::Outcome;

// A step script, blank separated:
//   L R WL WR H E   caret motions, "+" in front extends the selection
//   BS DEL CLR      Backspace, Delete, delete the selection
//   OVR             overwrite mode on
//   S:a,b           select from anchor a to end b
//   W:p             select the word at p
//   T:text          type each character (whole UTF-8 sequences)
//   P:text          replace the selection (paste)
// Returns the outcome of the last edit step.
Outcome run(Model& m, const std::string& script) {
  std::istringstream in(script);
  std::string step;
  Outcome last = Outcome::unchanged;
  while (in >> step) {
    bool extend = step[0] == '+';
    std::string s = extend ? step.substr(1) : step;
    if (s == "L")
      m.move(Move::left, extend);
    else if (s == "R")
      m.move(Move::right, extend);
    else if (s == "WL")
      m.move(Move::word_left, extend);
    else if (s == "WR")
      m.move(Move::word_right, extend);
    else if (s == "H")
      m.move(Move::home, extend);
    else if (s == "E")
      m.move(Move::end, extend);
    else if (s == "BS")
      last = m.backspace();
    else if (s == "DEL")
      last = m.erase_forward();
    else if (s == "CLR")
      last = m.clear();
    else if (s == "OVR")
      m.set_overwrite(true);
    else if (s.rfind("S:", 0) == 0) {
      size_t comma = s.find(',');
      m.select(std::stoul(s.substr(2, comma - 2)), std::stoul(s.substr(comma + 1)));
    } else if (s.rfind("W:", 0) == 0)
      m.select_word(std::stoul(s.substr(2)));
    else if (s.rfind("T:", 0) == 0) {
      std::string t = s.substr(2);
      for (size_t i = 0; i < t.size();) {
        size_t len = 1;
        while (i + len < t.size() && (static_cast<unsigned char>(t[i + len]) & 0xC0) == 0x80) ++len;
        last = m.type(t[i] == '_' ? std::string_view(" ") : std::string_view(t).substr(i, len));
        i += len;
      }
    } else if (s.rfind("P:", 0) == 0)
      last = m.replace_selection(s.substr(2));
    else
      ADD_FAILURE() << "bad step " << step;
  }
  return last;
}

struct Case {
  const char* start;
  const char* script;
  const char* text;
  size_t anchor, caret;
};

class EditScript : public ::testing::TestWithParam<Case> {};

TEST_P(EditScript, LeavesTextAndSelection) {
  const Case& c = GetParam();
  Model m;
  m.set_limit(100);
  m.set_text(c.start);
  run(m, c.script);
  EXPECT_EQ(m.text(), c.text);
  EXPECT_EQ(m.anchor(), c.anchor);
  EXPECT_EQ(m.caret(), c.caret);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EditScript,
    ::testing::Values(
        // Typing and motion.
        Case{"", "T:abc", "abc", 3, 3}, Case{"abc", "T:x", "xabc", 1, 1},
        Case{"abc", "E L T:x", "abxc", 3, 3}, Case{"abc", "L L H R R R R", "abc", 3, 3},
        // Shift+motion selects; plain Left/Right collapse to the near side.
        Case{"abcdef", "E +L +L", "abcdef", 6, 4}, Case{"abcdef", "R +R +R L", "abcdef", 1, 1},
        Case{"abcdef", "R +R +R R", "abcdef", 3, 3}, Case{"abcdef", "E +H", "abcdef", 6, 0},
        Case{"abcdef", "S:2,5 +E", "abcdef", 2, 6},
        // Typing replaces the selection.
        Case{"abcdef", "S:1,4 T:X", "aXef", 2, 2}, Case{"abcdef", "S:4,1 T:X", "aXef", 2, 2},
        // Words: letters and digits, blank runs, punctuation runs.
        Case{"hello big world", "WR", "hello big world", 6, 6},
        Case{"hello big world", "WR WR WR", "hello big world", 15, 15},
        Case{"hello big world", "E WL", "hello big world", 10, 10},
        Case{"hello big world", "E +WL +WL", "hello big world", 15, 6},
        Case{"C:\\MP3\\song.lst", "WR WR WR", "C:\\MP3\\song.lst", 6, 6},
        Case{"C:\\MP3\\song.lst", "E WL WL", "C:\\MP3\\song.lst", 11, 11},
        Case{"caf\xe9 bar", "WR", "caf\xe9 bar", 5, 5},
        Case{"hello big world", "W:7", "hello big world", 6, 9},
        Case{"hello big world", "W:5", "hello big world", 5, 6}, Case{"a..b", "W:1", "a..b", 1, 3},
        Case{"word", "W:99", "word", 0, 4},
        // Deleting.
        Case{"abc", "E BS", "ab", 2, 2}, Case{"abc", "BS", "abc", 0, 0},
        Case{"abc", "DEL", "bc", 0, 0}, Case{"abc", "E DEL", "abc", 3, 3},
        Case{"abcdef", "S:1,3 BS", "adef", 1, 1}, Case{"abcdef", "S:1,3 DEL", "adef", 1, 1},
        Case{"abcdef", "S:3,1 CLR", "adef", 1, 1},
        // Overwrite replaces the character under the caret, appends at the end.
        Case{"abc", "OVR T:XY", "XYc", 2, 2}, Case{"abc", "OVR E T:XY", "abcXY", 5, 5},
        Case{"abcdef", "OVR S:1,4 T:X", "aXef", 2, 2},
        // Paste replaces the selection; positions past the end clamp.
        Case{"abcdef", "S:0,32000 P:new", "new", 3, 3}, Case{"abc", "E P:de", "abcde", 5, 5}));

// "aä€𝄞b": characters of 1, 2, 3 and 4 bytes at offsets 0, 1, 3, 6 and 10.
// Every motion and edit moves by whole characters and never stops inside one.
INSTANTIATE_TEST_SUITE_P(
    MultiByte, EditScript,
    ::testing::Values(
        Case{"aä€𝄞b", "E L", "aä€𝄞b", 10, 10}, Case{"aä€𝄞b", "E L L", "aä€𝄞b", 6, 6},
        Case{"aä€𝄞b", "E L L L L", "aä€𝄞b", 1, 1}, Case{"aä€𝄞b", "R R", "aä€𝄞b", 3, 3},
        Case{"aä€𝄞b", "R R R R", "aä€𝄞b", 10, 10}, Case{"aä€𝄞b", "E L BS", "aä€b", 6, 6},
        Case{"aä€𝄞b", "E L L BS", "aä𝄞b", 3, 3}, Case{"aä€𝄞b", "R R BS", "a€𝄞b", 1, 1},
        Case{"aä€𝄞b", "R DEL", "a€𝄞b", 1, 1}, Case{"aä€𝄞b", "R R DEL", "aä𝄞b", 3, 3},
        Case{"aä€𝄞b", "R R R DEL", "aä€b", 6, 6},
        // Shift+arrows select whole characters.
        Case{"aä€𝄞b", "R +R +R", "aä€𝄞b", 1, 6}, Case{"aä€𝄞b", "E +L +L", "aä€𝄞b", 11, 6},
        Case{"aä€𝄞b", "R +R +R T:x", "ax𝄞b", 2, 2},
        // A selection given inside a character starts at the character.
        Case{"aä€𝄞b", "S:2,5", "aä€𝄞b", 1, 3}, Case{"aä€𝄞b", "S:2,8 T:x", "ax𝄞b", 2, 2},
        Case{"aä€𝄞b", "S:7,99 CLR", "aä€", 6, 6},
        // Overwrite replaces a whole character with a whole character.
        Case{"aä€𝄞b", "R OVR T:x", "ax€𝄞b", 2, 2}, Case{"abc", "OVR T:€", "€bc", 3, 3},
        Case{"", "T:Björk", "Björk", 6, 6},
        // A letter and its combining accent are one character.
        Case{"e\xCC\x81x", "E L L", "e\xCC\x81x", 0, 0},
        Case{"e\xCC\x81x", "R", "e\xCC\x81x", 3, 3}, Case{"e\xCC\x81x", "E L BS", "x", 0, 0},
        // Words of any script.
        Case{"Кино группа", "WR", "Кино группа", 9, 9},
        Case{"Кино группа", "E WL", "Кино группа", 9, 9},
        Case{"Кино группа", "W:3", "Кино группа", 0, 8},
        // A Windows-1252 byte is one character of its own.
        Case{"D\xE9j\xE0", "R R BS", "Dj\xE0", 1, 1}));

TEST(EditModel, RefusesToGrowPastTheLimit) {
  struct Limit {
    const char* start;
    size_t limit;
    const char* script;
    Outcome outcome;
    const char* text;
  };
  const Limit cases[] = {
      {"abc", 4, "E T:d", Outcome::changed, "abcd"},
      {"abcd", 4, "E T:e", Outcome::overflow, "abcd"},
      {"abcd", 4, "S:1,2 T:X", Outcome::changed, "aXcd"},  // same length
      {"abcd", 4, "OVR H T:X", Outcome::changed, "Xbcd"},
      {"abcd", 4, "OVR E T:X", Outcome::overflow, "abcd"},
      {"ab", 4, "E P:cde", Outcome::overflow, "ab"},  // a paste goes whole or not at all
      {"ab", 4, "S:0,2 P:cdef", Outcome::changed, "cdef"},
      // Text the program set past the limit stays; edits may shrink it, not grow it.
      {"abcdef", 4, "E BS", Outcome::changed, "abcde"},
      {"abcdef", 4, "E T:g", Outcome::overflow, "abcdef"},
      {"abcdef", 4, "S:0,2 T:X", Outcome::changed, "Xcdef"},
      // The limit counts bytes, and what does not fit whole is refused whole.
      {"ab", 3, "E T:ä", Outcome::overflow, "ab"},
      {"ab", 4, "E T:ä", Outcome::changed, "abä"},
      {"a", 4, "E T:€", Outcome::changed, "a€"},
      {"a", 4, "E T:𝄞", Outcome::overflow, "a"},
      {"a", 5, "E T:𝄞", Outcome::changed, "a𝄞"},
      {"a", 6, "E P:€€", Outcome::overflow, "a"},
      {"a€", 5, "S:1,4 T:𝄞", Outcome::changed, "a𝄞"},  // 3 bytes become 4: fits in 5
  };
  for (const Limit& c : cases) {
    Model m;
    m.set_text(c.start);
    m.set_limit(c.limit);
    EXPECT_EQ(run(m, c.script), c.outcome) << c.start << " / " << c.script;
    EXPECT_EQ(m.text(), c.text) << c.start << " / " << c.script;
  }
}

TEST(EditModel, DefaultLimitIs32) {
  Model m;
  for (int i = 0; i < 32; ++i) ASSERT_EQ(m.type("x"), Outcome::changed);
  EXPECT_EQ(m.type("x"), Outcome::overflow);
  EXPECT_EQ(m.text().size(), 32u);
}

TEST(EditModel, ReadOnlyRefusesEveryEditButKeepsSelecting) {
  Model m;
  m.set_text("hello");
  m.set_readonly(true);
  for (const char* script : {"T:x", "E BS", "DEL", "S:0,2 CLR", "S:0,5 P:zz", "H OVR T:Q"}) {
    EXPECT_EQ(run(m, script), Outcome::readonly) << script;
    EXPECT_EQ(m.text(), "hello") << script;
  }
  run(m, "H +WR");
  EXPECT_EQ(m.selection(), "hello");
}

TEST(EditModel, SingleLineTakesTheFirstLineOfClipboardText) {
  EXPECT_EQ(pm::ctl::edit::single_line("one\r\ntwo"), "one");
  EXPECT_EQ(pm::ctl::edit::single_line("one\ntwo"), "one");
  EXPECT_EQ(pm::ctl::edit::single_line("a\tb\x01"
                                       "c\x7f"),
            "a bc");
  EXPECT_EQ(pm::ctl::edit::single_line("caf\xe9"), "caf\xe9");
}

// ---- Layout ------------------------------------------------------------------

// Offsets of n characters of w pixels each, one byte each, and their stops.
std::vector<double> uniform(size_t n, double w) {
  std::vector<double> x(n + 1);
  for (size_t i = 0; i <= n; ++i) x[i] = static_cast<double>(i) * w;
  return x;
}
std::vector<bool> every(size_t n) {
  return std::vector<bool>(n + 1, true);
}

TEST(EditLayout, ScrollKeepsTheCaretInside) {
  auto x = uniform(20, 10);  // 200 px of text
  struct Scroll {
    size_t first, caret;
    bool jump;
    size_t want;
  };
  // A 50 px field shows five characters.
  const Scroll cases[] = {
      {0, 3, false, 0},  // inside already
      {0, 5, false, 0},  // just at the right edge
      {0, 6, false, 1},  // least scroll
      {0, 12, false, 7},
      {0, 12, true, 9},   // a jump leaves a third of the field free right of the caret
      {10, 8, false, 8},  // caret left of the view
      {10, 8, true, 7},   // a jump shows a third of the width before it
      {10, 0, true, 0},
      {18, 20, false, 15},  // pulled back so the end of the text meets the right edge
  };
  for (const Scroll& c : cases)
    EXPECT_EQ(pm::ctl::edit::scroll_to(x, every(20), c.first, c.caret, 50, c.jump), c.want)
        << "first " << c.first << " caret " << c.caret << " jump " << c.jump;
}

TEST(EditLayout, ShortTextIsNeverScrolled) {
  EXPECT_EQ(pm::ctl::edit::scroll_to(uniform(3, 10), every(3), 2, 3, 100, false), 0u);
}

TEST(EditLayout, PositionIsTheNearestCharacterBoundary) {
  auto x = uniform(6, 10);
  struct Hit {
    size_t first;
    double px;
    size_t want;
  };
  const Hit cases[] = {{0, 0, 0},   {0, 4, 0},  {0, 6, 1}, {0, 24, 2},  {0, 26, 3},  {0, 59, 6},
                       {0, 500, 6}, {0, -5, 0}, {3, 0, 3}, {3, -12, 2}, {3, -40, 0}, {3, 14, 4}};
  for (const Hit& h : cases)
    EXPECT_EQ(pm::ctl::edit::position_at(x, every(6), h.first, h.px), h.want)
        << "first " << h.first << " px " << h.px;
}

// "aéb€c": one-byte, two-byte and three-byte characters, 10 px each; only
// the stops 0 1 3 4 7 8 can be answered.
TEST(EditLayout, MultiByteCharactersAreNeverEnteredOrSplit) {
  const std::vector<double> x = {0, 10, 10, 20, 30, 30, 30, 40, 50};
  const std::vector<bool> stops = {true, true, false, true, true, false, false, true, true};
  struct Hit {
    size_t first;
    double px;
    size_t want;
  } hits[] = {{0, 14, 1}, {0, 16, 3}, {0, 24, 3}, {0, 26, 4}, {0, 34, 4}, {0, 36, 7}, {3, 4, 3}};
  for (const Hit& h : hits)
    EXPECT_EQ(pm::ctl::edit::position_at(x, stops, h.first, h.px), h.want)
        << "first " << h.first << " px " << h.px;
  // A 20 px field scrolled to the end of the text starts on a whole character.
  for (size_t caret : {4u, 7u, 8u}) {
    size_t first = pm::ctl::edit::scroll_to(x, stops, 0, caret, 20, false);
    EXPECT_TRUE(stops[first]) << "caret " << caret << " first " << first;
    EXPECT_LE(x[caret] - x[first], 20) << "caret " << caret;
  }
  // A first character inside a sequence is taken back to its start.
  EXPECT_EQ(pm::ctl::edit::scroll_to(x, stops, 5, 7, 100, false), 0u);
  EXPECT_TRUE(stops[pm::ctl::edit::scroll_to(x, stops, 6, 8, 15, false)]);
}

}  // namespace
