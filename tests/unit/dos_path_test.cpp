// DOS paths against a drive table made of temporary directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dos/drives.h"
#include "dos/path.h"
#include "dos/utf8.h"
#include "main/program_path.h"
#include "pm/crt.h"
#include "pm/dosfile.h"

namespace fs = std::filesystem;
using pm::dos::to_dos;
using pm::dos::to_native;

namespace {

std::string dos_of_native(const std::string& native) {
  std::string s = "C:" + native;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

// T/music is drive M:, T/usb drive D:, T/gone (missing) drive E:; M: is
// current with \Rock as its directory, D: has \Files.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dos_path_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    t_ = tmpl;
    fs::create_directories(t_ + "/music/NewMP3");
    fs::create_directories(t_ + "/music/Rock");
    fs::create_directories(t_ + "/usb/Files");
    std::ofstream(t_ + "/music/Rock/song.mp3") << "x";
    std::ofstream(t_ + "/usb/Files/a.txt") << "x";
    std::string drives = "D=" + t_ + "/usb,M=" + t_ + "/music,E=" + t_ + "/gone";
    setenv("PM_DRIVES", drives.c_str(), 1);
    pm::dos::reload_drives();
    ASSERT_EQ(DosSetDefaultDisk(13), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("M:\\Rock"), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("D:\\Files"), NO_ERROR);
  }
  void TearDown() override {
    fs::permissions(t_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(t_);
    unsetenv("PM_DRIVES");
    pm::dos::reload_drives();
  }
  std::string query_dir(ULONG disk) {
    BYTE buf[CCHMAXPATH];
    ULONG cb = sizeof buf;
    EXPECT_EQ(DosQueryCurrentDir(disk, buf, &cb), NO_ERROR);
    return reinterpret_cast<char*>(buf);
  }
  std::string t_;
};

TEST_F(DosPathTest, TranslatesDosPathsToNative) {
  const std::string m = t_ + "/music";
  struct Case {
    std::string dos;
    APIRET rc;
    std::string native;
  } cases[] = {
      {"M:\\Rock\\song.mp3", NO_ERROR, m + "/Rock/song.mp3"},
      {"m:/rock\\SONG.MP3", NO_ERROR, m + "/Rock/song.mp3"},  // mixed separators, any case
      {"song.mp3", NO_ERROR, m + "/Rock/song.mp3"},           // current drive and directory
      {"..\\NewMP3", NO_ERROR, m + "/NewMP3"},
      {"D:a.txt", NO_ERROR, t_ + "/usb/Files/a.txt"},  // D:'s own current directory
      {"d:\\", NO_ERROR, t_ + "/usb"},
      {"\\Rock", NO_ERROR, m + "/Rock"},                  // root of the current drive
      {"M:..\\..\\..\\..\\Rock", NO_ERROR, m + "/Rock"},  // .. stops at the root
      {"M:\\Rock\\.\\..\\newmp3\\", NO_ERROR, m + "/NewMP3"},
      {"M:\\newmp3\\Title.mp3", NO_ERROR, m + "/NewMP3/Title.mp3"},  // new name kept as written
      {"M:\\ROCK\\new\\..\\song.mp3", NO_ERROR, m + "/Rock/song.mp3"},
      {dos_of_native(m) + "\\rock", NO_ERROR, m + "/Rock"},    // the same place through C:
      {m + "/ROCK/song.mp3", NO_ERROR, m + "/Rock/song.mp3"},  // native absolute
      {"C:\\", NO_ERROR, "/"},
      {"M:\\nosuch\\x.mp3", ERROR_PATH_NOT_FOUND, ""},
      {"M:\\Rock\\song.mp3\\x", ERROR_PATH_NOT_FOUND, ""},  // a file is no directory
      {"Q:\\x", ERROR_INVALID_DRIVE, ""},
      {"1:\\x", ERROR_INVALID_DRIVE, ""},
      {"E:\\x\\y", ERROR_PATH_NOT_FOUND, ""},  // a drive whose directory is missing
      {"M:\\Rock\\song.mp3\r", ERROR_INVALID_NAME, ""},
      {"", ERROR_INVALID_NAME, ""},
  };
  for (const Case& c : cases) {
    std::string native = "unchanged";
    EXPECT_EQ(to_native(c.dos, native), c.rc) << c.dos;
    EXPECT_EQ(native, c.rc == NO_ERROR ? c.native : "unchanged") << c.dos;
  }
}

TEST_F(DosPathTest, NamesInUtf8FoldTheirLettersWhenLookedUp) {
  const std::string m = t_ + "/music";
  for (const char* dir : {"Bj\xC3\xB6rk", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE",
                          "\xCE\xA3\xCE\xAF\xCE\xB3\xCE\xBF\xCF\x82", "\xC5\x81\xC3\xB3\xC5\xBA",
                          "caf\xE9", "stra\xC3\x9F\x65", "\xE4\xB9\x85"})
    fs::create_directories(m + "/" + dir);
  struct Case {
    const char* what;
    std::string dos, native;  // native empty: not found
  } cases[] = {
      {"Latin-1 letters", "M:\\BJ\xC3\x96RK", m + "/Bj\xC3\xB6rk"},
      {"Cyrillic", "M:\\\xD0\xBA\xD0\x98\xD0\x9D\xD0\x9E", m + "/\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"},
      // Final sigma and sigma are one letter; the accented iota keeps its accent.
      {"Greek", "M:\\\xCE\xA3\xCE\x8A\xCE\x93\xCE\x9F\xCE\xA3",
       m + "/\xCE\xA3\xCE\xAF\xCE\xB3\xCE\xBF\xCF\x82"},
      {"Latin Extended-A", "M:\\\xC5\x82\xC3\x93\xC5\xB9", m + "/\xC5\x81\xC3\xB3\xC5\xBA"},
      {"a name that is no UTF-8 matches only itself", "M:\\CAF\xE9", m + "/caf\xE9"},
      {"no Latin-1 byte stands for a UTF-8 letter", "M:\\CAF\xC3\x89", ""},
      {"sharp s is no ss", "M:\\STRASSE", ""},
      {"CJK has no case", "M:\\\xE4\xB9\x85", m + "/\xE4\xB9\x85"},
      {"an accent is never dropped", "M:\\bjork", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string native;
    // A last name that does not exist comes back as written, under its directory.
    ASSERT_EQ(to_native(c.dos + "\\x", native), c.native.empty() ? ERROR_PATH_NOT_FOUND : NO_ERROR);
    if (!c.native.empty()) {
      EXPECT_EQ(native, c.native + "/x");
    }
  }
}

// The folded names of a directory are kept while it stays as it was; a
// rename, a new entry and a removed one are seen by the very next lookup,
// and a directory changed moments ago is read again every time.
TEST_F(DosPathTest, NamesInAnotherCaseFollowChangesAtOnce) {
  const std::string m = t_ + "/music";
  for (const char* dir : {"Renamed", "Added", "Removed", "Shared"})
    fs::create_directories(m + "/" + dir);
  std::ofstream(m + "/Renamed/Alpha.mp3") << "x";
  std::ofstream(m + "/Removed/Beta.mp3") << "x";
  for (int i = 0; i < 50; ++i)
    std::ofstream(m + "/Shared/Track" + std::to_string(i) + ".mp3") << "x";
  auto native_of = [](const std::string& dos) {
    std::string native;
    EXPECT_EQ(to_native(dos, native), NO_ERROR) << dos;
    return native;
  };

  // Just made: never trusted, so each lookup reads the directory.
  unsigned long before = pm::dos::folded_dir_reads();
  EXPECT_EQ(native_of("M:\\RENAMED\\alpha.MP3"), m + "/Renamed/Alpha.mp3");
  EXPECT_EQ(native_of("M:\\Renamed\\ALPHA.mp3"), m + "/Renamed/Alpha.mp3");
  EXPECT_EQ(pm::dos::folded_dir_reads() - before, 3u) << "the drive root once, Renamed twice";

  // Settled: a second lookup in the same directories reads nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const char* lookups[] = {"M:\\Renamed\\ALPHA.MP3", "M:\\Added\\GAMMA.MP3", "M:\\Removed\\BETA.MP3"};
  for (const char* dos : lookups) native_of(dos);
  before = pm::dos::folded_dir_reads();
  EXPECT_EQ(native_of(lookups[0]), m + "/Renamed/Alpha.mp3");
  EXPECT_EQ(native_of(lookups[1]), m + "/Added/GAMMA.MP3") << "no such entry: kept as written";
  EXPECT_EQ(native_of(lookups[2]), m + "/Removed/Beta.mp3");
  EXPECT_EQ(pm::dos::folded_dir_reads(), before);

  ASSERT_EQ(std::rename((m + "/Renamed/Alpha.mp3").c_str(), (m + "/Renamed/aLPHA.mp3").c_str()), 0);
  std::ofstream(m + "/Added/Gamma.mp3") << "x";
  ASSERT_EQ(std::remove((m + "/Removed/Beta.mp3").c_str()), 0);
  struct Case {
    const char* what;
    const char* dos;
    std::string native;
  } cases[] = {
      {"renamed", lookups[0], m + "/Renamed/aLPHA.mp3"},
      {"added", lookups[1], m + "/Added/Gamma.mp3"},
      {"removed", lookups[2], m + "/Removed/BETA.MP3"},
  };
  for (const Case& c : cases) EXPECT_EQ(native_of(c.dos), c.native) << c.what;

  // Many threads looking up at once in one settled directory and in the
  // changed ones all get the names on disk.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        int k = (i + t) % 50;
        std::string native;
        if (to_native("M:\\SHARED\\track" + std::to_string(k) + ".MP3", native) != NO_ERROR ||
            native != m + "/Shared/Track" + std::to_string(k) + ".mp3")
          ++wrong;
        const Case& c = cases[static_cast<size_t>(i % 3)];
        if (to_native(c.dos, native) != NO_ERROR || native != c.native) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Utf8Test, CharactersAreReadWholeOrAsSingleBytes) {
  namespace utf8 = pm::dos::utf8;
  struct Case {
    const char* what;
    std::string s;
    char32_t cp;
    size_t len;
    bool valid;
  } cases[] = {
      {"ASCII", "a", 'a', 1, true},
      {"2 bytes", "\xC3\xB6", 0xF6, 2, true},
      {"3 bytes", "\xE4\xB9\x85", 0x4E45, 3, true},
      {"4 bytes", "\xF0\x9F\x8E\xB5", 0x1F3B5, 4, true},
      {"the last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"a Latin-1 byte", "\xE9t\xE9", 0xE9, 1, false},
      {"a lone continuation byte", "\x80", 0x80, 1, false},
      {"cut short", "\xE4\xB9", 0xE4, 1, false},
      {"overlong", "\xC0\xAF", 0xC0, 1, false},
      {"overlong in 3 bytes", "\xE0\x80\xAF", 0xE0, 1, false},
      {"a surrogate", "\xED\xA0\x80", 0xED, 1, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0xF4, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    utf8::Char ch = utf8::next(c.s, 0);
    EXPECT_EQ(static_cast<uint32_t>(ch.cp), static_cast<uint32_t>(c.cp));
    EXPECT_EQ(ch.len, c.len);
    EXPECT_EQ(ch.valid, c.valid);
    EXPECT_EQ(utf8::valid(c.s), c.valid && c.len == c.s.size());
  }
}

TEST(Utf8Test, ShownTextIsUtf8AndReadsStrayBytesAsWindows1252) {
  namespace utf8 = pm::dos::utf8;
  const struct {
    std::string bytes, shown;
  } cases[] = {
      {"Bj\xC3\xB6rk", "Bj\xC3\xB6rk"},                        // valid: unchanged
      {"D\xE9j\xE0", "D\xC3\xA9j\xC3\xA0"},                    // an ID3v1 tag
      {"\x80 \x9F \x81", "\xE2\x82\xAC \xC5\xB8 \xC2\x81"},    // 0x81 is unassigned
      {"ok \xC3\xB6\xE4\xB9", "ok \xC3\xB6\xC3\xA4\xC2\xB9"},  // a cut sequence at the end
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::shown(c.bytes), c.shown) << c.bytes;
    EXPECT_TRUE(utf8::valid(utf8::shown(c.bytes)));
  }
  // Every byte reads as something, and every Windows-1252 character that
  // is not Latin-1 comes from 0x80-0x9F.
  for (int b = 0x80; b < 0x100; ++b) {
    char32_t cp = utf8::cp1252(static_cast<unsigned char>(b));
    EXPECT_NE(static_cast<uint32_t>(cp), 0u);
    EXPECT_EQ(cp == static_cast<char32_t>(b),
              b >= 0xA0 || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
        << b;
  }
}

TEST(Utf8Test, FoldingAndCuttingKeepWholeCharacters) {
  namespace utf8 = pm::dos::utf8;
  const struct {
    char32_t cp, folded;
  } folds[] = {
      {'A', 'a'},       {'z', 'z'},     {0xC0, 0xE0},   {0xD7, 0xD7},   {0xDE, 0xFE},
      {0xDF, 0xDF},     {0xB5, 0x3BC},  {0x100, 0x101}, {0x101, 0x101}, {0x130, 0x130},
      {0x139, 0x13A},   {0x178, 0xFF},  {0x17D, 0x17E}, {0x17F, 's'},   {0x386, 0x3AC},
      {0x391, 0x3B1},   {0x3A3, 0x3C3}, {0x3C2, 0x3C3}, {0x3A2, 0x3A2}, {0x400, 0x450},
      {0x410, 0x430},   {0x42F, 0x44F}, {0x460, 0x461}, {0x4C1, 0x4C2}, {0x4C0, 0x4CF},
      {0x4E45, 0x4E45},
  };
  for (const auto& f : folds)
    EXPECT_EQ(static_cast<uint32_t>(utf8::fold(f.cp)), static_cast<uint32_t>(f.folded))
        << std::hex << static_cast<uint32_t>(f.cp);
  EXPECT_EQ(utf8::folded("BJ\xC3\x96RK \xE9"), "bj\xC3\xB6rk \xE9");

  const std::string s = "a\xC3\xB6\xE4\xB9\x85\xF0\x9F\x8E\xB5";  // 1, 2, 3 and 4 bytes
  const size_t ends[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
  for (size_t max = 0; max < std::size(ends); ++max) EXPECT_EQ(utf8::fit(s, max), ends[max]) << max;
  EXPECT_EQ(utf8::fit("\xE9\xE9", 1), 1u);  // a stray byte is a character of its own
}

TEST_F(DosPathTest, OverLongPathsAreRefusedNeverShortened) {
  std::string native;
  // Resolves to an existing short file, but the text is over the limit.
  std::string padded = "M:\\Rock\\song.mp3";
  while (padded.size() < 300) padded += "\\.";
  EXPECT_EQ(to_native(padded, native), ERROR_FILENAME_EXCED_RANGE);

  std::string at_limit = "M:\\" + std::string(256, 'n');               // 259 characters
  EXPECT_EQ(to_native(at_limit, native), ERROR_FILENAME_EXCED_RANGE);  // name of 256
  EXPECT_EQ(to_native("M:\\" + std::string(255, 'n'), native), NO_ERROR);
  EXPECT_EQ(to_native("M:\\Rock\\" + std::string(252, 'n'), native), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(to_native("M:\\Rock\\" + std::string(251, 'n'), native), NO_ERROR);  // 259

  // Relative names count with the current directory they land in.
  std::string deep(200, 'd');
  fs::create_directory(t_ + "/music/" + deep);
  ASSERT_EQ(DosSetCurrentDir(("M:\\" + deep).c_str()), NO_ERROR);
  EXPECT_EQ(to_native(std::string(55, 'x'), native), NO_ERROR);  // M:\ + 200 + \ + 55 = 259
  EXPECT_EQ(to_native(std::string(56, 'x'), native), ERROR_FILENAME_EXCED_RANGE);

  // A file opened for writing at an over-long path is not made at a cut one.
  std::string cut_to_song = "M:\\Rock\\song.mp3" + std::string(260, 'x');
  EXPECT_EQ(crt_fopen(cut_to_song.c_str(), "w"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  int files = 0;
  for (auto& e : fs::directory_iterator(t_ + "/music/Rock")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(DosPathTest, NativePathsMapToTheDriveWithTheLongestRoot) {
  struct Case {
    std::string native, dos;
  } cases[] = {
      {"/", "C:\\"},
      {t_ + "/music/Rock/song.mp3", "M:\\Rock\\song.mp3"},
      {t_ + "/music", "M:\\"},
      {t_ + "/music/", "M:\\"},
      {t_ + "/musicbox/x", dos_of_native(t_ + "/musicbox/x")},  // a prefix, but not a root
      {t_ + "/usb/Files/../Files/./a.txt", "D:\\Files\\a.txt"},
      {"/tmp//x/./y/../z", "C:\\tmp\\x\\z"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_dos(c.native), c.dos) << c.native;
}

TEST_F(DosPathTest, CurrentDriveAndDirectories) {
  ULONG disk = 0, map = 0;
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
  EXPECT_EQ(disk, 13u);
  EXPECT_EQ(map & ((1u << 2) | (1u << 3) | (1u << 4) | (1u << 12)),
            (1u << 2) | (1u << 3) | (1u << 4) | (1u << 12));  // C: D: E: M:
  EXPECT_EQ(map & 0x3u, 0u);

  EXPECT_EQ(query_dir(0), "Rock");
  EXPECT_EQ(query_dir(4), "Files");
  EXPECT_EQ(query_dir(5), "");

  // The case on disk is kept; a trailing backslash is fine; the current drive stays.
  ASSERT_EQ(DosSetCurrentDir("d:\\files\\"), NO_ERROR);
  EXPECT_EQ(query_dir(4), "Files");
  ASSERT_EQ(DosSetCurrentDir("\\newmp3"), NO_ERROR);
  EXPECT_EQ(query_dir(13), "NewMP3");
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
  EXPECT_EQ(disk, 13u);

  // A native path sets the directory of the drive it lies on.
  ASSERT_EQ(DosSetCurrentDir((t_ + "/usb").c_str()), NO_ERROR);
  EXPECT_EQ(query_dir(4), "");

  EXPECT_EQ(DosSetCurrentDir("M:\\Rock\\song.mp3"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosSetCurrentDir("M:\\nosuch"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(query_dir(13), "NewMP3");

  EXPECT_EQ(DosSetDefaultDisk(17), ERROR_INVALID_DRIVE);  // Q:
  EXPECT_EQ(DosSetDefaultDisk(0), ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosSetDefaultDisk(27), ERROR_INVALID_DRIVE);
  ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
  EXPECT_EQ(disk, 13u);
  ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
  std::string native;
  ASSERT_EQ(to_native("a.txt", native), NO_ERROR);
  EXPECT_EQ(native, t_ + "/usb/a.txt");

  BYTE buf[8];
  ULONG cb = 0;
  EXPECT_EQ(DosQueryCurrentDir(17, buf, &cb), ERROR_INVALID_DRIVE);
  ASSERT_EQ(DosSetCurrentDir("D:\\Files"), NO_ERROR);
  cb = 5;
  EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(cb, 6u);  // "Files" and its zero
  EXPECT_EQ(DosQueryCurrentDir(0, buf, &cb), NO_ERROR);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "Files");
}

TEST_F(DosPathTest, CreateDir) {
  EXPECT_EQ(DosCreateDir("m:\\rock\\Live", nullptr), NO_ERROR);
  EXPECT_TRUE(fs::is_directory(t_ + "/music/Rock/Live"));
  EXPECT_EQ(DosCreateDir("M:\\Rock\\live", nullptr), ERROR_ACCESS_DENIED);  // exists as "Live"
  EXPECT_EQ(DosCreateDir("M:\\nosuch\\x", nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosCreateDir("Q:\\x", nullptr), ERROR_INVALID_DRIVE);
}

TEST_F(DosPathTest, AllocationMatchesStatvfs) {
  FSALLOCATE a{};
  ASSERT_EQ(DosQueryFSInfo(13, FSIL_ALLOC, &a, sizeof a), NO_ERROR);
  struct statvfs sv;
  ASSERT_EQ(statvfs((t_ + "/music").c_str(), &sv), 0);
  unsigned long long unit = static_cast<unsigned long long>(a.cSectorUnit) * a.cbSector;
  unsigned long long total = static_cast<unsigned long long>(sv.f_blocks) * sv.f_frsize;
  unsigned long long free = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
  EXPECT_EQ(a.cbSector, 512);
  EXPECT_LE(a.cUnit * unit, total);
  EXPECT_LT(total - a.cUnit * unit, unit);
  // Other processes write meanwhile: free space agrees to within 64 MiB.
  long long free_diff = static_cast<long long>(a.cUnitAvail * unit) - static_cast<long long>(free);
  EXPECT_LT(std::llabs(free_diff), 64ll << 20);

  FSALLOCATE current{};
  ASSERT_EQ(DosQueryFSInfo(0, FSIL_ALLOC, &current, sizeof current), NO_ERROR);  // M: is current
  EXPECT_EQ(current.cUnit, a.cUnit);

  EXPECT_EQ(DosQueryFSInfo(13, 2, &a, sizeof a), ERROR_INVALID_LEVEL);
  EXPECT_EQ(DosQueryFSInfo(13, FSIL_ALLOC, &a, 10), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQueryFSInfo(17, FSIL_ALLOC, &a, sizeof a), ERROR_INVALID_DRIVE);
  EXPECT_EQ(DosQueryFSInfo(5, FSIL_ALLOC, &a, sizeof a), ERROR_NOT_READY);  // E: is missing
}

TEST(FsAllocation, CountsFitAnyDiskSize) {
  struct Case {
    unsigned long long blocks, avail, block_size;
  } cases[] = {
      {1000, 250, 4096},
      {1ull << 32, 1ull << 31, 4096},        // 16 TiB: too many blocks for 32 bits
      {(1ull << 32) - 1, 7, 4096},           // just fits
      {1ull << 50, 1ull << 49, 4096},        // 4 EiB
      {1000000, 999999, 1},                  // blocks smaller than a sector
      {1000, 2000, 4096},                    // a file system that claims more free than all
      {1ull << 52, 1ull << 51, 1ull << 20},  // 4 ZiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    FSALLOCATE a = pm::dos::fs_allocation(c.blocks, c.avail, c.block_size, 7);
    __extension__ typedef unsigned __int128 u128;
    u128 total = static_cast<u128>(c.blocks) * c.block_size;
    u128 free = static_cast<u128>(std::min(c.avail, c.blocks)) * c.block_size;
    u128 unit = static_cast<u128>(a.cSectorUnit) * a.cbSector;
    ASSERT_GT(unit, 0u);
    EXPECT_EQ(a.idFileSystem, 7u);
    // Never more than there is, and short of it by less than one unit (and
    // the bytes of a last partial sector).
    EXPECT_LE(a.cUnit * unit, total);
    EXPECT_LT(total - a.cUnit * unit, unit + 512);
    EXPECT_LE(a.cUnitAvail * unit, free);
    EXPECT_LT(free - a.cUnitAvail * unit, unit + 512);
  }
  // A disk that fits keeps the file system's own block as its unit.
  FSALLOCATE small = pm::dos::fs_allocation(1000, 250, 4096, 0);
  EXPECT_EQ(small.cSectorUnit, 8u);
  EXPECT_EQ(small.cUnit, 1000u);
  EXPECT_EQ(small.cUnitAvail, 250u);
}

TEST(DriveTable, ParsesPmDrives) {
  using V = std::vector<std::pair<char, std::string>>;
  EXPECT_EQ(pm::dos::parse_drive_list("D=/media/usb,M=/home/me/Music"),
            (V{{'D', "/media/usb"}, {'M', "/home/me/Music"}}));
  EXPECT_EQ(pm::dos::parse_drive_list(" m=/a/b/ , d=/x//y/.., D=/dup, C=/c, A=/a, Q=rel, Z"),
            (V{{'M', "/a/b"}, {'D', "/x"}}));
  EXPECT_EQ(pm::dos::parse_drive_list(""), V{});
}

TEST(DriveTable, FindsMediaInMountinfo) {
  const char* text =
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "40 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "90 40 8:17 / /media/me/MY\\040STICK rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
      "91 40 11:0 / /run/media/me/CDROM ro - iso9660 /dev/sr0 ro\n"
      "92 40 8:33 / /media/me/deep/inner rw - ext4 /dev/sdc1 rw\n"
      "93 40 8:49 / /media/other/X rw - ext4 /dev/sdd1 rw\n"
      "94 40 8:65 / /media/me/ rw - ext4 /dev/sde1 rw\n"  // no name of its own
      "garbage line\n";
  auto mounts = pm::dos::parse_mountinfo(text);
  ASSERT_EQ(mounts.size(), 7u);
  EXPECT_EQ(mounts[0].fstype, "proc");
  EXPECT_EQ(mounts[2].mount_point, "/media/me/MY STICK");
  EXPECT_EQ(mounts[2].dev, makedev(8, 17));
  EXPECT_EQ(pm::dos::removable_mounts(mounts, {"/media/me", "/run/media/me"}),
            (std::vector<std::string>{"/media/me/MY STICK", "/run/media/me/CDROM"}));
}

TEST(DriveTable, MediaTakeTheNextFreeLettersAndKeepThem) {
  ULONG used = (1u << 2) | (1u << 3) | (1u << 5);  // C: D: F:
  auto first = pm::dos::assign_media_letters({}, used, {"/media/me/A", "/media/me/B"});
  EXPECT_EQ(first, (std::map<std::string, char>{{"/media/me/A", 'E'}, {"/media/me/B", 'G'}}));
  // A is gone; C comes: B keeps G, and A's letter stays reserved for it.
  auto second = pm::dos::assign_media_letters(first, used, {"/media/me/B", "/media/me/C"});
  EXPECT_EQ(second.at("/media/me/A"), 'E');
  EXPECT_EQ(second.at("/media/me/B"), 'G');
  EXPECT_EQ(second.at("/media/me/C"), 'H');
  // Past Z: no letter.
  auto full = pm::dos::assign_media_letters({}, 0x03FFFFFFu & ~(1u << 25), {"/m/1", "/m/2"});
  EXPECT_EQ(full, (std::map<std::string, char>{{"/m/1", 'Z'}}));
}

TEST(DriveTable, PseudoFileSystems) {
  struct stat proc, tmp;
  ASSERT_EQ(stat("/proc/self", &proc), 0);
  ASSERT_EQ(stat("/tmp", &tmp), 0);
  EXPECT_TRUE(pm::dos::is_pseudo_fs(proc.st_dev));
  EXPECT_FALSE(pm::dos::is_pseudo_fs(tmp.st_dev));
}

TEST(StartUp, ProgramPathIsTheExecutableInDosForm) {
  char tmpl[] = "/tmp/dos_start_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string t = tmpl;
  setenv("PM_DRIVES", ("M=" + t).c_str(), 1);
  pm::dos::reload_drives();
  struct Case {
    std::string exe, argv0, cwd, dos;
  } cases[] = {
      {"/usr/local/bin/lirvan", "lirvan", "/", "C:\\usr\\local\\bin\\lirvan"},
      {t + "/bin/lirvan", "./lirvan", "/", "M:\\bin\\lirvan"},      // on another drive
      {"/opt/l/lirvan (deleted)", "x", "/", "C:\\opt\\l\\lirvan"},  // rebuilt while running
      {"", "./bin/../lirvan", "/home/me", "C:\\home\\me\\lirvan"},
      {"", "/opt/l/lirvan", "/home/me", "C:\\opt\\l\\lirvan"},
      {"", "lirvan", "/home/me", "lirvan"},
      {"", "", "/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pm::startup::program_path(c.exe, c.argv0, c.cwd), c.dos) << c.exe << c.argv0;
  }
  std::string self = pm::startup::executable_path();
  EXPECT_EQ(fs::path(self).filename(), "dos_path_test");
  EXPECT_EQ(fs::path(self).is_absolute(), true);
  unsetenv("PM_DRIVES");
  pm::dos::reload_drives();
  fs::remove_all(t);
}

}  // namespace
