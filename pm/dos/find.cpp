// File search. A search reads its directory when it starts: the names, the
// entry's own type and the name test leave out what the search excludes
// without a system call, and only the entries the search returns cost an
// fstatat, relative to the directory it read, so no path is built per entry.
// A walk that asks for directories only (MUST_HAVE_DIRECTORY) thus stats its
// subdirectories and never its files, and a search for "*.mp3" stats the
// MP3 files alone.
//
// A drive walk lists every directory twice (its subdirectories, then its
// files), so a complete read of a directory (its names and types) is kept
// for a moment and serves the next search of it. A kept read serves only
// while the directory is unchanged (its mtime and ctime as at the read, and
// the read not taken just after a change) and for at most kKeep; sizes,
// times and attributes are always those of the moment of the search.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/drives.h"
#include "dos/path.h"
#include "dos/utf8.h"
#include "pm/dosfile.h"

namespace pm::dos {

namespace {

using Clock = std::chrono::steady_clock;

constexpr ULONG kFilterBits = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr size_t kNameOffset = offsetof(FILEFINDBUF3, achName);
constexpr auto kKeep = std::chrono::milliseconds(500);
// File-system timestamps are coarse: a read this soon after the directory
// changed may have missed a later change that left the same timestamps.
constexpr long long kRacyNs = 100'000'000;
constexpr size_t kMaxKept = 256;

// One directory entry as read: its name and the type readdir gave.
struct Raw {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// A read of one directory. A read for "*" holds every name except hidden
// ones and those typed as system or directory when `attr` leaves them out.
struct Snapshot {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  Clock::time_point taken;
  bool all = false;
  bool keep = false;  // may serve later searches
  ULONG attr = 0;
  Raw dot{".", DT_DIR};
  Raw dotdot{"..", DT_DIR};
  std::vector<Raw> entries;
};

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long ns_of(const struct timespec& t) {
  return t.tv_sec * 1'000'000'000ll + t.tv_nsec;
}

bool matches_all(const std::string& pattern) {
  return pattern == "*" || pattern == "*.*";
}

bool system_type(unsigned char t) {
  return t == DT_LNK || t == DT_FIFO || t == DT_SOCK || t == DT_CHR || t == DT_BLK;
}

// One record of getdents64, as the kernel lays it out.
struct KernelDirent {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
};
constexpr size_t kDirentName = sizeof(uint64_t) + sizeof(int64_t) + sizeof(unsigned short) + 1;
// What one getdents64 call may fill; readdir takes as much. On the heap:
// the search may run on a thread with a small stack.
constexpr size_t kDirentBuffer = 32768;

// Reads the open directory `fd` (which stays open for the caller) for a
// search of `pattern` with the attributes `attr`. Read straight from the
// kernel: readdir would want a stream of its own, and with it a second
// descriptor for the stats that follow.
std::shared_ptr<Snapshot> read_snapshot(int fd, const struct stat& dir_st,
                                        const std::string& pattern, ULONG attr, APIRET& rc) {
  struct timespec start;
  clock_gettime(CLOCK_REALTIME, &start);
  auto s = std::make_shared<Snapshot>();
  s->dev = dir_st.st_dev;
  s->ino = dir_st.st_ino;
  s->mtime = dir_st.st_mtim;
  s->ctime = dir_st.st_ctim;
  s->all = matches_all(pattern);
  s->attr = attr & kFilterBits;
  std::unique_ptr<char[]> buf(new char[kDirentBuffer]);
  for (;;) {
    const ssize_t got = getdents64(fd, buf.get(), kDirentBuffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      rc = error_from_errno(errno);
      return nullptr;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      KernelDirent k;
      if (at + static_cast<ssize_t>(sizeof k) > got) break;  // never past what was read
      std::memcpy(&k, buf.get() + at, sizeof k);
      if (k.reclen <= kDirentName || at + k.reclen > got) break;
      const char* name = buf.get() + at + kDirentName;
      const size_t len = strnlen(name, k.reclen - kDirentName);
      at += k.reclen;
      if (name[0] == '.' && (len == 1 || (len == 2 && name[1] == '.'))) continue;
      if (name[0] == '.' && (attr & FILE_HIDDEN) == 0) continue;
      if (k.type == DT_DIR && (attr & FILE_DIRECTORY) == 0) continue;
      if (system_type(k.type) && (attr & FILE_SYSTEM) == 0) continue;
      if (len == 0 || len >= CCHMAXPATHCOMP) continue;
      if (!s->all && !match_name(pattern, std::string_view(name, len))) continue;
      s->entries.push_back(Raw{std::string(name, len), k.type});
    }
  }
  s->taken = Clock::now();
  long long changed = std::max(ns_of(dir_st.st_mtim), ns_of(dir_st.st_ctim));
  s->keep = s->all && ns_of(start) - changed > kRacyNs;
  rc = NO_ERROR;
  return s;
}

// Reads kept for a moment, for the search of the same directory that comes
// next (a walk's file pass after its directory pass).
class Kept {
 public:
  static Kept& get() {
    static Kept* k = new Kept;  // never destroyed: searches may run after main
    return *k;
  }

