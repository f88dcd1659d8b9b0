// Font names, the faces they map to and line layout, without windows.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpi/font.h"
#include "gpi/text.h"

namespace {

using pm::gpi::fit_line;
using pm::gpi::Line;
using pm::gpi::parse_font_name;

TEST(FontName, ParsesSizeFaceAndAttributes) {
  struct Case {
    const char* text;
    bool ok;
    int decipoints;
    const char* face;
    bool bold, italic;
  } cases[] = {
      {"8.Helv", true, 80, "Helv", false, false},
      {"9.WarpSans Bold", true, 90, "WarpSans", true, false},
      {"24.Tms Rmn Bold", true, 240, "Tms Rmn", true, false},
      {"10.System Proportional", true, 100, "System Proportional", false, false},
      {"12.Helv Bold Italic", true, 120, "Helv", true, true},
      {"12.Helv italic bold", true, 120, "Helv", true, true},
      {"10.Helv.Bold", true, 100, "Helv", true, false},
      {" 8.Helv ", true, 80, "Helv", false, false},
      {"Helv", false, 0, "", false, false},
      {".Helv", false, 0, "", false, false},
      {"0.Helv", false, 0, "", false, false},
      {"8.", false, 0, "", false, false},
      {"x8.Helv", false, 0, "", false, false},
      {"8.Bold", true, 80, "Bold", false, false},  // a lone word is the face
  };
  for (const Case& c : cases) {
    auto n = parse_font_name(c.text);
    ASSERT_EQ(n.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(n->decipoints, c.decipoints) << c.text;
    EXPECT_EQ(n->face, c.face) << c.text;
    EXPECT_EQ(n->bold, c.bold) << c.text;
    EXPECT_EQ(n->italic, c.italic) << c.text;
  }
}

TEST(FontName, ClassicFacesMapToLookAlikes) {
  struct Case {
    const char* face;
    const char* first;
  } cases[] = {
      {"Helv", "Nimbus Sans"},
      {"helvetica", "Nimbus Sans"},
      {"System Proportional", "Nimbus Sans"},
      {"Tms Rmn", "Nimbus Roman"},
      {"Times New Roman", "Nimbus Roman"},
      {"Courier", "Nimbus Mono PS"},
      {"System Monospaced", "Nimbus Mono PS"},
      {"WarpSans", "WarpSans"},
  };
  for (const Case& c : cases) {
    auto list = pm::gpi::candidate_families(c.face);
    ASSERT_FALSE(list.empty()) << c.face;
    EXPECT_EQ(list.front(), c.first) << c.face;
  }
  // An unknown face falls back to the Helv list.
  auto warp = pm::gpi::candidate_families("WarpSans");
  auto helv = pm::gpi::candidate_families("Helv");
  ASSERT_EQ(warp.size(), helv.size() + 1);
  EXPECT_TRUE(std::equal(helv.begin(), helv.end(), warp.begin() + 1));
}

TEST(FontName, FontsAreCachedPerNameAndSize) {
  auto a = pm::gpi::font_by_name("10.Helv");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pm::gpi::font_by_name("10.helv"), a);
  EXPECT_NE(pm::gpi::font_by_name("12.Helv"), a);
  EXPECT_NE(pm::gpi::font_by_name("10.Helv Bold"), a);
  EXPECT_EQ(pm::gpi::font_by_name("Helv"), nullptr);
}

// Every byte one unit wide; with mnemonics a '~' takes the next character
// literally and no room itself.
pm::gpi::Measure units(bool mnemonic) {
  return [mnemonic](std::string_view text) {
    double w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (mnemonic && text[i] == '~' && ++i >= text.size()) break;
      w += 1;
    }
    return w;
  };
}

