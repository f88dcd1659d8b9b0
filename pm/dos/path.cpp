#include "dos/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <unordered_map>

#include "dos/drives.h"
#include "dos/utf8.h"

namespace pm::dos {

namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// dir/name, without a doubled separator under the root.
std::string child_of(const std::string& dir, const std::string& name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- The folded names of directories ------------------------------------------
//
// Playlists from other systems name files in another case than the disk's,
// and without help every such open reads the whole directory. So the folded
// names of a directory are kept, and trusted only while the directory is
// the same one (device and inode) with the same change and modification
// times to the nanosecond. Times within the last couple of seconds are not
// trusted, since a file system may keep coarser times than its changes.

constexpr size_t kMaxCachedDirs = 256;
constexpr size_t kMaxCachedNames = 200000;  // across all directories
constexpr int64_t kSettleNs = 2'000'000'000;

std::atomic<unsigned long> g_dir_reads{0};

int64_t ns_of(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct DirStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtime = 0;
  int64_t ctime = 0;
  bool operator==(const DirStamp&) const = default;
};

struct FoldedDir {
  DirStamp stamp;
  std::unordered_map<std::string, std::string> names;  // folded -> the name on disk
  std::list<std::string>::iterator lru;
};

class FoldedCache {
 public:
  // Whether dir was known with this stamp; found is empty when no entry matches.
  bool lookup(const std::string& dir, const DirStamp& stamp, const std::string& want,
              std::string& found) {
    std::lock_guard lk(mu_);
    auto it = dirs_.find(dir);
    if (it == dirs_.end()) return false;
    if (!(it->second.stamp == stamp)) {
      drop(it);
      return false;
    }
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    auto n = it->second.names.find(want);
    found = n == it->second.names.end() ? std::string() : n->second;
    return true;
  }

  void store(const std::string& dir, const DirStamp& stamp,
             std::unordered_map<std::string, std::string> names) {
    if (names.size() > kMaxCachedNames / 4) return;  // one huge directory would push out all
    std::lock_guard lk(mu_);
    if (auto it = dirs_.find(dir); it != dirs_.end()) drop(it);
    while (!lru_.empty() &&
           (dirs_.size() >= kMaxCachedDirs || total_ + names.size() > kMaxCachedNames))
      drop(dirs_.find(lru_.back()));
    lru_.push_front(dir);
    total_ += names.size();
    dirs_.emplace(dir, FoldedDir{stamp, std::move(names), lru_.begin()});
  }

  void forget(const std::string& dir) {
    std::lock_guard lk(mu_);
    if (auto it = dirs_.find(dir); it != dirs_.end()) drop(it);
  }

 private:
  void drop(std::unordered_map<std::string, FoldedDir>::iterator it) {
    total_ -= it->second.names.size();
    lru_.erase(it->second.lru);
    dirs_.erase(it);
  }

  std::mutex mu_;
  std::unordered_map<std::string, FoldedDir> dirs_;
  std::list<std::string> lru_;  // most recently used first
  size_t total_ = 0;
};

FoldedCache& folded_cache() {
  static FoldedCache c;
  return c;
}

// Every entry of dir by its folded name; of names that fold alike, the
// smallest by byte order, so the answer never depends on the order of the
// directory.
bool read_folded(const std::string& dir, std::unordered_map<std::string, std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  g_dir_reads.fetch_add(1, std::memory_order_relaxed);
  while (dirent* e = readdir(d)) {
    auto [it, added] = out.try_emplace(utf8::folded(e->d_name), e->d_name);
    if (!added && std::strcmp(e->d_name, it->second.c_str()) < 0) it->second = e->d_name;
  }
  closedir(d);
  return true;
}

bool settled(const DirStamp& s) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t t = ns_of(now);
  return s.mtime <= t - kSettleNs && s.ctime <= t - kSettleNs;
}

// The entry of `dir` whose name equals `name` ignoring case (utf8::folded).
bool find_folded(const std::string& dir, const std::string& name, std::string& found) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const DirStamp stamp{st.st_dev, st.st_ino, ns_of(st.st_mtim), ns_of(st.st_ctim)};
  const std::string want = utf8::folded(name);
  const bool trusted = settled(stamp);
  std::string hit;
  if (trusted && folded_cache().lookup(dir, stamp, want, hit)) {
    if (hit.empty()) return false;
    // Cheap, and guards against a change the times did not show.
    struct stat entry;
    if (lstat(child_of(dir, hit).c_str(), &entry) == 0) {
      found = hit;
      return true;
    }
    folded_cache().forget(dir);
  }
  std::unordered_map<std::string, std::string> names;
  if (!read_folded(dir, names)) return false;
  auto it = names.find(want);
  const bool any = it != names.end();
  if (any) found = it->second;
  if (trusted) folded_cache().store(dir, stamp, std::move(names));
  return any;
}

