// The profile handle table, shared with the other shell services.
#pragma once

#include <memory>
#include <string>

#include "pm/shell.h"
#include "shell/ini_file.h"

namespace pm::shell {

// The file behind a handle (the user and system profiles included); null
// for a stale or unknown handle.
std::shared_ptr<IniFile> profile_file(HINI hini);

// Native paths of the two system profiles, from the environment of the moment.
std::string user_profile_path();
std::string system_profile_path();

}  // namespace pm::shell
