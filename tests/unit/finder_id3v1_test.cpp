// ID3v1 tags read from files written here: where the tag lies, what each
// field keeps, the year test, the genre codes and names, the size text, the
// tag columns row, and the genre table's fixed wordings.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "finder/id3v1.h"

namespace {

namespace fs = std::filesystem;
using Text = std::optional<std::string>;

// A 128-byte tag; each field is padded with zeros to its width (or cut).
struct TagSpec {
  // The marker has a field of its own, so a spec could carry a different one, padded or cut to
  // three bytes like the other fields.
  std::string id = "TAG";
  std::string title, artist, album, year, comment;
  // 255 is the code for which ReadTag gives no genre text, so a spec that leaves it alone expects
  // an empty genre column.
  int genre = 255;
};

// Cuts first, then pads, so the result is exactly width bytes: "198" at width 4 becomes three
// digits and a zero, " 1999" becomes " 199". No terminator is added, so a text as long as its
// field runs straight into the next one.
std::string Field(const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// The fields lie at fixed offsets, so their order and widths must stay: 3 + 30 + 30 + 30 + 4 + 30
// is 127, and the genre byte makes 128.
std::string TagBytes(const TagSpec& t) {
  std::string b = Field(t.id, 3) + Field(t.title, 30) + Field(t.artist, 30) + Field(t.album, 30) +
                  Field(t.year, 4) + Field(t.comment, 30);
  // The cast keeps the low eight bits, so 255 is written as the byte 0xFF whether char is signed
  // or not.
  b.push_back(static_cast<char>(t.genre));
  return b;
}

// Holds copies of what ReadTag returned, so a test can compare them after the record is released.
// An empty optional stands for a null field, which is kept apart from an empty string.
struct Read {
  bool found = false;
  Text title, artist, album, year, comment, genre;
  std::string size_text;
};

Text Own(const char* s) {
  return s != nullptr ? Text(s) : std::nullopt;
}

Read ReadOf(const std::string& path) {
  char size_text[kSizeTextSize];
  // Filled with 'x' so that an empty or short size text has to come from ReadTag's own terminator
  // and not from memory that happened to be zero.
  std::memset(size_text, 'x', sizeof size_text);
  TagRecord* t = ReadTag(path.c_str(), size_text);
  Read r;
  // Taken before the test for a tag, because the size is expected without one too: a file of 127
  // bytes gives "127".
  r.size_text = size_text;
  if (t != nullptr) {
    r.found = true;
    r.title = Own(t->title);
    r.artist = Own(t->artist);
    r.album = Own(t->album);
    r.year = Own(t->year);
    r.comment = Own(t->comment);
    r.genre = Own(t->genre);
  }
  // Comes after the copies, since the record's pointers must not be read later. It is also reached
  // with null when there was no tag.
  ReleaseTag(t);
  return r;
}

std::string ColumnsOf(const std::string& path) {
  char out[kTagColumnsSize];
  // As in ReadOf, the fill makes a missing terminator or an unwritten buffer show up in the row.
  std::memset(out, 'x', sizeof out);
  TagColumns(path.c_str(), out, sizeof out);
  return out;
}

// The row with '|' for each separator, easier to read in a failure.
std::string Visible(std::string s) {
  for (char& c : s)
    if (c == kColumnSeparator) c = '|';
  return s;
}

class Id3v1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The object's address and the test's name together keep the folders of different tests apart
    // under the shared temporary directory.
    dir_ = fs::temp_directory_path() /
           ("lirvan-id3-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary, so the file is flushed and closed before the path is returned.
  // Binary mode keeps line-end bytes as given, and writing a name again replaces the old content,
  // which the loops over cases rely on.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The file is audio + 128 bytes long, 1,128 by default. Tests that check the size column pass
  // their own audio length.
  std::string WithTag(const std::string& name, const TagSpec& t, size_t audio = 1000) {
    return Write(name, std::string(audio, '\xff') + TagBytes(t));
  }

  fs::path dir_;
};

TEST_F(Id3v1Test, TheTagIsTheLast128BytesAndBeginsWithTagInCapitals) {
  TagSpec song;
  song.title = "Title";
  std::string tag = TagBytes(song);
  const struct {
    const char* what;
    std::string bytes;
    bool found;
    const char* size_text;
  } cases[] = {
      {"exactly 128 bytes", tag, true, "128"},
      {"127 bytes", tag.substr(0, 127), false, "127"},
      {"an empty file", "", false, "0"},
      {"small letters", "tag" + tag.substr(3), false, "128"},
      {"TAG at the start only", tag + std::string(10, '\0'), false, "138"},
      {"behind 1,234,439 bytes of audio", std::string(1234439, '\x55') + tag, true, "1,234,567"},
      {"1,234,567 bytes without a tag", std::string(1234567, 'T'), false, "1,234,567"},
  };
  // Each case overwrites f.mp3. The big one has 1,234,439 bytes in front of the 128-byte tag,
  // which gives the grouped size 1,234,567.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = ReadOf(Write("f.mp3", c.bytes));
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.title, c.found ? Text("Title") : std::nullopt);
    EXPECT_EQ(r.size_text, c.size_text);
  }
}

