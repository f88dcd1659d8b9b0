#include "dos/lookup.h"

#include <cctype>

#include "dos/drives.h"
#include "pm/dosfile.h"

namespace pm::dos {

bool native_as_written(std::string_view dos, std::string& native) {
  // With no empty name and no dot, the full DOS form is the text itself, so
  // its length is the one resolve checks.
  if (dos.size() < 2 || dos.size() >= CCHMAXPATH) return false;
  std::string_view rest = dos;
  std::string root = "/";
  if (dos[0] != '/') {
    if (!std::isalpha(static_cast<unsigned char>(dos[0])) || dos[1] != ':' || dos.size() < 4 ||
        (dos[2] != '\\' && dos[2] != '/')) {
      return false;
    }
    DriveView v;
    if (!drive_view(dos[0], v)) return false;
    root = std::move(v.root);
    rest.remove_prefix(2);
  }
  std::string out = std::move(root);
  size_t i = 0;
  while (i < rest.size()) {
    ++i;  // the separator
    size_t j = i;
    while (j < rest.size() && rest[j] != '\\' && rest[j] != '/') {
      if (static_cast<unsigned char>(rest[j]) < 0x20) return false;
      ++j;
    }
    const std::string_view name = rest.substr(i, j - i);
    if (name.empty() || name == "." || name == ".." || name.size() >= CCHMAXPATHCOMP) return false;
    if (out.back() != '/') out += '/';
    out += name;
    i = j;
  }
  native = std::move(out);
  return true;
}

}  // namespace pm::dos
