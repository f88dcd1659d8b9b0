// Every DosBeep the process made, for the test API: a headless run has no
// speaker to listen to.
#pragma once

#include <vector>

#include "pm/os2def.h"

namespace pm::dos {

struct Beep {
  ULONG freq, ms;
};

std::vector<Beep> beep_log();
void clear_beep_log();

}  // namespace pm::dos
