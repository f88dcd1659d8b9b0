// Writes a stream's audio to disk, each file on a writer thread of its own,
// so that neither the command pipe nor the stream ever waits for the disk,
// and a file whose open or write hangs (a FIFO, a dead network mount) holds
// up only itself: the next recording gets a fresh writer. A file receives
// exactly the bytes that arrived after it was named.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "pm/os2def.h"

namespace q {

class Recorder {
 public:
  // Opens a recording target for appending: an fd, or -1 when it cannot or
  // must not be written. May block; only its own writer waits for it.
  using Opener = std::function<int(const std::string& path)>;

  // Opens `path` (DOS or native) without ever waiting on it: only a regular
  // file, or a new one, is taken; a FIFO, device or socket is refused.
  static int open_target(const std::string& path);

  explicit Recorder(Opener opener = open_target);
  ~Recorder();  // closes, then waits a little for the writers to finish
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Any thread: closes the current file and sends the following audio to
  // `path`, appended to what the file holds.
  void open(std::string_view path);
  // Any thread: closes the current file; audio is dropped from now on.
  void close();
  // Stream thread: audio as received. Dropped unless `current` still equals
  // `mine`, checked in order with open() and close(), so a stream that has
  // just been replaced cannot write into the next one's file.
  void audio(std::span<const uint8_t> data, const std::atomic<uint64_t>& current, uint64_t mine);
  // Waits up to msec platform milliseconds for every closed file's writer
  // to write what it was given; false when some are still busy.
  bool drain(ULONG msec);

 private:
  struct File;
  struct Writers;
  void close_locked();
  void start_writer(const std::shared_ptr<File>& file, std::string target);

  Opener opener_;
  std::shared_ptr<Writers> writers_;
  std::mutex mu_;
  std::shared_ptr<File> current_;  // guarded by mu_; null while not recording
};

}  // namespace q