TEST_F(Id3v1Test, AFileThatCannotBeOpenedHasNoTagAndAnEmptySizeText) {
  // A folder with a song's name exists, yet it must be treated like a missing file.
  fs::create_directory(dir_ / "folder.mp3");
  for (const std::string& path :
       {(dir_ / "missing.mp3").string(), (dir_ / "folder.mp3").string(), std::string()}) {
    SCOPED_TRACE(path);
    Read r = ReadOf(path);
    EXPECT_FALSE(r.found);
    // Empty, not "0": that text belongs to a file that opened and had no bytes. The columns row
    // then starts with the separator.
    EXPECT_EQ(r.size_text, "");
    EXPECT_EQ(ColumnsOf(path), "\x02No Tag");
  }
}

TEST_F(Id3v1Test, APathLongerThan259CharactersIsRefusedNotCut) {
  // A real file behind the long path, and another at the path cut to 259.
  fs::path deep = dir_;
  while (deep.string().size() < 240) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  TagSpec t;
  t.title = "Deep";
  // With dir_ under 240 characters the loop leaves deep between 240 and 280, and name fills that
  // up to 280. The separator makes the whole path 281 characters.
  std::string name(280 - deep.string().size(), 'n');
  std::string path = (deep / name).string();
  std::ofstream(path, std::ios::binary) << TagBytes(t);
  // Guards the premise: a path of 259 or less would not test the limit at all.
  ASSERT_GT(path.size(), 259u);
  Read r = ReadOf(path);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.size_text, "");
}

TEST_F(Id3v1Test, TextFieldsRunToTheirWidthOrFirstZeroAndAreKeptAsTheyAre) {
  std::string thirty(30, 'A');
  TagSpec t;
  // 6 + 24 characters fill the field, so the trailing spaces reach the reader as data and must not
  // be trimmed.
  t.title = "Padded" + std::string(24, ' ');
  t.artist = thirty;  // no zero: the copy stops at the width, not in the album
  // The length is passed because a plain literal would end at its inner zero. The reader does stop
  // there and keeps "Al".
  t.album.assign("Al\0bum", 6);
  t.comment = std::string(30, 'c');
  // Four digits leave no zero in the field, and the comment's bytes follow at once, so a copy that
  // ran on would give "2001ccc...".
  t.year = "2001";
  Read r = ReadOf(WithTag("a.mp3", t));
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.title, "Padded" + std::string(24, ' '));
  EXPECT_EQ(r.artist, thirty);
  EXPECT_EQ(r.album, "Al");
  EXPECT_EQ(r.comment, std::string(30, 'c'));
  EXPECT_EQ(r.year, "2001");
  // Bytes of other code pages pass through unchanged.
  TagSpec latin;
  latin.title = "Caf\xe9 \x81\xfe";
  EXPECT_EQ(ReadOf(WithTag("b.mp3", latin)).title, "Caf\xe9 \x81\xfe");
}

