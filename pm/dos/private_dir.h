// The per-user directories of the platform's sockets (named pipes, the
// spy): $XDG_RUNTIME_DIR/pm/LEAF when XDG_RUNTIME_DIR is an absolute path,
// else /tmp/pm-UID/LEAF. Every level below that base must be a real
// directory (no symlink) of this user that nobody else can write, or
// another user could read or replace the sockets inside. Callers map a
// refusal to their own errors.
#pragma once

#include <string>
#include <string_view>

namespace pm::dos {

struct PrivateDir {
  enum class Fault {
    none,
    missing,         // the base or a level does not exist (and was not to be made)
    cannot_make,     // mkdir failed for another reason
    not_directory,   // a symlink or something else stands where a level belongs
    foreign_owner,   // a level belongs to another user
    open_to_others,  // a level is writable by its group or by others
    unreadable,      // the base or a level cannot be opened or examined
  };
  Fault fault = Fault::none;
  std::string path;   // the directory, once accepted
  std::string where;  // the directory refused
  int err = 0;        // errno of the call that failed, when one did

  explicit operator bool() const { return fault == Fault::none; }
  // The refusal in words, for diagnostics: "WHERE: reason".
  std::string why() const;
};

// Where the directory LEAF is, without looking at it.
std::string private_dir_path(std::string_view leaf);

// Checks the directory LEAF level by level from the base; with create the
// missing levels are made first (0700).
PrivateDir private_dir(std::string_view leaf, bool create);

}  // namespace pm::dos
