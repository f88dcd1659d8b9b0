// Paths taken to native paths by their text alone, against resolve.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dos/drives.h"
#include "dos/lookup.h"
#include "pm/dosfile.h"

namespace fs = std::filesystem;

namespace {

// T/music is drive M:, with Rock/song.mp3, a file of the longest name and a
// file whose DOS path is one below the limit.
class DosLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dos_lookup_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    t_ = tmpl;
    fs::create_directories(t_ + "/music/Rock");
    fs::create_directories(t_ + "/music/" + deep_);
    std::ofstream(t_ + "/music/Rock/song.mp3") << "x";
    std::ofstream(t_ + "/music/" + longest_) << "x";
    std::ofstream(t_ + "/music/" + deep_ + "/" + std::string(55, 'f')) << "x";
    setenv("PM_DRIVES", ("M=" + t_ + "/music").c_str(), 1);
    pm::dos::reload_drives();
  }
  void TearDown() override {
    fs::remove_all(t_);
    unsetenv("PM_DRIVES");
    pm::dos::reload_drives();
  }
  std::string t_;
  const std::string longest_ = std::string(255, 'n');
  const std::string deep_ = std::string(200, 'd');
};

TEST_F(DosLookupTest, AsWrittenOnlyWhereResolveWouldAgree) {
  const std::string m = t_ + "/music/";
  const std::string fits = deep_ + "\\" + std::string(55, 'f');  // 259 in all
  struct Case {
    std::string dos;
    std::string native;  // empty: not taken by its text
  };
  const Case cases[] = {
      {"M:\\Rock\\song.mp3", m + "Rock/song.mp3"},
      {"m:/Rock/song.mp3", m + "Rock/song.mp3"},
      {"M:\\" + longest_, m + longest_},
      {"M:\\" + fits, m + deep_ + "/" + std::string(55, 'f')},
      {m + "Rock/song.mp3", m + "Rock/song.mp3"},
      // As written even when the disk has another case: the open misses.
      {"M:\\ROCK\\SONG.MP3", m + "ROCK/SONG.MP3"},
      {"M:song.mp3", ""},
      {"\\Rock\\song.mp3", ""},
      {"song.mp3", ""},
      {"M:", ""},
      {"M:\\", ""},
      {"M:\\Rock\\", ""},
      {"M:\\Rock\\\\song.mp3", ""},
      {"M:\\Rock\\.\\song.mp3", ""},
      {"M:\\Rock\\..\\Rock\\song.mp3", ""},
      {"M:\\Ro\x01ck", ""},
      {"Q:\\Rock\\song.mp3", ""},
      {"1:\\Rock", ""},
      {"M:\\" + longest_ + "n", ""},
      {"M:\\" + fits + "f", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos.size() > 40 ? c.dos.substr(0, 40) + "..." : c.dos);
    std::string native = "unchanged";
    const bool taken = pm::dos::native_as_written(c.dos, native);
    if (c.native.empty()) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(native, "unchanged");
      continue;
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(native, c.native);
    // Where the names exist as written, resolve gives the same path.
    if (fs::exists(c.native)) {
      std::string resolved;
      ASSERT_EQ(pm::dos::to_native(c.dos, resolved), NO_ERROR);
      EXPECT_EQ(resolved, native);
    }
  }
  // The limits that turn a path down are resolve's own.
  std::string resolved;
  EXPECT_EQ(pm::dos::to_native("M:\\" + longest_ + "n", resolved), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(pm::dos::to_native("M:\\" + fits + "f", resolved), ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace
