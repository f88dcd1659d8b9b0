/*
 * Finds the running executable through the kernel and turns its path into DOS form, falling back
 * on argv0 and the working directory when the kernel gives nothing.
 */
#include "main/program_path.h"

#include <unistd.h>

#include <climits>

#include "dos/path.h"

namespace pm::startup {

std::string program_path(std::string_view exe, std::string_view argv0, std::string_view cwd) {
  if (!exe.empty()) {
    // The kernel marks an executable replaced while it runs (a rebuild).
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.substr(exe.size() - kDeleted.size()) == kDeleted) {
      exe.remove_suffix(kDeleted.size());
    }
    return pm::dos::to_dos(exe);
  }
  if (argv0.find('/') == std::string_view::npos) return std::string(argv0);
  if (argv0[0] == '/') return pm::dos::to_dos(argv0);
  return pm::dos::to_dos(std::string(cwd) + "/" + std::string(argv0));
}

std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long path short without an error, so a result that fills the buffer counts as
  // unknown.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace pm::startup
