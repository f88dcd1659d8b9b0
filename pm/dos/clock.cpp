/*
 * Converts between platform milliseconds and the real steady clock by one factor, read once from
 * PM_TIME_SCALE. Waits multiply by it and now_ms divides by it, so the two agree: at 0.1,
 * DosSleep(1000) takes about 100 real ms while now_ms advances by about 1000.
 */
#include "dos/clock.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "pm/dos.h"

namespace pm::clock {

namespace {

using std::chrono::steady_clock;

steady_clock::time_point start_time() {
  static const steady_clock::time_point t = steady_clock::now();
  return t;
}

// Take the start time during static initialisation rather than at the first
// now_ms() call, which may come much later.
[[maybe_unused]] const steady_clock::time_point g_started = start_time();

}  // namespace

// The whole text must be a finite positive number, so "2x" gives 1.0, while "5000" is clamped to
// 1000.
double parse_scale(const char* text) {
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v) || v <= 0.0) return 1.0;
  if (v < 0.001) return 0.001;
  if (v > 1000.0) return 1000.0;
  return v;
}

double scale() {
  static const double s = parse_scale(std::getenv("PM_TIME_SCALE"));
  return s;
}

steady_clock::duration to_real(ULONG platform_ms) {
  // At most 2^32 ms * 1000 = 4.3e18 ns, inside the 64-bit nanosecond range.
  double ns = static_cast<double>(platform_ms) * 1e6 * scale();
  return std::chrono::duration_cast<steady_clock::duration>(
      std::chrono::nanoseconds(std::llround(ns)));
}

ULONG now_ms() {
  auto real = steady_clock::now() - start_time();
  double ms = std::chrono::duration<double, std::milli>(real).count() / scale();
  // Going through 64 bits makes the count wrap modulo 2^32, after about 49.7 platform days.
  return static_cast<ULONG>(static_cast<uint64_t>(ms));
}

steady_clock::time_point deadline(ULONG platform_ms) {
  auto now = steady_clock::now();
  auto d = to_real(platform_ms);
  // Comparing with the remaining room avoids an overflow in now + d.
  if (d > steady_clock::time_point::max() - now) return steady_clock::time_point::max();
  return now + d;
}

}  // namespace pm::clock

APIRET APIENTRY DosSleep(ULONG msec) {
  if (msec == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_until(pm::clock::deadline(msec));
  }
  return NO_ERROR;
}
