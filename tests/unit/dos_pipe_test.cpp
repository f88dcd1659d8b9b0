// Named pipes: transactions and their failures, instances, the private pipe
// directory and the refusal of other users and second servers.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/pipe.h"
#include "pm/dospipe.h"
#include "support/session_child.h"

// Exercises the named pipe calls from both ends inside one test program. Most tests run a server,
// either the Server helper with a thread per instance or a bare handle driven step by step, and
// send it transactions through call() or call_async(). The fixture points XDG_RUNTIME_DIR at a
// fresh directory before each test, so socket files from one test cannot meet those of another.
// Clients whose return has to be bounded run on detached threads and are waited for through
// futures. Two tests use a second process, since a rival server and a client of another user
// cannot be played from within this one.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Time-outs pass in a twentieth of their platform time.
[[maybe_unused]] const bool g_env = [] {
  // Runs during static initialisation, before main starts any test, so no pipe call can see the
  // unscaled time.
  setenv("PM_TIME_SCALE", "0.05", 1);
  return true;
}();

// Carries no instance count. Callers OR the count in, as in kMode | 1; kMode by itself is refused
// with ERROR_INVALID_PARAMETER, which BadHandlesNamesAndModes checks.
constexpr ULONG kMode = NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE;
// Long enough to never end in a passing test: 5 s of real time.
constexpr ULONG kPatient = 100000;
// Short enough for the tests that wait for a time-out: 100 ms.
constexpr ULONG kShort = 2000;
// Real time, not scaled. It is twice the 5 s of kPatient, so a call that runs into its own
// time-out still returns in time to show its error code instead of being reported as hanging.
constexpr auto kBound = 10s;

// mkdtemp writes the final name over the X characters, hence the mutable string. An empty result
// means failure, and callers have to test for it.
std::string make_temp_dir(const char* stem) {
  std::string t = std::string("/tmp/") + stem + "-XXXXXX";
  char* p = mkdtemp(t.data());
  return p ? std::string(p) : std::string();
}

// data holds just the bytes the call reported, zeros included, so binary replies can be compared
// whole.
struct Reply {
  APIRET rc;
  std::string data;
};

// One transaction with guard bytes behind the reply buffer.
Reply call(const std::string& name, const std::string& request, ULONG cb_out = 2048,
           ULONG msec = kPatient) {
  // The 16 extra bytes also keep buf.data() a real pointer when cb_out is 0.
  std::vector<char> buf(cb_out + 16, '\x5A');
  // A marker larger than any cb_out used here. If the call leaves it untouched, the check of got
  // against cb_out fails, so failing calls have to set the count too.
  ULONG got = 12345;
  APIRET rc = DosCallNPipe(name.c_str(), const_cast<char*>(request.data()),
                           static_cast<ULONG>(request.size()), buf.data(), cb_out, &got, msec);
  for (size_t i = cb_out; i < buf.size(); ++i)
    EXPECT_EQ(buf[i], '\x5A') << "written past the buffer";
  EXPECT_LE(got, cb_out);
  // The EXPECT above does not stop the function, so the minimum keeps the string inside the buffer
  // even when got is wrong.
  return {rc, std::string(buf.data(), std::min<ULONG>(got, cb_out))};
}

// A call on its own thread, so a test can bound how long it takes.
std::future<Reply> call_async(std::string name, std::string request, ULONG cb_out = 2048,
                              ULONG msec = kPatient) {
  // A promise cannot be copied, but the [=] lambda copies its captures, so it is held through a
  // shared pointer. The thread then owns everything it touches and may outlive the test. A future
  // from std::async would not do, since its destructor waits for the thread.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  // Detached: a call that hangs must fail the test, not hang the program.
  std::thread([=] { promise->set_value(call(name, request, cb_out, msec)); }).detach();
  return future;
}

// The 2048s do not cap a message: the echo test sends 100000 bytes through a pipe made here. On
// failure the test is marked failed and h normally stays 0, a handle the pipe calls refuse.
HPIPE create(const std::string& name, ULONG pipe_mode = kMode | 1) {
  HPIPE h = 0;
  EXPECT_EQ(DosCreateNPipe(name.c_str(), &h, NP_ACCESS_DUPLEX, pipe_mode, 2048, 2048, 0), NO_ERROR)
      << name;
  return h;
}

// Serves instances of a name, one thread each, until destroyed. The handler
// turns (instance number, request) into a reply; nullopt ends the
// connection without one.
class Server {
 public:
  using Handler = std::function<std::optional<std::string>(int, const std::string&)>;

