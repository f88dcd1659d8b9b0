// The server side of named pipes. All instances of a name share one
// listening socket; each instance accepts and serves its own connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dos/pipe.h"

namespace pm::dos::pipe {
namespace {

sockaddr_un make_addr(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// One served name of this process.
struct Listener {
  std::string name;
  std::string sock_path;
  std::string lock_path;
  // Held while this process serves the name; a second server finds it taken.
  UniqueFd lock_fd;
  UniqueFd listen_fd;
  ULONG max_instances = 1;
  ULONG instances = 0;  // guarded by the registry mutex

  // The last instance is gone: free the name for the next server at once,
  // even while a waiting call still holds the socket.
  void remove_name() {
    ::unlink(sock_path.c_str());
    ::unlink(lock_path.c_str());
    lock_fd.reset();
  }
};

struct Connection {
  explicit Connection(UniqueFd f) : fd(std::move(f)) {}
  UniqueFd fd;
  // The unread rest of a message longer than the buffer of a read; guarded
  // by the instance's read_mu.
  std::vector<char> pending;
  size_t pending_off = 0;
};

// Takes what a read's buffer cannot, so that a long message is received in
// one call and kept. Larger than any message a client's socket can send.
constexpr size_t kSpill = size_t{256} * 1024;

struct Instance {
  std::shared_ptr<Listener> listener;
  bool nowait = false;
  // Signalled by DosClose to release calls that wait on this instance.
  UniqueFd closed_ev;
  // The listening socket, exclusively, and closed_ev: a new client wakes
  // one waiting instance, not every instance of the name.
  UniqueFd accept_ep;
  std::mutex mu;
  std::shared_ptr<Connection> conn;  // guarded by mu
  bool closed = false;               // guarded by mu
  std::mutex read_mu;
  std::unique_ptr<char[]> spill{new char[kSpill]};  // guarded by read_mu; untouched until needed
};

struct Registry {
  std::mutex mu;
  std::unordered_map<HPIPE, std::shared_ptr<Instance>> handles;
  std::unordered_map<std::string, std::shared_ptr<Listener>> names;
  HPIPE next = 0x100;
};

// Never destroyed: server threads may still be in a call while the process exits.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

std::shared_ptr<Instance> find(HPIPE h) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.handles.find(h);
  return it == r.handles.end() ? nullptr : it->second;
}

// The instance's connection, or the error a call on it returns.
APIRET current(HFILE h, std::shared_ptr<Instance>& inst, std::shared_ptr<Connection>& conn) {
  inst = find(h);
  if (!inst) return ERROR_INVALID_HANDLE;
  std::lock_guard lock(inst->mu);
  conn = inst->conn;
  return conn ? NO_ERROR : ERROR_PIPE_NOT_CONNECTED;
}

enum class Waited { kReady, kClosed, kTimedOut };

// Waits for events on fd, for the instance to be closed, or for the deadline.
Waited wait_or_closed(int fd, short events, const Instance& inst, const Deadline& deadline) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {inst.closed_ev.get(), POLLIN, 0}};
    int n = poll(p, 2, deadline.poll_ms());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      // A clamped wait can end before the deadline.
      if (!deadline.expired()) continue;
      return Waited::kTimedOut;
    }
    return n < 0 || p[1].revents == 0 ? Waited::kReady : Waited::kClosed;
  }
}

bool wait_or_closed(int fd, short events, const Instance& inst) {
  return wait_or_closed(fd, events, inst, Deadline(SEM_INDEFINITE_WAIT)) != Waited::kClosed;
}

// Waits for a client to connect (true) or for the instance to be closed.
bool wait_for_client(const Instance& inst) {
  for (;;) {
    epoll_event ev[2];
    int n = epoll_wait(inst.accept_ep.get(), ev, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return wait_or_closed(inst.listener->listen_fd.get(), POLLIN, inst);
    for (int i = 0; i < n; ++i)
      if (ev[i].data.fd == inst.closed_ev.get()) return false;
    return true;
  }
}

bool watch_for_clients(Instance& inst) {
  inst.accept_ep.reset(epoll_create1(EPOLL_CLOEXEC));
  if (!inst.accept_ep) return false;
  epoll_event listen_ev{};
  listen_ev.events = EPOLLIN | EPOLLEXCLUSIVE;
  listen_ev.data.fd = inst.listener->listen_fd.get();
  epoll_event closed_ev{};
  closed_ev.events = EPOLLIN;
  closed_ev.data.fd = inst.closed_ev.get();
  return epoll_ctl(inst.accept_ep.get(), EPOLL_CTL_ADD, listen_ev.data.fd, &listen_ev) == 0 &&
         epoll_ctl(inst.accept_ep.get(), EPOLL_CTL_ADD, closed_ev.data.fd, &closed_ev) == 0;
}

APIRET take_lock(const std::string& path, UniqueFd& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return ERROR_ACCESS_DENIED;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
      return errno == EWOULDBLOCK ? ERROR_PIPE_BUSY : ERROR_ACCESS_DENIED;
    // The previous holder removes the file as it lets go; a lock on the
    // removed file guards nothing.
    struct stat held {
    }, named{};
    if (fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      out = std::move(fd);
      return NO_ERROR;
    }
  }
  return ERROR_PIPE_BUSY;
}

