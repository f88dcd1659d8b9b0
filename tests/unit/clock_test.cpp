// The platform clock at a known scale, DosSleep, and DosBeep's checks and log.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/beep.h"
#include "dos/clock.h"
#include "pm/dos.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// The scale and the driver are chosen once per process, so fix both before
// any test runs.
const bool g_env = [] {
  // The last argument replaces a value already in the environment, so the 0.01 the tests below
  // calculate with does not depend on the caller's shell.
  setenv("PM_TIME_SCALE", "0.01", 1);
  setenv("PM_DRIVER", "null", 1);
  return true;
}();

// Positive finite values are clamped to 0.001 to 1000, so 1e-9 becomes 0.001. Zero, negatives,
// trailing text, nan and infinities are not clamped but fall back to 1; 1e999 overflows a double
// and counts among them. Leading space is accepted.
TEST(TimeScale, ParsesAndClamps) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {nullptr, 1.0}, {"", 1.0},    {"0.05", 0.05}, {"2", 2.0},    {"1e-9", 0.001},
      {"5000", 1000}, {"0", 1.0},   {"-0.5", 1.0},  {"abc", 1.0},  {"0.5x", 1.0},
      {"nan", 1.0},   {"inf", 1.0}, {"1e999", 1.0}, {" 0.5", 0.5}, {"0.001", 0.001},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(pm::clock::parse_scale(c.text), c.want) << (c.text ? c.text : "(unset)");
  }
}

TEST(TimeScale, ReadFromEnvironment) {
  ASSERT_TRUE(g_env);
  EXPECT_DOUBLE_EQ(pm::clock::scale(), 0.01);
}

TEST(TimeScale, PlatformToReal) {
  EXPECT_EQ(pm::clock::to_real(0), steady_clock::duration::zero());
  EXPECT_EQ(pm::clock::to_real(1000), 10ms);
  // 3 ms at 0.01 is 30 microseconds: rounding to whole milliseconds would turn short waits into
  // none.
  EXPECT_EQ(pm::clock::to_real(3), 30us);
  // The longest wait must not wrap into the past.
  EXPECT_EQ(pm::clock::to_real(SEM_INDEFINITE_WAIT), std::chrono::nanoseconds(42949672950000));
}

TEST(TimeScale, DeadlineLiesAhead) {
  // Taken before the call, so time lost in between can only widen the gap; 2000 ms at 0.01 gives
  // the 20 ms bound.
  auto before = steady_clock::now();
  auto d = pm::clock::deadline(2000);
  EXPECT_GE(d - before, 20ms);
  // The indefinite wait scales to 42949.67 s, about 11.9 hours, hence the bound of 11.
  EXPECT_GT(pm::clock::deadline(SEM_INDEFINITE_WAIT), before + 11h);
}

TEST(DosSleep, WaitsScaledTimeAndAdvancesPlatformClock) {
  ULONG t0 = pm::clock::now_ms();
  auto r0 = steady_clock::now();
  EXPECT_EQ(DosSleep(1500), NO_ERROR);
  auto real = steady_clock::now() - r0;
  // Unsigned subtraction gives the right span even if the counter wraps during the sleep.
  ULONG elapsed = pm::clock::now_ms() - t0;
  EXPECT_GE(real, 15ms);
  EXPECT_GE(elapsed, 1500u);
  EXPECT_EQ(DosSleep(0), NO_ERROR);
}

class DosBeepTest : public ::testing::Test {
 protected:
  // The log is shared by the whole process, so without this the counts would include beeps from
  // earlier tests.
  void SetUp() override { pm::dos::clear_beep_log(); }
};

// Both limits are inclusive: 37 and 32767 pass, while 36 and 32768 are refused.
TEST_F(DosBeepTest, FrequencyRange) {
  struct Case {
    ULONG freq;
    APIRET want;
  } cases[] = {
      {0, ERROR_INVALID_FREQUENCY},
      {36, ERROR_INVALID_FREQUENCY},
      {37, NO_ERROR},
      {440, NO_ERROR},
      {32767, NO_ERROR},
      {32768, ERROR_INVALID_FREQUENCY},
      {0xFFFFFFFF, ERROR_INVALID_FREQUENCY},
  };
  std::vector<ULONG> accepted;
  for (const Case& c : cases) {
    EXPECT_EQ(DosBeep(c.freq, 1), c.want) << c.freq;
    if (c.want == NO_ERROR) accepted.push_back(c.freq);
  }
  // Refused beeps leave no trace.
  auto log = pm::dos::beep_log();
  // Must hold before the loop, which uses the log's indexes on the accepted list.
  ASSERT_EQ(log.size(), accepted.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].freq, accepted[i]);
    EXPECT_EQ(log[i].ms, 1u);
  }
}

TEST_F(DosBeepTest, LogsInOrderAndClears) {
  EXPECT_EQ(DosBeep(1000, 100), NO_ERROR);
  // A beep of no length still succeeds and is logged.
  EXPECT_EQ(DosBeep(2000, 0), NO_ERROR);
  auto log = pm::dos::beep_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].freq, 1000u);
  EXPECT_EQ(log[0].ms, 100u);
  EXPECT_EQ(log[1].freq, 2000u);
  EXPECT_EQ(log[1].ms, 0u);
  pm::dos::clear_beep_log();
  EXPECT_TRUE(pm::dos::beep_log().empty());
}

TEST_F(DosBeepTest, LastsItsScaledDuration) {
  auto r0 = steady_clock::now();
  EXPECT_EQ(DosBeep(880, 2000), NO_ERROR);
  // Only a lower bound, 2000 ms at 0.01, since a busy machine can stretch the wait.
  EXPECT_GE(steady_clock::now() - r0, 20ms);
}

// Each thread beeps at its own frequency, 100 to 103, so entries can be counted per thread however
// they interleave. An entry lost to a race would leave fewer than 4000.
TEST_F(DosBeepTest, ConcurrentBeepsAllLogged) {
  constexpr int kThreads = 4, kEach = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) DosBeep(100 + t, 0);
    });
  }
  for (auto& th : threads) th.join();
  auto log = pm::dos::beep_log();
  ASSERT_EQ(log.size(), size_t{kThreads * kEach});
  int per_thread[kThreads] = {};
  for (const auto& b : log) {
    // These bounds guard the array index below, where 102 counts for slot 2.
    ASSERT_GE(b.freq, 100u);
    ASSERT_LT(b.freq, 100u + kThreads);
    ++per_thread[b.freq - 100];
  }
  for (int n : per_thread) EXPECT_EQ(n, kEach);
}

}  // namespace
