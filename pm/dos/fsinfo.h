// A seam for tests of programs that watch their free disk space: what
// DosQueryFSInfo reports for every drive instead of the real figures.
#pragma once

#include <optional>

namespace pm::dos {

struct FsInfoOverride {
  bool fail = false;                  // the query fails as for a drive not ready
  unsigned long long free_bytes = 0;  // otherwise this much is free
};

// Takes effect for every thread at once; nullopt gives the real figures back.
void set_fs_info_override(std::optional<FsInfoOverride> value);

}  // namespace pm::dos