APIRET open_listener(const std::string& name, ULONG max_instances, std::shared_ptr<Listener>& out) {
  auto l = std::make_shared<Listener>();
  l->name = name;
  l->max_instances = max_instances;
  if (APIRET rc = socket_path(name, true, l->sock_path)) return rc;
  l->lock_path = l->sock_path + ".lock";
  if (APIRET rc = take_lock(l->lock_path, l->lock_fd)) return rc;

  sockaddr_un addr = make_addr(l->sock_path);
  struct stat st {};
  if (::lstat(l->sock_path.c_str(), &st) == 0) {
    // Left by a server that died, unless something that ignores the lock
    // still listens there.
    UniqueFd probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (probe &&
        (connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
         errno == EAGAIN))
      return ERROR_PIPE_BUSY;
    ::unlink(l->sock_path.c_str());
  }
  l->listen_fd.reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!l->listen_fd) return ERROR_TOO_MANY_OPEN_FILES;
  if (bind(l->listen_fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(l->listen_fd.get(), SOMAXCONN) != 0) {
    ::unlink(l->lock_path.c_str());
    return ERROR_ACCESS_DENIED;
  }
  out = std::move(l);
  return NO_ERROR;
}

// Drops the connection; a call still reading or writing it sees its end.
void drop(const std::shared_ptr<Connection>& conn) {
  if (conn && conn.use_count() > 1) shutdown(conn->fd.get(), SHUT_RDWR);
}

constexpr ULONG kOpenModes = 0x3 | NP_NOINHERIT;
constexpr ULONG kPipeModes = 0xFF | NP_NOWAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE;

}  // namespace
}  // namespace pm::dos::pipe

using namespace pm::dos::pipe;

APIRET APIENTRY DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openMode, ULONG pipeMode,
                               ULONG /*cbOut*/, ULONG /*cbIn*/, ULONG /*msec*/) {
  if (pHpipe == nullptr || (openMode & ~kOpenModes) != 0 || (openMode & 0x3) != NP_ACCESS_DUPLEX ||
      (pipeMode & ~kPipeModes) != 0 || (pipeMode & 0xFF) == 0)
    return ERROR_INVALID_PARAMETER;
  std::string name;
  if (APIRET rc = parse_name(pszName, name)) return rc;

  auto inst = std::make_shared<Instance>();
  inst->nowait = (pipeMode & NP_NOWAIT) != 0;
  inst->closed_ev.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!inst->closed_ev) return ERROR_TOO_MANY_OPEN_FILES;

  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.names.find(name);
  if (it != r.names.end()) {
    Listener& l = *it->second;
    if (l.max_instances != NP_UNLIMITED_INSTANCES && l.instances >= l.max_instances)
      return ERROR_PIPE_BUSY;
    inst->listener = it->second;
  } else {
    if (APIRET rc = open_listener(name, pipeMode & 0xFF, inst->listener)) return rc;
    r.names.emplace(name, inst->listener);
  }
  if (!inst->nowait && !watch_for_clients(*inst)) {
    if (inst->listener->instances == 0) {
      inst->listener->remove_name();
      r.names.erase(name);
    }
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  ++inst->listener->instances;
  while (r.next == 0 || r.handles.count(r.next) != 0) ++r.next;
  *pHpipe = r.next++;
  r.handles.emplace(*pHpipe, std::move(inst));
  return NO_ERROR;
}

APIRET APIENTRY DosConnectNPipe(HPIPE hpipe) {
  auto inst = find(hpipe);
  if (!inst) return ERROR_INVALID_HANDLE;
  {
    std::lock_guard lock(inst->mu);
    if (inst->conn) return NO_ERROR;
  }
  const int lfd = inst->listener->listen_fd.get();
  for (;;) {
    // A server mostly waits for its next client: wait first, then accept.
    if (!inst->nowait && !wait_for_client(*inst)) return ERROR_INTERRUPT;
    UniqueFd fd(accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd) {
      ucred cred{};
      socklen_t len = sizeof cred;
      // Another user's client is closed here, before anyone reads it.
      if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid())
        continue;
      // A client that gave up waiting for a free instance has hung up; its
      // request must not be carried out after it was reported as failed.
      pollfd p{fd.get(), POLLRDHUP, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)) != 0) continue;
      std::lock_guard lock(inst->mu);
      if (inst->closed) return ERROR_INTERRUPT;
      if (!inst->conn) inst->conn = std::make_shared<Connection>(std::move(fd));
      return NO_ERROR;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE) return ERROR_TOO_MANY_OPEN_FILES;
    if (errno != EAGAIN) return ERROR_BROKEN_PIPE;
    // No client waits, or another instance took it first.
    if (inst->nowait) return ERROR_PIPE_NOT_CONNECTED;
  }
}

