/*
 * Finds executables and starts them through posix_spawn, either detached with a reaper thread or
 * synchronously with standard output read through a pipe. Both ways take their attributes from
 * SpawnSetup and pass argv[0] on as a path without a PATH search, so names have to be resolved
 * first. The ids of detached programs sit in one mutex-guarded set, entered at the start and
 * removed by the reaper; captured programs never enter it.
 */
#include "shell/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "dos/clock.h"

extern char** environ;

namespace pm::shell {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The pointers borrow the strings of argv, which must stay alive and unchanged while the result is
// in use. The closing null marks the end of the list for posix_spawn.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Owns the attribute objects posix_spawn needs; the child starts with
// default signal handling and an empty mask whatever this process uses.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup(bool new_session) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The mask and the default set take effect only when their flags are set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The programs started and not yet reaped.
struct Running {
  std::mutex mu;
  std::set<pid_t> pids;
};
Running& running() {
  static auto* r = new Running;  // reapers may outlive static destruction
  return *r;
}

void wait_for(pid_t pid) {
  // Forgotten once it has ended but before it is reaped: whoever sees the id
  // gone from the system sees it gone here too.
  siginfo_t info{};
  // WNOWAIT leaves the ended child a zombie, so its id stays taken until the waitpid below.
  // Erasing after that call could drop a new child that had been given the same number.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lk(running().mu);
    running().pids.erase(pid);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// A name with a slash is tested as it stands and PATH is not consulted. `full` is written only on
// success.
bool find_program(const std::string& name, std::string& full) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) {
    if (!is_executable_file(name)) return false;
    full = name;
    return true;
  }
  const char* env = std::getenv("PATH");
  std::string_view path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    // An empty entry means the current directory: /bin::/usr/bin tries /bin, then ".", then
    // /usr/bin.
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate.append("/").append(name);
    if (is_executable_file(candidate)) {
      full = candidate;
      return true;
    }
    if (colon == std::string_view::npos) return false;
    path.remove_prefix(colon + 1);
  }
}

bool spawn_detached(const std::vector<std::string>& argv, const std::string& cwd, PID* started) {
  if (argv.empty()) return false;
  SpawnSetup s(true);
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  // The child changes directory before it executes the program, so a relative argv[0] would be
  // resolved from there.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&s.actions, cwd.c_str());
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  // Recorded before the reaper can run, so it never erases an id not yet in.
  std::lock_guard lk(running().mu);
  if (posix_spawn(&pid, args[0], &s.actions, &s.attr, args.data(), environ) != 0) return false;
  running().pids.insert(pid);
  std::thread(wait_for, pid).detach();
  if (started != nullptr) *started = static_cast<PID>(pid);
  return true;
}

bool still_running(PID pid) {
  std::lock_guard lk(running().mu);
  return running().pids.count(static_cast<pid_t>(pid)) != 0;
}

bool capture_output(const std::vector<std::string>& argv, ULONG timeout_ms, std::string& out) {
  out.clear();
  if (argv.empty()) return false;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of programs that other threads start meanwhile; a stray
  // write end there would hold back the end of file. The dup2 copy on descriptor 1 does not
  // inherit the flag, so the child keeps that one.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  SpawnSetup s(false);
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  // Our write end is closed right after the start, whether it worked or not: while it stayed open,
  // read would never report the end of the output.
  int rc = posix_spawn(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  auto until = pm::clock::deadline(timeout_ms);
  bool timed_out = false;
  for (;;) {
    // Worked out anew each round from a fixed deadline, so a program that keeps writing gains no
    // extra time.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // A single wait lasts at most a second, which also keeps the value within poll's int. With
    // 2500 ms left and no output the waits are about 1000, 1000 and 500.
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) continue;
    char buf[1024];
    ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // The end of the output and a read error both leave the loop here; the exit status then
    // decides the result.
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  // The kill has to come first, or the wait below would last as long as the program does. The
  // child is reaped in either case.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Whatever was read before a timeout or a failing exit stays in `out`, so callers must go by the
  // result.
  return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> args;
  std::string cur;
  bool in_arg = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      // A quote opens an argument even when nothing follows, so "" yields an empty one. Quotes may
      // also sit inside a word: x"y z"w becomes the single argument xy zw, and an unclosed quote
      // runs to the end of the text.
      quoted = !quoted;
      in_arg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_arg) args.push_back(cur);
      cur.clear();
      in_arg = false;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(cur);
  return args;
}

std::vector<std::string> mixer_command() {
  struct Candidate {
    const char* program;
    const char* argument;
  };
  static constexpr Candidate kMixers[] = {
      {"pavucontrol", nullptr},          {"pavucontrol-qt", nullptr},
      {"gnome-control-center", "sound"}, {"mate-volume-control", nullptr},
      {"xfce4-mixer", nullptr},
  };
  // The table order is the preference: the first program found wins.
  std::string full;
  for (const Candidate& m : kMixers) {
    if (!find_program(m.program, full)) continue;
    std::vector<std::string> cmd{full};
    if (m.argument != nullptr) cmd.emplace_back(m.argument);
    return cmd;
  }
  // A text-mode mixer is only any use with a terminal to show it in.
  std::string terminal;
  if (find_program("alsamixer", full) && find_program("x-terminal-emulator", terminal))
    return {terminal, "-e", full};
  return {};
}

}  // namespace pm::shell