  // All instances exist before the first thread starts, so handles_ no longer grows while serve()
  // reads it without a lock. They also exist before the constructor returns, so a client started
  // next finds the name.
  Server(const std::string& name, int instances, Handler handler) : handler_(std::move(handler)) {
    for (int i = 0; i < instances; ++i) handles_.push_back(create(name, kMode | instances));
    for (int i = 0; i < instances; ++i) threads_.emplace_back([this, i] { serve(i); });
  }
  // The order matters: serve() loops until DosConnectNPipe fails, so joining before closing would
  // wait forever. The join also waits for a running handler, which therefore has to be released
  // before the Server goes out of scope.
  ~Server() {
    // Closing releases the threads blocked in DosConnectNPipe.
    for (HPIPE h : handles_) DosClose(h);
    for (auto& t : threads_) t.join();
  }

  // Returns a copy, as the serving threads may still append. A request is recorded before its
  // handler runs, so a client that has its reply will find its request here.
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

  // What the first `count` DosWrite calls returned, once they have been made.
  std::vector<APIRET> writes(size_t count) {
    std::unique_lock lock(mu_);
    // A client can have its reply before the serving thread has noted the result of DosWrite,
    // hence the wait. After kBound the list is returned short, and the caller's comparison fails
    // instead of hanging.
    cv_.wait_for(lock, kBound, [&] { return writes_.size() >= count; });
    return writes_;
  }

 private:
  void serve(int i) {
    // 262144 bytes, more than the longest request of 100000. A request that did not fit would make
    // DosRead return ERROR_MORE_DATA and be dropped without being recorded.
    std::vector<char> buf(1 << 18);
    while (DosConnectNPipe(handles_[i]) == NO_ERROR) {
      ULONG n = 0;
      if (DosRead(handles_[i], buf.data(), static_cast<ULONG>(buf.size()), &n) == NO_ERROR) {
        std::string request(buf.data(), n);
        {
          // The lock covers only the push. Handlers may block for long, and other instances and
          // requests() need the mutex meanwhile.
          std::lock_guard lock(mu_);
          requests_.push_back(request);
        }
        // Without a reply the write is skipped and control drops to the disconnect, which the
        // client sees as ERROR_BROKEN_PIPE.
        if (auto reply = handler_(i, request)) {
          ULONG written = 0;
          APIRET rc =
              DosWrite(handles_[i], reply->data(), static_cast<ULONG>(reply->size()), &written);
          // A message is written whole or not at all, so a failed write has to report 0 bytes.
          EXPECT_EQ(written, rc == NO_ERROR ? reply->size() : 0);
          std::lock_guard lock(mu_);
          writes_.push_back(rc);
          cv_.notify_all();
        }
      }
      // Frees the instance for its next client. The tests rely on a reply written just before
      // still reaching the client after this disconnect.
      DosDisConnectNPipe(handles_[i]);
    }
  }

  // Called from all serving threads at once without a lock, so a handler that keeps state has to
  // guard it itself.
  Handler handler_;
  std::vector<HPIPE> handles_;
  std::vector<std::thread> threads_;
  // Guards requests_ and writes_. The handler and the handles are set before the threads start and
  // are read without it.
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> requests_;
  std::vector<APIRET> writes_;
};

std::optional<std::string> echo(int, const std::string& r) {
  return r;
}

// Runs the session_child program and returns its exit code.
int run_child(std::vector<std::string> args) {
  std::string prog = session_child_path();
  // The pointers refer into prog and args, which both live until the child has been waited for.
  // args is taken by value so that data() gives the mutable pointers argv needs.
  std::vector<char*> argv{prog.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Passing environ on gives the child the same XDG_RUNTIME_DIR and time scale, so it works in the
  // same pipe directory.
  if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status keeps only 8 bits, so only return codes below 256 can be compared through it. A
  // child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = make_temp_dir("pm-pipe-test");
    ASSERT_FALSE(runtime_.empty());
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(runtime_, ec);
  }
  // Where the sockets are expected. The directory does not exist until a first pipe has been
  // created.
  std::string pipe_dir() const { return runtime_ + "/pm/pipe"; }

  std::string runtime_;
};

