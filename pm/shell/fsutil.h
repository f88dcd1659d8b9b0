// Small file-system helpers of the shell services (native paths).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pm::shell {

// Replaces `path` by `content` so that readers see the old file or the new
// one, never a part: a temporary file in the same directory, written, synced
// and renamed over it. An existing file keeps its permissions; a new one gets
// `mode` (less the umask). False, with the old file untouched, on any error.
bool atomic_write(const std::string& path, std::string_view content, mode_t mode = 0666);

// Creates a directory and its missing parents; true when it exists afterwards.
bool make_dirs(const std::string& path, mode_t mode = 0755);

bool read_file(const std::string& path, std::string& out);

std::string parent_dir(const std::string& path);

// Holds an exclusive advisory lock on a directory, so processes that change
// files in it one after another never lose each other's changes. Best
// effort: where locking is impossible it locks nothing.
class DirLock {
 public:
  explicit DirLock(const std::string& dir);
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace pm::shell
