// A drive search of a generated tree of 50,000 MP3 files: the program's walk
// (DosFindFirst/DosFindNext, one entry per call, directories first, then
// "*.mp3") against `find DIR >/dev/null` over the same tree in the same run.
// Target: the walk within 2x of find.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/drives.h"
#include "pm/dosfile.h"
#include "report.h"

extern char** environ;

namespace {

constexpr int kTop = 20, kSub = 25, kFiles = 100;  // 50,000 files in 520 directories

std::string g_root;

void make_tree() {
  char tmpl[] = "/tmp/find_walk.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  g_root = tmpl;
  for (int a = 0; a < kTop; ++a) {
    std::string da = g_root + "/Artist " + std::to_string(a);
    mkdir(da.c_str(), 0755);
    for (int b = 0; b < kSub; ++b) {
      std::string db = da + "/Album " + std::to_string(b);
      mkdir(db.c_str(), 0755);
      for (int f = 0; f < kFiles; ++f) {
        std::string p = db + "/Track " + std::to_string(f) + ".mp3";
        int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
      }
    }
  }
}

long g_found = 0;

void walk(std::string& dir) {
  FILEFINDBUF3 buf;
  size_t keep = dir.size();
  bool drive_only = dir.back() == ':';
  dir += drive_only ? "*.*" : "\\*.*";
  HDIR h = HDIR_CREATE;
  ULONG count = 1;
  if (DosFindFirst(dir.c_str(), &h, FILE_DIRECTORY, &buf, 286, &count, FIL_STANDARD) != NO_ERROR) {
    dir.resize(keep);
    return;
  }
  do {
    if (buf.attrFile == FILE_DIRECTORY && std::string_view(buf.achName) != "." &&
        std::string_view(buf.achName) != "..") {
      std::string sub = dir.substr(0, dir.size() - 3) + buf.achName;
      walk(sub);
    }
    count = 1;
  } while (DosFindNext(h, &buf, 286, &count) == NO_ERROR);
  DosFindClose(h);
  std::string files = dir.substr(0, dir.size() - 3) + "*.mp3";
  h = HDIR_CREATE;
  count = 1;
  if (DosFindFirst(files.c_str(), &h, FILE_NORMAL, &buf, 286, &count, FIL_STANDARD) == NO_ERROR) {
    do {
      ++g_found;
      count = 1;
    } while (DosFindNext(h, &buf, 286, &count) == NO_ERROR);
    DosFindClose(h);
  }
  dir.resize(keep);
}

void BM_DosFindWalk(benchmark::State& state) {
  for (auto _ : state) {
    // Each walk starts cold: nothing kept from the walk before.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    state.ResumeTiming();
    g_found = 0;
    std::string root = "M:";
    walk(root);
    benchmark::DoNotOptimize(g_found);
  }
  if (g_found != static_cast<long>(kTop) * kSub * kFiles)
    state.SkipWithError("the walk missed files");
  state.counters["files"] = static_cast<double>(g_found);
}

void BM_FindCommand(benchmark::State& state) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::string dir = g_root;
  char* argv[] = {const_cast<char*>("find"), dir.data(), nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "find", &fa, nullptr, argv, environ) != 0) {
      state.SkipWithError("find cannot be run");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&fa);
}

}  // namespace

BENCHMARK(BM_DosFindWalk)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  make_tree();
  setenv("PM_DRIVES", ("M=" + g_root).c_str(), 1);
  pm::dos::reload_drives();
  DosSetCurrentDir("M:\\");

  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double walk = bench::median(reporter.times["BM_DosFindWalk"]);
  const double find = bench::median(reporter.times["BM_FindCommand"]);
  if (walk > 0 && find > 0) std::printf("walk/find ratio: %.2f (target <= 2.00)\n", walk / find);
  std::filesystem::remove_all(g_root);
  benchmark::Shutdown();
  return 0;
}
