#include "q/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <thread>
#include <vector>

#include "pm/clock.h"
#include "pm/dosfile.h"

namespace q {

namespace {

// A disk this far behind the stream counts as failing: writing stops
// rather than the engine's memory growing without end.
constexpr size_t kMaxQueued = 16u << 20;
// Writers that may still be busy at once; past that, new recordings are
// refused, so that a mount that hangs every open cannot pile up threads.
constexpr int kMaxWriters = 8;
// How long a closing engine waits for its last recording to reach the disk.
constexpr ULONG kShutdownWait = 2000;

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

// One recording: the audio queued for it, and whether more may come.
struct Recorder::File {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::vector<uint8_t>> chunks;  // guarded by mu
  size_t queued = 0;                        // guarded by mu
  bool closed = false;                      // guarded by mu
};

// The writers that have not finished, shared with their threads, which may
// outlive the recorder.
struct Recorder::Writers {
  std::mutex mu;
  std::condition_variable cv;
  int busy = 0;  // guarded by mu
};

int Recorder::open_target(const std::string& path) {
  std::string native;
  if (pm::dos::to_native(path, native) != 0) return -1;
  // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Recorder::Recorder(Opener opener)
    : opener_(std::move(opener)), writers_(std::make_shared<Writers>()) {}

Recorder::~Recorder() {
  close();
  drain(kShutdownWait);
}

void Recorder::close_locked() {
  if (!current_) return;
  {
    std::lock_guard lock(current_->mu);
    current_->closed = true;
  }
  current_->cv.notify_all();
  current_.reset();
}

void Recorder::open(std::string_view path) {
  std::lock_guard lock(mu_);
  close_locked();
  {
    std::lock_guard w(writers_->mu);
    if (writers_->busy >= kMaxWriters) return;
    ++writers_->busy;
  }
  auto file = std::make_shared<File>();
  try {
    start_writer(file, std::string(path));
  } catch (...) {
    std::lock_guard w(writers_->mu);
    --writers_->busy;
    return;  // no thread to write it: the recording is refused
  }
  current_ = std::move(file);
}

void Recorder::start_writer(const std::shared_ptr<File>& file, std::string target) {
  std::thread([file, writers = writers_, opener = opener_, target = std::move(target)] {
    int fd = opener(target);
    std::unique_lock lock(file->mu);
    for (;;) {
      file->cv.wait(lock, [&] { return file->closed || !file->chunks.empty(); });
      if (file->chunks.empty()) break;
      std::vector<uint8_t> data = std::move(file->chunks.front());
      file->chunks.pop_front();
      file->queued -= data.size();
      lock.unlock();
      // A failed write ends this file; playback is not the writer's concern.
      if (fd >= 0 && !write_all(fd, data)) {
        ::close(fd);
        fd = -1;
      }
      lock.lock();
    }
    lock.unlock();
    if (fd >= 0) ::close(fd);
    {
      std::lock_guard w(writers->mu);
      --writers->busy;
    }
    writers->cv.notify_all();
  }).detach();
}

void Recorder::close() {
  std::lock_guard lock(mu_);
  close_locked();
}

void Recorder::audio(std::span<const uint8_t> data, const std::atomic<uint64_t>& current,
                     uint64_t mine) {
  std::lock_guard lock(mu_);
  if (!current_ || data.empty() || current.load() != mine) return;
  std::shared_ptr<File> file = current_;
  File& f = *file;
  {
    std::lock_guard file_lock(f.mu);
    if (f.queued + data.size() > kMaxQueued) {
      f.closed = true;
    } else if (!f.chunks.empty() && f.chunks.back().size() < 65536) {
      // Consecutive pieces share one write.
      f.chunks.back().insert(f.chunks.back().end(), data.begin(), data.end());
      f.queued += data.size();
    } else {
      f.chunks.emplace_back(data.begin(), data.end());
      f.queued += data.size();
    }
    if (f.closed) current_.reset();
  }
  f.cv.notify_all();
}

bool Recorder::drain(ULONG msec) {
  std::unique_lock lock(writers_->mu);
  return writers_->cv.wait_until(lock, pm::clock::deadline(msec),
                                 [&] { return writers_->busy == 0; });
}

}  // namespace q
