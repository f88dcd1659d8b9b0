// What the file dialog needs of the file system, behind one small interface
// so that its logic runs against a fake in tests. Places are DOS places: a
// drive letter and the directory names below its root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pm/os2def.h"

namespace pm::dlg::filedlg {

struct Place {
  char drive = 'C';
  std::vector<std::string> dirs;  // below the root, as found on disk

  bool operator==(const Place&) const = default;
};

struct Entry {
  std::string name;
  bool directory = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Bit n set when drive 'A' + n exists.
  virtual ULONG drives() = 0;
  // The current drive and its current directory.
  virtual Place current() = 0;
  // The current directory of a drive; false when the drive does not exist.
  virtual bool current_of(char drive, Place& out) = 0;
  // The visible entries of a directory (no "." and ".."), in any order;
  // false when it cannot be read.
  virtual bool list(const Place& dir, std::vector<Entry>& out) = 0;
  // Makes a directory the current drive and directory.
  virtual bool set_current(const Place& dir) = 0;
  // A native absolute path ("/home/me/x") as the DOS path that names it.
  virtual std::string dos_path_of(std::string_view native) = 0;
};

// The real one, over the DOS services.
FileSystem& dos_file_system();

}  // namespace pm::dlg::filedlg
