// The desktop object registry, for the tests and the other shell services.
#pragma once

#include <string>
#include <vector>

#include "pm/shell.h"

namespace pm::shell {

// Native path of the registry file, from the environment of the moment.
std::string object_registry_path();

// The desktop entry files an object has on disk (empty for a stale handle).
std::vector<std::string> object_entry_files(HOBJECT hobj);

// The command line OPEN=DEFAULT runs for a program object's EXENAME and
// PARAMETERS; empty when the program cannot be found.
std::vector<std::string> program_command(const std::string& exename, const std::string& params);

}  // namespace pm::shell
