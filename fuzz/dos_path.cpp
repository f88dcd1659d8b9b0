// DOS path translation: whatever the path, one resolved on a drive stays
// below that drive's root, and its names hold no `.`, `..` or separator; the
// same for a path taken as written, which matches the lookup where it exists.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/drives.h"
#include "dos/lookup.h"
#include "dos/path.h"
#include "fuzz/fuzz.h"

namespace {

// Drive D: is a small tree of its own, so that lookups find something.
std::string make_drive() {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-dos-" +
                     std::to_string(getpid());
  std::error_code ec;
  std::filesystem::create_directories(root + "/Music/Sub Dir", ec);
  setenv("PM_DRIVES", ("D=" + root).c_str(), 1);
  pm::dos::reload_drives();
  return pm::dos::normalize_native(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = make_drive();
  std::string_view in = fuzz::text(data, size);
  for (const std::string& path : {"D:" + std::string(in), "D:\\" + std::string(in)}) {
    pm::dos::Resolved r;
    if (pm::dos::resolve(path, r) != NO_ERROR) continue;
    FUZZ_CHECK(r.drive == 'D');
    FUZZ_CHECK(r.root == root);
    FUZZ_CHECK(r.native == root || r.native.starts_with(root + "/"));
    for (const std::string& n : r.names) {
      FUZZ_CHECK(!n.empty() && n != "." && n != "..");
      FUZZ_CHECK(n.find('/') == std::string::npos && n.find('\0') == std::string::npos);
    }
    std::string native;
    FUZZ_CHECK(pm::dos::to_native(path, native) == NO_ERROR && native == r.native);
  }
  // Taken by its text alone, a path stays on its drive too, and one that
  // exists as written is the path the lookup gives.
  for (const std::string& path : {"D:" + std::string(in), "D:\\" + std::string(in)}) {
    std::string as_written;
    if (!pm::dos::native_as_written(path, as_written)) continue;
    FUZZ_CHECK(as_written == root || as_written.starts_with(root + "/"));
    FUZZ_CHECK(as_written.find("/./") == std::string::npos &&
               as_written.find("/../") == std::string::npos && !as_written.ends_with("/.."));
    std::error_code ec;
    if (!std::filesystem::exists(as_written, ec)) continue;
    pm::dos::Resolved r;
    FUZZ_CHECK(pm::dos::resolve(path, r) == NO_ERROR && r.native == as_written);
  }
  std::string native;
  (void)pm::dos::to_native(in, native);
  (void)pm::dos::to_dos(in);
  return 0;
}
