// Sessions: how a started program runs and receives its arguments, how it
// ends (stopped, by itself, with its parent) and leaves no zombie behind;
// and memory objects.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pm/dosmem.h"
#include "pm/session.h"
#include "support/session_child.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Stopping waits 2 s of platform time before it kills: 100 ms here.
[[maybe_unused]] const bool g_env = [] {
  setenv("PM_TIME_SCALE", "0.05", 1);
  return true;
}();

constexpr auto kBound = 10s;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of a file some other process writes, once it is there.
std::string wait_for_file(const std::string& path) {
  auto until = Clock::now() + kBound;
  while (!fs::exists(path) && Clock::now() < until) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(fs::exists(path)) << path;
  return read_file(path);
}

char proc_state(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto paren = stat.rfind(')');
  return paren == std::string::npos || stat.size() < paren + 3 ? '\0' : stat[paren + 2];
}

// Gone means no process and no zombie: /proc lists both.
bool gone(pid_t pid) {
  return !fs::exists("/proc/" + std::to_string(pid));
}

bool wait_gone(pid_t pid) {
  auto until = Clock::now() + kBound;
  while (!gone(pid) && Clock::now() < until) std::this_thread::sleep_for(2ms);
  return gone(pid);
}

constexpr APIRET kHung = 0xFFFF;

// DosStopSession(STOP_SESSION_ALL) on its own thread: a stop that never
// returns must fail the test (kHung), not hang it.
APIRET stop_all() {
  auto stop = std::make_shared<std::promise<APIRET>>();
  auto stopped = stop->get_future();
  std::thread([stop] { stop->set_value(DosStopSession(STOP_SESSION_ALL, 0)); }).detach();
  return stopped.wait_for(kBound) == std::future_status::ready ? stopped.get() : kHung;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = "/tmp/pm-session-test-XXXXXX";
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir_ = t;
    prog_ = session_child_path();
    ASSERT_TRUE(fs::exists(prog_)) << "build the support programs first: " << prog_;
  }
  void TearDown() override {
    EXPECT_EQ(stop_all(), NO_ERROR);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The record the program fills to start the engine, with our inputs.
  STARTDATA record(const std::string& inputs) {
    inputs_ = inputs;
    STARTDATA sd{};
    sd.Length = 60;
    sd.Related = SSF_RELATED_CHILD;
    sd.FgBg = SSF_FGBG_BACK;
    sd.TraceOpt = SSF_TRACEOPT_NONE;
    sd.PgmName = prog_.data();
    sd.PgmInputs = reinterpret_cast<PBYTE>(inputs_.data());
    sd.InheritOpt = SSF_INHERTOPT_PARENT;
    sd.SessionType = SSF_TYPE_DEFAULT;
    sd.PgmControl = SSF_CONTROL_INVISIBLE;
    sd.ObjectBuffer = object_buffer_;
    sd.ObjectBuffLen = sizeof object_buffer_;
    return sd;
  }

  struct Started {
    ULONG id = 0;
    PID pid = 0;
  };
  Started start(const std::string& inputs) {
    STARTDATA sd = record(inputs);
    Started s;
    EXPECT_EQ(DosStartSession(&sd, &s.id, &s.pid), NO_ERROR) << inputs;
    EXPECT_NE(s.id, 0u);
    return s;
  }
  // A session that waits to be ended, once it runs.
  Started start_sleeper(const std::string& tag, bool ignore_term = false) {
    std::string file = dir_ + "/" + tag;
    Started s = start("sleep " + file + (ignore_term ? " ignore-term" : ""));
    EXPECT_EQ(wait_for_file(file), std::to_string(s.pid));
    return s;
  }

  std::string dir_;
  std::string prog_;
  std::string inputs_;
  char object_buffer_[260] = {};
};

