// DosCallNPipe: one bounded transaction, so that a hung server can never
// hang its caller.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "dos/pipe.h"

using namespace pm::dos::pipe;

namespace {

// Serves both socket() and connect(): the descriptor limits come from the first, while the
// permission errors usually mean the socket file or its directory refused us.
APIRET connect_error(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      // ENOENT, or ECONNREFUSED for a socket nobody listens on any more.
      return ERROR_FILE_NOT_FOUND;
  }
}

}  // namespace

APIRET APIENTRY DosCallNPipe(PCSZ pszName, PVOID pInBuf, ULONG cbIn, PVOID pOutBuf, ULONG cbOut,
                             PULONG pcbActual, ULONG msec) {
  if (pcbActual == nullptr || (cbIn > 0 && pInBuf == nullptr) || (cbOut > 0 && pOutBuf == nullptr))
    return ERROR_INVALID_PARAMETER;
  *pcbActual = 0;
  // One deadline covers connecting, sending and receiving, so the three phases together share msec
  // instead of each getting it anew.
  const Deadline deadline(msec);

  std::string name, path;
  if (APIRET rc = parse_name(pszName, name)) return rc;
  if (APIRET rc = socket_path(name, false, path)) return rc;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // socket_path has already refused any path that would not fit here with its terminating zero.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return connect_error(errno);
  while (connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return connect_error(errno);
    // The server's queue of waiting clients is full: every instance is busy.
    if (deadline.expired()) return ERROR_PIPE_BUSY;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // A SOCK_SEQPACKET message is queued whole or not at all, so a retry after EINTR or EAGAIN
  // cannot send part of the request twice.
  while (send_message(fd.get(), pInBuf, cbIn, 0) < 0) {
    if (errno == EINTR) continue;
    if (errno == EMSGSIZE) return ERROR_INVALID_PARAMETER;
    if (errno != EAGAIN) return ERROR_BROKEN_PIPE;
    if (!wait_fd(fd.get(), POLLOUT, deadline)) return ERROR_PIPE_BUSY;
  }

  unsigned char tag = 0;
  // The tag byte travels ahead of the data, so even an empty reply gives n == 1 and n == 0 is left
  // to mean that the server hung up.
  iovec iov[2] = {{&tag, 1}, {pOutBuf, cbOut}};
  for (;;) {
    if (!wait_fd(fd.get(), POLLIN, deadline)) {
      // Our request still unread means no instance ever took it.
      int unread = 0;
      if (ioctl(fd.get(), SIOCOUTQ, &unread) == 0 && unread > 0) return ERROR_PIPE_BUSY;
      return ERROR_SEM_TIMEOUT;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = cbOut > 0 ? 2 : 1;
    ssize_t n = recvmsg(fd.get(), &msg, 0);
    if (n > 0) {
      if (tag != kMessageTag) return ERROR_BAD_PIPE;
      *pcbActual = static_cast<ULONG>(std::min<size_t>(static_cast<size_t>(n - 1), cbOut));
      // With cbOut 10 and a 25-byte reply, n is 11, *pcbActual becomes 10 and MSG_TRUNC is set;
      // the kernel discards the other 15 bytes.
      return (msg.msg_flags & MSG_TRUNC) != 0 ? ERROR_MORE_DATA : NO_ERROR;
    }
    if (n == 0) return ERROR_BROKEN_PIPE;
    if (errno != EINTR && errno != EAGAIN) return ERROR_BROKEN_PIPE;
  }
}