TEST_F(PipeTest, RepliesArriveWithTheirExactLengthAndLongOnesAreCut) {
  Server server("\\PIPE\\ECHO", 1, echo);
  const std::string full(2048, 'x');
  struct Case {
    std::string request;
    ULONG cb_out;
    APIRET rc;
    std::string want;
  } cases[] = {
      {"", 2048, NO_ERROR, ""},
      {"*status info", 2048, NO_ERROR, "*status info"},
      {std::string("a\0b\0\0", 5), 2048, NO_ERROR, std::string("a\0b\0\0", 5)},
      // A reply that fills the buffer exactly is complete, not cut.
      {full, 2048, NO_ERROR, full},
      {full + "y", 2048, ERROR_MORE_DATA, full},
      {std::string(100000, 'z'), 2048, ERROR_MORE_DATA, std::string(2048, 'z')},
      {"abc", 0, ERROR_MORE_DATA, ""},
  };
  // The calls run one after another against a single instance, so the recorded requests come in
  // the order of the cases. The empty request has to arrive as a message of length 0, not as the
  // end of the connection.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.size());
    Reply r = call("\\PIPE\\ECHO", c.request, c.cb_out);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.data, c.want);
  }
  // The server got every request whole.
  auto seen = server.requests();
  // An ASSERT, since the loop below indexes cases by the length of seen.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cases[i].request);
}

TEST_F(PipeTest, ServerReadsALongMessageInParts) {
  HPIPE h = create("\\PIPE\\PARTS");
  auto reply = call_async("\\PIPE\\PARTS", "0123456789");
  ASSERT_EQ(DosConnectNPipe(h), NO_ERROR);
  // Ten bytes through a buffer of four: two reads return 4 bytes with ERROR_MORE_DATA, and the
  // third returns the last 2 with NO_ERROR, which is why one append follows the loop.
  char buf[4];
  ULONG n = 0;
  std::string got;
  APIRET rc;
  while ((rc = DosRead(h, buf, sizeof buf, &n)) == ERROR_MORE_DATA) {
    EXPECT_EQ(n, sizeof buf);
    got.append(buf, n);
  }
  EXPECT_EQ(rc, NO_ERROR);
  got.append(buf, n);
  EXPECT_EQ(got, "0123456789");
  ASSERT_EQ(DosWrite(h, "ok", 2, &n), NO_ERROR);
  ASSERT_EQ(reply.wait_for(kBound), std::future_status::ready);
  Reply r = reply.get();
  EXPECT_EQ(r.rc, NO_ERROR);
  EXPECT_EQ(r.data, "ok");
  // The client is gone: the next read says so.
  EXPECT_EQ(DosRead(h, buf, sizeof buf, &n), ERROR_BROKEN_PIPE);
  EXPECT_EQ(DosClose(h), NO_ERROR);
}

TEST_F(PipeTest, NoServer) {
  EXPECT_EQ(call("\\PIPE\\NONE", "x").rc, ERROR_PATH_NOT_FOUND);  // no directory yet
  // Closing the pipe removes its socket but leaves the directory, so the same missing name now
  // gives a different error.
  DosClose(create("\\PIPE\\OTHER"));
  EXPECT_EQ(call("\\PIPE\\NONE", "x").rc, ERROR_FILE_NOT_FOUND);

  // A socket left behind by a server that died: nobody listens on it.
  {
    // Closing a listening socket does not remove its file, so the path stays while connections to
    // it are refused, just as after a server's death.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = pipe_dir() + "/STALE";
    // The path has 38 characters, well inside the 108 bytes sun_path has on Linux.
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    close(fd);
    ASSERT_TRUE(fs::is_socket(path));
  }
  EXPECT_EQ(call("\\PIPE\\STALE", "x").rc, ERROR_FILE_NOT_FOUND);
  // A new server takes the name over.
  Server server("\\PIPE\\STALE", 1, echo);
  Reply r = call("\\PIPE\\STALE", "x");
  EXPECT_EQ(r.rc, NO_ERROR);
  EXPECT_EQ(r.data, "x");
}

TEST_F(PipeTest, ServerThatNeverAnswersTimesOut) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Server server("\\PIPE\\MUTE", 1, [&](int, const std::string&) {
    released.wait();
    return std::optional<std::string>("late");
  });
  auto reply = call_async("\\PIPE\\MUTE", "*playtime", 2048, kShort);
  ASSERT_EQ(reply.wait_for(kBound), std::future_status::ready) << "the call did not return";
  // The client had its instance and sent its request, so the error is a time-out; a client that
  // never gets an instance sees ERROR_PIPE_BUSY, as the next test shows.
  EXPECT_EQ(reply.get().rc, ERROR_SEM_TIMEOUT);
  // The answer that comes too late finds the client gone.
  release.set_value();
  // The handler was released only after the client had given up, so this write must fail.
  // writes(1) waits until the serving thread has made it.
  EXPECT_EQ(server.writes(1), std::vector<APIRET>{ERROR_BROKEN_PIPE});
}

