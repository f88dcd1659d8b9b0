// The shared helpers: path parts, entry kinds, white-space folding,
// character removal, UTF-8 cuts and digit grouping as tables; the existence test on
// files, directories and desktop objects; and the reporting allocation's
// "Mem Error" box.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/helpers.h"
#include "pm/ctl_frame.h"
#include "pm/dlg.h"
#include "pm/shell.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/dlg/dlg_support.h"
#include "support/msglog.h"

namespace {

namespace fs = std::filesystem;

struct PartsCase {
  const char* path;
  const char* drive_dir;
  const char* name_ext;
  const char* ext;
  const char* name;
};

const PartsCase kParts[] = {
    {"C:\\MUSIC\\a.b.mp3", "C:\\MUSIC\\", "a.b.mp3", ".mp3", "a.b"},
    {"song", "", "song", "", "song"},
    {"", "", "", "", ""},
    {"C:song.mp3", "C:", "song.mp3", ".mp3", "song"},
    {"C:\\lirvan\\lirvan", "C:\\lirvan\\", "lirvan", "", "lirvan"},
    // Slashes count as much as backslashes, and the last one of either wins.
    {"D:/mp3/rock\\x.MP3", "D:/mp3/rock\\", "x.MP3", ".MP3", "x"},
    // A dot in a directory starts no extension.
    {"C:\\v1.2\\readme", "C:\\v1.2\\", "readme", "", "readme"},
    {"C:\\music\\", "C:\\music\\", "", "", ""},
    {"C:\\music\\.hidden", "C:\\music\\", ".hidden", ".hidden", ""},
    {"name.", "", "name.", ".", "name"},
    // Only a colon in second place makes a drive.
    {"ab:c.txt", "", "ab:c.txt", ".txt", "ab:c"},
};

TEST(PathParts, SplitByDriveDirectoryLastDotAndName) {
  for (const PartsCase& c : kParts) {
    SCOPED_TRACE(c.path);
    char out[260];
    ASSERT_TRUE(PathDriveDir(c.path, out, sizeof out));
    EXPECT_STREQ(out, c.drive_dir);
    ASSERT_TRUE(PathNameExt(c.path, out, sizeof out));
    EXPECT_STREQ(out, c.name_ext);
    ASSERT_TRUE(PathExt(c.path, out, sizeof out));
    EXPECT_STREQ(out, c.ext);
    ASSERT_TRUE(PathName(c.path, out, sizeof out));
    EXPECT_STREQ(out, c.name);
  }
}

TEST(PathParts, APartThatDoesNotFitIsRefusedNotCut) {
  const char* path = "C:\\MUSIC\\song.mp3";
  char out[9];  // "C:\MUSIC\" needs ten bytes
  std::memset(out, 'x', sizeof out);
  EXPECT_FALSE(PathDriveDir(path, out, sizeof out));
  EXPECT_STREQ(out, "");
  char exact[10];
  EXPECT_TRUE(PathDriveDir(path, exact, sizeof exact));
  EXPECT_STREQ(exact, "C:\\MUSIC\\");
  char small[4];
  EXPECT_FALSE(PathExt(path, small, sizeof small));
  EXPECT_STREQ(small, "");
}

struct KindCase {
  const char* text;
  bool stream;
  bool mp3;
  bool playable;
};

const KindCase kKinds[] = {
    {"http://radio.example:8000/live", true, false, true},
    {"HTTP://RADIO", true, false, true},
    {"hTtPs://secure.example/x.mp3", true, true, true},
    {"htt", false, false, false},
    {"", false, false, false},
    {"ftp://host/a.mp3", false, true, true},
    {"C:\\MUSIC\\a.Mp3", false, true, true},
    {"C:\\MUSIC\\a.mp2", false, false, false},
    {"C:\\MUSIC\\a.mp3x", false, false, false},
    {"C:\\MUSIC\\a.mp", false, false, false},
    {"C:\\MUSIC.MP3\\readme", false, false, false},
    {"C:\\MUSIC\\a.mp3.txt", false, false, false},
    {"C:\\MUSIC\\.mp3", false, true, true},
};

TEST(EntryKinds, StreamAddressMp3NameAndPlayableIgnoreCase) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsStreamAddress(c.text) != FALSE, c.stream);
    EXPECT_EQ(IsMp3Name(c.text) != FALSE, c.mp3);
    EXPECT_EQ(IsPlayable(c.text) != FALSE, c.playable);
  }
  EXPECT_FALSE(IsStreamAddress(nullptr));
  EXPECT_FALSE(IsMp3Name(nullptr));
}

class OnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lirvan-helpers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "Music");
    std::ofstream(dir_ / "Music" / "Song.mp3") << "x";
    // Desktop objects live under the data home; keep them in the test's own.
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& rest) const { return (dir_ / rest).string(); }
  fs::path dir_;
};

TEST_F(OnDisk, ExistenceHoldsForFilesDirectoriesAndObjects) {
  ASSERT_NE(WinCreateObject("WPProgram", "Volume", "NOTVISIBLE=YES;EXENAME=x;OBJECTID=<LIRVAN_T>",
                            "<WP_NOWHERE>", 0),
            0u);
  const struct {
    std::string text;
    bool exists;
  } cases[] = {
      {at("Music/Song.mp3"), true},
      {at("Music"), true},
      {at("Music/"), true},
      // Names are found whatever their case, as the file system of old did.
      {at("music/song.MP3"), true},
      {"<LIRVAN_T>", true},
      {at("Music/Gone.mp3"), false},
      {"<LIRVAN_NONE>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Exists(c.text.c_str()) != FALSE, c.exists);
  }
  EXPECT_FALSE(Exists(nullptr));
}

TEST_F(OnDisk, AvailableIsAStreamAddressOrSomethingThatExists) {
  EXPECT_TRUE(IsAvailable(at("Music/Song.mp3").c_str()));
  EXPECT_TRUE(IsAvailable("http://nowhere.invalid/stream"));
  EXPECT_FALSE(IsAvailable(at("Music/Gone.mp3").c_str()));
  EXPECT_FALSE(IsAvailable(""));
}

TEST(WhiteSpace, FoldingDropsEndsAndMakesInnerRunsOneBlank) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"   Artist\t-\r\nTitle", "Artist - Title"},
      {"\v\f one  two \t three \r\n", "one two three"},
      {"word", "word"},
      {" \t\r\n\v\f ", ""},
      {"", ""},
      // Only the six ASCII white-space characters fold; others are text.
      {"a\x01 b\xa0", "a\x01 b\xa0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string buf = c.in;
    FoldWhiteSpace(buf.data());
    EXPECT_STREQ(buf.c_str(), c.out);
  }
}

TEST(CharRemoval, RemovesEverySetMemberAndClosesTheGaps) {
  const struct {
    const char* in;
    const char* set;
    const char* out;
  } cases[] = {
      {"03:25", ":", "0325"}, {"1:02:03", ":", "10203"}, {"::", ":", ""},
      {"abc", "", "abc"},     {"a-b_c-d", "-_", "abcd"}, {"", ":", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string buf = c.in;
    RemoveChars(buf.data(), c.set);
    EXPECT_STREQ(buf.c_str(), c.out);
  }
}

// A cut backs off to the start of a character it would split, never more
// than three bytes; bytes that are no UTF-8 are cut where the limit falls.
TEST(Utf8Fit, CutsBeforeASplitCharacterAndKeepsTextThatIsNoUtf8) {
  const std::string latin1(300, '\xA0');
  const struct {
    std::string text;
    size_t max;
    size_t fit;
  } cases[] = {
      {"abcdef", 3, 3},
      {"abc", 3, 3},
      {"abc", 10, 3},
      {"", 0, 0},
      {"abc", 0, 0},
      {"a\xC3\xA9", 2, 1},  // e acute
      {"a\xC3\xA9", 3, 3},
      {"\xC3\xA9", 1, 0},
      {"a\xE2\x82\xAC", 2, 1},  // euro sign
      {"a\xE2\x82\xAC", 3, 1},
      {"a\xE2\x82\xAC"
       "b",
       4, 4},
      {"a\xF0\x9F\x98\x80", 2, 1},  // a four-byte character
      {"a\xF0\x9F\x98\x80", 4, 1},
      {"a\xF0\x9F\x98\x80"
       "b",
       5, 5},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, 4},
      // Only continuation bytes, as a Latin-1 title may be.
      {latin1, 255, 255},
      {latin1, 1, 1},
      {latin1, 0, 0},
      // Stray continuation bytes after a letter or a whole character.
      {"ab\x80\x80"
       "c",
       3, 3},
      {"\xC3\xA9\x80\x80", 3, 3},
      // A first byte with more continuation bytes than any character has:
      // no further back than three.
      {"\xF0\x80\x80\x80\x80\x80", 4, 4},
      {"\xF0\x80\x80\x80\x80\x80", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", max " << c.max);
    EXPECT_EQ(Utf8FitLength(c.text.c_str(), c.max), c.fit);
  }
}

