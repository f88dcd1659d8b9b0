// The program's own path as the program sees it.
#pragma once

#include <string>
#include <string_view>

namespace pm::startup {

// The DOS path of the running program. `exe` is the native path of the
// executable (from /proc/self/exe; empty when unknown), `argv0` the first
// argument as given and `cwd` the native working directory, used for a
// relative argv0 when `exe` is unknown. A bare name found through PATH
// stays as given.
std::string program_path(std::string_view exe, std::string_view argv0, std::string_view cwd);

// The native path of the running executable, or empty.
std::string executable_path();

}  // namespace pm::startup
