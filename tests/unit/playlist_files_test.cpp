// Playlist files without the main window: the lines a file gives, the texts
// new entries start with, the tag texts, and the write that must never cost
// the user the list they had.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "playlist/playlist.h"
#include "playlist/playlist_files.h"
#include "pm/ctl_listbox.h"
#include "pm/win.h"

namespace {

namespace fs = std::filesystem;

// Turns a native path into the drive form the program's functions take: "/tmp/x/a.lst" becomes
// "C:\tmp\x\a.lst". The tests make and check files by the native path and pass this form only to
// the code they exercise.
std::string DosOf(const std::string& native) {
  std::string dos = "C:" + native;
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

// Gives each test a fresh directory and removes it with all its contents afterwards, so files of
// one test cannot be seen by another.
class PlaylistFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/playlist-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out. Binary mode keeps CR and LF as given, and a file of the
    // same name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Reads the bytes unchanged, so CR LF can be compared exactly. A file that cannot be opened
  // gives "", the same as an empty one.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // Writes the bytes to a file, runs them through ReadListLines and returns the lines it reported,
  // in order. The name matters as well as the bytes, since IsM3uName decides from it how the file
  // is read.
  std::vector<std::string> Lines(const std::string& name, const std::string& bytes) {
    const std::string path = Write(name, bytes);
    CRTFILE* f = crt_fopen(DosOf(path).c_str(), "r");
    // ASSERT_NE cannot be used in a function that returns a value, hence the separate null check
    // below.
    EXPECT_NE(f, nullptr);
    std::vector<std::string> lines;
    if (f == nullptr) return lines;
    // The callback captures nothing; the vector reaches it through the void pointer. Each line is
    // copied into a string at once, so nothing depends on how long the reader keeps its buffer.
    const long n = ReadListLines(
        f, IsM3uName(name.c_str()),
        [](PCSZ line, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(line); },
        &lines);
    crt_fclose(f);
    // The returned count must equal the number of callbacks, so skipped lines may not be counted.
    EXPECT_EQ(n, static_cast<long>(lines.size()));
    return lines;
  }

  std::string dir_;
};

using LineList = std::vector<std::string>;

TEST_F(PlaylistFilesTest, ReadFormat) {
  // 3 + 296 + 4 characters make 303, well beyond the 260 of the path below, so this one has to be
  // dropped.
  const std::string long_path = "C:\\" + std::string(296, 'x') + ".mp3";  // 300 characters
  const std::string longest = "C:\\" + std::string(253, 'y') + ".mp3";    // 260 characters
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    LineList expected;
  };
  const Case cases[] = {
      {"CR LF", "a.lst", "C:\\m\\a.mp3\r\nC:\\m\\b.mp3\r\n", {"C:\\m\\a.mp3", "C:\\m\\b.mp3"}},
      {"LF", "a.lst", "C:\\m\\a.mp3\nC:\\m\\b.mp3\n", {"C:\\m\\a.mp3", "C:\\m\\b.mp3"}},
      {"no line end at the end",
       "a.lst",
       "C:\\m\\a.mp3\nC:\\m\\b.mp3",
       {"C:\\m\\a.mp3", "C:\\m\\b.mp3"}},
      {"blanks before kept", "a.lst", "   C:\\m\\a.mp3\n", {"   C:\\m\\a.mp3"}},
      {"blanks after .mp3 skipped", "a.lst", "C:\\m\\a.mp3  \nC:\\m\\b.mp3\n", {"C:\\m\\b.mp3"}},
      {"mixed case", "a.lst", "C:\\M\\A.Mp3\nc:\\m\\b.MP3\n", {"C:\\M\\A.Mp3", "c:\\m\\b.MP3"}},
      {"HTTP in any case",
       "a.lst",
       "http://a.example/x\nHtTp://b.example/y\nftp://c/d\n",
       {"http://a.example/x", "HtTp://b.example/y"}},
      {"the four-line file",
       "a.lst",
       "C:\\m\\song.mp3\n\nC:\\m\\notes.txt\nhttp://radio.example:8000/live\n",
       {"C:\\m\\song.mp3", "http://radio.example:8000/live"}},
      {"an overlong line skipped whole",
       "a.lst",
       "C:\\m\\a.mp3\n" + long_path + "\nC:\\m\\b.mp3\n",
       {"C:\\m\\a.mp3", "C:\\m\\b.mp3"}},
      {"an overlong last line", "a.lst", "C:\\m\\a.mp3\n" + long_path, {"C:\\m\\a.mp3"}},
      {"the longest line that fits", "a.lst", longest + "\n" + longest, {longest, longest}},
      {"m3u with #EXTINF and a byte-order mark",
       "list.m3u",
       "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Artist - Song.mp3\r\n/music/Song.mp3\r\n"
       "#EXTINF:-1,Radio\r\nhttp://radio.example/stream\r\n",
       {"/music/Song.mp3", "http://radio.example/stream"}},
      {"byte-order mark before the first path",
       "list.M3U8",
       "\xEF\xBB\xBF/music/a.mp3\n",
       {"/music/a.mp3"}},
      {"byte-order mark in a .lst",
       "a.lst",
       "\xEF\xBB\xBF"
       "C:\\m\\a.mp3\n",
       {"C:\\m\\a.mp3"}},
      {"empty file", "a.lst", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(c.name, c.bytes), c.expected);
  }
}

