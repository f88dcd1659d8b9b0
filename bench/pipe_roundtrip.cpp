// One engine command round trip: DosCallNPipe against an in-process echo
// server, next to the same exchange on a bare SOCK_SEQPACKET socket
// (connect, send, receive, close each time, and a server that accepts,
// receives, sends and closes). Prints how much the pipe layer costs.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "pm/dospipe.h"
#include "report.h"

namespace {

constexpr char kPipe[] = "\\PIPE\\BENCHECHO";
// Sent without its terminating null, hence the "sizeof kCommand - 1" below: 12 bytes each way.
constexpr char kCommand[] = "*status info";
constexpr ULONG kReplyBuffer = 2048;
constexpr ULONG kTimeout = 5000;

std::string g_bare_path;

// The engine's loop in miniature: one instance, one thread.
class PipeEcho {
 public:
  PipeEcho() {
    // Created here and not in the thread, so the pipe exists by the time the constructor returns
    // and a client may call at once.
    DosCreateNPipe(kPipe, &h_, NP_ACCESS_DUPLEX,
                   NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1, kReplyBuffer, kReplyBuffer,
                   0);
    thread_ = std::thread([this] {
      char buf[kReplyBuffer];
      // The way out of the loop is a failed connect, which the destructor relies on DosClose to
      // bring about.
      while (DosConnectNPipe(h_) == NO_ERROR) {
        ULONG n = 0, written = 0;
        if (DosRead(h_, buf, sizeof buf, &n) == NO_ERROR) DosWrite(h_, buf, n, &written);
        // Reached after a failed read too. The single instance has to be disconnected before it
        // can take the next client.
        DosDisConnectNPipe(h_);
      }
    });
  }
  ~PipeEcho() {
    // Must come before the join, which would otherwise wait for a thread still blocked in
    // DosConnectNPipe.
    DosClose(h_);
    thread_.join();
  }

 private:
  HPIPE h_ = 0;
  std::thread thread_;
};

// Server, client and wake-up all take the address from here, so g_bare_path must be set first. The
// structure starts zeroed and the copy leaves out the last byte, so a path that is too long is cut
// but still terminated.
sockaddr_un bare_addr() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, g_bare_path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

class BareEcho {
 public:
  BareEcho() {
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr = bare_addr();
    // bind fails if the path already exists.
    unlink(addr.sun_path);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd_, SOMAXCONN) != 0)
      std::perror("bare echo socket");
    thread_ = std::thread([this] {
      char buf[kReplyBuffer];
      for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
          // A failed accept ends the thread only during shutdown; at other times it is simply
          // tried again.
          if (stop_) return;
          continue;
        }
        // The connection may be the destructor's wake-up, which gets no answer.
        if (stop_) {
          close(c);
          return;
        }
        ssize_t n = recv(c, buf, sizeof buf, 0);
        // MSG_NOSIGNAL turns a client that has already gone into an error return instead of a
        // SIGPIPE that would end the process.
        if (n >= 0) send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        close(c);
      }
    });
  }
  ~BareEcho() {
    // Set before the wake-up connection, so the thread sees it as soon as accept returns.
    stop_ = true;
    int c = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr = bare_addr();
    // A wake-up that cannot connect shuts the socket down instead.
    if (connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) shutdown(fd_, SHUT_RDWR);
    // Joined before fd_ is closed, so the thread never uses a closed descriptor.
    thread_.join();
    close(c);
    close(fd_);
    unlink(addr.sun_path);
  }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_DosCallNPipe(benchmark::State& state) {
  char out[kReplyBuffer];
  for (auto _ : state) {
    ULONG n = 0;
    APIRET rc = DosCallNPipe(kPipe, const_cast<char*>(kCommand), sizeof kCommand - 1, out,
                             sizeof out, &n, kTimeout);
    if (rc != NO_ERROR || n != sizeof kCommand - 1) {
      state.SkipWithError("DosCallNPipe failed");
      break;
    }
  }
}

void BM_BareSeqpacket(benchmark::State& state) {
  char out[kReplyBuffer];
  sockaddr_un addr = bare_addr();
  for (auto _ : state) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // Each step runs only if the one before it succeeded; the socket is closed either way, as
    // closing is part of the exchange being compared.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              send(fd, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL) >= 0 &&
              recv(fd, out, sizeof out, 0) == static_cast<ssize_t>(sizeof kCommand - 1);
    close(fd);
    if (!ok) {
      state.SkipWithError("bare round trip failed");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/pm-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  // Set while the process has no threads of its own, as setenv must not run while another thread
  // reads the environment.
  setenv("XDG_RUNTIME_DIR", dir, 1);
  g_bare_path = std::string(dir) + "/bare";

  // The two alternate, so that a change in the machine's load falls on both.
  constexpr int kRounds = 7;
  for (int i = 0; i < kRounds; ++i) {
    using Fn = void (*)(benchmark::State&);
    for (auto [name, fn] : {std::pair<const char*, Fn>{"DosCallNPipe", BM_DosCallNPipe},
                            std::pair<const char*, Fn>{"BareSeqpacket", BM_BareSeqpacket}}) {
      // The same two names are registered in every round, and the reporter collects their times by
      // name: seven rounds give seven times for each.
      benchmark::RegisterBenchmark(name, fn)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime()
          ->MinTime(0.3);
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::Reporter reporter;
  {
    // The servers live only for this block. Leaving it joins both threads before the directory
    // with the bare socket is removed.
    PipeEcho pipe_echo;
    BareEcho bare_echo;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  auto& pipe = reporter.times["DosCallNPipe"];
  auto& bare = reporter.times["BareSeqpacket"];
  // A filter on the command line can leave one side without times, and then there is no ratio to
  // form.
  if (pipe.empty() || bare.empty()) return 1;
  const double p = bench::median(pipe), b = bench::median(bare);
  const double ratio = p / b;
  std::printf(
      "\nmedian of %zu rounds: DosCallNPipe %.2f us, bare SOCK_SEQPACKET %.2f us per round trip: "
      "%.2fx (target <= 1.5x) %s\n",
      pipe.size(), p, b, ratio, ratio <= 1.5 ? "met" : "MISSED");
  return 0;
}
