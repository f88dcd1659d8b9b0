// What the drive search benchmarks share: a generated tree of directories
// with MP3 files among other files, `find` over it with its own times, the
// process's CPU time, and a load on every processor.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "report.h"

extern char** environ;

namespace bench {

struct Times {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
};

// A tree below a new directory of /tmp: `top` directories of `sub`
// directories of `files` files each, every `mp3_every`th an MP3 with a
// 128-byte tag record at its end, the others empty .jpg and .txt files.
// Returns the root; *mp3s gets the number of MP3 files.
inline std::string MakeTree(int top, int sub, int files, int mp3_every, long* mp3s) {
  char tmpl[] = "/tmp/find_tree.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  const std::string root = tmpl;
  std::string tag(1152, '\0');
  tag.replace(1024, 3, "TAG");
  tag.replace(1027, 5, "Title");
  *mp3s = 0;
  long n = 0;
  for (int a = 0; a < top; ++a) {
    const std::string da = root + "/Artist " + std::to_string(a);
    mkdir(da.c_str(), 0755);
    for (int b = 0; b < sub; ++b) {
      const std::string db = da + "/Album " + std::to_string(b);
      mkdir(db.c_str(), 0755);
      for (int f = 0; f < files; ++f, ++n) {
        const bool mp3 = n % mp3_every == 0;
        const std::string p = db + "/Track " + std::to_string(f) +
                              (mp3     ? ".mp3"
                               : f % 2 ? ".jpg"
                                       : ".txt");
        int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) continue;
        if (mp3) {
          ++*mp3s;
          if (write(fd, tag.data(), tag.size()) < 0) std::abort();
        }
        close(fd);
      }
    }
  }
  return root;
}

// Runs a program with its output to /dev/null and gives its own wall and
// CPU time; both negative when it cannot be run.
inline Times Run(std::vector<std::string> args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Times t{-1, -1};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = Seconds(u.ru_utime) + Seconds(u.ru_stime);
  }
  posix_spawn_file_actions_destroy(&fa);
  return t;
}

inline Times FindMp3s(const std::string& root) {
  return Run({"find", root, "-iname", "*.mp3"});
}

// A busy process on every processor while it lives: other processes, so
// this one's CPU time stays its own.
class Load {
 public:
  Load() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      char sh[] = "sh", c[] = "-c", loop[] = "while :; do :; done";
      char* argv[] = {sh, c, loop, nullptr};
      pid_t pid;
      if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  ~Load() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace bench
