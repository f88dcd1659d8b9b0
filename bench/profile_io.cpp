// A profile of 100,000 keys: loading it (open and first query) and saving
// it (one changed value written back, atomically), each against reading or
// writing the same bytes with plain std::ifstream / std::ofstream (target
// <= 3x for both). Closing it, which frees what was loaded, is timed apart.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "pm/shell.h"
#include "report.h"

namespace {

// 10 sections of 10,000 keys make the 100,000 keys.
constexpr int kSections = 10, kKeysEach = 10000;

std::string g_profile;  // the profile the benchmarks load and save
std::string g_plain;    // the file the plain streams read and write
std::string g_text;     // the profile's bytes

std::string profile_text() {
  std::string text;
  for (int s = 0; s < kSections; ++s) {
    text += "[Section" + std::to_string(s) + "]\n";
    // Song numbers run on across sections: key 42 of section 3 becomes "Key42=C:\x5CMusic\x5CSong
    // 30042.mp3". The doubled backslash in the source puts the four characters \x5C into the file.
    for (int k = 0; k < kKeysEach; ++k)
      text += "Key" + std::to_string(k) + "=C:\\x5CMusic\\x5CSong " +
              std::to_string(s * kKeysEach + k) + ".mp3\n";
  }
  return text;
}

void BM_ProfileLoad(benchmark::State& state) {
  char buf[256];
  for (auto _ : state) {
    HINI h = PrfOpenProfile(0, g_profile.c_str());
    // Asks for the last key of the last section, so an answer shows that the file was read to its
    // end. The query is timed with the open, so loading counts whichever of the two does it.
    ULONG n = PrfQueryProfileString(h, "Section9", "Key9999", "", buf, sizeof buf);
    // Freeing the profile is measured by BM_ProfileClose and kept out of the load time.
    state.PauseTiming();
    PrfCloseProfile(h);
    state.ResumeTiming();
    // The returned length includes the terminating null, so a value that was found gives at least
    // 2.
    if (h == NULLHANDLE || n < 2) {
      state.SkipWithError("the profile did not load");
      break;
    }
  }
}

void BM_ProfileClose(benchmark::State& state) {
  char buf[8];
  for (auto _ : state) {
    state.PauseTiming();
    HINI h = PrfOpenProfile(0, g_profile.c_str());
    // Makes sure the profile is loaded, so that the close has something to free. The value itself
    // does not matter, and it may be cut to fit the small buffer.
    PrfQueryProfileString(h, "Section0", "Key0", "", buf, sizeof buf);
    state.ResumeTiming();
    PrfCloseProfile(h);
  }
}

void BM_PlainRead(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(g_plain, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so this reads the whole file.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Holds in every round because BM_PlainWrite puts back exactly the bytes of g_text.
    if (text.size() != g_text.size()) {
      state.SkipWithError("short read");
      break;
    }
    // Keeps the compiler from dropping a read whose result is not used.
    benchmark::DoNotOptimize(text.data());
  }
}

void BM_ProfileSave(benchmark::State& state) {
  HINI h = PrfOpenProfile(0, g_profile.c_str());
  char buf[8];
  PrfQueryProfileString(h, "Section0", "Key0", "", buf, sizeof buf);  // loaded before timing
  bool flip = false;
  for (auto _ : state) {
    // Within a run each write differs from the one before, "a", "b", "a" and so on, so there is
    // always a change to save.
    flip = !flip;
    // From the first save on, the profile differs from g_text: this key holds one letter instead
    // of a path. A check on the loaded profile therefore cannot compare it with g_text, and
    // BM_ProfileLoad looks at another key.
    if (!PrfWriteProfileString(h, "Section5", "Key5000", flip ? "a" : "b")) {
      state.SkipWithError("the profile was not written");
      break;
    }
  }
  PrfCloseProfile(h);
}

void BM_PlainWrite(benchmark::State& state) {
  for (auto _ : state) {
    std::ofstream out(g_plain, std::ios::binary | std::ios::trunc);
    out.write(g_text.data(), static_cast<std::streamsize>(g_text.size()));
    // Closed by hand so that an error in the last flush shows in the test below; the destructor
    // would swallow it.
    out.close();
    if (!out) {
      state.SkipWithError("write failed");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/profile-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  // Points both variables into the temporary directory before the first profile call, so that
  // whatever looks them up stays away from the user's own settings.
  setenv("HOME", dir, 1);
  setenv("XDG_CONFIG_HOME", dir, 1);
  g_profile = std::string(dir) + "/big.ini";
  g_plain = std::string(dir) + "/plain.ini";
  g_text = profile_text();
  // The temporary stream is destroyed at the end of the statement, so the file is complete and
  // closed before any benchmark opens it.
  std::ofstream(g_profile, std::ios::binary) << g_text;
  std::ofstream(g_plain, std::ios::binary) << g_text;

  // Alternating, so that a change in the machine's load falls on both.
  constexpr int kRounds = 9;
  using Fn = void (*)(benchmark::State&);
  // Nine rounds of five benchmarks, 45 runs, with the times gathered by name.
  for (int i = 0; i < kRounds; ++i) {
    for (auto [name, fn] : {std::pair<const char*, Fn>{"ProfileLoad", BM_ProfileLoad},
                            std::pair<const char*, Fn>{"PlainRead", BM_PlainRead},
                            std::pair<const char*, Fn>{"ProfileSave", BM_ProfileSave},
                            std::pair<const char*, Fn>{"PlainWrite", BM_PlainWrite},
                            std::pair<const char*, Fn>{"ProfileClose", BM_ProfileClose}}) {
      benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->MinTime(0.3);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code form does not throw, so a directory that cannot be removed does not cost the
  // results.
  std::filesystem::remove_all(dir, ec);

  auto median = [&](const char* name) { return bench::median(reporter.times[name]); };
  const double load = median("ProfileLoad"), read = median("PlainRead"),
               save = median("ProfileSave"), write = median("PlainWrite");
  // Both divisions need nonzero medians, so a zero ends the program with status 1 before they are
  // made.
  if (load == 0 || read == 0 || save == 0 || write == 0) return 1;
  const double load_ratio = load / read, save_ratio = save / write;
  std::printf(
      "\n100,000 keys (%zu bytes), median of %d rounds:\n"
      "  load: profile %.2f ms, std::ifstream %.2f ms: %.2fx (target <= 3x) %s\n"
      "  save: profile %.2f ms, std::ofstream %.2f ms: %.2fx (target <= 3x) %s\n"
      "  close: %.2f ms\n",
      g_text.size(), kRounds, load, read, load_ratio, load_ratio <= 3 ? "met" : "MISSED", save,
      write, save_ratio, save_ratio <= 3 ? "met" : "MISSED", median("ProfileClose"));
  // Status 0 means both targets were met and 2 that at least one was missed; 1 is kept for runs
  // without a result. A ratio of exactly 3 still counts as met.
  return load_ratio <= 3 && save_ratio <= 3 ? 0 : 2;
}
