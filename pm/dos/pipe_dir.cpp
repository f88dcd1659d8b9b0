// Pipe names and the private directory that holds the pipe sockets.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "dos/clock.h"
#include "dos/pipe.h"
#include "dos/private_dir.h"

namespace pm::dos::pipe {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A client checks the directory once per location; it cannot change hands
// afterwards, since only its owner can replace what is inside it.
std::mutex g_cache_mu;
std::string g_cache_key;
std::string g_cache_dir;

}  // namespace

APIRET parse_name(PCSZ psz, std::string& name) {
  if (psz == nullptr || !is_sep(psz[0])) return ERROR_BAD_PIPE;
  static constexpr char kPipe[] = "PIPE";
  for (int i = 0; i < 4; ++i)
    if (upper(psz[1 + i]) != kPipe[i]) return ERROR_BAD_PIPE;
  if (!is_sep(psz[5])) return ERROR_BAD_PIPE;
  name.clear();
  for (const char* p = psz + 6; *p != '\0'; ++p) {
    if (is_sep(*p)) return ERROR_BAD_PIPE;
    name += upper(*p);
  }
  if (name.empty() || name == "." || name == "..") return ERROR_BAD_PIPE;
  return NO_ERROR;
}

APIRET socket_path(const std::string& name, bool create, std::string& path) {
  std::string key = private_dir_path("pipe");
  std::string dir;
  {
    std::lock_guard lock(g_cache_mu);
    if (!create && key == g_cache_key) dir = g_cache_dir;
  }
  if (dir.empty()) {
    PrivateDir d = private_dir("pipe", create);
    if (!d)
      return d.fault == PrivateDir::Fault::missing ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    dir = d.path;
    std::lock_guard lock(g_cache_mu);
    g_cache_key = key;
    g_cache_dir = dir;
  }
  path = dir + "/" + name;
  // Room for the ".lock" companion too, and the terminating zero.
  if (path.size() + 5 >= sizeof(sockaddr_un::sun_path)) return ERROR_FILENAME_EXCED_RANGE;
  return NO_ERROR;
}

ssize_t send_message(int fd, const void* data, size_t len, int flags) {
  unsigned char tag = kMessageTag;
  iovec iov[2] = {{&tag, 1}, {const_cast<void*>(data), len}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = len > 0 ? 2 : 1;
  return sendmsg(fd, &msg, flags | MSG_NOSIGNAL);
}

Deadline::Deadline(ULONG msec)
    : infinite_(msec == SEM_INDEFINITE_WAIT),
      at_(infinite_ ? std::chrono::steady_clock::time_point{} : pm::clock::deadline(msec)) {}

bool Deadline::expired() const {
  return !infinite_ && std::chrono::steady_clock::now() >= at_;
}

int Deadline::poll_ms() const {
  if (infinite_) return -1;
  auto left = at_ - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool wait_fd(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, deadline.poll_ms());
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    // A clamped wait can end before the deadline.
    if (n == 0 && !deadline.expired()) continue;
    return n < 0;  // a poll error: let the caller's next call report it
  }
}

}  // namespace pm::dos::pipe
