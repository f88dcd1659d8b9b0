#include "drv/driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pm::drv {

#ifndef PM_HAVE_X11
// The X11 driver defines this when it is built.
Driver* make_x11_driver() {
  return nullptr;
}
#endif

namespace {

bool env_set(const char* var) {
  const char* v = std::getenv(var);
  return v != nullptr && *v != '\0';
}

Driver* pick() {
  const char* env = std::getenv("PM_DRIVER");
  const std::string want = env != nullptr ? env : "";
  bool x11 = want == "x11";
  if (want != "null" && want != "x11") {
    if (!want.empty())
      std::fprintf(stderr, "pm: unknown PM_DRIVER \"%s\"; choosing by DISPLAY\n", want.c_str());
    x11 = env_set("DISPLAY");
  }
  if (x11) {
    if (Driver* d = make_x11_driver()) return d;
#ifdef PM_HAVE_X11
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "pm: cannot open display \"%s\"; using the null driver\n",
                 display != nullptr ? display : "");
#else
    std::fprintf(stderr, "pm: no X11 display driver in this build; using the null driver\n");
#endif
  }
  return make_null_driver();
}

}  // namespace

Driver& current() {
  // Never destroyed: threads may still draw or beep while the process exits.
  static Driver* const driver = pick();
  return *driver;
}

}  // namespace pm::drv
