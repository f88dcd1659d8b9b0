// Where the tests find the session_child program: built into support/ next
// to the test programs.
#pragma once

#include <unistd.h>

#include <string>

inline std::string session_child_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  return self.substr(0, self.rfind('/') + 1) + "support/pm_session_child";
}
