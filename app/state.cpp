#include "app/state.h"

#include <cstring>

AppState g_app;

namespace {

void SetInitialValues() {
  g_app.no_advance = 1;
  g_app.remove_enable = 1;
  g_app.font_choice = 10;
  std::strcpy(g_app.elapsed_text, "00:00");
  std::strcpy(g_app.total_time_text, "00:00");
}

// Runs before main, so the record holds its initial values from the start.
const bool kInitialised = (SetInitialValues(), true);

}  // namespace

std::mutex& SharedTextLock() {
  static std::mutex lock;
  return lock;
}

void ResetAppState() {
  // The flags are lock-free 32-bit atomics, whose zero is all-bits-zero.
  static_assert(std::atomic<int32_t>::is_always_lock_free);
  std::memset(static_cast<void*>(&g_app), 0, sizeof g_app);
  SetInitialValues();
}
