// The spy: with PM_SPY=1 a process answers developer tools (tools/pmspy)
// on a Unix socket that only its own user can reach. The protocol is
// described in docs/pmspy.md.
#pragma once

#include <cstddef>
#include <string>

namespace pm::win {

// Starts serving when PM_SPY is "1"; later calls do nothing. Returns
// whether the spy serves. A socket that cannot be set up is reported on
// stderr and leaves the program running without a spy.
bool spy_start_if_enabled();

// The socket this process serves, empty when it serves none.
std::string spy_socket_path();

// The private directory of spy sockets, $XDG_RUNTIME_DIR/pm/spy, else
// /tmp/pm-UID/spy. With create the missing levels are made (0700). Every
// level below the base must be a real directory (no symlink) of this user
// that nobody else can write; otherwise false with the reason in why.
bool spy_directory(bool create, std::string& dir, std::string& why);

// Reply statuses, which pmspy also uses as its exit codes.
inline constexpr int kSpyOk = 0;
inline constexpr int kSpyFailed = 1;       // the command ran and did not succeed
inline constexpr int kSpyUnreachable = 2;  // no spy to talk to (pmspy only)
inline constexpr int kSpyUsage = 3;        // unknown command or bad arguments

// Largest request a spy reads.
inline constexpr size_t kSpyMaxRequest = 64 * 1024;

}  // namespace pm::win
