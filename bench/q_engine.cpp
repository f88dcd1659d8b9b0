// The engine q.exe, in one run:
//  - its CPU time per second of playback of a generated MP3, against
//    `mpg123 -q -o dummy` decoding the same file (target <= 1.2x);
//  - the "*status info" round trip through \PIPE\QMP3, against the same
//    DosCallNPipe round trip to an in-process server that answers at once
//    with a reply of the same length (target <= 1.5x);
//  - the engine's CPU time per "*status info" round trip while it is idle,
//    against a bare SOCK_SEQPACKET server that accepts, receives, answers
//    and closes, asked by the same DosCallNPipe (target <= 1.5x).
// q.exe is looked for beside the build's programs (Q_EXE overrides); sox,
// lame and mpg123 must be installed.
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "pm/dospipe.h"
#include "report.h"

namespace {

constexpr char kEngine[] = "\\PIPE\\QMP3";
constexpr char kEcho[] = "\\PIPE\\QBENCHECHO";
constexpr char kCommand[] = "*status info";
constexpr int kAudioSeconds = 120;
constexpr int kPlays = 5;

std::string g_dir;
std::string g_reply;  // what the engine answers kCommand while it plays

std::optional<std::string> ask(const char* pipe, const std::string& command) {
  char out[2048];
  ULONG n = 0;
  APIRET rc = DosCallNPipe(pipe, const_cast<char*>(command.data()),
                           static_cast<ULONG>(command.size()), out, sizeof out, &n, 5000);
  if (rc != NO_ERROR) return std::nullopt;
  return std::string(out, n);
}

std::string engine_path() {
  if (const char* e = std::getenv("Q_EXE")) return e;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  for (auto dir = self.parent_path(); !dir.empty() && dir != dir.root_path();
       dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "q.exe")) return dir / "q.exe";
  }
  return "q.exe";
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// CPU time of every thread of a live process, in seconds.
double cpu_seconds(pid_t pid) {
  double total = 0;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name + "/schedstat");
      unsigned long long ns = 0;
      if (in >> ns) total += static_cast<double>(ns) / 1e9;
    }
    closedir(d);
  }
  return total;
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

void end_process(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// The engine's CPU seconds for playing the file once; the clock runs 20
// times faster so that the file takes seconds, not minutes.
std::optional<double> engine_cpu(const std::string& mp3) {
  pid_t q = spawn({engine_path()}, {"Q_OUTPUT=dummy", "PM_TIME_SCALE=0.05"});
  if (!wait_until([] { return ask(kEngine, "*playtime").has_value(); }, std::chrono::seconds(10))) {
    end_process(q);
    return std::nullopt;
  }
  double before = cpu_seconds(q);
  ask(kEngine, "*shout " + mp3);
  bool started = wait_until([] { return !ask(kEngine, kCommand).value_or("").empty(); },
                            std::chrono::seconds(10));
  bool ended = started && wait_until([] { return ask(kEngine, kCommand).value_or("x").empty(); },
                                     std::chrono::seconds(kAudioSeconds));
  double used = cpu_seconds(q) - before;
  end_process(q);
  if (!ended) return std::nullopt;
  return used;
}

std::optional<double> mpg123_cpu(const std::string& mp3) {
  pid_t p = spawn({"mpg123", "-q", "-o", "dummy", mp3});
  int status = 0;
  rusage ru{};
  if (wait4(p, &status, 0, &ru) != p || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// The engine's serving loop in miniature, answering with the engine's reply.
class Echo {
 public:
  Echo() {
    DosCreateNPipe(kEcho, &h_, NP_ACCESS_DUPLEX,
                   NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1, 2048, 2048, 0);
    thread_ = std::thread([this] {
      char buf[8192];
      while (DosConnectNPipe(h_) == NO_ERROR) {
        ULONG n = 0, written = 0;
        if (DosRead(h_, buf, sizeof buf, &n) == NO_ERROR) {
          DosWrite(h_, g_reply.data(), static_cast<ULONG>(g_reply.size()), &written);
        }
        DosDisConnectNPipe(h_);
      }
    });
  }
  ~Echo() {
    DosClose(h_);
    thread_.join();
  }

 private:
  HPIPE h_ = 0;
  std::thread thread_;
};

// The least a server can do for one round trip: accept, receive, answer in
// the pipe's framing (a tag byte, then the reply), close. It listens where
// the pipe of that name would, so DosCallNPipe asks it like the engine.
class BareServer {
 public:
  explicit BareServer(const std::string& socket_path) : path_(socket_path) {
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr = address();
    unlink(addr.sun_path);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd_, SOMAXCONN) != 0)
      std::perror("bare server socket");
    thread_ = std::thread([this] {
      char buf[8192];
      const std::string reply = "M";  // the idle engine's empty answer
      for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
          if (stop_) return;
          continue;
        }
        if (stop_) {
          close(c);
          return;
        }
        if (recv(c, buf, sizeof buf, 0) > 0) send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(c);
      }
    });
  }
  ~BareServer() {
    stop_ = true;
    int c = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr = address();
    if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(c);
    close(fd_);
    unlink(addr.sun_path);
  }
  // CPU seconds the serving thread has used.
  double cpu_seconds() {
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(thread_.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0)
      return 0;
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
  }

 private:
  sockaddr_un address() const {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    return addr;
  }
  std::string path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Server CPU microseconds per round trip of `count` "*status info" asked of