APIRET APIENTRY DosDisConnectNPipe(HPIPE hpipe) {
  auto inst = find(hpipe);
  if (!inst) return ERROR_INVALID_HANDLE;
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(inst->mu);
    conn = std::move(inst->conn);
  }
  drop(std::move(conn));
  return NO_ERROR;
}

APIRET pm::dos::pipe::read_within(HFILE hFile, PVOID pBuffer, ULONG cb, PULONG pcbActual,
                                  ULONG msec) {
  const Deadline deadline(msec);
  if (pcbActual == nullptr || (cb > 0 && pBuffer == nullptr)) return ERROR_INVALID_PARAMETER;
  *pcbActual = 0;
  std::shared_ptr<Instance> inst;
  std::shared_ptr<Connection> conn;
  if (APIRET rc = current(hFile, inst, conn)) return rc;
  Connection& c = *conn;
  std::lock_guard read_lock(inst->read_mu);

  if (c.pending_off < c.pending.size()) {
    size_t n = std::min<size_t>(cb, c.pending.size() - c.pending_off);
    std::memcpy(pBuffer, c.pending.data() + c.pending_off, n);
    c.pending_off += n;
    *pcbActual = static_cast<ULONG>(n);
    if (c.pending_off < c.pending.size()) return ERROR_MORE_DATA;
    c.pending.clear();
    c.pending_off = 0;
    return NO_ERROR;
  }

  for (;;) {
    unsigned char tag = 0;
    iovec iov[3] = {{&tag, 1}, {pBuffer, cb}, {inst->spill.get(), kSpill}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 3;
    ssize_t n = recvmsg(c.fd.get(), &msg, 0);
    if (n > 0) {
      if (tag != kMessageTag) return ERROR_BAD_PIPE;
      const size_t len = static_cast<size_t>(n) - 1;
      if (len <= cb) {
        *pcbActual = static_cast<ULONG>(len);
        return NO_ERROR;
      }
      c.pending.assign(inst->spill.get(), inst->spill.get() + (len - cb));
      c.pending_off = 0;
      *pcbActual = cb;
      return ERROR_MORE_DATA;
    }
    if (n == 0) return ERROR_BROKEN_PIPE;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return ERROR_BROKEN_PIPE;
    if (inst->nowait) return ERROR_NO_DATA;
    switch (wait_or_closed(c.fd.get(), POLLIN, *inst, deadline)) {
      case Waited::kReady:
        break;
      case Waited::kClosed:
        return ERROR_INTERRUPT;
      case Waited::kTimedOut:
        return ERROR_SEM_TIMEOUT;
    }
  }
}

APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cb, PULONG pcbActual) {
  return read_within(hFile, pBuffer, cb, pcbActual, SEM_INDEFINITE_WAIT);
}

APIRET APIENTRY DosWrite(HFILE hFile, const void* pBuffer, ULONG cb, PULONG pcbActual) {
  if (pcbActual == nullptr || (cb > 0 && pBuffer == nullptr)) return ERROR_INVALID_PARAMETER;
  *pcbActual = 0;
  std::shared_ptr<Instance> inst;
  std::shared_ptr<Connection> conn;
  if (APIRET rc = current(hFile, inst, conn)) return rc;
  for (;;) {
    if (send_message(conn->fd.get(), pBuffer, cb, MSG_DONTWAIT) >= 0) {
      *pcbActual = cb;
      return NO_ERROR;
    }
    if (errno == EINTR) continue;
    if (errno == EMSGSIZE) return ERROR_INVALID_PARAMETER;
    if (errno != EAGAIN) return ERROR_BROKEN_PIPE;
    if (inst->nowait) return NO_ERROR;
    if (!wait_or_closed(conn->fd.get(), POLLOUT, *inst)) return ERROR_INTERRUPT;
  }
}

APIRET APIENTRY DosClose(HFILE hFile) {
  std::shared_ptr<Instance> inst;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    auto it = r.handles.find(hFile);
    if (it == r.handles.end()) return ERROR_INVALID_HANDLE;
    inst = std::move(it->second);
    r.handles.erase(it);
    Listener& l = *inst->listener;
    if (--l.instances == 0) {
      l.remove_name();
      r.names.erase(l.name);
    }
  }
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(inst->mu);
    inst->closed = true;
    conn = std::move(inst->conn);
  }
  eventfd_write(inst->closed_ev.get(), 1);
  drop(std::move(conn));
  return NO_ERROR;
}