// Replaces each name that does not exist as written by the entry that matches
// it ignoring case. Every name but the last must exist and be a directory.
// `out` receives the stat of a path that exists as written.
APIRET fix_case(const std::string& root, std::vector<std::string>& names, Resolved& out) {
  struct stat st;
  // The usual case, a path written as it is on disk, costs one stat.
  if (stat(join_native(root, names).c_str(), &out.st) == 0) {
    out.exists = true;
    return NO_ERROR;
  }
  if (names.empty()) return NO_ERROR;
  std::string last = names.back();
  names.pop_back();
  std::string parent = join_native(root, names);
  bool parent_ok = names.empty() ? true : (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  if (!parent_ok) {
    std::string cur = root;
    for (std::string& n : names) {
      std::string next = child_of(cur, n);
      if (stat(next.c_str(), &st) != 0) {
        if (errno != ENOENT) return ERROR_PATH_NOT_FOUND;
        std::string found;
        if (!find_folded(cur, n, found)) return ERROR_PATH_NOT_FOUND;
        n = found;
        next = child_of(cur, n);
        if (!is_dir(next)) return ERROR_PATH_NOT_FOUND;
      } else if (!S_ISDIR(st.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
      }
      cur = next;
    }
    parent = cur;
  }
  std::string found;
  if (find_folded(parent, last, found)) last = found;
  names.push_back(last);
  return NO_ERROR;
}

}  // namespace

unsigned long folded_dir_reads() {
  return g_dir_reads.load(std::memory_order_relaxed);
}

std::string join_native(const std::string& root, const std::vector<std::string>& names) {
  std::string out = root;
  for (const std::string& n : names) {
    if (out.empty() || out.back() != '/') out += '/';
    out += n;
  }
  return out;
}

APIRET resolve(std::string_view dos, Resolved& out) {
  if (dos.empty()) return ERROR_INVALID_NAME;
  // Checked before anything is taken apart: an over-long path is refused,
  // never shortened into a different one.
  if (dos.size() >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  for (char c : dos) {
    if (static_cast<unsigned char>(c) < 0x20) return ERROR_INVALID_NAME;
  }

  Resolved r;
  std::string_view rest = dos;
  if (dos[0] == '/') {
    r.root = "/";
  } else {
    char letter = 0;
    if (dos.size() >= 2 && dos[1] == ':') {
      if (!std::isalpha(static_cast<unsigned char>(dos[0]))) return ERROR_INVALID_DRIVE;
      letter = dos[0];
      rest.remove_prefix(2);
    }
    DriveView v;
    if (!drive_view(letter, v)) return ERROR_INVALID_DRIVE;
    r.drive = v.letter;
    r.root = v.root;
    if (rest.empty() || !is_sep(rest[0])) r.names = std::move(v.cwd);
  }

  size_t i = 0;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && !is_sep(rest[j])) ++j;
    std::string_view name = rest.substr(i, j - i);
    i = j + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!r.names.empty()) r.names.pop_back();
      continue;
    }
    if (name.size() >= CCHMAXPATHCOMP) return ERROR_FILENAME_EXCED_RANGE;
    r.names.emplace_back(name);
  }

  // The full DOS form: "C:\" or "/" and the names with separators.
  size_t len = r.drive != 0 ? 3 : 1;
  for (size_t k = 0; k < r.names.size(); ++k) len += r.names[k].size() + (k > 0 ? 1 : 0);
  if (len >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;

  if (APIRET rc = fix_case(r.root, r.names, r); rc != NO_ERROR) return rc;
  r.native = join_native(r.root, r.names);
  out = std::move(r);
  return NO_ERROR;
}

APIRET to_native(std::string_view dos, std::string& native) {
  Resolved r;
  APIRET rc = resolve(dos, r);
  if (rc == NO_ERROR) native = std::move(r.native);
  return rc;
}

std::string to_dos(std::string_view native) {
  std::string n = normalize_native(native);
  if (n.empty() || n[0] != '/') {
    for (char& c : n) {
      if (c == '/') c = '\\';
    }
    return n;
  }
  char letter = 'C';
  size_t best = 0;
  for (const auto& [l, root] : drive_roots()) {
    bool match = root == "/" || (n.compare(0, root.size(), root) == 0 &&
                                 (n.size() == root.size() || n[root.size()] == '/'));
    if (match && root.size() > best) {
      best = root.size();
      letter = l;
    }
  }
  std::string rel = best <= 1 ? n.substr(1) : n.substr(std::min(n.size(), best + 1));
  std::string out{letter, ':', '\\'};
  for (char c : rel) out += c == '/' ? '\\' : c;
  return out;
}

APIRET error_from_errno(int err) {
  switch (err) {
    case 0:
      return NO_ERROR;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EIO:
      return ERROR_WRITE_FAULT;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

}  // namespace pm::dos
