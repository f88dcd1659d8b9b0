// File search over a fixture tree made at test time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/drives.h"
#include "dos/path.h"
#include "pm/dosfile.h"

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete on disk when the call returns. An existing file is cut to the new content.
void touch(const std::string& path, const std::string& content = "") {
  std::ofstream(path) << content;
}

// Builds the time from local clock fields. `struct tm` counts years from 1900 and months from 0,
// so 2001-02-03 goes in as 101, 1, 3. The -1 for daylight saving lets mktime work out whether it
// applied on that date; a fixed 0 could shift the hour.
time_t local_time(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Sets both the access and the modification time, with zero nanoseconds. A symbolic link is
// stamped itself, not its target. The ASSERT leaves just this helper on failure, so the calling
// test goes on.
void set_mtime(const std::string& path, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
}

// Every entry of a search, one per call as the program asks.
std::map<std::string, FILEFINDBUF3> find_all(const std::string& spec, ULONG attr,
                                             APIRET* first_rc = nullptr) {
  // Keyed by name, so callers compare without depending on the order of the listing. Should a name
  // come back twice, the later entry replaces the earlier one.
  std::map<std::string, FILEFINDBUF3> out;
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  APIRET rc = DosFindFirst(spec.c_str(), &h, attr, &buf, 286, &count, FIL_STANDARD);
  if (first_rc != nullptr) *first_rc = rc;
  // Kept apart from rc, which the loop overwrites. A first call that found nothing hands out no
  // handle, so there is nothing to close then.
  bool opened = rc == NO_ERROR;
  while (rc == NO_ERROR) {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(buf.cchName, std::strlen(buf.achName));
    out[buf.achName] = buf;
    // The count goes both ways: entries wanted on the way in, entries delivered on the way out. It
    // is set again before each call so that one call's result is not the next call's request.
    count = 1;
    rc = DosFindNext(h, &buf, 286, &count);
  }
  // An empty search ends here from its first call and a finished one from DosFindNext, both with
  // the same code. A different error, such as a bad path, fails here and prints the spec.
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES) << spec;
  if (opened) {
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
  }
  return out;
}

Names names_of(const std::map<std::string, FILEFINDBUF3>& found) {
  Names n;
  for (const auto& [name, buf] : found) n.insert(name);
  return n;
}

// T is drive M:. T/find holds one entry of every kind.
class DosFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/dos_find_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    t_ = tmpl;
    // The variable must be set before the reload, which builds the drives from it. Without the
    // reload, M: would still be what an earlier test left.
    setenv("PM_DRIVES", ("M=" + t_).c_str(), 1);
    pm::dos::reload_drives();

    d_ = t_ + "/find";
    fs::create_directories(d_ + "/sub");
    // The leading dot is what makes an entry hidden; no other mark is set on it.
    fs::create_directories(d_ + "/.hiddendir");
    touch(d_ + "/a.mp3", "abc");
    touch(d_ + "/B.MP3");
    touch(d_ + "/ro.mp3");
    // With no write bit left in the mode, the entry is expected to show as FILE_READONLY.
    chmod((d_ + "/ro.mp3").c_str(), 0444);
    touch(d_ + "/.hidden.mp3");
    touch(d_ + "/notes.txt");
    touch(d_ + "/sub/inner.mp3");
    // Link targets are relative and are resolved from the directory holding the link, so these two
    // point at a.mp3 and sub beside them.
    ASSERT_EQ(symlink("a.mp3", (d_ + "/link_file.mp3").c_str()), 0);
    ASSERT_EQ(symlink("sub", (d_ + "/link_dir").c_str()), 0);
    ASSERT_EQ(mkfifo((d_ + "/fifo.mp3").c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = d_ + "/sock.mp3";
    // Strictly less, because the copy below takes the closing zero too and sun_path has a fixed
    // size.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    // Binding is what creates the socket's entry in the directory. The entry outlives the
    // descriptor, so the socket can be closed at once.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(s);
  }
  // The reload comes after the variable is unset, so that M: no longer points into the removed
  // tree when the next test starts.
  void TearDown() override {
    fs::remove_all(t_);
    unsetenv("PM_DRIVES");
    pm::dos::reload_drives();
  }
  std::string t_, d_;
};

