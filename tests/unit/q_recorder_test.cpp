// The recorder: targets that must not be written or that would block, and
// a writer that hangs, none of which may cost the next recording its bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "q/recorder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

Bytes slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class QRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/q_recorder_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void feed(q::Recorder& r, const Bytes& data) { r.audio(data, gen_, 1); }

  std::string dir_;
  std::atomic<uint64_t> gen_{1};
};

TEST_F(QRecorder, OnlyRegularFilesAreTakenAndNoneBlocks) {
  const std::string fifo = path("fifo"), read_fifo = path("read fifo"), sub = path("sub");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(read_fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  // With a reader the FIFO would open at once and then fill; still refused.
  int reader = ::open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::ofstream(path("old.mp3")) << "OLD";

  struct Case {
    std::string target;
    bool taken;
  };
  const Case cases[] = {
      {fifo, false},
      {read_fifo, false},
      {sub, false},
      {"/dev/null", false},
      {path("new.mp3"), true},
      {path("old.mp3"), true},
      {path("no/such/dir.mp3"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    int fd = q::Recorder::open_target(c.target);
    EXPECT_EQ(fd >= 0, c.taken);
    if (fd >= 0) {
      // Appending, and blocking again for the writes themselves.
      EXPECT_EQ(::write(fd, "x", 1), 1);
      EXPECT_EQ(fcntl(fd, F_GETFL) & (O_APPEND | O_NONBLOCK), O_APPEND);
      ::close(fd);
    }
  }
  EXPECT_EQ(slurp(path("old.mp3")), (Bytes{'O', 'L', 'D', 'x'}));
  char c;
  EXPECT_EQ(::read(reader, &c, 1), 0) << "the reader got bytes";
  ::close(reader);
}

TEST_F(QRecorder, RefusedTargetLosesNothingOfTheNextRecording) {
  const std::string fifo = path("fifo"), rec = path("rec.mp3");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  q::Recorder r;
  r.open(fifo);
  feed(r, {1, 2, 3});
  r.open(rec);
  feed(r, {4, 5});
  feed(r, {6});
  r.close();
  feed(r, {7});
  ASSERT_TRUE(r.drain(10000));
  EXPECT_EQ(slurp(rec), (Bytes{4, 5, 6}));
}

// An open that hangs (a dead network mount) until the test lets it go.
class HangingOpener {
 public:
  int open(const std::string& path) {
    if (path.ends_with(".hang")) {
      std::unique_lock lock(mu_);
      ++waiting_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
    }
    return q::Recorder::open_target(path);
  }
  void wait_until_hanging() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return waiting_ > 0; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int waiting_ = 0;
  bool released_ = false;
};

TEST_F(QRecorder, HangingOpenHoldsUpOnlyItsOwnFile) {
  HangingOpener hang;
  const std::string slow = path("slow.hang"), next = path("next.mp3"), last = path("last.mp3");
  {
    q::Recorder r([&](const std::string& p) { return hang.open(p); });
    r.open(slow);
    feed(r, {1, 2});
    hang.wait_until_hanging();
    r.open(next);
    feed(r, {3, 4});
    r.open(last);
    feed(r, {5});
    r.close();
    // The later files are written while the first open still hangs.
    auto landed = [&] { return slurp(next) == Bytes{3, 4} && slurp(last) == Bytes{5}; };
    for (int i = 0; i < 1000 && !landed(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(landed());
    EXPECT_FALSE(r.drain(0)) << "the hanging writer cannot have finished";
    // Once the open returns, the hung file still gets exactly its own bytes.
    hang.release();
    EXPECT_TRUE(r.drain(10000));
  }
  EXPECT_EQ(slurp(slow), (Bytes{1, 2}));
}

TEST_F(QRecorder, AudioOfAReplacedStreamIsDropped) {
  const std::string rec = path("rec.mp3");
  q::Recorder r;
  r.open(rec);
  feed(r, {1});
  gen_ = 2;  // the stream that fed it was replaced
  feed(r, {2});
  r.audio(Bytes{3}, gen_, 2);
  r.close();
  ASSERT_TRUE(r.drain(10000));
  EXPECT_EQ(slurp(rec), (Bytes{1, 3}));
}

}  // namespace