TEST(LineLayout, FitsWholeWordsAndCountsWhatWasProcessed) {
  struct Case {
    const char* text;
    double width;
    bool wordbreak, mnemonic;
    size_t count, shown;
  } cases[] = {
      {"alpha beta gamma", 100, true, false, 16, 16},  // all fits
      {"alpha beta gamma", 10, true, false, 11, 10},   // "alpha beta" + its blank
      {"alpha beta gamma", 12, true, false, 11, 10},
      {"alpha beta gamma", 16, true, false, 16, 16},
      {"alpha beta gamma", 5, true, false, 6, 5},
      {"alpha beta gamma", 3, true, false, 6, 5},     // one word always goes, cut
      {"alpha   beta", 9, true, false, 8, 5},         // every blank before the next word
      {"  lead word", 6, true, false, 7, 6},          // leading blanks stay with the word
      {"alpha beta gamma", 3, false, false, 16, 16},  // no word break: the whole line
      {"one\ntwo", 100, false, false, 4, 3},          // a line ends at its break
      {"one\r\ntwo", 100, true, false, 5, 3},
      {"one two\nthree", 4, true, false, 4, 3},
      {"two\n", 3, true, false, 4, 3},
      {"~File open", 9, true, true, 10, 10},  // '~' takes no room
      {"~File open", 9, true, false, 6, 5},   // but it does without mnemonics
      {"", 10, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    Line l = fit_line(c.text, units(c.mnemonic), c.width, c.wordbreak);
    EXPECT_EQ(l.count, c.count) << '"' << c.text << "\" width " << c.width;
    EXPECT_EQ(l.shown, c.shown) << '"' << c.text << "\" width " << c.width;
  }
}

// Valid UTF-8 shows as it is; every byte of an invalid run as its
// Windows-1252 character; tabs as blanks; other controls as nothing.
TEST(DisplayText, ShowsUtf8AndStrayBytesAsWindows1252) {
  struct Case {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"Björk – 久石譲 𝄞", "Björk – 久石譲 𝄞"},
      {"D\xE9j\xE0", "Déjà"},
      {"\x80\x96\x9F", "€–Ÿ"},
      {"\x81\x8D", "\uFFFD\uFFFD"},       // open in Windows-1252
      {"\xC0\xAF", "À¯"},                 // an overlong '/'
      {"\xED\xA0\x80", "í\u00A0€"},       // a surrogate
      {"\xE2\x82", "â‚"},                 // cut short
      {"\xF4\x90\x80\x80", "ô\uFFFD€€"},  // past U+10FFFF
      {"\xC3\xA9\xE9\xC3\xA9", "ééé"},    // valid, stray, valid
      {"a\tb\x01"
       "c\x7F\xC2\x85",
       "a bc"},  // controls, C1 included
  };
  for (const Case& c : cases) EXPECT_EQ(pm::gpi::display_text(c.bytes), c.shown) << c.bytes;

  std::vector<size_t> index;
  EXPECT_EQ(pm::gpi::display_text("a\x01\xE9€", &index), "aé€");
  EXPECT_EQ(index, (std::vector<size_t>{0, 1, 1, 3, 3, 3, 6}));
}

TEST(DisplayText, CaretStopsBetweenWholeCharacters) {
  struct Case {
    const char* bytes;
    std::vector<size_t> stops;
  } cases[] = {
      {"aä€𝄞b", {0, 1, 3, 6, 10, 11}},
      {"e\xCC\x81x", {0, 3, 4}},  // a letter with its combining accent is one
      {"D\xE9j", {0, 1, 2, 3}},
      {"a\x01"
       "b",
       {0, 1, 2, 3}},
      {"", {0}},
  };
  for (const Case& c : cases) {
    std::vector<bool> stops = pm::gpi::cursor_stops(c.bytes);
    std::vector<size_t> at;
    for (size_t i = 0; i < stops.size(); ++i)
      if (stops[i]) at.push_back(i);
    EXPECT_EQ(at, c.stops) << c.bytes;
  }
}

TEST(DisplayText, CaretOffsetsGrowByWholeCharactersToTheWidth) {
  auto font = pm::gpi::font_by_name("10.Helv");
  ASSERT_NE(font, nullptr);
  for (std::string text : {"Björk", "Кино и 久石譲", "D\xE9j\xE0 vu", "e\xCC\x81x"}) {
    std::vector<double> x = pm::gpi::caret_offsets(*font, text);
    std::vector<bool> stops = pm::gpi::cursor_stops(text);
    ASSERT_EQ(x.size(), text.size() + 1) << text;
    EXPECT_EQ(x.front(), 0) << text;
    EXPECT_EQ(x.back(), font->width(text)) << text;
    for (size_t i = 1; i <= text.size(); ++i) {
      if (stops[i])
        EXPECT_GT(x[i], x[i - 1]) << text << " at " << i;
      else
        EXPECT_EQ(x[i], x[i - 1]) << text << " inside a character at " << i;
      EXPECT_EQ(x[i], std::floor(x[i])) << text << ": whole pixels";
    }
  }
}

}  // namespace
