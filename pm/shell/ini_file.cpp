#include "shell/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "shell/fsutil.h"

namespace pm::shell {
namespace {

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File times tick coarsely (a few ms here, 2 s on some file systems), so a
// rewrite of the same size soon after our read could keep every stamp field.
// Within this margin of the last change the stamp proves nothing.
constexpr time_t kRacySeconds = 2;

// Whether the file holds exactly `bytes`, compared piece by piece as it is
// read; false when it cannot be read.
bool holds(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buf(size_t{1} << 16);
  size_t at = 0;
  bool same = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == bytes.size();
      break;
    }
    const auto got = static_cast<size_t>(n);
    if (got > bytes.size() - at || std::memcmp(buf.data(), bytes.data() + at, got) != 0) {
      same = false;
      break;
    }
    at += got;
  }
  ::close(fd);
  return same;
}

}  // namespace

bool IniFile::Stamp::operator==(const Stamp& o) const {
  if (present != o.present) return false;
  if (!present) return true;
  return dev == o.dev && ino == o.ino && size == o.size && same_time(mtime, o.mtime) &&
         same_time(ctime, o.ctime);
}

IniFile::Stamp IniFile::stamp_now() const {
  Stamp now;
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    now.present = true;
    now.dev = st.st_dev;
    now.ino = st.st_ino;
    now.size = st.st_size;
    now.mtime = st.st_mtim;
    now.ctime = st.st_ctim;
  }
  ::clock_gettime(CLOCK_REALTIME, &now.read_at);
  return now;
}

void IniFile::refresh_locked() {
  Stamp now = stamp_now();
  bool racy = false;
  if (loaded_ && now == stamp_) {
    if (!now.present) return;
    const timespec& changed = now.ctime.tv_sec > now.mtime.tv_sec ? now.ctime : now.mtime;
    if (stamp_.read_at.tv_sec - changed.tv_sec > kRacySeconds) return;
    racy = true;
  }
  // Within the racy window the stamp proves nothing, but the bytes do: the
  // same text needs no second parse, nor a copy of the file to compare.
  if (racy && holds(path_, text_)) {
    unreadable_ = false;
    stamp_ = now;
    return;
  }
  std::string text;
  // read_file keeps the capacity: the whole file lands in one allocation.
  if (now.present && now.size > 0) text.reserve(static_cast<size_t>(now.size) + 1);
  unreadable_ = now.present && !read_file(path_, text);
  data_ = unreadable_ ? ini::Data{} : ini::parse(text);
  text_ = unreadable_ ? std::string() : std::move(text);
  stamp_ = now;
  loaded_ = true;
}

void IniFile::read(const std::function<void(const ini::Data&)>& use) {
  std::lock_guard lk(mu_);
  refresh_locked();
  use(data_);
}

bool IniFile::update(const std::function<bool(ini::Data&)>& change, bool make_dir) {
  std::lock_guard lk(mu_);
  std::string dir = parent_dir(path_);
  if (make_dir && !make_dirs(dir, 0700)) return false;
  DirLock dir_lock(dir);
  refresh_locked();
  if (unreadable_) return false;  // writing would throw away what we could not read
  // Changed in place rather than on a copy: when the write fails the file
  // is read again instead, which costs only on that rare path.
  if (!change(data_)) return true;
  struct stat st {};
  std::string text;
  // The text is made in the old copy's pages: fresh pages for a large
  // profile cost more than making it.
  if ((::stat(path_.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) ||
      !atomic_write(path_, text = ini::serialize(data_, std::move(text_)))) {
    loaded_ = false;
    return false;
  }
  // Still under the directory lock, so the file is the one just written.
  stamp_ = stamp_now();
  text_ = std::move(text);
  loaded_ = stamp_.present;
  return true;
}

std::shared_ptr<IniFile> IniFile::shared(const std::string& native_path) {
  static std::mutex mu;
  static std::map<std::string, std::weak_ptr<IniFile>> files;
  std::lock_guard lk(mu);
  auto& slot = files[native_path];
  std::shared_ptr<IniFile> file = slot.lock();
  if (!file) {
    file = std::make_shared<IniFile>(native_path);
    slot = file;
  }
  for (auto it = files.begin(); it != files.end();) {
    it = it->second.expired() ? files.erase(it) : std::next(it);
  }
  return file;
}

}  // namespace pm::shell
