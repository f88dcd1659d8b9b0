// A drive search in the whole program, over trees made at test time and
// mapped as drives: the order of the rows, their columns with and without
// tag data, the title bar, and what the walk leaves out.
#include <unistd.h>

#include <gtest/gtest.h>

#include "lirvan_find_support.h"

namespace {

using namespace lirvan_find_test;

using Names = std::vector<std::string>;

using FindSearchTest = FindSongsTest;

TEST_F(FindSearchTest, RowsComeDeepestFirstWithTheirLocation) {
  StartWithFindSongs("M");
  ASSERT_FALSE(HasFatalFailure());
  const std::string m = Drive('M');
  // Names chosen so that no sorting could give the walk's order.
  Touch(m + "/R.MP3");
  Touch(m + "/A/A1.MP3");
  Touch(m + "/A/B/B1.MP3");
  Touch(m + "/A/B/Notes.txt");
  Touch(m + "/Z/Z1.mp3");
  // Left out: hidden and system files, and directories with any attribute
  // besides the directory's own, with everything below them.
  Touch(m + "/.hidden.mp3");
  Touch(m + "/.dot/in_hidden.mp3");
  Touch(m + "/ro/in_readonly.mp3");
  chmod((m + "/ro").c_str(), 0555);
  ASSERT_EQ(symlink("R.MP3", (m + "/link.mp3").c_str()), 0);
  ASSERT_EQ(mkfifo((m + "/fifo.mp3").c_str(), 0644), 0);
  // Links into a loop are never followed.
  ASSERT_EQ(symlink("..", (m + "/A/B/up").c_str()), 0);
  ASSERT_EQ(symlink(m.c_str(), (m + "/A/root").c_str()), 0);
  Search('M');
  chmod((m + "/ro").c_str(), 0755);

  // Each directory's subdirectories first, in the order the file system
  // lists them, then its own files.
  Names songs = Column(g_find.results_list, 0);
  ASSERT_EQ(songs.size(), 4u);
  EXPECT_EQ(songs.back(), "R.MP3");
  const auto at = [&](const std::string& s) {
    return std::find(songs.begin(), songs.end(), s) - songs.begin();
  };
  EXPECT_LT(at("B1.MP3"), at("A1.MP3"));
  EXPECT_EQ(at("A1.MP3") + 1 == at("Z1.mp3") || at("Z1.mp3") + 1 == at("B1.MP3"), true);
  const Names rows = Rows(g_find.results_list);
  EXPECT_EQ(rows.back(), "R.MP3\x02M:\\R.MP3" + std::string(7, '\x02'));
  const Names locations = Column(g_find.results_list, 1);
  EXPECT_EQ(locations[static_cast<size_t>(at("B1.MP3"))], "M:\\A\\B\\B1.MP3");
  EXPECT_EQ(locations[static_cast<size_t>(at("Z1.mp3"))], "M:\\Z\\Z1.mp3");
  EXPECT_EQ(Title(), "M:\\ - 4 MP3 files found.");
  Close();
}

TEST_F(FindSearchTest, TagColumnsOnlyWithTagData) {
  StartWithFindSongs("D");
  ASSERT_FALSE(HasFatalFailure());
  TaggedSong(Drive('D') + "/tagged.mp3", "Song Title", "The Band", "First Album", "1999", 17);
  Touch(Drive('D') + "/plain.mp3", std::string(300, 'x'));

  Search('D');
  // Song and Location alone: the other seven columns are empty.
  for (size_t column = 2; column < 9; ++column)
    EXPECT_EQ(Column(g_find.results_list, column), (Names{"", ""})) << column;

  Command(kFindTagdataItem);
  Search('D');
  const Names songs = Column(g_find.results_list, 0);
  ASSERT_EQ(songs.size(), 2u);
  const size_t tagged = songs[0] == "tagged.mp3" ? 0 : 1;
  struct Case {
    size_t column;
    const char* tagged;
    const char* plain;
  };
  const Case cases[] = {
      {1, "D:\\tagged.mp3", "D:\\plain.mp3"},
      {2, "1,152", "300"},
      {3, "Song Title", "No Tag"},
      {4, "The Band", ""},
      {5, "First Album", ""},
      {6, "1999", ""},
      {7, "Rock", ""},
  };
  for (const Case& c : cases) {
    const Names column = Column(g_find.results_list, c.column);
    EXPECT_EQ(column[tagged], c.tagged) << c.column;
    EXPECT_EQ(column[1 - tagged], c.plain) << c.column;
  }
  Close();
}

TEST_F(FindSearchTest, TitleBarCountsWithDigitGrouping) {
  StartWithFindSongs("DEZ");
  ASSERT_FALSE(HasFatalFailure());
  for (int i = 0; i < 1234; ++i)
    Touch(Drive('D') + "/d" + std::to_string(i % 7) + "/s" + std::to_string(i) + ".mp3");
  Touch(Drive('E') + "/readme.txt");
  Touch(Drive('Z') + "/last.mp3");
  struct Case {
    char drive;
    const char* title;
    size_t rows;
  };
  // A second search empties the list first; Z: is searched like any other.
  const Case cases[] = {{'D', "D:\\ - 1,234 MP3 files found.", 1234},
                        {'E', "E:\\ - 0 MP3 files found.", 0},
                        {'Z', "Z:\\ - 1 MP3 files found.", 1}};
  for (const Case& c : cases) {
    Search(c.drive);
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(Rows(g_find.results_list).size(), c.rows) << c.drive;
  }
  Close();
}

// A path that would not fit 260 bytes is never cut: the directory, or the
// file, is left out whole.
TEST_F(FindSearchTest, OverlongPathsAreSkippedWhole) {
  StartWithFindSongs("M");
  ASSERT_FALSE(HasFatalFailure());
  const std::string m = Drive('M');
  // "M:\" + the directory + "\" + the name is the Location.
  const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b');  // 241 below M:
  Touch(m + "/" + deep + "/" + std::string(10, 'f') + ".mp3");                   // 259: fits
  Touch(m + "/" + deep + "/" + std::string(11, 'g') + ".mp3");                   // 260: too long
  Touch(m + "/" + deep + "/" + std::string(20, 'c') + "/below.mp3");  // its directory is too deep
  Touch(m + "/short.mp3");
  Search('M');
  const Names locations = Column(g_find.results_list, 1);
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_EQ(locations[0].size(), 259u);
  EXPECT_EQ(locations[0].substr(locations[0].size() - 14), std::string(10, 'f') + ".mp3");
  EXPECT_EQ(locations[1], "M:\\short.mp3");
  EXPECT_EQ(Title(), "M:\\ - 2 MP3 files found.");
  Close();
}

}  // namespace
