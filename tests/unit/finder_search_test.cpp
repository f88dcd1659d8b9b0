// The texts a search makes of what it finds: the results row of a file and
// the title bar's count at the end.
#include <string>

#include <gtest/gtest.h>

#include "finder/find_search.h"

namespace {

TEST(ResultsRow, SongAndLocationFromTheWalksPath) {
  struct Case {
    const char* dir;
    const char* name;
    const char* row;
  };
  const Case cases[] = {
      {"C:", "A.MP3",
       "A.MP3\x02"
       "C:\\A.MP3\x02"},
      {"C:MUSIC\\", "SONG.MP3",
       "SONG.MP3\x02"
       "C:\\MUSIC\\SONG.MP3\x02"},
      {"M:a\\b c\\", "x.y.mp3", "x.y.mp3\x02M:\\a\\b c\\x.y.mp3\x02"},
      // UTF-8 names go in as they are.
      {"D:Bj\xc3\xb6rk\\", "J\xc3\xb3ga.mp3",
       "J\xc3\xb3ga.mp3\x02"
       "D:\\Bj\xc3\xb6rk\\J\xc3\xb3ga.mp3\x02"},
  };
  for (const Case& c : cases) {
    char row[1024];
    ASSERT_TRUE(ResultsRow(c.dir, c.name, row, sizeof row)) << c.name;
    EXPECT_STREQ(row, c.row);
  }
}

TEST(ResultsRow, ALocationOverAPathsLengthIsNoRow) {
  // "M:" + "\" + dir + name: 259 characters fit, 260 do not.
  const std::string dir = "M:" + std::string(240, 'd') + "\\";
  struct Case {
    size_t name_length;
    bool fits;
  };
  for (const Case& c : {Case{15, true}, Case{16, false}, Case{255, false}}) {
    const std::string name(c.name_length, 'n');
    char row[1024] = "old";
    EXPECT_EQ(ResultsRow(dir.c_str(), name.c_str(), row, sizeof row) != FALSE, c.fits)
        << c.name_length;
    if (c.fits) {
      EXPECT_EQ(std::string(row).size(), c.name_length + 1 + 259 + 1);
    } else {
      EXPECT_STREQ(row, "");
    }
  }
  // A buffer too small for the row gives none rather than half of one.
  char small[20] = "old";
  EXPECT_FALSE(ResultsRow("C:MUSIC\\", "SONG.MP3", small, sizeof small));
  EXPECT_STREQ(small, "");
  char row[64];
  EXPECT_FALSE(ResultsRow("MUSIC\\", "SONG.MP3", row, sizeof row));
}

TEST(ResultTitle, CountWithDigitGrouping) {
  struct Case {
    long found;
    const char* title;
  };
  const Case cases[] = {{0, "C:\\ - 0 MP3 files found."},
                        {999, "C:\\ - 999 MP3 files found."},
                        {1234, "C:\\ - 1,234 MP3 files found."},
                        {1234567, "C:\\ - 1,234,567 MP3 files found."}};
  for (const Case& c : cases) {
    char title[300];
    ResultTitle("C:\\", c.found, title, sizeof title);
    EXPECT_STREQ(title, c.title);
  }
}

}  // namespace
