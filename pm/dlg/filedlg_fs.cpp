// The file dialog's file system over the DOS services.
#include "dlg/filedlg_fs.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "dos/path.h"
#include "pm/dosfile.h"

namespace pm::dlg::filedlg {
namespace {

// A root keeps its backslash ("C:\"), while a deeper place ends without one ("C:\MUSIC").
std::string text_of(const Place& p) {
  std::string s{p.drive, ':', '\\'};
  for (size_t i = 0; i < p.dirs.size(); ++i) {
    if (i > 0) s += '\\';
    s += p.dirs[i];
  }
  return s;
}

// Empty pieces are dropped, so "MUSIC\ROCK" gives two names and the empty string of a root
// directory gives none.
std::vector<std::string> split(std::string_view dir) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= dir.size()) {
    size_t end = dir.find('\\', at);
    if (end == std::string_view::npos) end = dir.size();
    if (end > at) out.emplace_back(dir.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class DosFileSystem : public FileSystem {
 public:
  ULONG drives() override {
    ULONG disk = 0, map = 0;
    if (DosQueryCurrentDisk(&disk, &map) != NO_ERROR) return 0;
    return map;
  }

  Place current() override {
    ULONG disk = 0, map = 0;
    Place p;
    // Disk numbers start at 1 for A. If the query fails, the drive stays at the default of Place,
    // and a failed current_of leaves its root.
    if (DosQueryCurrentDisk(&disk, &map) == NO_ERROR && disk >= 1 && disk <= 26)
      p.drive = static_cast<char>('A' + disk - 1);
    current_of(p.drive, p);
    return p;
  }

  bool current_of(char drive, Place& out) override {
    BYTE buf[CCHMAXPATH] = {};
    ULONG cb = sizeof buf;
    ULONG disk = static_cast<ULONG>(drive - 'A' + 1);
    // Returns before touching out, so a caller's place survives a failure.
    if (DosQueryCurrentDir(disk, buf, &cb) != NO_ERROR) return false;
    out.drive = drive;
    out.dirs = split(reinterpret_cast<const char*>(buf));
    return true;
  }

  bool list(const Place& dir, std::vector<Entry>& out) override {
    out.clear();
    std::string spec = text_of(dir);
    // Only a root already ends in a backslash.
    if (spec.back() != '\\') spec += '\\';
    spec += '*';
    if (spec.size() >= CCHMAXPATH) return false;
    // Room for many entries per call; each takes its name's length and a little.
    std::vector<unsigned char> buf(64 * 1024);
    HDIR h = HDIR_CREATE;
    // Goes in as the number of entries wanted and comes back as the number delivered, so it is set
    // again before each DosFindNext.
    ULONG count = 512;
    APIRET rc = DosFindFirst(spec.c_str(), &h, FILE_DIRECTORY | FILE_READONLY, buf.data(),
                             static_cast<ULONG>(buf.size()), &count, FIL_STANDARD);
    // A directory without entries is still a readable one.
    if (rc == ERROR_NO_MORE_FILES) return true;
    if (rc != NO_ERROR) return false;
    while (rc == NO_ERROR) {
      size_t at = 0;
      for (ULONG k = 0; k < count; ++k) {
        const auto* f = reinterpret_cast<const FILEFINDBUF3*>(buf.data() + at);
        std::string name(f->achName, f->cchName);
        if (name != "." && name != "..")
          out.push_back(Entry{std::move(name), (f->attrFile & FILE_DIRECTORY) != 0});
        // Entries vary in length and are chained by offsets from one to the next; 0 marks the last
        // in the buffer.
        if (f->oNextEntryOffset == 0) break;
        at += f->oNextEntryOffset;
      }
      count = 512;
      rc = DosFindNext(h, buf.data(), static_cast<ULONG>(buf.size()), &count);
    }
    DosFindClose(h);
    return true;
  }

  bool set_current(const Place& dir) override {
    // Switches the drive first; if the directory then fails, the drive stays switched.
    if (DosSetDefaultDisk(static_cast<ULONG>(dir.drive - 'A' + 1)) != NO_ERROR) return false;
    return DosSetCurrentDir(text_of(dir).c_str()) == NO_ERROR;
  }

  std::string dos_path_of(std::string_view native) override { return pm::dos::to_dos(native); }
};

}  // namespace

FileSystem& dos_file_system() {
  // Built on the first call and shared by all dialogs; it holds no data of its own.
  static DosFileSystem fs;
  return fs;
}

}  // namespace pm::dlg::filedlg