  // A kept read of the directory `st` that serves a search with `attr`.
  std::shared_ptr<const Snapshot> find(const struct stat& st, ULONG attr) {
    std::lock_guard lock(mu_);
    auto it = kept_.find({st.st_dev, st.st_ino});
    if (it == kept_.end() || !fresh(*it->second, st)) return nullptr;
    if ((attr & kFilterBits & ~it->second->attr) != 0) return nullptr;
    return it->second;
  }

  void keep(std::shared_ptr<const Snapshot> s) {
    if (!s->keep) return;
    std::lock_guard lock(mu_);
    if (kept_.size() >= kMaxKept) {
      auto now = Clock::now();
      std::erase_if(kept_, [&](const auto& kv) { return now - kv.second->taken >= kKeep; });
      while (kept_.size() >= kMaxKept) {
        kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const auto& x, const auto& y) {
          return x.second->taken < y.second->taken;
        }));
      }
    }
    kept_[{s->dev, s->ino}] = std::move(s);
  }

 private:
  static bool fresh(const Snapshot& s, const struct stat& st) {
    return same_time(s.mtime, st.st_mtim) && same_time(s.ctime, st.st_ctim) &&
           Clock::now() - s.taken < kKeep;
  }

  std::mutex mu_;
  std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const Snapshot>> kept_;
};

// One entry that a search returns, looked at when the search started.
struct Found {
  const Raw* raw;
  ULONG attr;
  struct stat st;
};

struct Search {
  std::shared_ptr<const Snapshot> snap;
  std::vector<Found> found;
  size_t next = 0;
};

struct Table {
  std::mutex mu;
  std::unordered_map<HDIR, std::unique_ptr<Search>> open;
  HDIR next = 2;
};

Table& table() {
  static Table t;
  return t;
}

// One character of a name or a pattern, folded as the DOS lookup folds
// names; ASCII at once, since nearly every name and pattern is. A byte that
// starts no UTF-8 sequence is a character of its own, equal to no letter.
struct Folded {
  char32_t cp;
  size_t len;
};
Folded folded_at(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c), 1};
  const utf8::Char ch = utf8::next(s, i);
  return {ch.valid ? utf8::fold(ch.cp) : 0x110000 + c, ch.len};
}