TEST_F(SessionTest, ProgramRunsDetachedWithItsArgumentsSplitLikeAShell) {
  struct Case {
    std::string inputs;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"one two", {"one", "two"}},
      {"  lead \t  trail  ", {"lead", "trail"}},
      {"\"C:\\My Music\\a b.mp3\" -x", {"C:\\My Music\\a b.mp3", "-x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\" x", {"", "x"}},
      // Nothing a shell would act on means anything here.
      {"$HOME `id` ; | * > \\n", {"$HOME", "`id`", ";", "|", "*", ">", "\\n"}},
  };
  // Open without O_CLOEXEC, as careless code does: the session must not get it.
  int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.inputs);
    std::string file = dir_ + "/report" + std::to_string(i);
    Started s = start("report " + file + " " + c.inputs);
    std::istringstream report(wait_for_file(file));
    std::vector<std::string> args;
    std::vector<std::string> facts;
    for (std::string line; std::getline(report, line);) {
      if (line.rfind("arg ", 0) == 0)
        args.push_back(line.substr(4));
      else
        facts.push_back(line);
    }
    EXPECT_EQ(args, c.args);
    EXPECT_EQ(facts, (std::vector<std::string>{"session_leader 1", "tty 0", "pdeathsig 15",
                                               "fd0 /dev/null", "fd1 /dev/null", "fd2 /dev/null",
                                               "inherited_fds 0"}));
    // It ended by itself and was collected: no zombie, no session.
    EXPECT_TRUE(wait_gone(static_cast<pid_t>(s.pid)));
    STATUSDATA status{6, SET_SESSION_NON_SELECTABLE, SET_SESSION_UNCHANGED};
    EXPECT_EQ(DosSetSession(s.id, &status), ERROR_SMG_SESSION_NOT_FOUND);
    EXPECT_EQ(DosStopSession(STOP_SESSION_SPECIFIED, s.id), ERROR_SMG_SESSION_NOT_FOUND);
  }
  close(leaky);
}

TEST_F(SessionTest, ProgramNamedByDosPath) {
  std::string dos = "C:" + prog_;
  for (char& ch : dos)
    if (ch == '/') ch = '\\';
  std::string file = dir_ + "/dos";
  STARTDATA sd = record("report " + file + " via-dos");
  sd.PgmName = dos.data();
  ULONG id = 0;
  ASSERT_EQ(DosStartSession(&sd, &id, nullptr), NO_ERROR);
  EXPECT_NE(wait_for_file(file).find("arg via-dos\n"), std::string::npos);
}

TEST_F(SessionTest, StopAllEndsEverySessionAndLeavesNoZombie) {
  Started a = start_sleeper("a");
  Started b = start_sleeper("b");
  // One that refuses to be asked: it must be killed.
  Started c = start_sleeper("c", /*ignore_term=*/true);
  STATUSDATA status{6, SET_SESSION_NON_SELECTABLE, SET_SESSION_UNCHANGED};
  for (const Started& s : {a, b, c}) EXPECT_EQ(DosSetSession(s.id, &status), NO_ERROR);

  APIRET rc = stop_all();
  if (rc == kHung) kill(static_cast<pid_t>(c.pid), SIGKILL);
  ASSERT_EQ(rc, NO_ERROR);
  for (const Started& s : {a, b, c}) {
    EXPECT_TRUE(gone(static_cast<pid_t>(s.pid))) << s.pid;
    EXPECT_EQ(DosSetSession(s.id, &status), ERROR_SMG_SESSION_NOT_FOUND);
  }
  EXPECT_EQ(DosStopSession(STOP_SESSION_ALL, 0), NO_ERROR);
}

