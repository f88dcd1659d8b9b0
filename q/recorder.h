// Writes a stream's audio to disk on a thread of its own, so that neither
// the command pipe nor the stream ever waits for the disk. Requests and
// audio go through one queue, which keeps their order: a file receives
// exactly the bytes that arrived after it was named.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace q {

class Recorder {
 public:
  Recorder();
  ~Recorder();  // writes what is queued, then closes
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Any thread: closes the current file and sends the following audio to
  // `path` (DOS or native), appended to what the file holds.
  void open(std::string_view path);
  // Any thread: closes the current file; audio is dropped from now on.
  void close();
  // Stream thread: audio as received. Dropped unless `current` still equals
  // `mine`, checked in order with open() and close(), so a stream that has
  // just been replaced cannot write into the next one's file.
  void audio(std::span<const uint8_t> data, const std::atomic<uint64_t>& current, uint64_t mine);

 private:
  struct Item {
    enum Kind { kOpen, kClose, kData } kind;
    std::string path;
    std::vector<uint8_t> data;
  };
  void run();
  void push(Item item);

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  size_t queued_bytes_ = 0;
  bool recording_ = false;  // whether audio is queued at all
  bool quit_ = false;
  std::thread writer_;
};

}  // namespace q