// '?' stands for one character, however many bytes it takes.
bool glob(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
      continue;
    }
    if (pi < p.size()) {
      const Folded nc = folded_at(n, ni);
      const Folded pc = p[pi] == '?' ? Folded{nc.cp, 1} : folded_at(p, pi);
      if (pc.cp == nc.cp) {
        pi += pc.len;
        ni += nc.len;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    pi = star + 1;
    mark += folded_at(n, mark).len;
    ni = mark;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Times before 1980 cannot be packed; they read as its first second, and
// times after 2107 as its last.
void pack_time(time_t t, FDATE& d, FTIME& tm) {
  // Neighbouring entries mostly share their minute: keep the last conversion.
  thread_local time_t cached_minute = -1;
  thread_local struct tm cached {};
  time_t minute = t - ((t % 60) + 60) % 60;
  struct tm lt;
  int sec = 0;
  if (minute == cached_minute) {
    lt = cached;
    sec = static_cast<int>(t - minute);
  } else if (localtime_r(&minute, &lt) != nullptr && lt.tm_sec == 0) {
    cached_minute = minute;
    cached = lt;
    sec = static_cast<int>(t - minute);
  } else if (localtime_r(&t, &lt) != nullptr) {
    sec = lt.tm_sec;
  } else {
    lt = {};
    lt.tm_year = 80;
    lt.tm_mday = 1;
  }
  int year = lt.tm_year + 1900 - 1980;
  if (year < 0) {
    d = {1, 1, 0};
    tm = {0, 0, 0};
    return;
  }
  if (year > 127) {
    d = {31, 12, 127};
    tm = {29, 59, 23};
    return;
  }
  d.day = static_cast<USHORT>(lt.tm_mday);
  d.month = static_cast<USHORT>(lt.tm_mon + 1);
  d.year = static_cast<USHORT>(year);
  tm.twosecs = static_cast<USHORT>(std::min(sec, 59) / 2);
  tm.minutes = static_cast<USHORT>(lt.tm_min);
  tm.hours = static_cast<USHORT>(lt.tm_hour);
}

ULONG clamp32(long long v) {
  return v < 0 ? 0 : v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<ULONG>(v);
}

bool wanted(ULONG search, ULONG attr) {
  if ((attr & kFilterBits & ~search) != 0) return false;
  ULONG must = (search >> 8) & 0xFF;
  return (attr & must) == must;
}

// The directory a search lists, opened on the first entry that has to be
// looked at: a search that returns nothing costs no open.
class DirFd {
 public:
  // `fd`, when open, is the directory already, and becomes this one's.
  DirFd(const std::string& native, int fd) : native_(native), fd_(fd) {}
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  ~DirFd() {
    if (fd_ >= 0) close(fd_);
  }
  bool look(const Raw& r, struct stat& st) {
    if (fd_ == -1) fd_ = open(native_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0 && fstatat(fd_, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  const std::string& native_;
  int fd_ = -1;
};

// Whether the type readdir gave already rules the entry out of a search.
bool excluded_by_type(unsigned char type, ULONG search) {
  ULONG must = (search >> 8) & 0xFF;
  switch (type) {
    case DT_DIR:
      return (search & FILE_DIRECTORY) == 0;
    case DT_REG:
      return (must & FILE_DIRECTORY) != 0;
    case DT_UNKNOWN:
      return false;
    default:  // links, devices, fifos, sockets: system, never directories
      return (search & FILE_SYSTEM) == 0 || (must & FILE_DIRECTORY) != 0;
  }
}

// The entries of a read that a search for `pattern` with the attributes
// `search` returns: "." and ".." when `dots`, then the others in directory
// order. Only these are looked at.
std::vector<Found> select(const Snapshot& s, const std::string& native, int fd,
                          const struct stat& dir_st, const std::string& pattern, ULONG search,
                          bool dots) {
  std::vector<Found> out;
  DirFd dir(native, fd);
  bool pseudo_dir = is_pseudo_fs(s.dev);
  auto pseudo = [&](const struct stat& st) {
    return st.st_dev == s.dev ? pseudo_dir : is_pseudo_fs(st.st_dev);
  };
  Found f{};
  if (dots && (search & FILE_DIRECTORY) != 0) {
    // As DOS gives them: directories and nothing else, unless they lie on a
    // pseudo file system.
    for (const Raw* r : {&s.dot, &s.dotdot}) {
      if (!match_name(pattern, r->name)) continue;
      // "." is the directory searched, looked at already.
      if (r == &s.dot) {
        f.st = dir_st;
      } else if (!dir.look(*r, f.st)) {
        continue;
      }
      ULONG attr = FILE_DIRECTORY | (pseudo(f.st) ? FILE_SYSTEM : 0);
      if (wanted(search, attr)) out.push_back({r, attr, f.st});
    }
  }
  bool all = matches_all(pattern);
  for (const Raw& r : s.entries) {
    if (r.name[0] == '.' && (search & FILE_HIDDEN) == 0) continue;
    if (excluded_by_type(r.type, search)) continue;
    if (!all && !match_name(pattern, r.name)) continue;
    // Gone since the read: not there.
    if (!dir.look(r, f.st)) continue;
    ULONG attr = r.name[0] == '.' ? FILE_HIDDEN : 0;
    if (S_ISDIR(f.st.st_mode)) {
      attr |= FILE_DIRECTORY;
    } else if (!S_ISREG(f.st.st_mode)) {
      attr |= FILE_SYSTEM;
    }
    if (pseudo(f.st)) attr |= FILE_SYSTEM;
    if ((f.st.st_mode & S_IWUSR) == 0) attr |= FILE_READONLY;
    if (wanted(search, attr)) out.push_back({&r, attr, f.st});
  }
  return out;
}

void to_buffer(const Found& e, FILEFINDBUF3& f) {
  const struct stat& st = e.st;
  f.oNextEntryOffset = 0;
  pack_time(st.st_mtime, f.fdateLastWrite, f.ftimeLastWrite);
  // No birth time in stat: creation reads as the last write.
  f.fdateCreation = f.fdateLastWrite;
  f.ftimeCreation = f.ftimeLastWrite;
  if (st.st_atime == st.st_mtime) {
    f.fdateLastAccess = f.fdateLastWrite;
    f.ftimeLastAccess = f.ftimeLastWrite;
  } else {
    pack_time(st.st_atime, f.fdateLastAccess, f.ftimeLastAccess);
  }
  bool dir = (e.attr & FILE_DIRECTORY) != 0;
  f.cbFile = dir ? 0 : clamp32(st.st_size);
  f.cbFileAlloc = dir ? 0 : clamp32(static_cast<long long>(st.st_blocks) * 512);
  f.attrFile = e.attr;
  f.cchName = static_cast<UCHAR>(e.raw->name.size());
  std::memcpy(f.achName, e.raw->name.c_str(), e.raw->name.size() + 1);
}

// Fills the caller's buffer with up to *count entries. An entry that does not
// fit stays for the next call.
APIRET fill(Search& s, PVOID buf, ULONG cb, PULONG count) {
  ULONG want = *count;
  ULONG n = 0;
  size_t used = 0, prev = 0;
  auto* out = static_cast<unsigned char*>(buf);
  while (n < want && s.next < s.found.size()) {
    const Found& e = s.found[s.next];
    size_t start = (used + 3) & ~size_t{3};
    size_t need = kNameOffset + e.raw->name.size() + 1;
    if (start + need > cb) break;
    FILEFINDBUF3 f;
    to_buffer(e, f);
    std::memcpy(out + start, &f, need);
    if (n > 0) {
      ULONG off = static_cast<ULONG>(start - prev);
      std::memcpy(out + prev, &off, sizeof off);
    }
    prev = start;
    used = start + need;
    ++n;
    ++s.next;
  }
  *count = n;
  if (n > 0) return NO_ERROR;
  return s.next < s.found.size() ? ERROR_BUFFER_OVERFLOW : ERROR_NO_MORE_FILES;
}

// Starts the search of one directory.
APIRET start(const std::string& dir, const std::string& pattern, ULONG attr, Search& s) {
  Resolved r;
  if (APIRET rc = resolve(dir, r); rc != NO_ERROR) return rc;
  struct stat st = r.st;
  if (!r.exists && stat(r.native.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : error_from_errno(errno);
  }
  if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  Kept& kept = Kept::get();
  s.snap = kept.find(st, attr);
  int fd = -1;  // the read's, given on to the stats
  if (!s.snap) {
    fd = open(r.native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
      int err = errno;
      if (fd >= 0) close(fd);
      return err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : error_from_errno(err);
    }
    APIRET rc = NO_ERROR;
    auto snap = read_snapshot(fd, st, pattern, attr, rc);
    if (!snap) {
      close(fd);
      return rc;
    }
    kept.keep(snap);
    s.snap = std::move(snap);
  }
  // A drive root has no "." and "..", as in DOS.
  s.found = select(*s.snap, r.native, fd, st, pattern, attr, !r.names.empty());
  return NO_ERROR;
}

}  // namespace

bool match_name(std::string_view pattern, std::string_view name) {
  if (glob(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos &&
         glob(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace pm::dos

using namespace pm::dos;

APIRET APIENTRY DosFindFirst(PCSZ pszSpec, PHDIR phdir, ULONG flAttribute, PVOID pFindBuf,
                             ULONG cbFindBuf, PULONG pcFileNames, ULONG ulInfoLevel) {
  if (pszSpec == nullptr || phdir == nullptr || pFindBuf == nullptr || pcFileNames == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (*pcFileNames == 0) return ERROR_INVALID_PARAMETER;

  Table& t = table();
  HDIR h = *phdir;
  if (h != HDIR_CREATE) {
    // Starting a search on a handle ends the one it had.
    std::lock_guard lock(t.mu);
    if (h != HDIR_SYSTEM && t.open.count(h) == 0) return ERROR_INVALID_HANDLE;
    t.open.erase(h);
  }

  std::string_view spec = pszSpec;
  if (spec.size() >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  size_t cut = spec.find_last_of("\\/");
  if (cut == std::string_view::npos && spec.size() >= 2 && spec[1] == ':') cut = 1;
  std::string dir(cut == std::string_view::npos ? "." : spec.substr(0, cut + 1));
  std::string pattern(cut == std::string_view::npos ? spec : spec.substr(cut + 1));
  if (pattern.size() >= CCHMAXPATHCOMP) return ERROR_FILENAME_EXCED_RANGE;

  auto s = std::make_unique<Search>();
  if (APIRET rc = start(dir, pattern, flAttribute, *s); rc != NO_ERROR) return rc;
  if (APIRET rc = fill(*s, pFindBuf, cbFindBuf, pcFileNames); rc != NO_ERROR) return rc;

  std::lock_guard lock(t.mu);
  if (h == HDIR_CREATE) {
    do {
      h = t.next++;
      if (t.next == HDIR_CREATE) t.next = 2;
    } while (h < 2 || t.open.count(h) != 0);
  }
  t.open[h] = std::move(s);
  *phdir = h;
  return NO_ERROR;
}

APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pFindBuf, ULONG cbFindBuf, PULONG pcFileNames) {
  if (pFindBuf == nullptr || pcFileNames == nullptr || *pcFileNames == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  // Filling makes no system call, so the table's lock is held throughout:
  // no close can take the search away meanwhile.
  Table& t = table();
  std::lock_guard lock(t.mu);
  auto it = t.open.find(hDir);
  if (it == t.open.end()) return ERROR_INVALID_HANDLE;
  return fill(*it->second, pFindBuf, cbFindBuf, pcFileNames);
}

APIRET APIENTRY DosFindClose(HDIR hDir) {
  std::unique_ptr<Search> s;  // released after the lock
  Table& t = table();
  std::lock_guard lock(t.mu);
  auto it = t.open.find(hDir);
  if (it == t.open.end()) return ERROR_INVALID_HANDLE;
  s = std::move(it->second);
  t.open.erase(it);
  return NO_ERROR;
}
