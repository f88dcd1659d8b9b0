// The recording file's name, the free megabytes of an allocation record and
// the drive and directory change that the free-space test makes first.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "dos/fsinfo.h"
#include "engine/record.h"
#include "pm/dosfile.h"
#include "pm/test.h"
#include "pm/win.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A drive D: of our own, named before the platform first reads the table.
const std::string g_drive_d = [] {
  // mkdtemp writes the unique name into tmpl itself, so this has to be a writable array. When it
  // fails the function returns an empty string, which the ChangeDriveDir test checks for first.
  char tmpl[] = "/tmp/engine-record-XXXXXX";
  std::string dir = mkdtemp(tmpl) != nullptr ? tmpl : "";
  fs::create_directories(dir + "/Sub Dir");
  setenv("PM_DRIVES", ("D=" + dir).c_str(), 1);
  setenv("PM_TIME_SCALE", "0.05", 1);
  return dir;
}();

constexpr char kDir[] = "C:\\Programs\\Lirvan\\";

TEST(RecordingPath, TheTitleNamesTheFileInNewMp3) {
  const std::string dir = kDir;
  // A 260-byte buffer holds 259 bytes and a terminator. kDir takes 19 and the folder and extension
  // 11, so the longest title that still goes in whole has 229 bytes.
  const std::string fitting(259 - dir.size() - 11, 't');  // "newmp3\" and ".mp3"
  // A three-byte character that would cross the 259th byte.
  const std::string euro = "\xE2\x82\xAC";
  // Forbidden characters go before the length is cut: "::" + fitting + "x" loses its colons and
  // then one byte, so the whole of fitting survives. With 227 bytes plus the three-byte euro the
  // sum is 230, one too many, and the euro is dropped whole.
  struct Case {
    std::string title;
    std::string name;
  } cases[] = {
      {"Air - Playground Love", "Air - Playground Love"},
      {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
      {"AC/DC: Back In Black", "ACDC Back In Black"},
      {"", "Dud"},
      {"\\/:*?\"<>|", "Dud"},
      {"\xC3\xA9t\xC3\xA9 - caf\xC3\xA9", "\xC3\xA9t\xC3\xA9 - caf\xC3\xA9"},
      {fitting, fitting},
      {fitting + "more", fitting},
      {std::string(400, 'x'), std::string(fitting.size(), 'x')},
      {fitting.substr(2) + euro, fitting.substr(2)},
      {"::" + fitting + "x", fitting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.substr(0, 40));
    char out[260];
    ASSERT_TRUE(RecordingPath(kDir, c.title.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), dir + "newmp3\\" + c.name + ".mp3");
    EXPECT_LE(std::string(out).size(), 259u);
  }
}

TEST(RecordingPath, NeverCutsTheDirectoryOrTheExtension) {
  struct Case {
    // Two limits hold at once. A directory of 247 bytes plus 11 leaves one byte below 259, and 248
    // leaves none. 300 is refused although the buffer has 400 bytes. With 3 bytes of directory in
    // a 20-byte buffer, exactly the five of "Title" remain.
    size_t dir_length;
    size_t buffer;
    bool fits;
  } cases[] = {
      {259 - 12, 260, true},                    // room for one byte of title
      {259 - 11, 260, false},                   // none
      {300, 400, false},      {10, 20, false},  // the caller's buffer is the limit, too
      {3, 20, true},          {0, 260, false},  // no program directory: no place for recordings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir_length);
    // Two bytes of "C:", dir_length - 3 letters and the closing backslash add up to dir_length, so
    // a non-empty directory needs a length of at least 3.
    const std::string dir =
        c.dir_length == 0 ? "" : "C:" + std::string(c.dir_length - 3, 'd') + "\\";
    // The filler shows whether a refused call really emptied the buffer, since an untouched one
    // would read back as a run of Z. The string's own terminator also keeps c_str() bounded.
    std::string out(c.buffer, '\x5A');
    EXPECT_EQ(RecordingPath(dir.c_str(), "Title", out.data(), c.buffer) != FALSE, c.fits);
    const std::string got = out.c_str();
    if (!c.fits) {
      EXPECT_EQ(got, "");
      continue;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the directory must come through uncut.
    EXPECT_EQ(got.rfind(dir + "newmp3\\", 0), 0u) << got;
    EXPECT_EQ(got.substr(got.size() - 4), ".mp3");
    EXPECT_LT(got.size(), c.buffer);
  }
}

TEST(FreeMegabytes, RoundsDownAndNeverOverflows) {
  // The largest row multiplies 32, 32 and 16 bits, which needs up to 80 bits. The expected value
  // is therefore worked out in 128 bits, where the product cannot wrap.
  __extension__ typedef unsigned __int128 u128;
  struct Case {
    ULONG units, sectors;
    USHORT bytes;
  } cases[] = {
      {0, 8, 512},
      {2303, 8, 512},
      {2304, 8, 512},
      {2559, 8, 512},
      {2560, 8, 512},
      {2816, 8, 512},
      {1, 1, 1},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF},
      {0xFFFFFFFF, 8, 4096},
      {12345, 0xFFFFFFF, 513},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    FSALLOCATE fs{};
    fs.cUnitAvail = c.units;
    fs.cSectorUnit = c.sectors;
    fs.cbSector = c.bytes;
    // Integer division drops the fraction. At 8 * 512 = 4096 bytes a unit, 256 units make a
    // megabyte, so 2303 units give 8, 2304 and 2559 give 9, and 2560 give 10.
    const u128 expect = static_cast<u128>(c.units) * c.sectors * c.bytes / (u128{1024} * 1024);
    EXPECT_EQ(FreeMegabytes(fs), static_cast<unsigned long long>(expect));
  }
}

TEST(LowSpace, BelowTheLimitInMegabytes) {
  struct Case {
    // The comparison is strict and on whole megabytes: 4096 bytes short of 10 MB counts as 9 and
    // is low, while exactly 10 MB is not.
    unsigned long long free_bytes;
    bool low;
  } cases[] = {
      {0, true},
      {9ull << 20, true},
      {(10ull << 20) - 4096, true},
      {10ull << 20, false},
      {11ull << 20, false},
      {2ull << 20, true},  // as a text "2" sorts after "10"
      {100ull << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    pm::dos::set_fs_info_override(pm::dos::FsInfoOverride{false, c.free_bytes});
    EXPECT_EQ(LowSpace(HWND_DESKTOP, kLowSpaceLimitMb), c.low);
  }
  // Clearing the override keeps the last pretended figure from reaching tests that run later in
  // the same process.
  pm::dos::set_fs_info_override(std::nullopt);
}

// ---- Drive and directory change -------------------------------------------

std::string CurrentDir(ULONG disk) {
  char buf[300] = "";
  ULONG size = sizeof buf;
  // The answer has no drive and no leading backslash, so a root directory is "". A failed query
  // needs a text of its own, or it would pass for the root.
  if (DosQueryCurrentDir(disk, reinterpret_cast<PBYTE>(buf), &size) != NO_ERROR) return "<error>";
  return buf;
}

ULONG CurrentDisk() {
  // Drives count from 1 for A:, so 3 is C: and 4 is D:. The 0 set here is no drive, and a failed
  // query cannot match a row.
  ULONG disk = 0;
  ULONG map = 0;
  DosQueryCurrentDisk(&disk, &map);
  return disk;
}

std::string Dos(const std::string& native) {
  // The leading slash is dropped because the cases put their own backslash in front and the system
  // reports directories without one: "/tmp/a" becomes "tmp\a".
  std::string out = native.substr(1);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// The change on a thread with a queue of its own, for the box it may show;
// the box is read and answered from here.
struct Change {
  BOOL result = FALSE;
  std::string box;
};

// The worker writes only the result and this thread only the box text. The join before the return
// makes both visible to the caller.
Change ChangeWithBoxes(const std::string& path) {
  Change out;
  std::atomic<bool> done{false};
  std::thread t([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    out.result = ChangeDriveDir(path.c_str());
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!done && std::chrono::steady_clock::now() < until) {
    for (HWND h : PmTestTopLevels()) {
      PMTESTWINDOW w;
      if (!PmTestQueryWindow(h, &w) || !w.visible || w.text != "Error") continue;
      // What is left after skipping the button and the title is the message itself, which the
      // cases compare word for word.
      for (HWND child : PmTestChildren(h)) {
        PMTESTWINDOW c;
        if (PmTestQueryWindow(child, &c) && c.text != "OK" && c.text != "Error") out.box += c.text;
      }
      PmTestKey(VK_NEWLINE, '\r', 0);
      // Without waiting for the box to go, the next pass could find it again and add its text a
      // second time.
      while (WinIsWindow(0, h) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(5ms);
  }
  t.join();
  return out;
}

TEST(ChangeDriveDir, WithAndWithoutADriveLetter) {
  ASSERT_FALSE(g_drive_d.empty());
  const std::string tmp = Dos(fs::temp_directory_path().string());
  ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
  ASSERT_EQ(DosSetCurrentDir("\\"), NO_ERROR);
  // The rows form one sequence: each starts from the drive and directories the row before it left,
  // so reordering them changes what they must expect. The result follows the drive change alone,
  // as the missing directory in the last row still gives TRUE.
  struct Case {
    std::string path;
    BOOL result;
    ULONG disk;         // the current drive afterwards
    std::string c_dir;  // the current directories of C: and D: afterwards
    std::string d_dir;
    std::string box;
  } cases[] = {
      {"C:\\" + tmp, TRUE, 3, tmp, "", ""},
      {"d:\\Sub Dir\\", TRUE, 4, tmp, "Sub Dir", ""},
      {"C:", TRUE, 3, tmp, "Sub Dir", ""},
      {"\\", TRUE, 3, "", "Sub Dir", ""},
      {"\\" + tmp, TRUE, 3, tmp, "Sub Dir", ""},
      {"", TRUE, 3, tmp, "Sub Dir", ""},
      // A drive that cannot be had is told; the directory is set all the same.
      {"Q:\\", FALSE, 3, "", "Sub Dir", "DosSetDefaultDisk error."},
      {"1:\\" + tmp, FALSE, 3, tmp, "Sub Dir", "DosSetDefaultDisk error."},
      {"D:\\", TRUE, 4, tmp, "", ""},
      {"\\no such directory", TRUE, 4, tmp, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Change got = ChangeWithBoxes(c.path);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.box, c.box);
    EXPECT_EQ(CurrentDisk(), c.disk);
    EXPECT_EQ(CurrentDir(3), c.c_dir);
    EXPECT_EQ(CurrentDir(4), c.d_dir);
  }
  // The last rows end on D:, so C: is made current again for whatever runs next.
  DosSetDefaultDisk(3);
}

}  // namespace
