// Freedesktop desktop entries for program objects. Every value is escaped
// by the desktop entry rules, so no title or path can add a key or change
// what Exec runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::shell {

struct DesktopEntry {
  std::string name;               // the object's title, any bytes
  std::vector<std::string> exec;  // argv; argv[0] a full path
  bool takes_file = false;        // add %f: the program opens the file it was started for
  std::string path;               // working directory, may be empty
  std::string icon;               // may be empty
  std::vector<std::string> mime_types;
};

// The file's text, always UTF-8; nothing when an argument, the directory or
// the icon holds what no desktop entry can carry: a control character other
// than tab, CR or LF, or bytes that are no UTF-8 (the file they name could
// not be named there).
std::optional<std::string> desktop_entry_text(const DesktopEntry& entry);

// The Exec value: each argument quoted where it must be, % doubled, then
// escaped as a string value.
std::optional<std::string> exec_value(const std::vector<std::string>& argv, bool takes_file);

// A title as one line of UTF-8: line breaks and other control characters
// become single blanks, bytes that are not UTF-8 are read as Windows-1252,
// as the title is shown.
std::string fold_title(std::string_view title);

// MIME types for an association filter ("*.MP3,*.WAV") and type list.
std::vector<std::string> mime_types_for(std::string_view filters, std::string_view types);

}  // namespace pm::shell
