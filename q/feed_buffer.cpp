/*
 * Keeps the bytes in a ring under one mutex: push() writes behind the last stored byte, pop()
 * reads from head_, and both notify the other side after moving bytes. After close() pop() still
 * empties the ring; after abort() it returns 0 whatever is left.
 */
#include "q/feed_buffer.h"

#include <algorithm>

namespace q {

bool FeedBuffer::push(std::span<const uint8_t> data) {
  std::unique_lock lock(mu_);
  while (!data.empty()) {
    cv_.wait(lock, [&] { return aborted_ || size_ < ring_.size(); });
    if (aborted_) return false;
    size_t tail = (head_ + size_) % ring_.size();
    // Also stops at the ring's end: with capacity 10, head_ 6 and size_ 2, five bytes go in as 2
    // at index 8, then 3 at index 0.
    size_t n = std::min({data.size(), ring_.size() - size_, ring_.size() - tail});
    std::copy_n(data.begin(), n, ring_.begin() + static_cast<ptrdiff_t>(tail));
    size_ += n;
    data = data.subspan(n);
    cv_.notify_all();
  }
  return true;
}

void FeedBuffer::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

size_t FeedBuffer::pop(uint8_t* out, size_t max) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return aborted_ || closed_ || size_ > 0; });
  if (aborted_) return 0;
  size_t got = 0;
  while (got < max && size_ > 0) {
    size_t n = std::min({max - got, size_, ring_.size() - head_});
    std::copy_n(ring_.begin() + static_cast<ptrdiff_t>(head_), n, out + got);
    head_ = (head_ + n) % ring_.size();
    size_ -= n;
    got += n;
  }
  cv_.notify_all();
  return got;
}

void FeedBuffer::abort() {
  std::lock_guard lock(mu_);
  aborted_ = true;
  cv_.notify_all();
}

}  // namespace q