TEST_F(PipeTest, BusyInstancesMakeClientsWaitUntilTheTimeOut) {
  std::mutex mu;
  std::condition_variable cv;
  bool holding = false, release = false;
  Server server("\\PIPE\\BUSY", 1, [&](int, const std::string& r) {
    if (r == "first") {
      std::unique_lock lock(mu);
      // Tells the test that the only instance is really occupied. Without it the impatient call
      // could slip in first and succeed.
      holding = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }
    return std::optional<std::string>("re:" + r);
  });
  auto first = call_async("\\PIPE\\BUSY", "first");
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, kBound, [&] { return holding; }));
  }
  // The only instance is taken: a short call gives up, a patient one waits.
  auto impatient = call_async("\\PIPE\\BUSY", "impatient", 2048, kShort);
  ASSERT_EQ(impatient.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(impatient.get().rc, ERROR_PIPE_BUSY);
  // Starts while the first request still holds the instance, so it normally has to wait, and must
  // get through once that one is released.
  auto patient = call_async("\\PIPE\\BUSY", "patient");
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  ASSERT_EQ(first.wait_for(kBound), std::future_status::ready);
  ASSERT_EQ(patient.wait_for(kBound), std::future_status::ready);
  Reply a = first.get(), b = patient.get();
  EXPECT_EQ(a.rc, NO_ERROR);
  EXPECT_EQ(a.data, "re:first");
  EXPECT_EQ(b.rc, NO_ERROR);
  EXPECT_EQ(b.data, "re:patient");
  // The impatient request, reported as failed, was never carried out.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"first", "patient"}));
  // Two writes and not three: no reply was produced for the impatient client either.
  EXPECT_EQ(server.writes(2), (std::vector<APIRET>{NO_ERROR, NO_ERROR}));
}

TEST_F(PipeTest, ServerEndingTheConnectionBreaksThePipe) {
  Server server("\\PIPE\\RUDE", 1, [](int, const std::string&) { return std::nullopt; });
  EXPECT_EQ(call("\\PIPE\\RUDE", "hello").rc, ERROR_BROKEN_PIPE);
}

