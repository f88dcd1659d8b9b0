/*
 * Works out the user's directories: an absolute environment value wins, otherwise a fixed path
 * below the home directory is used. Home itself falls back to the password database and then to
 * "/".
 */
#include "shell/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "shell/spawn.h"

namespace pm::shell::xdg {
namespace {

// Relative values are to be ignored, as the base directory rules say.
std::string absolute_env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? std::string(v) : std::string();
}

}  // namespace

std::string home() {
  std::string h = absolute_env("HOME");
  if (!h.empty()) return h;
  // getpwuid_r puts the strings in this buffer, so pw_dir is copied into the returned string
  // before the buffer goes away.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return "/";
}

std::string config_home() {
  std::string d = absolute_env("XDG_CONFIG_HOME");
  return d.empty() ? home() + "/.config" : d;
}

std::string data_home() {
  std::string d = absolute_env("XDG_DATA_HOME");
  return d.empty() ? home() + "/.local/share" : d;
}

std::string desktop_dir() {
  std::string tool, out;
  if (find_program("xdg-user-dir", tool) && capture_output({tool, "DESKTOP"}, 2000, out)) {
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // Only a single absolute path counts; a relative name or several lines lead to the fallback.
    if (!out.empty() && out[0] == '/' && out.find('\n') == std::string::npos) return out;
  }
  return home() + "/Desktop";
}

}  // namespace pm::shell::xdg
