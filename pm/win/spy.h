// The spy: with PM_SPY=1 a process answers developer tools (tools/pmspy)
// on a Unix socket that only its own user can reach. What tools share with
// it is public in pm/spy.h; the protocol is described in docs/pmspy.md.
#pragma once

#include <string>

#include "pm/spy.h"

namespace pm::win {

// Starts serving when PM_SPY is "1"; later calls do nothing. Returns
// whether the spy serves. A socket that cannot be set up is reported on
// stderr and leaves the program running without a spy.
bool spy_start_if_enabled();

// The socket this process serves, empty when it serves none.
std::string spy_socket_path();

}  // namespace pm::win