// A path loses its directory, while a station address keeps its slashes. In both, blanks at the
// ends go and a run of blanks inside becomes one.
TEST_F(PlaylistFilesTest, DisplayTextOfANewEntry) {
  const struct {
    const char* line;
    const char* display;
  } cases[] = {
      {"C:\\Music\\My  Song.mp3", "My Song.mp3"},
      {"   C:\\Music\\a.MP3", "a.MP3"},
      {"http://radio.example:8000/live", "http://radio.example:8000/live"},
      {"  HTTP://radio.example  /a  ", "HTTP://radio.example /a"},
  };
  for (const auto& c : cases) {
    char out[kPathSize];
    EntryDisplayText(c.line, out, sizeof out);
    EXPECT_STREQ(out, c.display) << c.line;
  }
}

// 128 bytes at the end of the file, after a little that stands for audio.
std::string Tagged(const std::string& title, const std::string& artist) {
  std::string tag = "TAG";
  // Cuts the text to the field's width or fills it up with NULs: "Title" in 30 bytes is followed
  // by 25 of them. Taking the smaller of the two lengths keeps the unsigned subtraction from
  // wrapping.
  auto field = [&tag](const std::string& text, size_t width) {
    tag += text.substr(0, width);
    tag.append(width - std::min(width, text.size()), '\0');
  };
  field(title, 30);
  field(artist, 30);
  // Album, year and comment stay empty. With the marker and the final genre byte the sizes add up
  // to 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128, which is what puts "TAG" at the right distance from
  // the end.
  field("", 30);
  field("", 4);
  field("", 30);
  tag += '\xFF';
  return std::string(1000, '\x55') + tag;
}

TEST_F(PlaylistFilesTest, TagText) {
  const struct {
    const char* what;
    std::string bytes;
    bool found;
    const char* text;
  } cases[] = {
      {"artist and title", Tagged("Title", "Artist"), true, "Artist - Title"},
      {"title only", Tagged("Title", ""), true, "Title"},
      {"artist only", Tagged("", "Artist"), true, "Artist -"},
      {"blanks folded", Tagged(" A   Title ", "The  Band"), true, "The Band - A Title"},
      {"a tag with neither", Tagged("", ""), false, ""},
      {"no tag", std::string(2000, '\x55'), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = DosOf(Write("song.mp3", c.bytes));
    // The buffer starts with junk so that the cases without a text prove it is emptied, not just
    // left alone.
    char out[kPathSize] = "junk";
    EXPECT_EQ(TagText(path.c_str(), out, sizeof out) != FALSE, c.found);
    EXPECT_STREQ(out, c.text);
  }
  char out[kPathSize] = "junk";
  EXPECT_FALSE(TagText(DosOf(dir_ + "/missing.mp3").c_str(), out, sizeof out));
}

// The write reads the playlist from the path list, a list box of the main
// thread; here the test's own.
class PlaylistWriteTest : public PlaylistFilesTest {
 protected:
  // The queue needs the anchor block and the list box needs the queue, so the order is fixed.
  // WritePlaylist takes no list argument; it finds this one through g_app.path_list.
  void SetUp() override {
    PlaylistFilesTest::SetUp();
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    list_ = WinCreateWindow(HWND_DESKTOP, WC_LISTBOX, "", 0, 0, 0, 0, 0, HWND_DESKTOP, HWND_BOTTOM,
                            703, nullptr, nullptr);
    ASSERT_NE(list_, 0u);
    g_app.path_list = list_;
  }
  void TearDown() override {
    // The global is cleared first, so it never names a destroyed window; the rest is undone in
    // reverse order of creation.
    g_app.path_list = 0;
    WinDestroyWindow(list_);
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    PlaylistFilesTest::TearDown();
  }
  // Replaces the whole list. Inserting at LIT_END keeps the order of the vector, which the written
  // file is compared with.
  void Fill(const std::vector<std::string>& paths) {
    WinSendMsg(list_, LM_DELETEALL, nullptr, nullptr);
    for (const std::string& p : paths)
      WinSendMsg(list_, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)), MPFROMP(p.c_str()));
  }
  size_t FilesInDir() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND list_ = 0;
};