// `pipe`, with `cpu` reading the server's CPU seconds.
std::optional<double> cpu_per_trip(const char* pipe, int count,
                                   const std::function<double()>& cpu) {
  double before = cpu();
  for (int i = 0; i < count; ++i) {
    if (ask(pipe, kCommand).value_or("x") != "") return std::nullopt;
  }
  return (cpu() - before) * 1e6 / count;
}

void round_trip(benchmark::State& state, const char* pipe) {
  for (auto _ : state) {
    std::optional<std::string> r = ask(pipe, kCommand);
    if (!r || r->size() != g_reply.size()) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
}
void BM_EngineStatusInfo(benchmark::State& state) {
  round_trip(state, kEngine);
}
void BM_BarePipe(benchmark::State& state) {
  round_trip(state, kEcho);
}

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/q-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  g_dir = dir;
  setenv("XDG_RUNTIME_DIR", dir, 1);
  const std::string wav = g_dir + "/long.wav", mp3 = g_dir + "/long.mp3";
  std::string make = "sox -n -r 44100 -c 2 " + wav + " synth " + std::to_string(kAudioSeconds) +
                     " sine 440 && lame --quiet -b 128 " + wav + " " + mp3;
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "sox and lame are needed to make the test MP3\n");
    return 1;
  }
  int code = 0;

  // CPU per second of playback, alternating the two so that load falls on both.
  std::vector<double> engine, reference;
  for (int i = 0; i < kPlays; ++i) {
    std::optional<double> r = mpg123_cpu(mp3), e = engine_cpu(mp3);
    if (!r || !e) {
      std::fprintf(stderr, "could not run %s or mpg123\n", engine_path().c_str());
      return 1;
    }
    reference.push_back(*r * 1000 / kAudioSeconds);
    engine.push_back(*e * 1000 / kAudioSeconds);
  }
  const double ce = bench::median(engine), cr = bench::median(reference), cpu_ratio = ce / cr;
  if (cpu_ratio > 1.2) code = 2;

  // Round trips while the engine plays.
  pid_t q = spawn({engine_path()}, {"Q_OUTPUT=dummy"});
  if (!wait_until([] { return ask(kEngine, "*playtime").has_value(); }, std::chrono::seconds(10))) {
    std::fprintf(stderr, "%s did not serve the pipe\n", engine_path().c_str());
    end_process(q);
    return 1;
  }

  // Server CPU per round trip while the engine is idle, alternating with
  // the bare server so that load falls on both.
  constexpr int kCpuRounds = 7, kTrips = 5000;
  std::vector<double> engine_trip, bare_trip;
  {
    BareServer bare(g_dir + "/pm/pipe/QBAREECHO");
    for (int i = 0; i < kCpuRounds; ++i) {
      auto e = cpu_per_trip(kEngine, kTrips, [q] { return cpu_seconds(q); });
      auto b = cpu_per_trip("\\PIPE\\QBAREECHO", kTrips, [&bare] { return bare.cpu_seconds(); });
      if (!e || !b) {
        std::fprintf(stderr, "a round trip for the CPU comparison failed\n");
        end_process(q);
        return 1;
      }
      engine_trip.push_back(*e);
      bare_trip.push_back(*b);
    }
  }
  const double cpu_e = bench::median(engine_trip), cpu_b = bench::median(bare_trip),
               trip_ratio = cpu_e / cpu_b;
  if (trip_ratio > 1.5) code = 2;

  ask(kEngine, "*shout " + mp3);
  wait_until([] { return !ask(kEngine, kCommand).value_or("").empty(); }, std::chrono::seconds(10));
  g_reply = ask(kEngine, kCommand).value_or("");

  constexpr int kRounds = 7;
  for (int i = 0; i < kRounds; ++i) {
    benchmark::RegisterBenchmark("EngineStatusInfo", BM_EngineStatusInfo)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(0.3);
    benchmark::RegisterBenchmark("BarePipe", BM_BarePipe)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(0.3);
  }
  benchmark::Initialize(&argc, argv);
  bench::Reporter reporter;
  {
    Echo echo;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  end_process(q);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  auto& e = reporter.times["EngineStatusInfo"];
  auto& b = reporter.times["BarePipe"];
  if (e.empty() || b.empty()) return 1;
  const double te = bench::median(e), tb = bench::median(b), ratio = te / tb;
  std::printf(
      "\nCPU per second of audio, median of %d plays: q.exe %.3f ms, mpg123 -o dummy %.3f ms: "
      "%.2fx "
      "(target <= 1.2x) %s\n",
      kPlays, ce, cr, cpu_ratio, cpu_ratio <= 1.2 ? "met" : "MISSED");
  std::printf(
      "\"*status info\" round trip, median of %zu rounds: q.exe %.2f us, bare pipe "
      "%.2f us: %.2fx (target <= 1.5x) %s\n",
      e.size(), te, tb, ratio, ratio <= 1.5 ? "met" : "MISSED");
  if (ratio > 1.5) code = 2;
  std::printf(
      "Server CPU per idle \"*status info\" round trip, median of %d rounds of %d: q.exe %.2f us, "
      "bare SOCK_SEQPACKET server %.2f us: %.2fx (target <= 1.5x) %s\n",
      kCpuRounds, kTrips, cpu_e, cpu_b, trip_ratio, trip_ratio <= 1.5 ? "met" : "MISSED");
  return code;
}
