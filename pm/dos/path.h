// DOS paths to native paths and back.
//
// A DOS path has an optional drive letter, `\` or `/` between names, and is
// relative to the drive's current directory unless a separator follows the
// drive; a path that begins with `/` is a native absolute path. `.` and `..`
// are resolved by text, `..` at a root staying there. A name that does not
// exist as written is looked up case-insensitively among its directory's
// entries: letters of UTF-8 names fold as utf8::fold does (ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic), bytes that are no UTF-8 only match
// themselves. Every other byte is taken as the file system allows,
// so an entry that a search found can always be named again; only control
// characters are refused. Limits are those of DOS and are checked on the full
// DOS form: 259 characters, 255 per name.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "pm/dosfile.h"

namespace pm::dos {

// to_native, the DOS path to a native path, is public: pm/dosfile.h.

// A native absolute path to its DOS form on the drive whose root is the
// longest prefix (C: = "/"), with backslashes.
std::string to_dos(std::string_view native);

// A resolved DOS path, for the services that need to know where it lies.
struct Resolved {
  char drive = 0;                  // the drive it was named on; 0 for a native path
  std::string root;                // that drive's root ("/" for a native path)
  std::vector<std::string> names;  // below the root, with the case found on disk
  std::string native;
  bool exists = false;  // st holds the stat of native (symbolic links followed)
  struct stat st {};
};
APIRET resolve(std::string_view dos, Resolved& out);

// Joins a native root and names below it.
std::string join_native(const std::string& root, const std::vector<std::string>& names);

// True when `name` matches the wildcard `pattern`: `*` any run, `?` one
// character however many bytes it takes, letters folded as the lookup folds
// them; a pattern ending in ".*" also matches the name without any
// extension ("q.*" matches "q").
bool match_name(std::string_view pattern, std::string_view name);

// How many times a directory was read to find a name in another case; the
// folded names of a directory that has not changed are kept, so this grows
// only for new or changed directories.
unsigned long folded_dir_reads();

// The errno of a failed file-system call as a DOS return code.
APIRET error_from_errno(int err);

}  // namespace pm::dos