TEST_F(DosFindTest, AttributeMasksSelectEntries) {
  const Names plain = {"a.mp3", "B.MP3", "ro.mp3", "notes.txt"};
  // The base set is taken by value, so each row extends its own copy and `plain` stays as it is
  // for the next row.
  auto with = [&](Names base, std::initializer_list<const char*> more) {
    for (const char* m : more) base.insert(m);
    return base;
  };
  struct Case {
    const char* spec;
    ULONG attr;
    Names names;
  } cases[] = {
      {"M:\\find\\*", FILE_NORMAL, plain},
      {"M:\\find\\*.mp3", FILE_NORMAL, {"a.mp3", "B.MP3", "ro.mp3"}},
      {"M:\\find\\*.mp3",
       FILE_READONLY,
       {"a.mp3", "B.MP3", "ro.mp3"}},  // read-only filters nothing
      {"M:\\find\\*.*", FILE_DIRECTORY, with(plain, {".", "..", "sub"})},
      {"M:\\find\\*.mp3", FILE_HIDDEN, {"a.mp3", "B.MP3", "ro.mp3", ".hidden.mp3"}},
      {"M:\\find\\*", FILE_HIDDEN | FILE_DIRECTORY,
       with(plain, {".", "..", "sub", ".hidden.mp3", ".hiddendir"})},
      {"M:\\find\\*.mp3",
       FILE_SYSTEM,
       {"a.mp3", "B.MP3", "ro.mp3", "link_file.mp3", "fifo.mp3", "sock.mp3"}},
      {"M:\\find\\*", FILE_SYSTEM | FILE_DIRECTORY,
       with(plain, {".", "..", "sub", "link_file.mp3", "link_dir", "fifo.mp3", "sock.mp3"})},
      {"M:\\find\\*", FILE_DIRECTORY | MUST_HAVE_DIRECTORY, {".", "..", "sub"}},
      {"M:\\find\\*", FILE_NORMAL | MUST_HAVE_READONLY, {"ro.mp3"}},
      {"M:\\FIND\\?.MP3", FILE_NORMAL, {"a.mp3", "B.MP3"}},
      {"m:/find/b.*", FILE_NORMAL, {"B.MP3"}},
      {"M:\\find\\SUB", FILE_DIRECTORY, {"sub"}},
      {"M:\\find\\sub", FILE_NORMAL, {}},   // a directory is no plain file
      {"M:\\*", FILE_DIRECTORY, {"find"}},  // a drive root has no "." and ".."
  };
  for (const Case& c : cases) {
    APIRET rc = NO_ERROR;
    Names got = names_of(find_all(c.spec, c.attr, &rc));
    EXPECT_EQ(got, c.names) << c.spec << " attr " << c.attr;
    // A search with no match must report that from DosFindFirst itself, not succeed and then end
    // on the next call.
    EXPECT_EQ(rc, c.names.empty() ? ERROR_NO_MORE_FILES : NO_ERROR) << c.spec;
  }
}

