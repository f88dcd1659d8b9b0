// The drive table and the per-process current drive and directories. One
// mutex guards them; callers get copies, so no file-system call ever runs
// under the lock.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pm/dosfile.h"

namespace pm::dos {

// What path translation needs of one drive.
struct DriveView {
  char letter = 0;               // 'C' ... 'Z'
  std::string root;              // native, normalised; "/" for C:
  std::vector<std::string> cwd;  // current directory below the root, as found on disk
};

// The drive `letter` ('A'..'Z', any case; 0 = the current drive). False when
// the drive does not exist (a miss first looks for newly mounted media).
bool drive_view(char letter, DriveView& view);

// Every drive root (aliases included: a root that is reached through a
// symbolic link also answers to its real path), for native to DOS mapping.
std::vector<std::pair<char, std::string>> drive_roots();

char current_drive();
bool set_current_drive(char letter);
// Sets the current directory of an existing drive; the caller has checked it.
void set_current_dir(char letter, std::vector<std::string> cwd);

// Bit n set when drive 'A' + n exists. Looks for mounted and removed media.
ULONG drive_map();

// Forgets the table and the current directories and builds them again from
// PM_DRIVES, the mounted media and the native working directory. Without
// PM_DRIVES in the environment the home directory is H: and the XDG music
// directory, where there is one, M:; PM_DRIVES, even empty, replaces both.
void reload_drives();

// True when the file system of device `dev` is a pseudo file system (proc,
// sysfs, devtmpfs, ...).
bool is_pseudo_fs(dev_t dev);

// ---- Pure helpers, exposed for their tests ---------------------------------

// A native path with `//`, `.` and `..` resolved by text alone and no trailing
// slash ("/" stays "/"). `..` above the root stays at the root.
std::string normalize_native(std::string_view path);

// PM_DRIVES text ("D=/media/usb,M=/home/me/Music") as (letter, root) pairs in
// the order given. Letters D to Z in either case; roots must be absolute.
// Malformed items and repeated letters are skipped.
std::vector<std::pair<char, std::string>> parse_drive_list(std::string_view text);

// The music directory of an XDG user-dirs.dirs text (XDG_MUSIC_DIR, "$HOME/..."
// or an absolute path), normalised; empty when the text names none.
std::string music_dir(std::string_view text, const std::string& home);

struct MountRecord {
  dev_t dev = 0;
  std::string mount_point;
  std::string fstype;
};
// The records of a /proc/self/mountinfo text; octal escapes are decoded.
std::vector<MountRecord> parse_mountinfo(std::string_view text);

// Whether a mount is a pseudo file system: proc, sysfs, devtmpfs and their
// kind, and the memory file systems mounted at or below /run and /dev.
bool is_pseudo_mount(const MountRecord& m);

// Letters for mounted media: `known` keeps the letters media were given
// before, each new medium takes the next letter from D: that is neither in
// `used` (bit 0 = A:) nor known; media beyond Z: get none.
std::map<std::string, char> assign_media_letters(const std::map<std::string, char>& known,
                                                 ULONG used, const std::vector<std::string>& media);

// Mount points that lie directly in one of `bases`, sorted by name.
std::vector<std::string> removable_mounts(const std::vector<MountRecord>& mounts,
                                          const std::vector<std::string>& bases);

// The allocation figures of a file system of `blocks` blocks of
// `block_size` bytes, `avail` of them free for the caller, by the rule that
// DosQueryFSInfo documents.
FSALLOCATE fs_allocation(unsigned long long blocks, unsigned long long avail,
                         unsigned long long block_size, ULONG id);

}  // namespace pm::dos