TEST(Utf8Fit, EveryLimitOnAUtf8TextGivesTheLastCharacterEndWithinIt) {
  const char* chars[] = {"a", "\xC3\xA9",         "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                         "z", "\xF0\x9F\x98\x80", "\xC3\xA9",     "\xE2\x82\xAC"};
  std::string text;
  std::vector<size_t> ends{0};
  for (const char* c : chars) {
    text += c;
    ends.push_back(text.size());
  }
  for (size_t max = 0; max <= text.size() + 1; ++max) {
    const size_t want = *(std::upper_bound(ends.begin(), ends.end(), max) - 1);
    EXPECT_EQ(Utf8FitLength(text.c_str(), max), want) << "max " << max;
  }
}

TEST(DigitGrouping, CommasBetweenGroupsOfThreeFromTheRight) {
  const struct {
    long long n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1024, "1,024"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {2000000, "2,000,000"},
      {2147483647, "2,147,483,647"},
      {9223372036854775807LL, "9,223,372,036,854,775,807"},
      {-1234, "-1,234"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    char out[kGroupedDigitsSize];
    ASSERT_TRUE(GroupDigits(c.n, out, sizeof out));
    EXPECT_STREQ(out, c.text);
  }
  // A buffer one byte short is refused, never cut to another number.
  char shortbuf[5];
  EXPECT_FALSE(GroupDigits(1024, shortbuf, sizeof shortbuf));
  EXPECT_STREQ(shortbuf, "");
  char fits[6];
  EXPECT_TRUE(GroupDigits(1024, fits, sizeof fits));
  EXPECT_STREQ(fits, "1,024");
}

// ---- The reporting allocation --------------------------------------------

class ReportingAllocTest : public pmtest::WinTest {};

TEST_F(ReportingAllocTest, ABlockComesWithoutABoxAndReleaseTakesNone) {
  size_t before = PmTestTopLevels().size();
  void* zero = ReportingAlloc(0);
  EXPECT_NE(zero, nullptr);
  auto* block = static_cast<char*>(ReportingAlloc(262));
  ASSERT_NE(block, nullptr);
  std::memset(block, 'x', 262);  // the whole size is there
  EXPECT_EQ(PmTestTopLevels().size(), before);
  ReportingRelease(block);
  ReportingRelease(zero);
  ReportingRelease(nullptr);
}

TEST_F(ReportingAllocTest, FailureShowsMemErrorTitledBugInfoAndGivesNone) {
  std::string text, title;
  bool moveable = false;
  ULONG icon = 0;
  dlgtest::Script s(hmq_, [&] {
    HWND box = dlgtest::wait_for_frame("Bug Info");
    if (box == 0) return;
    PMTESTWINDOW w;
    PmTestQueryWindow(box, &w);
    title = w.text;
    moveable = WinWindowFromID(box, FID_SYSMENU) != 0;
    HWND ok = 0;
    for (HWND h : PmTestChildren(box)) {
      PmTestQueryWindow(h, &w);
      if (w.className == WC_STATIC) text = w.text;
      if (w.className == "PmMsgBoxIcon") icon = w.style & 0xF0;  // its MB_ICON
      if (w.className == WC_BUTTON && w.text == "OK") ok = h;
    }
    EXPECT_NE(ok, 0u) << "the box has no OK button";
    if (ok != 0) dlgtest::click(ok);
  });
  // No heap hands out a block of nearly all the address space.
  void* block = ReportingAlloc(SIZE_MAX - 4096);
  s.join();
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(title, "Bug Info");
  EXPECT_EQ(text, "Mem Error");
  EXPECT_TRUE(moveable);
  EXPECT_EQ(icon, MB_INFORMATION);
}

}  // namespace