TEST_F(SessionTest, StopOneLeavesTheOthers) {
  Started a = start_sleeper("a");
  Started b = start_sleeper("b");
  EXPECT_EQ(DosStopSession(STOP_SESSION_SPECIFIED, a.id), NO_ERROR);
  EXPECT_TRUE(gone(static_cast<pid_t>(a.pid)));
  EXPECT_FALSE(gone(static_cast<pid_t>(b.pid)));
  EXPECT_EQ(proc_state(static_cast<pid_t>(b.pid)), 'S');
  EXPECT_EQ(DosStopSession(STOP_SESSION_SPECIFIED, a.id), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(DosStopSession(STOP_SESSION_SPECIFIED, 0), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(DosStopSession(STOP_SESSION_SPECIFIED, b.id), NO_ERROR);
  EXPECT_TRUE(gone(static_cast<pid_t>(b.pid)));
}

TEST_F(SessionTest, AStoppedSessionHearsTheRequestToEnd) {
  // Whether a stopped shell, asked to end, answered with a note before it
  // was killed; a shell that never hears the request never leaves one.
  auto heard_once = [&](int attempt) {
    const std::string tag = std::to_string(attempt);
    const std::string note = dir_ + "/note" + tag, ready = dir_ + "/ready" + tag;
    STARTDATA sd = record("-c \"trap 'echo asked > " + note + "; exit 0' TERM; echo up > " + ready +
                          "; while :; do sleep 1; done\"");
    std::string shell = "/bin/sh";
    sd.PgmName = shell.data();
    Started s;
    EXPECT_EQ(DosStartSession(&sd, &s.id, &s.pid), NO_ERROR);
    EXPECT_EQ(wait_for_file(ready), "up\n");
    const auto pid = static_cast<pid_t>(s.pid);
    // A stop that catches the shell's child between vfork and exec leaves
    // the shell waiting on it ('D') rather than stopped: go on and stop again.
    auto until = Clock::now() + kBound;
    while (Clock::now() < until) {
      EXPECT_EQ(kill(-pid, SIGSTOP), 0);
      auto settle = Clock::now() + 500ms;
      while (proc_state(pid) != 'T' && Clock::now() < settle) std::this_thread::sleep_for(2ms);
      if (proc_state(pid) == 'T') break;
      kill(-pid, SIGCONT);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(proc_state(pid), 'T');

    EXPECT_EQ(DosStopSession(STOP_SESSION_SPECIFIED, s.id), NO_ERROR);
    EXPECT_TRUE(gone(pid));
    return read_file(note) == "asked\n";
  };
  // The shell has 100 ms between the request and the kill; a loaded machine
  // may miss that once, hardly three times, while a request that a stopped
  // program cannot hear is never answered at all.
  bool heard = false;
  for (int attempt = 0; attempt < 3 && !heard; ++attempt) heard = heard_once(attempt);
  EXPECT_TRUE(heard);
}

TEST_F(SessionTest, ASessionThatEndedIsForgotten) {
  // The front-end asks this way whether its engine still runs.
  Started s = start_sleeper("s");
  STATUSDATA query{6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
  EXPECT_EQ(DosSetSession(s.id, &query), NO_ERROR);
  ASSERT_EQ(kill(static_cast<pid_t>(s.pid), SIGKILL), 0);
  auto until = Clock::now() + kBound;
  while (DosSetSession(s.id, &query) == NO_ERROR && Clock::now() < until)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(DosSetSession(s.id, &query), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_TRUE(wait_gone(static_cast<pid_t>(s.pid)));
}

TEST_F(SessionTest, CollectingSessionsLeavesOtherChildrenAlone) {
  // A child of the program's own that has ended and not been waited for.
  pid_t own = fork();
  if (own == 0) _exit(7);
  ASSERT_GT(own, 0);
  auto until = Clock::now() + kBound;
  while (proc_state(own) != 'Z' && Clock::now() < until) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(proc_state(own), 'Z');

  // Sessions end and are collected meanwhile, by stopping and by themselves.
  start_sleeper("s");
  ASSERT_EQ(DosStopSession(STOP_SESSION_ALL, 0), NO_ERROR);
  Started quick = start("report " + dir_ + "/quick");
  EXPECT_TRUE(wait_gone(static_cast<pid_t>(quick.pid)));

  int status = 0;
  ASSERT_EQ(waitpid(own, &status, WNOHANG), own) << "the child's end was taken by someone else";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(SessionTest, SessionEndsWithTheProgramThatStartedIt) {
  // Orphans come to this process, so it can see how the grandchild ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const char* how : {"exit", "wait"}) {
    SCOPED_TRACE(how);
    std::string pid_file = dir_ + "/grandchild-" + how;
    std::string ready = dir_ + "/ready-" + how;
    Started parent = start("parent " + pid_file + " " + ready + " " + how);
    pid_t grandchild = std::atoi(wait_for_file(pid_file).c_str());
    ASSERT_GT(grandchild, 0);
    wait_for_file(ready);
    if (std::string(how) == "wait") {
      ASSERT_EQ(kill(static_cast<pid_t>(parent.pid), SIGKILL), 0);
    }

    // It becomes our child only once its parent is gone.
    int status = 0;
    pid_t r = 0;
    auto until = Clock::now() + kBound;
    while ((r = waitpid(grandchild, &status, WNOHANG)) != grandchild && Clock::now() < until)
      std::this_thread::sleep_for(2ms);
    ASSERT_EQ(r, grandchild) << "the grandchild outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(wait_gone(static_cast<pid_t>(parent.pid)));
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(SessionTest, StartRefusesBadRecordsAndMissingPrograms) {
  std::string plain = dir_ + "/plain";
  std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
  chmod(plain.c_str(), 0644);
  std::string missing = dir_ + "/missing";
  std::string directory = dir_;
  static char term_q[] = "\\QUEUES\\X";

  struct Case {
    const char* what;
    void (*change)(STARTDATA&, std::string&, std::string&, std::string&);
    APIRET rc;
  } cases[] = {
      {"short record", [](STARTDATA& sd, auto&, auto&, auto&) { sd.Length = 23; },
       ERROR_INVALID_PARAMETER},
      {"no program", [](STARTDATA& sd, auto&, auto&, auto&) { sd.PgmName = nullptr; },
       ERROR_INVALID_PARAMETER},
      {"bad relation", [](STARTDATA& sd, auto&, auto&, auto&) { sd.Related = 2; },
       ERROR_INVALID_PARAMETER},
      {"termination queue",
       [](STARTDATA& sd, auto&, auto&, auto&) { sd.TermQ = reinterpret_cast<PBYTE>(term_q); },
       ERROR_INVALID_PARAMETER},
      {"missing program", [](STARTDATA& sd, auto& m, auto&, auto&) { sd.PgmName = m.data(); },
       ERROR_FILE_NOT_FOUND},
      {"not executable", [](STARTDATA& sd, auto&, auto& p, auto&) { sd.PgmName = p.data(); },
       ERROR_FILE_NOT_FOUND},
      {"a directory", [](STARTDATA& sd, auto&, auto&, auto& d) { sd.PgmName = d.data(); },
       ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    STARTDATA sd = record("report " + dir_ + "/never");
    c.change(sd, missing, plain, directory);
    ULONG id = 99;
    PID pid = 99;
    EXPECT_EQ(DosStartSession(&sd, &id, &pid), c.rc);
  }
  EXPECT_EQ(DosStartSession(nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  // A record that ends before the environment is valid and needs no more.
  STARTDATA sd = record("report " + dir_ + "/short");
  sd.Length = 24;
  sd.Environment = reinterpret_cast<PBYTE>(term_q);
  ULONG id = 0;
  EXPECT_EQ(DosStartSession(&sd, &id, nullptr), NO_ERROR);
  wait_for_file(dir_ + "/short");
  EXPECT_FALSE(fs::exists(dir_ + "/never"));
}

TEST_F(SessionTest, SetAndStopCheckTheirArguments) {
  Started s = start_sleeper("s");
  struct Case {
    STATUSDATA status;
    APIRET rc;
  } cases[] = {
      {{6, SET_SESSION_NON_SELECTABLE, SET_SESSION_UNCHANGED}, NO_ERROR},
      {{6, SET_SESSION_SELECTABLE, SET_SESSION_NO_BOND}, NO_ERROR},
      {{5, SET_SESSION_NON_SELECTABLE, SET_SESSION_UNCHANGED}, ERROR_INVALID_PARAMETER},
      {{6, 3, SET_SESSION_UNCHANGED}, ERROR_INVALID_PARAMETER},
      {{6, SET_SESSION_UNCHANGED, 3}, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(DosSetSession(s.id, &c.status), c.rc);
  EXPECT_EQ(DosSetSession(s.id, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosSetSession(s.id + 1000, &cases[0].status), ERROR_SMG_SESSION_NOT_FOUND);
  EXPECT_EQ(DosStopSession(2, s.id), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(gone(static_cast<pid_t>(s.pid)));
}

// ---- Memory objects ------------------------------------------------------

// The permissions /proc/self/maps shows for the mapping holding p.
std::string protection_of(const void* p) {
  auto addr = reinterpret_cast<uintptr_t>(p);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    uintptr_t lo = 0, hi = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && addr >= lo && addr < hi)
      return std::string(perms, 3);
  }
  return "";
}

TEST(DosMem, WholeZeroedPagesWithTheAskedAccess) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    ULONG cb, flags;
    const char* perms;
  } cases[] = {
      {4096, PAG_READ | PAG_WRITE | PAG_COMMIT, "rw-"},
      {1, PAG_READ | PAG_WRITE, "rw-"},
      {5000, PAG_READ, "r--"},
      {100, PAG_READ | PAG_EXECUTE | PAG_COMMIT, "r-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cb);
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocMem(&p, c.cb, c.flags), NO_ERROR);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
    EXPECT_EQ(protection_of(p), c.perms);
    const size_t rounded = (c.cb + page - 1) / page * page;
    const auto* bytes = static_cast<const unsigned char*>(p);
    size_t nonzero = 0;
    for (size_t i = 0; i < rounded; ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    if (c.flags & PAG_WRITE) static_cast<unsigned char*>(p)[rounded - 1] = 0xFF;
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_EQ(DosFreeMem(p), ERROR_INVALID_ADDRESS);
  }
}

TEST(DosMem, RefusesBadRequestsAndForeignAddresses) {
  PVOID p = nullptr;
  EXPECT_EQ(DosAllocMem(&p, 0, PAG_READ | PAG_WRITE), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocMem(&p, 16, PAG_COMMIT), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocMem(&p, 16, PAG_READ | 0x100), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocMem(nullptr, 16, PAG_READ), ERROR_INVALID_PARAMETER);

  ASSERT_EQ(DosAllocMem(&p, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT), NO_ERROR);
  int on_stack = 0;
  std::vector<char> on_heap(64);
  for (void* bad : {static_cast<void*>(nullptr), static_cast<void*>(static_cast<char*>(p) + 16),
                    static_cast<void*>(&on_stack), static_cast<void*>(on_heap.data())})
    EXPECT_EQ(DosFreeMem(bad), ERROR_INVALID_ADDRESS);
  // The block survived the refused frees.
  static_cast<char*>(p)[4095] = 1;
  EXPECT_EQ(DosFreeMem(p), NO_ERROR);
}

}  // namespace
