#include "q/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/path.h"

namespace q {

namespace {

// A disk this far behind the stream counts as failing: writing stops
// rather than the engine's memory growing without end.
constexpr size_t kMaxQueued = 16u << 20;

int open_append(const std::string& path) {
  std::string native;
  if (pm::dos::to_native(path, native) != 0) return -1;
  return ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool write_all(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Recorder::Recorder() : writer_([this] { run(); }) {}

Recorder::~Recorder() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  writer_.join();
}

void Recorder::push(Item item) {
  queued_bytes_ += item.data.size();
  queue_.push_back(std::move(item));
  cv_.notify_all();
}

void Recorder::open(std::string_view path) {
  std::lock_guard lock(mu_);
  recording_ = true;
  push({Item::kOpen, std::string(path), {}});
}

void Recorder::close() {
  std::lock_guard lock(mu_);
  if (!recording_) return;
  recording_ = false;
  push({Item::kClose, {}, {}});
}

void Recorder::audio(std::span<const uint8_t> data, const std::atomic<uint64_t>& current,
                     uint64_t mine) {
  std::lock_guard lock(mu_);
  if (!recording_ || data.empty() || current.load() != mine) return;
  if (queued_bytes_ + data.size() > kMaxQueued) {
    recording_ = false;
    push({Item::kClose, {}, {}});
    return;
  }
  // Consecutive pieces share one write.
  if (!queue_.empty() && queue_.back().kind == Item::kData && queue_.back().data.size() < 65536) {
    queue_.back().data.insert(queue_.back().data.end(), data.begin(), data.end());
    queued_bytes_ += data.size();
    return;
  }
  push({Item::kData, {}, std::vector<uint8_t>(data.begin(), data.end())});
}

void Recorder::run() {
  int fd = -1;
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) break;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= item.data.size();
    lock.unlock();
    switch (item.kind) {
      case Item::kOpen:
        if (fd >= 0) ::close(fd);
        fd = open_append(item.path);
        break;
      case Item::kClose:
        if (fd >= 0) ::close(fd);
        fd = -1;
        break;
      case Item::kData:
        // A failed write ends this file; playback is not the writer's concern.
        if (fd >= 0 && !write_all(fd, item.data)) {
          ::close(fd);
          fd = -1;
        }
        break;
    }
    lock.lock();
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace q
