// What a developer tool needs to reach the spy of a running program (started
// with PM_SPY=1): where the spy sockets live, the largest request a spy
// reads, and the reply statuses. The protocol is described in docs/pmspy.md.
#pragma once

#include <cstddef>
#include <string>

namespace pm::win {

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
inline constexpr size_t kSpyMaxRequest = size_t{64} * 1024;

}  // namespace pm::win
