// Sessions are native child processes. One long-lived thread forks them all:
// the kernel's parent-death signal follows the thread that forked, so a
// session started from a short-lived worker thread would otherwise end with
// that thread. The same thread collects every session that ends.
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dos/clock.h"
#include "dos/path.h"
#include "pm/session.h"

extern char** environ;

namespace pm::dos {
namespace {

// Shell-like splitting without the shell: blanks separate arguments, double
// quotes join blanks into one; every other byte stays as it is.
std::vector<std::string> split_inputs(const char* s) {
  std::vector<std::string> out;
  std::string cur;
  bool in_word = false;
  bool quoted = false;
  for (; *s != '\0'; ++s) {
    const char c = *s;
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_word) out.push_back(std::move(cur));
      cur.clear();
      in_word = false;
    } else {
      cur += c;
      in_word = true;
    }
  }
  if (in_word) out.push_back(std::move(cur));
  return out;
}

APIRET exec_error(int err) {
  switch (err) {
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    case E2BIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_FILE_NOT_FOUND;
  }
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* path, char* const* argv, int err_fd, pid_t parent) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before the line above took effect.
  if (getppid() != parent) _exit(127);
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (null_fd > 2) close(null_fd);
  }
  // Whatever the program opened without O_CLOEXEC is not the session's.
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  execve(path, argv, environ);
  int err = errno;
  ssize_t ignored = write(err_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

struct Session {
  pid_t pid;
  int pidfd;  // -1 where the kernel has no pidfd_open
};

struct Request {
  std::vector<std::string> args;  // args[0] is the program
  bool done = false;
  APIRET rc = NO_ERROR;
  ULONG id = 0;
  pid_t pid = 0;
};

class Manager {
 public:
  Manager() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // The thread takes no signals; the sessions get a clean mask of their own.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread([this] { run(); }).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  APIRET start(std::vector<std::string> args, ULONG& id, pid_t& pid) {
    Request req;
    req.args = std::move(args);
    std::unique_lock lock(mu_);
    queue_.push_back(&req);
    eventfd_write(wake_, 1);
    cv_.wait(lock, [&] { return req.done; });
    id = req.id;
    pid = req.pid;
    return req.rc;
  }

  bool known(ULONG id) {
    std::lock_guard lock(mu_);
    return sessions_.count(id) != 0;
  }

  APIRET stop(bool all, ULONG id) {
    std::unique_lock lock(mu_);
    std::vector<ULONG> ids;
    if (all) {
      for (auto& [sid, s] : sessions_) ids.push_back(sid);
    } else {
      if (sessions_.count(id) == 0) return ERROR_SMG_SESSION_NOT_FOUND;
      ids.push_back(id);
    }
    auto gone = [&] {
      for (ULONG sid : ids)
        if (sessions_.count(sid) != 0) return false;
      return true;
    };
    signal_locked(ids, SIGTERM);
    // A stopped program cannot hear the request until it runs again.
    signal_locked(ids, SIGCONT);
    if (!cv_.wait_until(lock, pm::clock::deadline(2000), gone)) {
      signal_locked(ids, SIGKILL);
      cv_.wait(lock, gone);
    }
    return NO_ERROR;
  }

 private:
  // A session not yet collected keeps its pid and process group, so they
  // cannot name anyone else here.
  void signal_locked(const std::vector<ULONG>& ids, int sig) {
    for (ULONG sid : ids) {
      auto it = sessions_.find(sid);
      if (it == sessions_.end()) continue;
      if (kill(-it->second.pid, sig) != 0) kill(it->second.pid, sig);
    }
  }

  void run() {
    for (;;) {
      std::vector<pollfd> fds{{wake_, POLLIN, 0}};
      bool blind = false;
      {
        std::lock_guard lock(mu_);
        for (auto& [sid, s] : sessions_) {
          if (s.pidfd >= 0)
            fds.push_back({s.pidfd, POLLIN, 0});
          else
            blind = true;
        }
      }
      poll(fds.data(), fds.size(), blind ? 50 : -1);
      eventfd_t ignored;
      eventfd_read(wake_, &ignored);

      std::deque<Request*> todo;
      {
        std::lock_guard lock(mu_);
        todo.swap(queue_);
      }
      for (Request* req : todo) spawn(*req);

      reap();
    }
  }

  void spawn(Request& req) {
    std::vector<char*> argv;
    for (auto& a : req.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    APIRET rc = NO_ERROR;
    pid_t pid = -1;
    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
      rc = ERROR_TOO_MANY_OPEN_FILES;
    } else {
      const pid_t parent = getpid();
      pid = fork();
      if (pid == 0) exec_child(argv[0], argv.data(), err_pipe[1], parent);
      close(err_pipe[1]);
      if (pid < 0) {
        rc = exec_error(errno);
      } else {
        // The pipe closes on a successful exec; otherwise it carries errno.
        int err = 0;
        ssize_t n;
        while ((n = read(err_pipe[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        if (n == sizeof err) {
          waitpid(pid, nullptr, 0);
          rc = exec_error(err);
        }
      }
      close(err_pipe[0]);
    }
    std::lock_guard lock(mu_);
    if (rc == NO_ERROR) {
      req.id = next_id_++;
      if (next_id_ == 0) next_id_ = 1;
      int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      sessions_[req.id] = Session{pid, pidfd};
      req.pid = pid;
    }
    req.rc = rc;
    req.done = true;
    cv_.notify_all();
  }

  // Only our own sessions: the program may have children of its own.
  void reap() {
    std::lock_guard lock(mu_);
    bool any = false;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      pid_t r = waitpid(it->second.pid, nullptr, WNOHANG);
      if (r == it->second.pid || (r < 0 && errno == ECHILD)) {
        if (it->second.pidfd >= 0) close(it->second.pidfd);
        it = sessions_.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    if (any) cv_.notify_all();
  }

  int wake_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<ULONG, Session> sessions_;
  std::deque<Request*> queue_;
  ULONG next_id_ = 1;
};

// A forked copy of this process has no spawner thread and none of our
// sessions as children: it starts afresh.
Manager& manager() {
  static std::mutex mu;
  static Manager* mgr = nullptr;
  static pid_t owner = 0;
  std::lock_guard lock(mu);
  if (mgr == nullptr || owner != getpid()) {
    mgr = new Manager;
    owner = getpid();
  }
  return *mgr;
}

// How far into the record a field reaches, counted with 32-bit pointers.
constexpr USHORT kThroughTermQ = 24;
constexpr USHORT kThroughEnvironment = 28;

}  // namespace
}  // namespace pm::dos

APIRET APIENTRY DosStartSession(const STARTDATA* psd, PULONG pidSession, PPID ppid) {
  using namespace pm::dos;
  if (psd == nullptr || psd->Length < kThroughTermQ || psd->PgmName == nullptr ||
      psd->Related > SSF_RELATED_CHILD || psd->TermQ != nullptr ||
      (psd->Length >= kThroughEnvironment && psd->Environment != nullptr))
    return ERROR_INVALID_PARAMETER;
  std::string native;
  if (APIRET rc = to_native(psd->PgmName, native))
    return rc == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : rc;
  std::vector<std::string> args{native};
  if (psd->PgmInputs != nullptr) {
    for (auto& a : split_inputs(reinterpret_cast<const char*>(psd->PgmInputs)))
      args.push_back(std::move(a));
  }
  ULONG id = 0;
  pid_t pid = 0;
  if (APIRET rc = manager().start(std::move(args), id, pid)) return rc;
  if (pidSession != nullptr) *pidSession = id;
  if (ppid != nullptr) *ppid = static_cast<PID>(pid);
  return NO_ERROR;
}

APIRET APIENTRY DosSetSession(ULONG idSession, const STATUSDATA* psd) {
  if (psd == nullptr || psd->Length < sizeof(STATUSDATA) ||
      psd->SelectInd > SET_SESSION_NON_SELECTABLE || psd->BondInd > SET_SESSION_NO_BOND)
    return ERROR_INVALID_PARAMETER;
  return pm::dos::manager().known(idSession) ? NO_ERROR : ERROR_SMG_SESSION_NOT_FOUND;
}

APIRET APIENTRY DosStopSession(ULONG scope, ULONG idSession) {
  if (scope != STOP_SESSION_SPECIFIED && scope != STOP_SESSION_ALL) return ERROR_INVALID_PARAMETER;
  return pm::dos::manager().stop(scope == STOP_SESSION_ALL, idSession);
}