TEST_F(DosFindTest, EntryAttributesSizesAndTimes) {
  // The odd second is deliberate input for the two-second field checked below.
  set_mtime(d_ + "/a.mp3", local_time(2001, 2, 3, 4, 5, 7));
  set_mtime(d_ + "/B.MP3", local_time(1975, 6, 1, 12, 0, 0));
  int fd = open((d_ + "/big.mp3").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 5 GiB is 5,368,709,120 bytes, more than the 4,294,967,295 that the 32-bit size field can hold.
  ASSERT_EQ(ftruncate(fd, 5ll << 30), 0);  // sparse
  close(fd);

  // The mask has to name every special kind in the table below, since an entry whose kind is not
  // asked for is left out of the listing.
  auto all = find_all("M:\\find\\*", FILE_SYSTEM | FILE_DIRECTORY | FILE_HIDDEN);
  struct Case {
    const char* name;
    ULONG attr;
  } cases[] = {
      {"a.mp3", FILE_NORMAL},       {"ro.mp3", FILE_READONLY},
      {".hidden.mp3", FILE_HIDDEN}, {".hiddendir", FILE_HIDDEN | FILE_DIRECTORY},
      {"sub", FILE_DIRECTORY},      {".", FILE_DIRECTORY},
      {"..", FILE_DIRECTORY},       {"link_file.mp3", FILE_SYSTEM},
      {"link_dir", FILE_SYSTEM},  // the link itself: not followed into a directory
      {"fifo.mp3", FILE_SYSTEM},    {"sock.mp3", FILE_SYSTEM},
  };
  for (const Case& c : cases) {
    // Indexing the map with a missing name would insert a zeroed entry, which could pass for a
    // plain file of size 0. The count is therefore checked first, and a miss stops the test.
    ASSERT_EQ(all.count(c.name), 1u) << c.name;
    EXPECT_EQ(all[c.name].attrFile, c.attr) << c.name;
  }
  EXPECT_EQ(all["a.mp3"].cbFile, 3u);
  EXPECT_EQ(all["link_file.mp3"].cbFile, 5u);  // the link's own size, "a.mp3"
  // Directories report size 0, whatever size the native file system gives them.
  EXPECT_EQ(all["sub"].cbFile, 0u);
  // Sizes too large for the field stop at its maximum. Cutting off the high bits of 5 GiB would
  // give 0x40000000, a believable but false 1 GiB.
  EXPECT_EQ(all["big.mp3"].cbFile, 0xFFFFFFFFu);

  const FILEFINDBUF3& a = all["a.mp3"];
  // Years count from 1980, so 2001 is stored as 21.
  EXPECT_EQ(a.fdateLastWrite.year, 21);
  EXPECT_EQ(a.fdateLastWrite.month, 2);
  EXPECT_EQ(a.fdateLastWrite.day, 3);
  EXPECT_EQ(a.ftimeLastWrite.hours, 4);
  EXPECT_EQ(a.ftimeLastWrite.minutes, 5);
  // Seconds are stored in units of two and rounded down: 7 / 2 gives 3, which reads back as 6
  // seconds.
  EXPECT_EQ(a.ftimeLastWrite.twosecs, 3);
  const FILEFINDBUF3& b = all["B.MP3"];  // before 1980
  // The field cannot go below 1980, so 1975-06-01 becomes the earliest date, 1980-01-01. Month and
  // day are moved as well, not just the year.
  EXPECT_EQ(b.fdateLastWrite.year, 0);
  EXPECT_EQ(b.fdateLastWrite.month, 1);
  EXPECT_EQ(b.fdateLastWrite.day, 1);
}

// The program's drive walk: directories first, each walked when its
// attribute is FILE_DIRECTORY alone, "." and ".." skipped by name; then the
// directory's own files.
void walk(const std::string& dir, std::vector<std::string>& found, int depth = 0) {
  // Stops a walk that follows a link back up. The ASSERT returns from this level alone, so the
  // callers finish their own listings, but the test is marked as failed.
  ASSERT_LT(depth, 20) << "walk loops";
  // Each level has its own buffer and handle, so the outer search can go on where it was once the
  // inner walk returns.
  FILEFINDBUF3 buf;
  HDIR h = HDIR_CREATE;
  ULONG count = 1;
  // No backslash after a bare drive: "M:" gives "M:*.*", which is relative to the current
  // directory of M:. Below that, "M:A" gives "M:A\*.*".
  std::string all = dir + (dir.back() == ':' ? "*.*" : "\\*.*");
  if (DosFindFirst(all.c_str(), &h, FILE_DIRECTORY, &buf, 286, &count, FIL_STANDARD) == NO_ERROR) {
    do {
      std::string name = buf.achName;
      // The attribute is compared as a whole, not tested for a bit, so a directory that also
      // carries another attribute is listed but not entered.
      if (name != "." && name != ".." && buf.attrFile == FILE_DIRECTORY) {
        walk(dir + (dir.back() == ':' ? "" : "\\") + name, found, depth + 1);
      }
      count = 1;
    } while (DosFindNext(h, &buf, 286, &count) == NO_ERROR);
    DosFindClose(h);
  }
  std::string files = dir + (dir.back() == ':' ? "*.mp3" : "\\*.mp3");
  // The old handle may have been closed above, and a closed handle is refused with
  // ERROR_INVALID_HANDLE. HDIR_CREATE asks for a fresh one.
  h = HDIR_CREATE;
  count = 1;
  if (DosFindFirst(files.c_str(), &h, FILE_NORMAL, &buf, 286, &count, FIL_STANDARD) == NO_ERROR) {
    do {
      found.push_back(dir + (dir.back() == ':' ? "" : "\\") + buf.achName);
      count = 1;
    } while (DosFindNext(h, &buf, 286, &count) == NO_ERROR);
    DosFindClose(h);
  }
}

TEST_F(DosFindTest, DriveWalkEndsDespiteLinksBackUp) {
  fs::create_directories(t_ + "/A/B");
  touch(t_ + "/R.MP3");
  touch(t_ + "/A/A1.MP3");
  touch(t_ + "/A/B/B1.MP3");
  // This link leads from A/B back to A, and the next one from A to the top of the tree. Following
  // either would walk the same directories again and again.
  ASSERT_EQ(symlink("..", (t_ + "/A/B/up").c_str()), 0);
  ASSERT_EQ(symlink(t_.c_str(), (t_ + "/A/root").c_str()), 0);
  // Removes the fixture's own files, so that the exact list below holds just the three made here.
  fs::remove_all(d_);
  // The walk starts from "M:" without a backslash and so depends on the drive's current directory
  // being the root.
  ASSERT_EQ(DosSetCurrentDir("M:\\"), NO_ERROR);
  std::vector<std::string> found;
  walk("M:", found);
  // Order counts here. Subdirectories come before a directory's own files, so the deepest file,
  // B1.MP3, is first and R.MP3 at the root is last.
  EXPECT_EQ(found, (std::vector<std::string>{"M:A\\B\\B1.MP3", "M:A\\A1.MP3", "M:R.MP3"}));
}

// A search may reuse the read of the search just before; a change of the
// directory in between must show all the same.
TEST_F(DosFindTest, ListingsFollowChangesRightAway) {
  // Old enough for a read of it to be kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const Names before = {".", "..", "a.mp3", "B.MP3", "ro.mp3", "notes.txt", "sub"};
  // This first search gives the later ones a read they could reuse; without it the test would not
  // exercise reuse at all.
  ASSERT_EQ(names_of(find_all("M:\\find\\*", FILE_DIRECTORY)), before);
  touch(d_ + "/new.mp3");
  EXPECT_EQ(names_of(find_all("M:\\find\\*.mp3", FILE_NORMAL)),
            (Names{"a.mp3", "B.MP3", "ro.mp3", "new.mp3"}));
  fs::remove(d_ + "/a.mp3");
  // The rename swaps one name for another without changing the number of entries, so a check by
  // count alone would miss it.
  fs::rename(d_ + "/B.MP3", d_ + "/C.MP3");
  EXPECT_EQ(names_of(find_all("M:\\find\\*.mp3", FILE_NORMAL)),
            (Names{"C.MP3", "ro.mp3", "new.mp3"}));
  fs::create_directory(d_ + "/sub2");
  EXPECT_EQ(names_of(find_all("M:\\find\\*", FILE_DIRECTORY | MUST_HAVE_DIRECTORY)),
            (Names{".", "..", "sub", "sub2"}));
}

// A directory whose names take several reads of the kernel's listing: none
// lost or doubled at the seams, the longest names whole.
TEST_F(DosFindTest, LargeDirectoriesListEveryNameOnce) {
  const std::string big = d_ + "/big";
  fs::create_directory(big);
  Names mp3s, all = {".", ".."};
  for (int i = 0; i < 600; ++i) {
    // Names of 205 to 207 bytes, 600 of them, make well over 100 KB of listing. The mixed-case
    // ".Mp3" must still match "*.mp3".
    std::string name = std::to_string(i) + std::string(200, 'n') + (i % 3 == 0 ? ".txt" : ".Mp3");
    if (i == 0) name = std::string(CCHMAXPATHCOMP - 5, 'L') + ".mp3";  // 254 bytes
    touch(big + "/" + name);
    all.insert(name);
    if (name.size() > 4 && (name.ends_with(".Mp3") || name.ends_with(".mp3"))) mp3s.insert(name);
  }
  // Checks the fixture, not the search. Of 600 indexes, 200 are multiples of 3 and get ".txt",
  // which leaves 400; index 0 is then renamed to an .mp3 file, making 401.
  ASSERT_EQ(mp3s.size(), 401u);
  const struct {
    const char* spec;
    ULONG attr;
    const Names& want;
  } cases[] = {
      {"M:\\find\\big\\*.mp3", FILE_NORMAL, mp3s},
      {"M:\\find\\big\\*", FILE_DIRECTORY, all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(names_of(find_all(c.spec, c.attr)), c.want);
  }
}

TEST_F(DosFindTest, SeveralEntriesPerCallAndBufferLimits) {
  const Names expected = {".", "..", "a.mp3", "B.MP3", "ro.mp3", "notes.txt", "sub"};
  // All at once: a chain of 4-aligned entries, the last with offset 0.
  alignas(4) unsigned char big[8192];
  HDIR h = HDIR_CREATE;
  // Far more than the directory holds, so the end of the listing limits the call and not the
  // request.
  ULONG count = 100;
  ASSERT_EQ(DosFindFirst("M:\\find\\*", &h, FILE_DIRECTORY, big, sizeof big, &count, FIL_STANDARD),
            NO_ERROR);
  EXPECT_EQ(count, expected.size());
  Names got;
  size_t off = 0;
  for (ULONG i = 0; i < count; ++i) {
    FILEFINDBUF3 e;
    // Copies just the fixed part before the name. Entries are as long as their names need, so
    // copying a whole FILEFINDBUF3 would run into the following entries or past the data. The name
    // is read from the buffer itself.
    std::memcpy(&e, big + off, offsetof(FILEFINDBUF3, achName));
    std::string name(reinterpret_cast<char*>(big + off + offsetof(FILEFINDBUF3, achName)));
    EXPECT_EQ(e.cchName, name.size());
    got.insert(name);
    // Offset 0 marks the last entry and must not appear earlier, or a reader following the chain
    // would stop short.
    EXPECT_EQ(e.oNextEntryOffset == 0, i + 1 == count);
    EXPECT_EQ(e.oNextEntryOffset % 4, 0u);
    if (e.oNextEntryOffset != 0) {
      // The next entry must begin after this one's name and its closing zero. For "a.mp3" that is
      // 29 + 5 + 1 = 35 bytes, so the next multiple of 4, 36, is the nearest possible start.
      EXPECT_GE(e.oNextEntryOffset, offsetof(FILEFINDBUF3, achName) + e.cchName + 1);
    }
    off += e.oNextEntryOffset;
  }
  EXPECT_EQ(got, expected);
  count = 100;
  // The search is used up but still open: the call reports the end and sets count to 0, and the
  // handle must still be closed.
  EXPECT_EQ(DosFindNext(h, big, sizeof big, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DosFindClose(h), NO_ERROR);

  // A buffer too small for the next entry keeps it for the next call.
  h = HDIR_CREATE;
  count = 5;
  // 40 bytes hold whichever entry comes first, as the longest name, notes.txt, needs 29 + 9 + 1 =
  // 39.
  ASSERT_EQ(DosFindFirst("M:\\find\\*", &h, FILE_DIRECTORY, big, 40, &count, FIL_STANDARD),
            NO_ERROR);
  EXPECT_EQ(count, 1u);  // an entry takes 29 bytes and its name; two never fit in 40
  // Assigning replaces the seven names of the first half. Had they been kept, the final comparison
  // would pass without this loop finding anything.
  got = {reinterpret_cast<char*>(big + offsetof(FILEFINDBUF3, achName))};
  for (;;) {
    count = 5;
    APIRET rc = DosFindNext(h, big, 30, &count);
    if (rc == ERROR_NO_MORE_FILES) break;
    // After an overflow the same handle is asked again with room to spare. If the refused entry
    // had been skipped, its name would be missing from the set at the end. With an overflow each
    // time, the seven entries arrive as 1, then 5, then 1.
    if (rc == ERROR_BUFFER_OVERFLOW) {
      EXPECT_EQ(count, 0u);
      // The overflow left count at 0, so the request has to be made anew.
      count = 5;
      rc = DosFindNext(h, big, sizeof big, &count);
    }
    ASSERT_EQ(rc, NO_ERROR);
    size_t at = 0;
    for (ULONG i = 0; i < count; ++i) {
      got.insert(reinterpret_cast<char*>(big + at + offsetof(FILEFINDBUF3, achName)));
      // The offset is the first field of an entry. It is copied out because the buffer is plain
      // bytes. On the last entry it is 0, and the loop ends by count.
      ULONG next;
      std::memcpy(&next, big + at, sizeof next);
      at += next;
    }
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

TEST_F(DosFindTest, HandlesAndErrors) {
  FILEFINDBUF3 buf;
  ULONG count = 1;
  HDIR h = HDIR_CREATE;
  EXPECT_EQ(DosFindFirst("M:\\nosuch\\*", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
            ERROR_PATH_NOT_FOUND);
  // A file used as a directory gives the same error as a directory that does not exist.
  EXPECT_EQ(
      DosFindFirst("M:\\find\\a.mp3\\*", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosFindFirst("Q:\\*", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
            ERROR_INVALID_DRIVE);
  // The last part alone has 260 characters, and the whole spec 268.
  std::string long_spec = "M:\\find\\" + std::string(260, '*');
  EXPECT_EQ(
      DosFindFirst(long_spec.c_str(), &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      ERROR_FILENAME_EXCED_RANGE);
  // The last argument selects the layout of the results. Level 2 is turned down even though the
  // path is good.
  EXPECT_EQ(DosFindFirst("M:\\find\\*", &h, FILE_NORMAL, &buf, sizeof buf, &count, 2),
            ERROR_INVALID_LEVEL);
  count = 1;
  EXPECT_EQ(
      DosFindFirst("M:\\find\\*.wav", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      ERROR_NO_MORE_FILES);
  EXPECT_EQ(h, HDIR_CREATE);  // no handle for a search that found nothing

  count = 1;
  ASSERT_EQ(
      DosFindFirst("M:\\find\\a.mp3", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      NO_ERROR);
  HDIR first = h;
  HDIR other = HDIR_CREATE;
  count = 1;
  ASSERT_EQ(
      DosFindFirst("M:\\find\\*", &other, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      NO_ERROR);
  // Two searches open at once must have separate handles, or the second would disturb the position
  // of the first.
  EXPECT_NE(first, other);
  count = 1;
  EXPECT_EQ(DosFindNext(first, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0u);
  count = 1;
  // Asking again after the end gives the same answer; the handle becomes invalid through closing,
  // not through running out.
  EXPECT_EQ(DosFindNext(first, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(first), NO_ERROR);
  EXPECT_EQ(DosFindClose(first), ERROR_INVALID_HANDLE);
  count = 1;
  EXPECT_EQ(DosFindNext(first, &buf, sizeof buf, &count), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindClose(12345), ERROR_INVALID_HANDLE);

  // Reusing an open handle restarts it on the new search.
  count = 1;
  // The handle still had entries of its "*" search to deliver. They must be dropped: B.MP3 is the
  // one match, under the name on disk and not as written in the spec, and the next call reports
  // the end.
  ASSERT_EQ(
      DosFindFirst("M:\\find\\B.mp3", &other, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      NO_ERROR);
  EXPECT_STREQ(buf.achName, "B.MP3");
  count = 1;
  EXPECT_EQ(DosFindNext(other, &buf, sizeof buf, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(other), NO_ERROR);
  // A handle that is neither open nor one of the special values is refused, not quietly replaced
  // by a new one.
  HDIR stale = 777;
  count = 1;
  EXPECT_EQ(
      DosFindFirst("M:\\find\\*", &stale, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      ERROR_INVALID_HANDLE);

  HDIR sys = HDIR_SYSTEM;
  count = 1;
  ASSERT_EQ(
      DosFindFirst("M:\\find\\ro.mp3", &sys, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
      NO_ERROR);
  // The system handle keeps its own value, where HDIR_CREATE would be replaced by a new number.
  EXPECT_EQ(sys, HDIR_SYSTEM);
  EXPECT_EQ(DosFindClose(HDIR_SYSTEM), NO_ERROR);

  // Relative to the drive's current directory, and with no directory at all.
  ASSERT_EQ(DosSetCurrentDir("M:\\FIND"), NO_ERROR);
  // Disks count from 1 for A:, so 13 is M:. The searches without a drive letter below depend on
  // this and on the current directory set just before.
  ASSERT_EQ(DosSetDefaultDisk(13), NO_ERROR);
  EXPECT_EQ(names_of(find_all("M:*.txt", FILE_NORMAL)), Names{"notes.txt"});
  EXPECT_EQ(names_of(find_all("*.txt", FILE_NORMAL)), Names{"notes.txt"});
  EXPECT_EQ(names_of(find_all("sub\\*", FILE_NORMAL)), Names{"inner.mp3"});
}

TEST(DosFind, PseudoFileSystemsAreSystem) {
  // Everything in /proc is on a pseudo file system: no plain files there.
  FILEFINDBUF3 buf;
  HDIR h = HDIR_CREATE;
  ULONG count = 1;
  EXPECT_EQ(DosFindFirst("/proc/*", &h, FILE_NORMAL, &buf, sizeof buf, &count, FIL_STANDARD),
            ERROR_NO_MORE_FILES);
  auto proc = find_all("/proc/*", FILE_SYSTEM | FILE_DIRECTORY);
  // Makes sure that the listing has content, since the loop below would pass on an empty one.
  ASSERT_EQ(proc.count("self"), 1u);
  for (const auto& [name, e] : proc) {
    if (name == "..") continue;  // the root, not on /proc
    EXPECT_NE(e.attrFile & FILE_SYSTEM, 0u) << name;
  }
  EXPECT_EQ(proc[".."].attrFile & FILE_SYSTEM, 0u);
  // The mount point itself, seen from the root.
  auto root = find_all("C:\\proc", FILE_SYSTEM | FILE_DIRECTORY);
  ASSERT_EQ(root.count("proc"), 1u);
  // The read-only bit is masked out because /proc normally has no write permission. What matters
  // is that it is both a directory and system.
  EXPECT_EQ(root["proc"].attrFile & ~FILE_READONLY, FILE_SYSTEM | FILE_DIRECTORY);
  // Being a directory is not enough to be listed: without FILE_SYSTEM in the mask the mount point
  // stays out.
  EXPECT_EQ(names_of(find_all("C:\\proc", FILE_DIRECTORY)), Names{});
}

TEST(WildcardMatch, Table) {
  // The star has to try again after a false start: for "*ab" against "aab" it first takes nothing,
  // fails at the second "a", then takes one character and matches. A final ".*" also matches a
  // name with no dot, so "q.*" takes "q" but not "qq".
  struct Case {
    const char* pattern;
    // Names hold UTF-8 bytes. One literal below is split after "\xB6" because a hex escape takes
    // in every hex digit that follows, and the "ff" of the next letters would be read as part of
    // it.
    const char* name;
    bool match;
  } cases[] = {
      {"*.mp3", "song.MP3", true},
      {"*.mp3", "song.mp3.txt", false},
      {"*.MP3", ".mp3", true},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"q.*", "q", true},
      {"q.*", "Q.EXE", true},
      {"q.*", "qq", false},
      {"?.mp3", "a.mp3", true},
      {"?.mp3", "ab.mp3", false},
      {"?.mp3", ".mp3", false},
      {"a*b*c", "aXXbYc", true},
      {"a*b*c", "aXXbYcd", false},
      {"*", "", true},
      {"song", "SONG", true},
      {"so*ng", "song", true},
      {"*ab", "aab", true},
      // Characters, not bytes: '?' takes a whole character, letters fold.
      {"?.mp3", "\xC3\xA9.mp3", true},                                // é
      {"???.mp3", "\xE4\xB9\x85\xE7\x9F\xB3\xE8\xAD\xB2.mp3", true},  // 久石譲
      {"??.mp3", "\xE4\xB9\x85\xE7\x9F\xB3\xE8\xAD\xB2.mp3", false},
      {"*\xE8\xAD\xB2.mp3", "\xE4\xB9\x85\xE7\x9F\xB3\xE8\xAD\xB2.mp3", true},
      {"\xC3\x96*",
       "\xC3\xB6"
       "ffnen",
       true},  // Ö* and öffnen
      {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "\xD0\xBA\xD0\x98\xD0\x9D\xD0\xBE", true},  // Кино, кИНо
      {"?.mp3", "\xE9.mp3", true},          // a stray byte is one
      {"\xC3\xA9.mp3", "\xE9.mp3", false},  // and no letter
      {"*?", "a\xE4\xB9\x85", true},
  };
  for (const Case& c : cases) {
    // The pattern comes first. Swapping the arguments still compiles, but the stars would then be
    // taken as part of the name.
    EXPECT_EQ(pm::dos::match_name(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

// What a drive walk of C: descends into: plain directories only, so never
// the kernel's trees and the runtime state.
TEST(DosFind, RootWalkLeavesOutTheSystemsTrees) {
  auto root = find_all("C:\\*", FILE_DIRECTORY | MUST_HAVE_DIRECTORY);
  std::set<std::string> walked;
  for (const auto& [name, e] : root)
    if (e.attrFile == FILE_DIRECTORY) walked.insert(name);
  // These two show that the walk does find ordinary directories; otherwise the absence checks
  // below would pass on an empty result.
  EXPECT_EQ(walked.count("tmp"), 1u);
  EXPECT_EQ(walked.count("usr"), 1u);
  // There, and system directories.
  auto with_system = find_all("C:\\*", FILE_DIRECTORY | FILE_SYSTEM | MUST_HAVE_DIRECTORY);
  for (const char* kernel : {"proc", "sys", "dev"}) {
    EXPECT_EQ(walked.count(kernel), 0u) << kernel;
    // The kernel's directories must appear once system entries are asked for, which shows that the
    // attribute kept them out above and not that they are missing on this machine.
    ASSERT_EQ(with_system.count(kernel), 1u) << kernel;
    EXPECT_NE(with_system[kernel].attrFile & FILE_SYSTEM, 0u) << kernel;
  }
  // /run where it is a memory file system of its own.
  std::ifstream mounts("/proc/self/mountinfo");
  std::stringstream text;
  text << mounts.rdbuf();
  for (const pm::dos::MountRecord& m : pm::dos::parse_mountinfo(text.str())) {
    // Checked just where /run is a tmpfs mount. Elsewhere it may be an ordinary directory, and
    // then nothing is expected of it.
    if (m.mount_point == "/run" && m.fstype == "tmpfs") {
      EXPECT_EQ(walked.count("run"), 0u);
    }
  }
}

TEST(PseudoMounts, RuntimeAndKernelFileSystemsAreSystem) {
  // For tmpfs the mount point decides: /run and /dev/shm are runtime state, /tmp is not. Whole
  // path parts count, so /running is not under /run. A disk mounted below /run, such as ext4 at
  // /run/media/me/USB, stays plain.
  struct Case {
    const char* fstype;
    const char* mount_point;
    bool pseudo;
  } cases[] = {
      {"proc", "/proc", true},           {"sysfs", "/sys", true},
      {"devtmpfs", "/dev", true},        {"cgroup2", "/sys/fs/cgroup", true},
      {"tmpfs", "/run", true},           {"tmpfs", "/run/user/1000", true},
      {"tmpfs", "/dev/shm", true},       {"ramfs", "/run/lock", true},
      {"tmpfs", "/tmp", false},          {"tmpfs", "/running", false},
      {"tmpfs", "/home/me/dev", false},  {"ext4", "/run/media/me/USB", false},
      {"vfat", "/media/me/CARD", false}, {"ext4", "/", false},
  };
  for (const Case& c : cases) {
    pm::dos::MountRecord m;
    m.fstype = c.fstype;
    m.mount_point = c.mount_point;
    EXPECT_EQ(pm::dos::is_pseudo_mount(m), c.pseudo) << c.fstype << " " << c.mount_point;
  }
}

TEST(MusicDir, FromUserDirsText) {
  // The value must be in closed quotes and be an absolute path once $HOME is filled in; otherwise
  // the result is empty. A trailing slash is dropped and \" becomes a quote. The key must match in
  // full, so XDG_MUSIC_DIRS does not count.
  struct Case {
    const char* text;
    const char* music;
  } cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/me/Music"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR=\"$HOME/My Music/\"",
       "/home/me/My Music"},
      {"XDG_MUSIC_DIR=\"/srv/music\"\n", "/srv/music"},
      {"XDG_MUSIC_DIR=\"$HOME\"\n", "/home/me"},
      {"XDG_MUSIC_DIR=\"$HOME/a\\\"b\"\n", "/home/me/a\"b"},
      // The last definition counts.
      {"XDG_MUSIC_DIR=\"$HOME/Old\"\nXDG_MUSIC_DIR=\"$HOME/New\"\n", "/home/me/New"},
      {"XDG_MUSIC_DIR=\"relative/Music\"\n", ""},
      {"XDG_MUSIC_DIR=$HOME/Music\n", ""},
      {"XDG_MUSIC_DIR=\"$HOME/Music\n", ""},
      {"XDG_MUSIC_DIRS=\"$HOME/Music\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pm::dos::music_dir(c.text, "/home/me"), c.music) << c.text;
  // A zero byte would cut the path short wherever it meets the system.
  static constexpr char kZero[] = "XDG_MUSIC_DIR=\"$HOME/Mu\0sic\"\n";
  // The length is passed explicitly so that the zero byte reaches the parser; a view made from the
  // pointer alone would end at "Mu". The 1 taken off is the literal's own closing zero.
  EXPECT_EQ(pm::dos::music_dir(std::string_view(kZero, sizeof kZero - 1), "/home/me"), "");
}

// Without PM_DRIVES the home directory is H: and the music directory M:;
// PM_DRIVES, even empty, names the drives instead.
TEST(UserDrives, HomeAndMusicUnlessPmDrivesNamesThem) {
  char tmpl[] = "/tmp/user_drives.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string t = tmpl;
  const std::string home = t + "/home", config = t + "/config";
  fs::create_directories(home + "/Music");
  fs::create_directories(config);
  touch(config + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  const std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  const char* old_config_env = getenv("XDG_CONFIG_HOME");
  // Copied before the setenv calls below, which may invalidate the pointer from getenv. Later the
  // pointer is just tested for null, to tell an unset variable from an empty one.
  const std::string old_config = old_config_env ? old_config_env : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  struct Case {
    const char* what;
    const char* drives;  // nullptr: unset
    bool music_exists;
    bool h, m;
  } cases[] = {
      {"nothing named", nullptr, true, true, true},
      {"no music directory", nullptr, false, true, false},
      {"PM_DRIVES empty", "", true, false, false},
      {"PM_DRIVES names D:", "D=/tmp", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row puts the directory into the state it needs, so the rows do not depend on their
    // order: the second removes it and the third makes it again.
    if (c.music_exists) {
      fs::create_directories(home + "/Music");
    } else {
      fs::remove_all(home + "/Music");
    }
    // Unset and empty are different cases here: unset gives the home and music drives, an empty
    // value gives neither.
    if (c.drives == nullptr) {
      unsetenv("PM_DRIVES");
    } else {
      setenv("PM_DRIVES", c.drives, 1);
    }
    pm::dos::reload_drives();
    ULONG disk = 0, map = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &map), NO_ERROR);
    // Bit 0 of the map is A:, so H: is bit 7 and M: is bit 12.
    EXPECT_EQ((map >> ('H' - 'A')) & 1, c.h ? 1u : 0u);
    EXPECT_EQ((map >> ('M' - 'A')) & 1, c.m ? 1u : 0u);
    pm::dos::DriveView v;
    if (c.h) {
      ASSERT_TRUE(pm::dos::drive_view('H', v));
      EXPECT_EQ(v.root, home);
    }
    if (c.m) {
      ASSERT_TRUE(pm::dos::drive_view('M', v));
      EXPECT_EQ(v.root, home + "/Music");
    }
  }
  setenv("HOME", old_home.c_str(), 1);
  if (old_config_env != nullptr) {
    setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  unsetenv("PM_DRIVES");
  // Reloaded once the old environment is back, so that later tests do not see drives rooted in the
  // directory removed next.
  pm::dos::reload_drives();
  fs::remove_all(t);
}

}  // namespace
