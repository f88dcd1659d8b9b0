// The file dialog's decisions, free of windows: what a typed name means (a
// pattern, a directory to go to, a file, or a mistake), what a directory
// lists, and how its lists are sorted. Names compare as the file system
// does: the exact name first, else the first one equal without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dlg/filedlg_fs.h"

namespace pm::dlg::filedlg {

// "C:\" for a root, "C:\MUSIC\ROCK" below it.
std::string place_text(const Place& p);
// A name in a directory as a full DOS path.
std::string full_path(const Place& dir, std::string_view name);

bool has_wildcards(std::string_view text);

// Case-insensitive order by code point of UTF-8 names (letters folded as
// the DOS name lookup folds them; a byte that is no UTF-8 sorts as its
// Windows-1252 character), ties broken by the bytes so the order is total.
bool name_less(std::string_view a, std::string_view b);

struct Listing {
  std::vector<std::string> dirs;   // subdirectories, sorted
  std::vector<std::string> files;  // files matching the pattern, sorted
};
// False when the directory cannot be read.
bool list_place(FileSystem& fs, const Place& dir, std::string_view pattern, Listing& out);

// The directory list: the chain from the root down to `at`, then its
// subdirectories one level deeper. Choosing an item goes to its place.
struct DirItem {
  std::string text;
  int depth = 0;
  Place place;
};
std::vector<DirItem> directory_items(const Place& at, const std::vector<std::string>& subdirs);

enum class Kind {
  nothing,     // blank text
  filter,      // the last name has wildcards: list `dir` by `pattern`
  change_dir,  // the text names a directory: go to `dir`
  file,        // the text names a file `name` in `dir` (existing, or new in a save dialog)
  error,
};
enum class Error { none, no_drive, path_not_found, file_not_found, invalid_name, too_long };

struct Decision {
  Kind kind = Kind::nothing;
  Error error = Error::none;
  Place dir;
  std::string pattern;
  std::string name;  // as found on disk when it exists, else as typed
  bool exists = false;
};

// What the text typed at directory `at` means. A drive ("D:"), a root
// ("\", "C:\"), "." and ".." work as in DOS paths; a drive without a root
// starts at that drive's current directory. `save` allows a file that does
// not exist yet, in a directory that does.
Decision decide(FileSystem& fs, const Place& at, std::string_view text, bool save);

}  // namespace pm::dlg::filedlg