TEST_F(Id3v1Test, TheYearIsKeptOnlyWhenItReadsAs1000To2999) {
  // A number in range is not enough: "+200" and " 999" would pass a lenient conversion, but all
  // four characters must be digits, and the value must lie between 1000 and 2999.
  const struct {
    std::string field;
    Text year;
  } cases[] = {
      {"1999", "1999"},
      {"2999", "2999"},
      {"1000", "1000"},
      {"3000", std::nullopt},
      {"0999", std::nullopt},
      {" 999", std::nullopt},
      {"19x9", std::nullopt},
      {std::string(4, '\0'), std::nullopt},
      {"abcd", std::nullopt},
      {"+200", std::nullopt},
      {"1.5e", std::nullopt},
      {"198", std::nullopt},
      // The width cuts this to " 199".
      {" 1999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("year field \"" + c.field + "\"");
    TagSpec t;
    t.year = c.field;
    Read r = ReadOf(WithTag("y.mp3", t));
    // A refused year drops that field alone; the tag itself is still found.
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.year, c.year);
  }
}

TEST_F(Id3v1Test, GenreCodesGiveTheirDecimalTextAndTheirName) {
  const struct {
    int code;
    Text genre;
    const char* name;
  } cases[] = {
      {0, "0", "Blues"},        {17, "17", "Rock"},      {140, "140", "Contemporary C"},
      {147, "147", "SynthPop"}, {148, "148", ""},        {200, "200", ""},
      {254, "254", ""},         {255, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TagSpec t;
    t.title = "T";
    t.genre = c.code;
    // No audio, so the size column is "128" in each of the rows below.
    std::string path = WithTag("g.mp3", t, 0);
    EXPECT_EQ(ReadOf(path).genre, c.genre);
    // Code 17 gives "128|T||||Rock|". Codes 148 and 255 give the same row, as neither has a name,
    // although the first does have a genre text.
    EXPECT_EQ(Visible(ColumnsOf(path)),
              Visible("128\x02T\x02\x02\x02\x02" + std::string(c.name) + "\x02"));
  }
}

TEST_F(Id3v1Test, AnId3v11TrackNumberNeverShows) {
  TagSpec t;
  t.title = "Song";
  // The length 2 keeps the leading zero, which a plain literal would lose. In the file that zero
  // is the comment's 29th byte, so reading ends there and the 7 behind it is not shown.
  t.comment = std::string(28, 'k') + std::string("\0\x07", 2);
  t.genre = 13;
  std::string path = WithTag("v11.mp3", t, 0);
  EXPECT_EQ(ReadOf(path).comment, std::string(28, 'k'));
  EXPECT_EQ(Visible(ColumnsOf(path)),
            Visible("128\x02Song\x02\x02\x02\x02Pop\x02" + std::string(28, 'k')));
}

TEST_F(Id3v1Test, TheColumnsRowHoldsSizeAndTheSixFieldsInOrder) {
  TagSpec full;
  full.title = "Title";
  full.artist = "Artist";
  full.album = "Album";
  full.year = "1987";
  full.comment = "Comment";
  full.genre = 0;
  TagSpec split;
  split.title = "Left\x02Right";  // no escaping: the row gains a column
  TagSpec empty;                  // every field empty and genre 255: still a tag
  // The refused year has to leave an empty column in its place, or the genre would slide one
  // column to the left.
  TagSpec bad_year;
  bad_year.artist = "A";
  bad_year.year = "19x9";
  bad_year.genre = 140;
  // The files are written while this table is built, each under its own name. The first has 2,872
  // bytes of audio, and 128 more make the "3,000" in its row.
  const struct {
    const char* what;
    std::string path;
    std::string row;
  } cases[] = {
      {"all fields", WithTag("full.mp3", full, 2872),
       "3,000\x02Title\x02"
       "Artist\x02"
       "Album\x02"
       "1987\x02"
       "Blues\x02"
       "Comment"},
      {"0x02 in the title", WithTag("split.mp3", split, 0),
       "128\x02Left\x02Right\x02\x02\x02\x02\x02"},
      {"all empty", WithTag("empty.mp3", empty, 0), "128\x02\x02\x02\x02\x02\x02"},
      {"no year", WithTag("bad.mp3", bad_year, 0),
       "128\x02\x02"
       "A\x02\x02\x02"
       "Contemporary C\x02"},
      {"no tag", Write("none.mp3", std::string(1000, 'z')), "1,000\x02No Tag"},
      {"empty file", Write("zero.mp3", ""), "0\x02No Tag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Visible(ColumnsOf(c.path)), Visible(c.row));
  }
}

TEST_F(Id3v1Test, TheLongestRowFitsAndASmallBufferIsCutNotOverrun) {
  TagSpec t;
  t.title = std::string(30, 't');
  t.artist = std::string(30, 'a');
  t.album = std::string(30, 'l');
  t.year = "2000";
  t.comment = std::string(30, 'c');
  t.genre = 136;  // "Christian Gangsta", the longest name
  std::string path = WithTag("long.mp3", t, 5000);
  std::string row = ColumnsOf(path);
  EXPECT_EQ(row, "5,128\x02" + t.title + "\x02" + t.artist + "\x02" + t.album +
                     "\x02"
                     "2000\x02" +
                     "Christian Gangsta\x02" + t.comment);
  // Twelve bytes of which TagColumns is told eight, so a write past the limit lands in small[8]
  // and shows up there instead of damaging other memory.
  char small[12];
  std::memset(small, 'x', sizeof small);
  TagColumns(path.c_str(), small, 8);
  EXPECT_EQ(std::string(small), "5,128\x02t");  // seven characters and the zero
  EXPECT_EQ(small[8], 'x');
}

TEST_F(Id3v1Test, ReadersOnSeveralThreadsShareNothing) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    TagSpec t;
    t.title = "Song " + std::to_string(i);
    t.genre = i;
    // Size, title and genre differ from file to file, so a row mixed up between threads cannot
    // match by chance. The third file has 300 + 128 = 428 bytes.
    paths.push_back(WithTag("t" + std::to_string(i) + ".mp3", t, 100 * (i + 1)));
  }
  std::vector<std::string> first(paths.size());
  // Read on one thread before the others start, to give the rows they are compared with.
  for (size_t i = 0; i < paths.size(); ++i) first[i] = ColumnsOf(paths[i]);
  // Each thread counts in its own element, so no lock is needed. The counts are read after the
  // joins.
  std::vector<int> mismatches(paths.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 300; ++n)
        if (ColumnsOf(paths[i]) != first[i]) ++mismatches[i];
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(paths.size(), 0));
  EXPECT_EQ(first[2],
            "428\x02Song 2\x02\x02\x02\x02"
            "Country\x02");
}

