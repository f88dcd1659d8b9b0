/*
 * Turns a program object into the text of a desktop entry and maps association filters and types
 * to MIME types. An Exec line passes two layers in a fixed order: quote_argument treats each
 * argument, then escape_value treats the joined line. Unusable bytes in an argument, the directory
 * or the icon give up the whole entry, while a title is repaired by fold_title and never refused.
 */
#include "shell/desktop_file.h"

#include "dos/utf8.h"
#include "shell/setup.h"

namespace pm::shell {
namespace {

// String values: backslash and the control characters get escapes; a
// leading blank would be trimmed by readers, so it is written as \s.
std::string escape_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A desktop file is UTF-8 throughout, and a path that is no UTF-8 cannot
// be written there without naming another file.
bool has_bad_control(std::string_view s) {
  // Tab, line feed and carriage return pass because escape_value has escapes for them.
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) return true;
  }
  return !pm::dos::utf8::valid(s);
}

// The argument a b$ becomes "a b\$" here, and escape_value later doubles that backslash in the
// file. An empty argument becomes "", since it would otherwise vanish from the line. A percent
// sign alone needs no quotes: 50% gives 50%%.
std::string quote_argument(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
  bool needs_quotes = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (needs_quotes) out += '"';
  for (char c : arg) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';  // a lone % would be a field code
    out += c;
  }
  if (needs_quotes) out += '"';
  return out;
}

}  // namespace

std::string fold_title(std::string_view title) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < title.size();) {
    auto c = static_cast<unsigned char>(title[i]);
    if (c < 0x20 || c == 0x7F || c == ' ') {
      // A blank is only noted here and written before the next visible character, so runs shrink
      // to one and leading or trailing blanks disappear: " My\r\nApp " gives "My App".
      blank = !out.empty();
      ++i;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    // What the title shows: a byte that is no UTF-8 as its Windows-1252 character.
    pm::dos::utf8::Char ch = pm::dos::utf8::next(title, i);
    if (ch.valid)
      out.append(title.substr(i, ch.len));
    else
      pm::dos::utf8::append(out, pm::dos::utf8::cp1252(c));
    i += ch.len;
  }
  return out;
}

std::optional<std::string> exec_value(const std::vector<std::string>& argv, bool takes_file) {
  if (argv.empty()) return std::nullopt;
  std::string line;
  for (const std::string& a : argv) {
    if (has_bad_control(a)) return std::nullopt;
    // quote_argument never returns an empty string, so an empty line means that this is the first
    // argument.
    if (!line.empty()) line += ' ';
    line += quote_argument(a);
  }
  // Added after the quoting, which would double its % and turn the field code into plain text.
  if (takes_file) line += " %f";
  return escape_value(line);
}

std::optional<std::string> desktop_entry_text(const DesktopEntry& e) {
  std::optional<std::string> exec = exec_value(e.exec, e.takes_file);
  if (!exec || has_bad_control(e.path) || has_bad_control(e.icon)) return std::nullopt;
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  out += "Name=" + escape_value(fold_title(e.name)) + "\n";
  out += "Exec=" + *exec + "\n";
  if (!e.path.empty()) out += "Path=" + escape_value(e.path) + "\n";
  if (!e.icon.empty()) out += "Icon=" + escape_value(e.icon) + "\n";
  if (!e.mime_types.empty()) {
    out += "MimeType=";
    for (const std::string& m : e.mime_types) out += m + ";";
    out += "\n";
  }
  out += "Terminal=false\n";
  return out;
}

// Filters are matched before types, ignoring case, and unknown items are dropped. Results keep the
// order of first match without repeats: filters "*.wav, *.MP3" with type "MP2" give audio/x-wav
// and audio/mpeg.
std::vector<std::string> mime_types_for(std::string_view filters, std::string_view types) {
  struct Known {
    std::string_view filter, type, mime;
  };
  static constexpr Known kKnown[] = {
      {"*.MP3", "MP3", "audio/mpeg"},   {"*.MP2", "MP2", "audio/mpeg"},
      {"*.WAV", "WAV", "audio/x-wav"},  {"*.OGG", "OGG", "audio/ogg"},
      {"*.FLAC", "FLAC", "audio/flac"}, {"*.M3U", "M3U", "audio/x-mpegurl"},
  };
  std::vector<std::string> out;
  auto add = [&](std::string_view mime) {
    for (const std::string& m : out)
      if (m == mime) return;
    out.emplace_back(mime);
  };
  auto each = [](std::string_view list, auto&& fn) {
    while (!list.empty()) {
      size_t comma = list.find(',');
      std::string_view item = list.substr(0, comma);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      fn(item);
      // Without a further comma the item was the whole rest, so the list is emptied and the loop
      // ends. Empty items between commas reach fn but match no table entry.
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
  };
  each(filters, [&](std::string_view f) {
    for (const Known& k : kKnown)
      if (equals_ignore_case(f, k.filter)) add(k.mime);
  });
  each(types, [&](std::string_view t) {
    for (const Known& k : kKnown)
      if (equals_ignore_case(t, k.type)) add(k.mime);
  });
  return out;
}

}  // namespace pm::shell
