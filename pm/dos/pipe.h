// What the pipe client and server share: names, the pipe directory, the
// message framing and waiting against a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "pm/dospipe.h"

namespace pm::dos::pipe {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The NAME of `\PIPE\NAME`, upper-cased so that names compare without regard
// to case. ERROR_BAD_PIPE when psz is not a pipe name.
APIRET parse_name(PCSZ psz, std::string& name);

// The socket path of an upper-cased name. Servers (create) make the missing
// directory levels; clients only check them. ERROR_ACCESS_DENIED when a level
// is a symlink, belongs to another user or is writable by others.
APIRET socket_path(const std::string& name, bool create, std::string& path);

// Every message starts with this byte, so that an empty message (one byte on
// the wire) can be told from the end of the connection (none).
inline constexpr unsigned char kMessageTag = 0x4D;

// Sends tag + data as one message; returns what sendmsg returns.
ssize_t send_message(int fd, const void* data, size_t len, int flags);

// An end in platform time, or none.
class Deadline {
 public:
  explicit Deadline(ULONG msec);
  bool expired() const;
  // What poll() takes: -1 for no end, else the milliseconds left, rounded up.
  int poll_ms() const;

 private:
  bool infinite_;
  std::chrono::steady_clock::time_point at_;
};

// Waits for events on fd. False when the deadline passed first.
bool wait_fd(int fd, short events, const Deadline& deadline);

}  // namespace pm::dos::pipe