TEST(GenreTable, FixedWordingsAndTheEnds) {
  const struct {
    int code;
    const char* name;
  } fixed[] = {
      {0, "Blues"},        {40, "AlternRock"},         {64, "Native American"},
      {67, "Psychadelic"}, {79, "Hard Rock"},          {80, "Folk"},
      {85, "Bebob"},       {89, "BlueGrass"},          {123, "Acapella"},
      {132, "BritPop"},    {136, "Christian Gangsta"}, {140, "Contemporary C"},
      {146, "JPop"},       {147, "SynthPop"},          {148, ""},
  };
  for (const auto& f : fixed) EXPECT_STREQ(kGenreNames[f.code], f.name) << f.code;
  for (int i = 0; i < kGenreCount; ++i) {
    ASSERT_NE(kGenreNames[i], nullptr) << i;
    // 17 is the length of "Christian Gangsta", which the longest-row test uses as the longest
    // name.
    EXPECT_LE(std::strlen(kGenreNames[i]), 17u) << i;
    // An empty name is accepted at 148 and nowhere else in the table.
    EXPECT_EQ(kGenreNames[i][0] == '\0', i == 148) << i;
  }
}

// "017" must give entry 17, not 15 as an octal reading would. Numbers outside the table, "-1" and
// "254" among them, give an empty name instead of an index.
TEST(GenreTable, NamesByTextReadTheCodeAsADecimalNumber) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"0", "Blues"}, {"9", "Metal"}, {"147", "SynthPop"}, {"148", ""},
      {"149", ""},    {"254", ""},    {"-1", ""},          {"017", "Rock"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GenreName(c.text), c.name) << c.text;
  // A tag with genre 255 has a null genre text, so null has to give an empty name too.
  EXPECT_STREQ(GenreName(nullptr), "");
}

TEST(TagRecord, ReleaseTakesNone) {
  ReleaseTag(nullptr);
  // Starts as "x" so that the empty text below must have been written by ReadTag, even for a null
  // path.
  char size_text[kSizeTextSize] = "x";
  EXPECT_EQ(ReadTag(nullptr, size_text), nullptr);
  EXPECT_STREQ(size_text, "");
}

}  // namespace
