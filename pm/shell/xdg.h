// Where the shell keeps its files, after the XDG base directory rules. Read
// from the environment on every call, so a test can point them elsewhere.
#pragma once

#include <string>

namespace pm::shell::xdg {

std::string home();
std::string config_home();  // $XDG_CONFIG_HOME, else ~/.config
std::string data_home();    // $XDG_DATA_HOME, else ~/.local/share
// The user's desktop: what `xdg-user-dir DESKTOP` says, else ~/Desktop.
std::string desktop_dir();

}  // namespace pm::shell::xdg
