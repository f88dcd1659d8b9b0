// The C run-time file shims: DOS paths, text mode line ends, seeking.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "pm/crt.h"

namespace fs = std::filesystem;

namespace {

// T is drive M:.
class CrtTest : public ::testing::Test {
 protected:
  // Maps drive M: onto a fresh temporary directory for each test. PM_DRIVES has to be set before
  // reload_drives runs, since the reload is what makes the new mapping take effect. The
  // subdirectory is created as "Lists", so paths spelled "lists" or "LISTS" exercise lookup
  // without regard to case.
  void SetUp() override {
    char tmpl[] = "/tmp/crt_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    t_ = tmpl;
    fs::create_directories(t_ + "/Lists");
    setenv("PM_DRIVES", ("M=" + t_).c_str(), 1);
    pm::dos::reload_drives();
  }
  // The second reload drops the mapping, so no later test finds M: pointing at a directory that
  // has been removed.
  void TearDown() override {
    fs::remove_all(t_);
    unsetenv("PM_DRIVES");
    pm::dos::reload_drives();
  }
  // Reads through a binary standard stream instead of the shims, so the line ends come back
  // exactly as they are on disk. A file that can't be opened gives an empty string.
  std::string raw(const std::string& rel) {
    std::ifstream in(t_ + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The stream is a temporary, so the bytes are flushed and the file is closed before the call
  // returns and a shim can open it.
  void put_raw(const std::string& rel, const std::string& bytes) {
    std::ofstream(t_ + "/" + rel, std::ios::binary) << bytes;
  }
  std::string t_;
};

TEST_F(CrtTest, TextModeWritesCrLf) {
  CRTFILE* f = crt_fopen("m:\\lists\\out.lst", "w");
  ASSERT_NE(f, nullptr);
  // The count is of characters before translation: 14 for the path and 1 for the line feed,
  // without the added CR.
  EXPECT_EQ(crt_fprintf(f, "%s\n", "C:\\MUSIC\\A.MP3"), 15);
  EXPECT_GE(crt_fputs("b\nc", f), 0);
  // Reports the 3 bytes passed in, although 5 reach the disk. The "c" before it had no line end,
  // so the file continues with "cd" on one line, then an empty line.
  EXPECT_EQ(crt_fwrite("d\n\n", 1, 3, f), 3u);
  std::string long_line(1000, 'x');
  EXPECT_EQ(crt_fprintf(f, "%s\n", long_line.c_str()), 1001);
  EXPECT_EQ(crt_fclose(f), 0);
  EXPECT_EQ(raw("Lists/out.lst"), "C:\\MUSIC\\A.MP3\r\nb\r\ncd\r\n\r\n" + long_line + "\r\n");

  f = crt_fopen("M:\\Lists\\out.bin", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(crt_fprintf(f, "%s\n", "a"), 2);
  EXPECT_EQ(crt_fclose(f), 0);
  EXPECT_EQ(raw("Lists/out.bin"), "a\n");

  // Recording appends.
  for (const char* part : {"one", "two"}) {
    // Reopened on each pass, so the second part lands after the first only if append mode keeps
    // what is already there.
    f = crt_fopen("M:\\Lists\\rec.mp3", "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(crt_fwrite(part, 1, 3, f), 3u);
    EXPECT_EQ(crt_fclose(f), 0);
  }
  EXPECT_EQ(raw("Lists/rec.mp3"), "onetwo");
}

TEST_F(CrtTest, TextModeReadsCrLfAsLf) {
  // Mixes the line ends: CR LF becomes LF, a bare LF ends a line too, and a CR not directly
  // followed by LF stays in the text, even as the last byte of the file.
  put_raw("in.lst", "l1\r\nl2\nl3\r\rx\r\n\r\nlast\r");
  CRTFILE* f = crt_fopen("M:\\IN.LST", "r");
  ASSERT_NE(f, nullptr);
  char buf[261];
  std::vector<std::string> lines;
  while (crt_fgets(buf, sizeof buf, f) != nullptr) lines.push_back(buf);
  EXPECT_EQ(lines, (std::vector<std::string>{"l1\n", "l2\n", "l3\r\rx\n", "\n", "last\r"}));
  EXPECT_TRUE(crt_feof(f));
  EXPECT_FALSE(crt_ferror(f));
  EXPECT_EQ(crt_fclose(f), 0);

  // A line longer than the buffer arrives in pieces; a CR LF split by the
  // buffer's end still reads as one line feed.
  put_raw("long.lst", std::string(300, 'a') + "\r\nabc\r\n");
  f = crt_fopen("M:\\long.lst", "rt");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(crt_fgets(buf, sizeof buf, f), nullptr);
  // The buffer of 261 holds 260 characters and the terminating null, so the 300 letters arrive as
  // 260 and then 40 with the line feed.
  EXPECT_EQ(std::string(buf), std::string(260, 'a'));
  ASSERT_NE(crt_fgets(buf, sizeof buf, f), nullptr);
  EXPECT_EQ(std::string(buf), std::string(40, 'a') + "\n");
  char small[4];
  ASSERT_NE(crt_fgets(small, sizeof small, f), nullptr);
  // Three letters fill the small buffer just before the CR LF. The next call must return the line
  // feed alone, with no stray CR.
  EXPECT_STREQ(small, "abc");
  ASSERT_NE(crt_fgets(small, sizeof small, f), nullptr);
  EXPECT_STREQ(small, "\n");
  EXPECT_EQ(crt_fgets(small, sizeof small, f), nullptr);
  EXPECT_EQ(crt_fclose(f), 0);

  put_raw("blk", "a\r\nb\r\n");
  f = crt_fopen("M:\\blk", "r");
  ASSERT_NE(f, nullptr);
  char data[16] = {};
  // Block reads in text mode count translated bytes: 6 on disk become 4 here, while the binary
  // read below gets all 6.
  EXPECT_EQ(crt_fread(data, 1, sizeof data, f), 4u);
  EXPECT_EQ(std::string(data, 4), "a\nb\n");
  EXPECT_EQ(crt_fclose(f), 0);
  f = crt_fopen("M:\\blk", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(crt_fread(data, 1, sizeof data, f), 6u);
  EXPECT_EQ(std::string(data, 6), "a\r\nb\r\n");
  EXPECT_EQ(crt_fclose(f), 0);
}

TEST_F(CrtTest, WrittenPlaylistReadsBackTheSame) {
  const std::vector<std::string> entries = {"C:\\MUSIC\\A.MP3", "  padded.mp3", "http://radio/x"};
  CRTFILE* f = crt_fopen("M:\\Lists\\round.lst", "w");
  ASSERT_NE(f, nullptr);
  for (const auto& e : entries) crt_fprintf(f, "%s\n", e.c_str());
  ASSERT_EQ(crt_fclose(f), 0);
  f = crt_fopen("M:\\Lists\\round.lst", "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> back;
  char buf[261];
  while (crt_fgets(buf, sizeof buf, f) != nullptr) {
    std::string line = buf;
    // Holds because each entry is shorter than the buffer and was written with a line feed.
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    back.push_back(line);
  }
  crt_fclose(f);
  EXPECT_EQ(back, entries);
}

TEST_F(CrtTest, SeekTellAndSizes) {
  std::string bytes(200, 'm');
  // The last 128 bytes of a 200 byte file start at 200 - 128 = 72, where the seek from the end
  // must land.
  bytes.replace(72, 3, "TAG");
  put_raw("Lists/song.mp3", bytes);
  CRTFILE* f = crt_fopen("M:\\lists\\SONG.MP3", "rb");
  ASSERT_NE(f, nullptr);
  long long size = 0;
  EXPECT_EQ(crt_ffilesize(f, &size), 0);
  EXPECT_EQ(size, 200);
  ASSERT_EQ(crt_fseek(f, -128, SEEK_END), 0);
  EXPECT_EQ(crt_ftell(f), 72);
  char tag[128];
  EXPECT_EQ(crt_fread(tag, 1, 128, f), 128u);
  EXPECT_EQ(std::string(tag, 3), "TAG");
  // The read before this one stopped exactly at the end. This one asks for a byte beyond it, and
  // the end-of-file state is checked only after that.
  EXPECT_EQ(crt_fread(tag, 1, 1, f), 0u);
  EXPECT_TRUE(crt_feof(f));
  // A successful seek clears the end-of-file state, and the relative seek then counts from the new
  // place: 10 + 5 = 15.
  ASSERT_EQ(crt_fseek(f, 10, SEEK_SET), 0);
  ASSERT_EQ(crt_fseek(f, 5, SEEK_CUR), 0);
  EXPECT_EQ(crt_ftell(f), 15);
  EXPECT_FALSE(crt_feof(f));
  EXPECT_EQ(crt_fclose(f), 0);

  put_raw("short.mp3", std::string(100, 's'));
  f = crt_fopen("M:\\short.mp3", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(crt_fseek(f, -128, SEEK_END), -1);  // shorter than a tag
  EXPECT_EQ(crt_fclose(f), 0);

  EXPECT_EQ(crt_filesize("M:\\LISTS\\song.mp3", &size), 0);
  EXPECT_EQ(size, 200);
  // The error code is the return value here, so errno is not consulted.
  EXPECT_EQ(crt_filesize("M:\\Lists\\none.mp3", &size), ENOENT);
  EXPECT_EQ(crt_filesize("M:\\nodir\\none.mp3", &size), ENOENT);
  EXPECT_EQ(crt_filesize(("M:\\" + std::string(300, 'x')).c_str(), &size), ENAMETOOLONG);
}

TEST_F(CrtTest, OpenSizedGivesTheSizeOfTheFileItOpened) {
  put_raw("Lists/song.mp3", std::string(1234, 'm'));
  put_raw("empty.mp3", "");
  struct Case {
    const char* path;
    const char* mode;
    long long size;  // -2: does not open
    int err;
  };
  const Case cases[] = {
      {"M:\\Lists\\song.mp3", "rb", 1234, 0},
      {"m:\\LISTS\\SONG.MP3", "rb", 1234, 0},  // in another case
      {"M:\\Lists\\song.mp3", "r", 1234, 0},
      {"M:\\Lists\\song.mp3", "ab", 1234, 0},
      {"M:\\empty.mp3", "rb", 0, 0},
      {"M:\\missing.mp3", "rb", -2, ENOENT},
      {"M:\\lists", "rb", -2, EISDIR},
      {"M:\\Lists\\song.mp3", "q", -2, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.mode);
    // A size no file can have, so finding it unchanged after a failed open shows that the output
    // was left alone.
    long long size = -7;
    errno = 0;
    CRTFILE* f = crt_fopen_sized(c.path, c.mode, &size);
    if (c.size == -2) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(errno, c.err);
      EXPECT_EQ(size, -7);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(crt_fclose(f), 0);
  }
  // The file exists and the mode is valid, so the null size pointer alone makes the open fail.
  EXPECT_EQ(crt_fopen_sized("M:\\empty.mp3", "rb", nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

// Reads, seeks and line reads of one binary file, in the orders the readers
// use them, each continuing where the last left off.
TEST_F(CrtTest, BinaryReadsKeepTheirPlace) {
  put_raw("Lists/mixed.bin", "0123456789line one\nline two\nend");
  CRTFILE* f = crt_fopen("M:\\Lists\\mixed.bin", "rb");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  EXPECT_EQ(crt_fread(buf, 1, 4, f), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(crt_ftell(f), 4);
  // Returns whole items, not bytes: 3 items of 2 bytes move the place from 4 to 10, where the line
  // read picks up.
  EXPECT_EQ(crt_fread(buf, 2, 3, f), 3u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  ASSERT_NE(crt_fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "line one\n");
  EXPECT_EQ(crt_ftell(f), 19);
  ASSERT_EQ(crt_fseek(f, -3, SEEK_END), 0);
  EXPECT_EQ(crt_fread(buf, 1, sizeof buf, f), 3u);
  EXPECT_EQ(std::string(buf, 3), "end");
  EXPECT_TRUE(crt_feof(f));
  EXPECT_FALSE(crt_ferror(f));
  EXPECT_EQ(crt_fclose(f), 0);

  // A seek and one read, and a read past the end before any stream exists.
  f = crt_fopen("M:\\Lists\\mixed.bin", "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(crt_fseek(f, 10, SEEK_SET), 0);
  EXPECT_EQ(crt_fread(buf, 1, 8, f), 8u);
  EXPECT_EQ(std::string(buf, 8), "line one");
  ASSERT_EQ(crt_fseek(f, 0, SEEK_END), 0);
  EXPECT_EQ(crt_fread(buf, 1, 1, f), 0u);
  EXPECT_TRUE(crt_feof(f));
  ASSERT_EQ(crt_fseek(f, 28, SEEK_SET), 0);
  EXPECT_FALSE(crt_feof(f));
  EXPECT_EQ(crt_fread(buf, 1, 2, f), 2u);
  EXPECT_EQ(std::string(buf, 2), "en");
  EXPECT_EQ(crt_fread(buf, 1, 1, f), 1u);
  EXPECT_EQ(buf[0], 'd');
  EXPECT_EQ(crt_fflush(f), 0);
  // A seek to before the start fails and leaves the place at 31, where the last read ended.
  EXPECT_EQ(crt_fseek(f, -100, SEEK_SET), -1);
  EXPECT_EQ(crt_ftell(f), 31);
  EXPECT_EQ(crt_fwrite("x", 1, 1, f), 0u);  // opened for reading only
  EXPECT_EQ(crt_fclose(f), 0);
  EXPECT_EQ(raw("Lists/mixed.bin"), "0123456789line one\nline two\nend");
}

TEST_F(CrtTest, OpenRemoveRenameFailures) {
  errno = 0;
  // Write mode creates a missing file but not a missing directory.
  EXPECT_EQ(crt_fopen("M:\\nodir\\x.lst", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // Q: is not in PM_DRIVES, and an unmapped drive reports the same error as a missing path.
  EXPECT_EQ(crt_fopen("Q:\\x.lst", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(crt_fopen("M:\\x.lst", "z"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(crt_fopen("M:\\missing.lst", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // A directory is refused at the open itself, where a plain fopen for reading on Linux would
  // succeed and fail only at the first read.
  EXPECT_EQ(crt_fopen("M:\\lists", "r"), nullptr);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(crt_fclose(nullptr), EOF);

  put_raw("Lists/old.lst", "x");
  // The old name is matched in any case, while the new file gets its name spelled as given.
  EXPECT_EQ(crt_rename("m:\\LISTS\\OLD.LST", "M:\\Lists\\new.lst"), 0);
  EXPECT_FALSE(fs::exists(t_ + "/Lists/old.lst"));
  EXPECT_TRUE(fs::exists(t_ + "/Lists/new.lst"));
  EXPECT_EQ(crt_remove("M:\\lists\\NEW.lst"), 0);
  EXPECT_FALSE(fs::exists(t_ + "/Lists/new.lst"));
  EXPECT_EQ(crt_remove("M:\\lists\\NEW.lst"), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
