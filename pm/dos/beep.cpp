/*
 * DosBeep logs each beep with a valid frequency, hands it to the current driver and sleeps for its
 * scaled duration; one mutex guards the log.
 */
#include "dos/beep.h"

#include <mutex>
#include <thread>

#include "dos/clock.h"
#include "drv/driver.h"
#include "pm/dos.h"

namespace pm::dos {

namespace {

struct BeepLog {
  std::mutex mutex;
  std::vector<Beep> beeps;
};

BeepLog& the_log() {
  static BeepLog l;
  return l;
}

}  // namespace

// Returns a copy made under the lock, so the caller can walk it while other threads beep.
std::vector<Beep> beep_log() {
  std::lock_guard lock(the_log().mutex);
  return the_log().beeps;
}

void clear_beep_log() {
  std::lock_guard lock(the_log().mutex);
  the_log().beeps.clear();
}

}  // namespace pm::dos

APIRET APIENTRY DosBeep(ULONG frequency, ULONG duration) {
  if (frequency < 37 || frequency > 32767) return ERROR_INVALID_FREQUENCY;
  {
    // The lock ends before the sleep, so readers need not wait.
    auto& l = pm::dos::the_log();
    std::lock_guard lock(l.mutex);
    l.beeps.push_back({frequency, duration});
  }
  pm::drv::current().beep(frequency, duration);
  // The driver rings asynchronously; callers use a beep as a short pause too.
  if (duration != 0) std::this_thread::sleep_until(pm::clock::deadline(duration));
  return NO_ERROR;
}
