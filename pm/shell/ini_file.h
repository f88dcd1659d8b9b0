// A profile file on disk: its parsed contents, read again whenever the file
// changed under us, and changed only through atomic rewrites. Our own
// writes are not read back: what was written is what is held.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shell/ini.h"

namespace pm::shell {

class IniFile {
 public:
  explicit IniFile(std::string native_path) : path_(std::move(native_path)) {}

  const std::string& path() const { return path_; }

  // Runs `use` on the current contents.
  void read(const std::function<void(const ini::Data&)>& use);

  // Applies `change` to the current contents (read again first, under a
  // lock shared with other processes) and writes the result if `change`
  // returns true. False when the write failed; then nothing changed, on disk
  // or here. A file whose owner may not write it is never rewritten.
  // make_dir: create the file's directory when it is missing.
  bool update(const std::function<bool(ini::Data&)>& change, bool make_dir = false);

  // The one instance per native path, so every handle of a file sees the
  // same contents.
  static std::shared_ptr<IniFile> shared(const std::string& native_path);

 private:
  struct Stamp {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    timespec read_at{};  // wall clock when the contents were read
    bool operator==(const Stamp&) const;
  };
  Stamp stamp_now() const;
  void refresh_locked();

  std::string path_;
  std::mutex mu_;
  bool loaded_ = false;
  bool unreadable_ = false;
  Stamp stamp_;
  ini::Data data_;
  std::string text_;  // the bytes data_ was read from or written as
};

}  // namespace pm::shell
