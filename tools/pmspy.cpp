// pmspy: inspects and drives a running PM program that serves a spy socket
// (PM_SPY=1). The commands, their output and the exit codes are described in
// docs/pmspy.md.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pm/spy.h"
#include "pmspy_names.h"

namespace {

using pm::win::kSpyFailed;
using pm::win::kSpyOk;
using pm::win::kSpyUnreachable;
using pm::win::kSpyUsage;

struct CommandForm {
  const char* name;
  size_t min_args, max_args;
  const char* usage;
};

// What the client checks before it looks for a process; the process checks
// the arguments themselves.
constexpr CommandForm kCommands[] = {
    {"list", 0, 0, "list"},
    {"names", 0, 0, "names"},
    {"tree", 0, 0, "tree"},
    {"menu", 1, 1, "menu HWND"},
    {"send", 4, 4, "send HWND MSG MP1 MP2"},
    {"post", 4, 4, "post HWND MSG MP1 MP2"},
    {"click", 1, 6, "click HWND [X Y] [--button 1|2|3] [--double]"},
    {"drop", 4, pm::win::kSpyMaxRequest, "drop HWND X Y PATH..."},
    {"key", 2, 3, "key HWND TEXT | key HWND --vk NAME"},
    {"shot", 1, 2, "shot FILE.png [HWND]"},
    {"beeps", 0, 0, "beeps"},
    {"pointer", 0, 0, "pointer"},
    {"switchlist", 0, 0, "switchlist"},
    {"timers", 0, 0, "timers"},
    {"wait-idle", 0, 1, "wait-idle [MS]"},
};

void usage(FILE* to) {
  std::fprintf(to, "usage: pmspy [-p PID] COMMAND [ARGS...]\ncommands:\n");
  for (const CommandForm& c : kCommands) std::fprintf(to, "  %s\n", c.usage);
}

int complain(int status, const std::string& message) {
  std::fprintf(stderr, "pmspy: %s\n", message.c_str());
  return status;
}

bool all_digits(const char* s) {
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// A connected socket, or -1 with errno set.
int connect_to(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// The processes that serve a spy socket now, by pid. Sockets of dead
// processes, and sockets nobody listens on any more, are removed.
std::vector<long> live_spies(const std::string& dir) {
  std::vector<long> pids;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return pids;
  while (dirent* e = readdir(d)) {
    if (!all_digits(e->d_name)) continue;
    long pid = std::strtol(e->d_name, nullptr, 10);
    std::string path = dir + "/" + e->d_name;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      unlink(path.c_str());
      continue;
    }
    // The pid may have been reused; only a listener proves a spy.
    int fd = connect_to(path);
    if (fd < 0) {
      if (errno == ECONNREFUSED) unlink(path.c_str());
      continue;
    }
    close(fd);
    pids.push_back(pid);
  }
  closedir(d);
  std::sort(pids.begin(), pids.end());
  return pids;
}

struct Reply {
  bool answered = false;
  int status = kSpyFailed;
  std::string out, err;
};

// One request on one connection. timeout_ms < 0 waits as long as the
// command takes (a send may open a dialog that stays up for a while).
Reply request(const std::string& path, const std::vector<std::string>& args, int timeout_ms,
              int& connect_errno) {
  Reply r;
  int fd = connect_to(path);
  if (fd < 0) {
    connect_errno = errno;
    return r;
  }
  connect_errno = 0;
  std::string data;
  for (const std::string& a : args) data.append(a.c_str(), a.size() + 1);
  bool sent = true;
  for (size_t at = 0; at < data.size() && sent;) {
    ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    sent = n > 0;
    if (sent) at += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string reply;
  char chunk[65536];
  while (sent) {
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reply.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  // "STATUS LENGTH\n", then LENGTH bytes of output, then error text.
  size_t nl = reply.find('\n');
  int status = 0;
  size_t length = 0;
  if (nl == std::string::npos ||
      std::sscanf(reply.substr(0, nl).c_str(), "%d %zu", &status, &length) != 2 ||
      length > reply.size() - nl - 1)
    return r;
  r.answered = true;
  r.status = status;
  r.out = reply.substr(nl + 1, length);
  r.err = reply.substr(nl + 1 + length);
  return r;
}

int print(const Reply& r) {
  std::fwrite(r.out.data(), 1, r.out.size(), stdout);
  if (!r.err.empty()) std::fprintf(stderr, "pmspy: %s", r.err.c_str());
  return r.status;
}

int list(const std::string& dir) {
  for (long pid : live_spies(dir)) {
    int e = 0;
    Reply r = request(dir + "/" + std::to_string(pid), {"hello"}, 2000, e);
    if (r.answered && r.status == kSpyOk)
      std::fputs(r.out.c_str(), stdout);
    else
      std::printf("%ld ?\n", pid);
  }
  return kSpyOk;
}

int names() {
  for (const pmspy::MessageName& n : pmspy::message_names())
    std::printf("%s 0x%04x\n", n.name, static_cast<unsigned>(n.value));
  return kSpyOk;
}

// A relative file name as the absolute one it names here: kSpyOk, or the
// status of the complaint.
int make_absolute(std::string& path) {
  if (path.empty()) return complain(kSpyUsage, "an empty file name");
  if (path[0] == '/') return kSpyOk;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr)
    return complain(kSpyFailed, std::string("getcwd: ") + std::strerror(errno));
  path = std::string(cwd) + "/" + path;
  return kSpyOk;
}

// Turns what only the client can resolve into what the process takes:
// message names into numbers, relative file names into absolute ones.
// kSpyOk, or the status of the complaint.
int prepare(std::vector<std::string>& args) {
  const std::string& cmd = args[0];
  if (cmd == "send" || cmd == "post") {
    std::string& m = args[2];
    if (!m.empty() && (std::isalpha(static_cast<unsigned char>(m[0])) != 0)) {
      ULONG msg = 0;
      if (!pmspy::message_from_name(m, msg)) return complain(kSpyUsage, "unknown message: " + m);
      m = std::to_string(msg);
    }
  } else if (cmd == "shot") {
    return make_absolute(args[1]);
  } else if (cmd == "drop") {
    for (size_t i = 4; i < args.size(); ++i)
      if (int status = make_absolute(args[i]); status != kSpyOk) return status;
  }
  return kSpyOk;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  long pid = 0;
  if (i < argc && (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)) {
    usage(stdout);
    return kSpyOk;
  }
  if (i < argc && std::strcmp(argv[i], "-p") == 0) {
    if (i + 1 >= argc || !all_digits(argv[i + 1])) {
      usage(stderr);
      return kSpyUsage;
    }
    pid = std::strtol(argv[i + 1], nullptr, 10);
    i += 2;
  }
  if (i >= argc) {
    usage(stderr);
    return kSpyUsage;
  }
  std::vector<std::string> args(argv + i, argv + argc);
  const CommandForm* form = nullptr;
  for (const CommandForm& c : kCommands)
    if (args[0] == c.name) form = &c;
  if (form == nullptr) {
    complain(kSpyUsage, "unknown command: " + args[0]);
    usage(stderr);
    return kSpyUsage;
  }
  if (args.size() - 1 < form->min_args || args.size() - 1 > form->max_args)
    return complain(kSpyUsage, std::string("usage: pmspy [-p PID] ") + form->usage);
  if (args[0] == "names") return names();
  if (int status = prepare(args); status != kSpyOk) return status;

  std::string dir, why;
  if (!pm::win::spy_directory(false, dir, why))
    return complain(kSpyUnreachable, "no process serves a spy socket (" + why + ")");
  if (args[0] == "list") return list(dir);

  if (pid == 0) {
    std::vector<long> pids = live_spies(dir);
    if (pids.empty())
      return complain(kSpyUnreachable, "no process serves a spy socket (start one with PM_SPY=1)");
    if (pids.size() > 1) {
      std::string all;
      for (long p : pids) all += " " + std::to_string(p);
      return complain(kSpyUnreachable,
                      "several processes serve a spy socket:" + all + "; choose one with -p PID");
    }
    pid = pids[0];
  }
  std::string path = dir + "/" + std::to_string(pid);
  int e = 0;
  Reply r = request(path, args, -1, e);
  if (e == ECONNREFUSED) unlink(path.c_str());
  if (e != 0)
    return complain(kSpyUnreachable, "process " + std::to_string(pid) +
                                         " serves no spy socket: " + std::strerror(e));
  if (!r.answered)
    return complain(kSpyUnreachable,
                    "process " + std::to_string(pid) + " closed the connection without answering");
  return print(r);
}
