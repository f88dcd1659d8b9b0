// The bytes between the stream thread, which receives them, and the player
// thread, which decodes them. Bounded, so a station that sends faster than
// real time is held back by the transfer instead of filling memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace q {

class FeedBuffer {
 public:
  explicit FeedBuffer(size_t capacity) : ring_(capacity) {}

  // Stream thread: appends all of data, waiting while the buffer is full.
  // False once aborted.
  bool push(std::span<const uint8_t> data);
  // Stream thread: nothing more will come; pop() drains what is left.
  void close();
  // Player thread: up to max bytes, waiting while empty; 0 at the end or
  // once aborted.
  size_t pop(uint8_t* out, size_t max);
  // Any thread: both sides return at once from now on.
  void abort();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<uint8_t> ring_;
  size_t head_ = 0;  // next byte to pop
  size_t size_ = 0;
  bool closed_ = false;
  bool aborted_ = false;
};

}  // namespace q