TEST_F(PlaylistWriteTest, WritesEveryPathWithCrLfAndReadsBackTheSame) {
  // Leading blanks, a blank inside, an upper-case suffix, a station and non-ASCII bytes must all
  // survive the round trip.
  const std::vector<std::string> paths = {"C:\\m\\a.mp3", "  C:\\m\\b c.MP3",
                                          "http://radio.example/live",
                                          "C:\\m\\\xC3\xA9t\xC3\xA9.mp3"};
  Fill(paths);
  const std::string target = dir_ + "/list.lst";
  ASSERT_EQ(WritePlaylist(DosOf(target).c_str()), SaveResult::kSaved);
  EXPECT_EQ(Slurp(target),
            "C:\\m\\a.mp3\r\n  C:\\m\\b c.MP3\r\nhttp://radio.example/live\r\n"
            "C:\\m\\\xC3\xA9t\xC3\xA9.mp3\r\n");
  EXPECT_EQ(FilesInDir(), 1u) << "a temporary file was left behind";
  CRTFILE* f = crt_fopen(DosOf(target).c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> back;
  ReadListLines(
      f, FALSE,
      [](PCSZ line, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(line); },
      &back);
  crt_fclose(f);
  EXPECT_EQ(back, paths);

  // Over an existing file: replaced whole.
  Fill({"C:\\m\\z.mp3"});
  // The new content is shorter than the old, so any bytes left over from the first write would
  // show in the comparison.
  ASSERT_EQ(WritePlaylist(DosOf(target).c_str()), SaveResult::kSaved);
  EXPECT_EQ(Slurp(target), "C:\\m\\z.mp3\r\n");
}

// With no entries nothing is written: an existing file keeps its bytes and a new name is not
// created.
TEST_F(PlaylistWriteTest, AnEmptyPlaylistLeavesTheFileAsItWas) {
  const std::string target = Write("list.lst", "C:\\old.mp3\r\n");
  Fill({});
  EXPECT_EQ(WritePlaylist(DosOf(target).c_str()), SaveResult::kNothingToSave);
  EXPECT_EQ(Slurp(target), "C:\\old.mp3\r\n");
  EXPECT_EQ(WritePlaylist(DosOf(dir_ + "/new.lst").c_str()), SaveResult::kNothingToSave);
  EXPECT_FALSE(fs::exists(dir_ + "/new.lst"));
}

TEST_F(PlaylistWriteTest, AWriteThatFailsPartWayLeavesTheOldFileByteForByte) {
  const std::string old = "C:\\m\\old one.mp3\r\nhttp://old.example/\r\n";
  const std::string target = Write("list.lst", old);
  std::vector<std::string> many;
  many.reserve(200);
  // The entries come to 39 to 41 bytes each with CR LF: 10 x 39 + 90 x 40 + 100 x 41 = 8090 bytes.
  // That is about twice the limit set below, so the write must break off part way.
  for (int i = 0; i < 200; ++i)
    many.push_back("C:\\Music\\Some Artist\\Some Album\\" + std::to_string(i) + ".mp3");
  Fill(many);
  // Files of this process may grow to 4 KB only: the disk is full for it.
  // The write fails with EFBIG instead of the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit is back, since the limit holds for every
  // file this process writes, a test report included.
  const SaveResult result = WritePlaylist(DosOf(target).c_str());
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(result, SaveResult::kFailed);
  EXPECT_EQ(Slurp(target), old);
  EXPECT_EQ(FilesInDir(), 1u) << "the temporary file was not removed";
}

// The write reports failure and does not create the missing directory.
TEST_F(PlaylistWriteTest, ANameInAMissingDirectoryFails) {
  Fill({"C:\\m\\a.mp3"});
  EXPECT_EQ(WritePlaylist(DosOf(dir_ + "/gone/list.lst").c_str()), SaveResult::kFailed);
  EXPECT_FALSE(fs::exists(dir_ + "/gone"));
}

}  // namespace