TEST_F(PipeTest, InstancesServeClientsConcurrently) {
  constexpr int kInstances = 4;
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;
  // The first request of each instance is held until all instances hold
  // one, which only happens if they really serve side by side.
  std::atomic<int> first_round{kInstances};
  Server server("\\PIPE\\MANY", kInstances, [&](int instance, const std::string& r) {
    // fetch_sub returns 4, 3, 2 and 1 to the first four requests and 0 or less to later ones, so
    // only the first round waits.
    if (first_round.fetch_sub(1) > 0) {
      std::unique_lock lock(mu);
      ++waiting;
      cv.notify_all();
      cv.wait_for(lock, kBound, [&] { return waiting == kInstances; });
    }
    // The reply is the instance number, a colon and the request, for example 2:c0, so the test can
    // tell who answered.
    return std::optional<std::string>(std::to_string(instance) + ":" + r);
  });

  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < kInstances; ++i)
    replies.push_back(call_async("\\PIPE\\MANY", "c" + std::to_string(i)));
  std::set<std::string> instances;
  for (int i = 0; i < kInstances; ++i) {
    ASSERT_EQ(replies[i].wait_for(kBound), std::future_status::ready);
    Reply r = replies[i].get();
    ASSERT_EQ(r.rc, NO_ERROR);
    auto colon = r.data.find(':');
    EXPECT_EQ(r.data.substr(colon + 1), "c" + std::to_string(i));
    instances.insert(r.data.substr(0, colon));
  }
  // Four replies from four different instances: each one answered exactly one client.
  EXPECT_EQ(instances.size(), static_cast<size_t>(kInstances));

  // Many clients at once, each getting its own answer.
  std::vector<std::thread> clients;
  std::atomic<int> wrong{0};
  // 8 threads make 25 calls each, 200 calls over 4 instances, so clients compete for a free one.
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      for (int k = 0; k < 25; ++k) {
        std::string req = std::to_string(t) + "/" + std::to_string(k);
        Reply r = call("\\PIPE\\MANY", req);
        // The requests contain no colon, so the first one ends the instance number: 1:3/7 yields
        // 3/7. Without a colon npos + 1 wraps to 0 and the whole text is compared.
        if (r.rc != NO_ERROR || r.data.substr(r.data.find(':') + 1) != req) ++wrong;
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(PipeTest, NamesIgnoreCaseAndInstancesAreCounted) {
  HPIPE a = create("\\pipe\\Mixed", kMode | 2);
  HPIPE b = create("/PIPE/MIXED", kMode | 2);
  HPIPE c = 0;
  // The three spellings are one name, so this is a third instance where two are allowed.
  EXPECT_EQ(DosCreateNPipe("\\PIPE\\mixed", &c, NP_ACCESS_DUPLEX, kMode | 2, 0, 0, 0),
            ERROR_PIPE_BUSY);
  EXPECT_TRUE(fs::is_socket(pipe_dir() + "/MIXED"));
  EXPECT_EQ(DosClose(a), NO_ERROR);
  // Closing one instance frees its place while the name lives on through b.
  c = create("\\PIPE\\MIXED", kMode | 2);
  EXPECT_EQ(DosClose(b), NO_ERROR);
  EXPECT_EQ(DosClose(c), NO_ERROR);
  // The last instance takes the name with it.
  EXPECT_FALSE(fs::exists(pipe_dir() + "/MIXED"));

  HPIPE u = create("\\PIPE\\OPEN", kMode | NP_UNLIMITED_INSTANCES);
  std::vector<HPIPE> more;
  // The first instance set the limit: these ask for a count of 1 and still succeed. 300 is more
  // than a count held in one byte could reach.
  for (int i = 0; i < 300; ++i) more.push_back(create("\\PIPE\\OPEN", kMode | 1));
  for (HPIPE h : more) EXPECT_EQ(DosClose(h), NO_ERROR);
  EXPECT_EQ(DosClose(u), NO_ERROR);
}

TEST_F(PipeTest, NoWaitPipesNeverBlock) {
  HPIPE h = create("\\PIPE\\NOWAIT", kMode | NP_NOWAIT | 1);
  ULONG n = 0;
  char buf[64];
  // With no client yet the call returns at once instead of waiting.
  EXPECT_EQ(DosConnectNPipe(h), ERROR_PIPE_NOT_CONNECTED);
  EXPECT_EQ(DosRead(h, buf, sizeof buf, &n), ERROR_PIPE_NOT_CONNECTED);
  auto reply = call_async("\\PIPE\\NOWAIT", "poll me");
  auto until = std::chrono::steady_clock::now() + kBound;
  APIRET rc;
  while ((rc = DosConnectNPipe(h)) == ERROR_PIPE_NOT_CONNECTED &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(rc, NO_ERROR);
  // Once connected, a missing message is reported as ERROR_NO_DATA, unlike the missing client
  // above. Both loops share one deadline.
  while ((rc = DosRead(h, buf, sizeof buf, &n)) == ERROR_NO_DATA &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(rc, NO_ERROR);
  EXPECT_EQ(std::string(buf, n), "poll me");
  EXPECT_EQ(DosWrite(h, "done", 4, &n), NO_ERROR);
  ASSERT_EQ(reply.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(reply.get().data, "done");
  DosClose(h);
}

TEST_F(PipeTest, ClosingReleasesACallBlockedOnTheInstance) {
  HPIPE h = create("\\PIPE\\CLOSING");
  std::atomic<pid_t> tid{0};
  // The thread publishes its id just before it enters the call, so a nonzero tid means it has
  // started, not that it is blocked yet.
  auto result = std::async(std::launch::async, [&] {
    tid = gettid();
    return DosConnectNPipe(h);
  });
  // Close only once the thread sleeps inside the call.
  auto until = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    if (tid != 0) {
      std::ifstream stat("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The state letter follows the program name, as in 123 (name) S. The name may itself contain
      // parentheses, so the last one is searched for. S means the thread is sleeping.
      auto paren = line.rfind(')');
      if (paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'S') break;
    }
    std::this_thread::sleep_for(1ms);
  }
  // If this came before the thread was inside the call, the thread would meet an already closed
  // handle and not be interrupted.
  EXPECT_EQ(DosClose(h), NO_ERROR);
  ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(result.get(), ERROR_INTERRUPT);
}

// A client that connects and then sends nothing, or sends too late.
int raw_client(const std::string& socket_path) {
  // Talks to the socket directly, since DosCallNPipe would send its request straight away. The
  // caller has to close the descriptor.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  // Succeeds although the server has not called DosConnectNPipe yet: the kernel queues the
  // connection on the listening socket.
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

TEST_F(PipeTest, BoundedReadGivesUpOnASilentClient) {
  HPIPE h = create("\\PIPE\\BOUNDED");
  int silent = raw_client(pipe_dir() + "/BOUNDED");
  ASSERT_EQ(DosConnectNPipe(h), NO_ERROR);
  char buf[64];
  // A nonzero start shows that the time-out really sets the count to 0.
  ULONG n = 7;
  EXPECT_EQ(pm::dos::pipe::read_within(h, buf, sizeof buf, &n, 50), ERROR_SEM_TIMEOUT);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(DosDisConnectNPipe(h), NO_ERROR);
  pollfd p{silent, POLLIN, 0};
  // Waits up to 10 s for the hang-up to arrive; recv then returns 0, which means the other end has
  // closed.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_EQ(recv(silent, buf, sizeof buf, 0), 0) << "the silent client is still connected";
  close(silent);

  // A client that sends in time is read as ever, and a long bound is no wait.
  auto reply = call_async("\\PIPE\\BOUNDED", "in time");
  ASSERT_EQ(DosConnectNPipe(h), NO_ERROR);
  ASSERT_EQ(pm::dos::pipe::read_within(h, buf, sizeof buf, &n, 100000), NO_ERROR);
  EXPECT_EQ(std::string(buf, n), "in time");
  EXPECT_EQ(DosWrite(h, "ok", 2, &n), NO_ERROR);
  ASSERT_EQ(reply.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(reply.get().data, "ok");
  DosDisConnectNPipe(h);
  DosClose(h);
}

TEST_F(PipeTest, BadHandlesNamesAndModes) {
  HPIPE h = create("\\PIPE\\CHECKS");
  HPIPE closed = create("\\PIPE\\GONE");
  ASSERT_EQ(DosClose(closed), NO_ERROR);
  char buf[8] = {};
  ULONG n = 0;
  // Two small numbers, a handle already closed and one beyond those given out. For the closed one
  // this also covers closing twice.
  for (HPIPE bad : {HPIPE{0}, HPIPE{1}, closed, h + 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DosConnectNPipe(bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosDisConnectNPipe(bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosRead(bad, buf, sizeof buf, &n), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosWrite(bad, buf, sizeof buf, &n), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosClose(bad), ERROR_INVALID_HANDLE);
  }
  // The handle is valid but has no client, which has to be told apart from a bad handle.
  EXPECT_EQ(DosRead(h, buf, sizeof buf, &n), ERROR_PIPE_NOT_CONNECTED);
  EXPECT_EQ(DosWrite(h, buf, sizeof buf, &n), ERROR_PIPE_NOT_CONNECTED);
  // The missing count pointer is reported ahead of the missing client.
  EXPECT_EQ(DosRead(h, buf, sizeof buf, nullptr), ERROR_INVALID_PARAMETER);

  // The name alone exceeds the 108 bytes of a Linux socket path. The string has to outlive the
  // table, which keeps only its pointer.
  const std::string too_long = "\\PIPE\\" + std::string(120, 'L');
  struct NameCase {
    const char* name;
    APIRET rc;
  } names[] = {
      {nullptr, ERROR_BAD_PIPE},
      {"QMP3", ERROR_BAD_PIPE},
      {"\\PIPE\\", ERROR_BAD_PIPE},
      {"\\PIPE\\A\\B", ERROR_BAD_PIPE},
      {"\\PIPES\\X", ERROR_BAD_PIPE},
      {"\\PIP\\X", ERROR_BAD_PIPE},
      {"\\PIPE\\..", ERROR_BAD_PIPE},
      {"C:\\PIPE\\X", ERROR_BAD_PIPE},
      {too_long.c_str(), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    HPIPE p = 0;
    // Server and client have to judge a name alike, so both are held to the same code.
    EXPECT_EQ(DosCreateNPipe(c.name, &p, NP_ACCESS_DUPLEX, kMode | 1, 0, 0, 0), c.rc);
    EXPECT_EQ(DosCallNPipe(c.name, buf, 1, buf, sizeof buf, &n, kShort), c.rc);
  }

  struct ModeCase {
    ULONG open_mode, pipe_mode;
  } modes[] = {
      {NP_ACCESS_DUPLEX, kMode},               // no instances
      {0, kMode | 1},                          // inbound only
      {NP_ACCESS_DUPLEX | 0x4000, kMode | 1},  // unknown open flag
      {NP_ACCESS_DUPLEX, kMode | 0x0800 | 1},  // unknown pipe flag
  };
  for (const ModeCase& m : modes) {
    HPIPE p = 0;
    EXPECT_EQ(DosCreateNPipe("\\PIPE\\MODES", &p, m.open_mode, m.pipe_mode, 0, 0, 0),
              ERROR_INVALID_PARAMETER)
        << std::hex << m.open_mode << " " << m.pipe_mode;
  }
  HPIPE p = 0;
  EXPECT_EQ(DosCreateNPipe("\\PIPE\\MODES", nullptr, NP_ACCESS_DUPLEX, kMode | 1, 0, 0, 0),
            ERROR_INVALID_PARAMETER);
  // NP_NOINHERIT is an accepted open flag, so the refusal above concerns the unknown flag and not
  // any extra bit.
  EXPECT_EQ(
      DosCreateNPipe("\\PIPE\\MODES", &p, NP_ACCESS_DUPLEX | NP_NOINHERIT, kMode | 1, 0, 0, 0),
      NO_ERROR);
  DosClose(p);
  EXPECT_EQ(DosCallNPipe("\\PIPE\\CHECKS", buf, 1, buf, sizeof buf, nullptr, kShort),
            ERROR_INVALID_PARAMETER);
  DosClose(h);
}

TEST_F(PipeTest, DirectoryIsMadePrivate) {
  HPIPE h = create("\\PIPE\\PRIVATE");
  for (const std::string& dir : {runtime_ + "/pm", pipe_dir()}) {
    struct stat st {};
    // lstat does not follow links, so a symlink in place of the directory would fail the next
    // check.
    ASSERT_EQ(lstat(dir.c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
    // The mask includes the setuid, setgid and sticky bits, so these have to be clear as well.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
    EXPECT_EQ(st.st_uid, geteuid()) << dir;
  }
  EXPECT_TRUE(fs::is_socket(pipe_dir() + "/PRIVATE"));
  DosClose(h);
}

TEST_F(PipeTest, UnsafeDirectoryIsRefused) {
  // Each make function builds a layout under base with one flaw, keeping the other directories at
  // owner-only access so that the refusal comes from that flaw.
  struct Case {
    const char* what;
    std::function<void(const std::string& base)> make;
    bool needs_root;
  } cases[] = {
      {"pipe directory is a symlink",
       [](const std::string& b) {
         fs::create_directories(b + "/elsewhere");
         fs::create_directory(b + "/pm");
         fs::permissions(b + "/pm", fs::perms::owner_all);
         fs::permissions(b + "/elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(b + "/elsewhere", b + "/pm/pipe");
       },
       false},
      {"pm directory is a symlink",
       [](const std::string& b) {
         fs::create_directories(b + "/elsewhere/pipe");
         fs::permissions(b + "/elsewhere", fs::perms::owner_all);
         fs::permissions(b + "/elsewhere/pipe", fs::perms::owner_all);
         fs::create_directory_symlink(b + "/elsewhere", b + "/pm");
       },
       false},
      {"pipe directory writable by all",
       [](const std::string& b) {
         fs::create_directories(b + "/pm/pipe");
         fs::permissions(b + "/pm", fs::perms::owner_all);
         fs::permissions(b + "/pm/pipe", fs::perms::all);
       },
       false},
      {"pm directory writable by its group",
       [](const std::string& b) {
         fs::create_directory(b + "/pm");
         fs::permissions(b + "/pm", fs::perms::owner_all | fs::perms::group_all);
       },
       false},
      {"pipe is a plain file",
       [](const std::string& b) {
         fs::create_directory(b + "/pm");
         fs::permissions(b + "/pm", fs::perms::owner_all);
         std::ofstream(b + "/pm/pipe") << "x";
       },
       false},
      {"pm directory belongs to another user",
       [](const std::string& b) {
         fs::create_directory(b + "/pm");
         fs::permissions(b + "/pm", fs::perms::owner_all);
         // Giving a directory to another user needs root, which is what needs_root marks. The
         // ASSERT only leaves this lambda, not the test.
         ASSERT_EQ(chown((b + "/pm").c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) continue;
    // The distance from the start of the array is the case's index, which gives each case a
    // directory of its own. This needs c to be a reference into the array.
    std::string base = runtime_ + "/" + std::to_string(&c - cases);
    fs::create_directory(base);
    c.make(base);
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    HPIPE h = 0;
    EXPECT_EQ(DosCreateNPipe("\\PIPE\\SAFE", &h, NP_ACCESS_DUPLEX, kMode | 1, 0, 0, 0),
              ERROR_ACCESS_DENIED);
    // The client checks the directory as well and does not trust a socket found inside it.
    EXPECT_EQ(call("\\PIPE\\SAFE", "x").rc, ERROR_ACCESS_DENIED);
  }
}

TEST(PipeFallback, WithoutRuntimeDirectoryPipesLiveUnderTmp) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the pointer from getenv may no longer be valid once the variable is changed.
  std::string keep = saved ? saved : "";
  unsetenv("XDG_RUNTIME_DIR");
  // This directory is shared by all runs of the same user, so the process id keeps parallel runs
  // apart.
  std::string name = "FALLBACK" + std::to_string(getpid());
  std::string path = "/tmp/pm-" + std::to_string(geteuid()) + "/pipe/" + name;
  HPIPE h = create("\\PIPE\\" + name);
  EXPECT_TRUE(fs::is_socket(path));
  EXPECT_EQ(DosClose(h), NO_ERROR);
  EXPECT_FALSE(fs::exists(path));
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST_F(PipeTest, SecondServerProcessIsRefusedWhileTheFirstLives) {
  HPIPE h = create("\\PIPE\\ONLYONE");
  // The lower-case spelling shows that names are folded across processes too. The first server has
  // no client; holding the name is enough.
  EXPECT_EQ(run_child({"create-pipe", "\\PIPE\\onlyone"}), static_cast<int>(ERROR_PIPE_BUSY));
  EXPECT_EQ(DosClose(h), NO_ERROR);
  // With the first gone the name is free; the child dies serving it, so its
  // socket stays behind and the next server must replace it.
  EXPECT_EQ(run_child({"create-pipe", "\\PIPE\\ONLYONE"}), static_cast<int>(NO_ERROR));
  EXPECT_TRUE(fs::is_socket(pipe_dir() + "/ONLYONE"));
  Server server("\\PIPE\\ONLYONE", 1, echo);
  EXPECT_EQ(call("\\PIPE\\ONLYONE", "again").data, "again");
}

TEST_F(PipeTest, ClientOfAnotherUserIsTurnedAway) {
  if (geteuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
  constexpr uid_t kNobody = 65534;
  Server server("\\PIPE\\GUARDED", 1,
                [](int, const std::string&) { return std::optional<std::string>("welcome"); });
  // Give the other user a pipe directory of its own holding a second name of
  // our socket: its client passes its own checks and reaches our server.
  std::string other = make_temp_dir("pm-pipe-other");
  ASSERT_FALSE(other.empty());
  fs::create_directories(other + "/pm/pipe");
  // The client accepts only a private directory of its own user, so each level is handed over and
  // set to 0700.
  for (const std::string& d : {other, other + "/pm", other + "/pm/pipe"}) {
    ASSERT_EQ(chown(d.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(d.c_str(), 0700), 0);
  }
  std::string ours = pipe_dir() + "/GUARDED";
  // A hard link is another name for the same socket, so connecting through it reaches our server.
  ASSERT_EQ(link(ours.c_str(), (other + "/pm/pipe/GUARDED").c_str()), 0);
  // Connecting needs write permission on the socket. Without this the kernel would stop the client
  // before the server could judge it.
  ASSERT_EQ(chmod(ours.c_str(), 0777), 0);

  pid_t child = fork();
  if (child == 0) {
    // The groups have to go first, because after setuid the process no longer has the right to
    // change them. 250 marks a failure here and differs from the expected pipe error.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(250);
    setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    char out[64];
    ULONG n = 0;
    APIRET rc = DosCallNPipe("\\PIPE\\GUARDED", const_cast<char*>("intruder"), 8, out, sizeof out,
                             &n, kPatient);
    // _exit skips the exit handlers inherited from the test program.
    _exit(static_cast<int>(rc & 0xFF));
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 250) << "could not become the other user";
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ERROR_BROKEN_PIPE));

  // The single instance has to be free again after turning the other user away.
  Reply r = call("\\PIPE\\GUARDED", "friend");
  EXPECT_EQ(r.rc, NO_ERROR);
  EXPECT_EQ(r.data, "welcome");
  // The refused request never reached the handler or the record.
  EXPECT_EQ(server.requests(), std::vector<std::string>{"friend"});
  std::error_code ec;
  fs::remove_all(other, ec);
}

}  // namespace
