// A runtime directory of the test's own, so its pipes are private and no
// real engine of this user ever answers, with the platform clock at a scale
// of the test's choosing. Made before the platform first reads the
// environment (define it at namespace scope, first), removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateRuntime {
 public:
  PrivateRuntime(const char* name, const char* time_scale) {
    std::string tmpl = "/tmp/" + std::string(name) + "-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("PM_TIME_SCALE", time_scale, 1);
  }
  ~PrivateRuntime() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  PrivateRuntime(const PrivateRuntime&) = delete;
  PrivateRuntime& operator=(const PrivateRuntime&) = delete;

  bool ok() const { return !dir_.empty(); }

 private:
  std::string dir_;
};
