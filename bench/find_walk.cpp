// The drive walk of the Find Songs window over a generated tree of 200,000
// files (one in ten an MP3) in 4,040 directories: DosFindFirst/DosFindNext,
// one entry per call, each directory's subdirectories first, then its
// "*.mp3" files, against `find DIR -iname '*.mp3'` over the same tree, on an
// idle machine and with a busy process on every processor. The tree is in
// the page cache for both (Google Benchmark's walks come first). Each pair
// runs back to back, the two taking turns to go first; the medians of the
// pairs' ratios are reported, of wall time and of CPU time (this process's
// against find's own).
// Targets: wall <= 1.3x, CPU <= 1.5x, idle and loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/drives.h"
#include "find_tree.h"
#include "pm/dosfile.h"
#include "report.h"

namespace {

constexpr int kTop = 40, kSub = 100, kFiles = 50;  // 200,000 files
constexpr int kMp3Every = 10;
// Under load the scheduler alone moves single pairs by half either way, so
// the median needs more of them there.
constexpr int kIdleRuns = 7, kLoadedRuns = 15;

long g_found = 0;

// As the FindFiles thread walks: directories only in the first pass, the
// drive's root spelled out in every path.
void Walk(std::string& dir) {
  FILEFINDBUF3 buf;
  const size_t keep = dir.size();
  dir += "\\*.*";
  HDIR h = HDIR_CREATE;
  ULONG count = 1;
  APIRET rc = DosFindFirst(dir.c_str(), &h, FILE_DIRECTORY | MUST_HAVE_DIRECTORY, &buf, 286, &count,
                           FIL_STANDARD);
  if (rc != NO_ERROR && rc != ERROR_NO_MORE_FILES) {
    dir.resize(keep);
    return;
  }
  if (rc == NO_ERROR) {
    do {
      if (buf.attrFile == FILE_DIRECTORY && std::string_view(buf.achName) != "." &&
          std::string_view(buf.achName) != "..") {
        std::string sub = dir.substr(0, dir.size() - 3) + buf.achName;
        Walk(sub);
      }
      count = 1;
    } while (DosFindNext(h, &buf, 286, &count) == NO_ERROR);
    DosFindClose(h);
  }
  const std::string files = dir.substr(0, dir.size() - 3) + "*.mp3";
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

bench::Times WalkOnce() {
  g_found = 0;
  const double cpu = bench::ProcessCpu();
  const auto start = std::chrono::steady_clock::now();
  std::string root = "M:";
  Walk(root);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          bench::ProcessCpu() - cpu};
}

// One walk for the figures of Google Benchmark's own report.
void BM_DosFindWalk(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    state.ResumeTiming();
    benchmark::DoNotOptimize(WalkOnce());
  }
  state.counters["files"] = static_cast<double>(g_found);
}

BENCHMARK(BM_DosFindWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// The medians of the walk/find ratios of `runs` pairs.
bool Compare(const char* what, const std::string& root, long mp3s, int runs) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    // Nothing kept from the walk before.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Turn about first: neither side always meets the load the other left.
    bench::Times w, f;
    if (i % 2 == 0) {
      w = WalkOnce();
      f = bench::FindMp3s(root);
    } else {
      f = bench::FindMp3s(root);
      w = WalkOnce();
    }
    if (g_found != mp3s || f.wall <= 0) {
      std::printf("%s: the walk found %ld of %ld MP3 files, or find did not run\n", what, g_found,
                  mp3s);
      return false;
    }
    wall.push_back(w.wall / f.wall);
    cpu.push_back(w.cpu / std::max(f.cpu, 1e-6));
    std::printf("%s: walk %.0f ms wall %.0f ms CPU, find %.0f ms wall %.0f ms CPU\n", what,
                w.wall * 1e3, w.cpu * 1e3, f.wall * 1e3, f.cpu * 1e3);
  }
  std::printf("%s: walk/find wall %.2f (target <= 1.30), CPU %.2f (target <= 1.50)\n", what,
              bench::median(wall), bench::median(cpu));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  long mp3s = 0;
  const std::string root = bench::MakeTree(kTop, kSub, kFiles, kMp3Every, &mp3s);
  setenv("PM_DRIVES", ("M=" + root).c_str(), 1);
  pm::dos::reload_drives();

  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool ok = Compare("idle", root, mp3s, kIdleRuns);
  {
    bench::Load load;
    ok = Compare("loaded", root, mp3s, kLoadedRuns) && ok;
  }
  std::filesystem::remove_all(root);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
