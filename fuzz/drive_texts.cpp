// The texts the drive map reads from outside: the user's user-dirs.dirs and
// the kernel's mountinfo. A music directory is absolute or nothing and holds
// no zero byte; only mount points right inside a media base become drives.
#include <string>
#include <vector>

#include "dos/drives.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::text(data, size);
  const std::string music = pm::dos::music_dir(text, "/home/user");
  FUZZ_CHECK(music.empty() || music.front() == '/');
  FUZZ_CHECK(music.find('\0') == std::string::npos);
  const std::vector<pm::dos::MountRecord> mounts = pm::dos::parse_mountinfo(text);
  for (const pm::dos::MountRecord& m : mounts) (void)pm::dos::is_pseudo_mount(m);
  // Only mount points right inside a base can become drives.
  for (const std::string& media : pm::dos::removable_mounts(mounts, {"/media/user"}))
    FUZZ_CHECK(media.rfind("/media/user/", 0) == 0 && media.size() > 12);
  return 0;
}
