/*
 * Turns typed text into a Decision and a directory into sorted lists, reaching the disk only
 * through the FileSystem passed in. decide peels off the drive and root, walks the directory names
 * one by one against real listings, and judges the last name by itself. The places it builds carry
 * names as spelled on disk. list_place and directory_items then supply what the dialog shows for
 * such a place. Nothing is kept between calls, and errors come back as values.
 */
#include "dlg/filedlg_model.h"

#include <algorithm>
#include <cctype>

#include "dos/path.h"
#include "dos/utf8.h"
#include "pm/dosfile.h"

namespace pm::dlg::filedlg {
namespace {

// Both limits count bytes, not characters, and leave room for a terminating zero.
constexpr size_t kMaxName = CCHMAXPATHCOMP - 1;
constexpr size_t kMaxPath = CCHMAXPATH - 1;

namespace utf8 = pm::dos::utf8;

// The same case folding as the DOS name lookup, so the dialog finds what
// the file system would.
bool same_folded(std::string_view a, std::string_view b) {
  return utf8::folded(a) == utf8::folded(b);
}

// What a character sorts by: its folded code point; a byte that is no
// UTF-8 sorts as the character the dialog shows for it.
char32_t sort_key(std::string_view s, size_t& i) {
  // Moves i past the whole character, so name_less compares characters even where their byte
  // lengths differ.
  utf8::Char c = utf8::next(s, i);
  i += c.len;
  return utf8::fold(c.valid ? c.cp : utf8::cp1252(static_cast<unsigned char>(c.cp)));
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Names a file system of this platform keeps, and a user of a DOS-style
// dialog expects to be refused.
bool valid_name(std::string_view name) {
  // Wildcards pass, because decide also checks patterns here. Separators need no test, as decide
  // has already split the text at them.
  if (name.empty() || name.size() > kMaxName) return false;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || ch == '<' || ch == '>' || ch == '|' || ch == '"' || ch == ':')
      return false;
  }
  return true;
}

// The entry of `dir` that `name` names: the exact one, else the first equal
// without case. Null when there is none or the directory cannot be read.
const Entry* find(const std::vector<Entry>& entries, std::string_view name) {
  // The exact pass covers the whole listing first: with "readme" and "README" on disk, typing
  // "README" finds the second, though the first is equal without case.
  for (const Entry& e : entries)
    if (e.name == name) return &e;
  for (const Entry& e : entries)
    if (same_folded(e.name, name)) return &e;
  return nullptr;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Decision fail(Error e) {
  Decision d;
  d.kind = Kind::error;
  d.error = e;
  return d;
}

}  // namespace

std::string place_text(const Place& p) {
  std::string s{p.drive, ':', '\\'};
  for (size_t i = 0; i < p.dirs.size(); ++i) {
    if (i > 0) s += '\\';
    s += p.dirs[i];
  }
  return s;
}

std::string full_path(const Place& dir, std::string_view name) {
  std::string s = place_text(dir);
  if (s.back() != '\\') s += '\\';
  s += name;
  return s;
}

bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool name_less(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = sort_key(a, i);
    char32_t y = sort_key(b, j);
    if (x != y) return x < y;
  }
  // One name has run out, and the shorter sorts first: "ab" comes before "abc".
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  // Equal after folding, so the bytes decide: "A" (0x41) comes before "a" (0x61). Without this,
  // names differing only in case would count as equal and their order could vary.
  return a < b;
}

bool list_place(FileSystem& fs, const Place& dir, std::string_view pattern, Listing& out) {
  // Cleared before reading, so a failure leaves an empty listing and not an old one.
  out = Listing{};
  std::vector<Entry> entries;
  if (!fs.list(dir, entries)) return false;
  std::string_view pat = pattern.empty() ? std::string_view("*") : pattern;
  for (Entry& e : entries) {
    // Directories skip the pattern; otherwise "*.TXT" would hide the ways to other directories.
    if (e.directory)
      out.dirs.push_back(std::move(e.name));
    else if (pm::dos::match_name(pat, e.name))
      out.files.push_back(std::move(e.name));
  }
  std::sort(out.dirs.begin(), out.dirs.end(), name_less);
  std::sort(out.files.begin(), out.files.end(), name_less);
  return true;
}

std::vector<DirItem> directory_items(const Place& at, const std::vector<std::string>& subdirs) {
  std::vector<DirItem> items;
  Place p{at.drive, {}};
  items.push_back(DirItem{std::string{at.drive, ':', '\\'}, 0, p});
  for (const std::string& d : at.dirs) {
    p.dirs.push_back(d);
    items.push_back(DirItem{d, static_cast<int>(p.dirs.size()), p});
  }
  int depth = static_cast<int>(at.dirs.size()) + 1;
  for (const std::string& s : subdirs) {
    Place below = at;
    below.dirs.push_back(s);
    items.push_back(DirItem{s, depth, std::move(below)});
  }
  return items;
}

Decision decide(FileSystem& fs, const Place& at, std::string_view text, bool save) {
  text = trim(text);
  if (text.empty()) return Decision{};

  // A path that starts with '/' is a native one, as everywhere in DOS paths.
  std::string converted;
  if (text.front() == '/') {
    converted = fs.dos_path_of(text);
    // A closing '/' says that a directory is meant. It is kept as a backslash so that the last
    // name below comes out empty.
    if (text.size() > 1 && text.back() == '/' && converted.back() != '\\') converted += '\\';
    // text now views converted, which therefore has to live as long as the function runs.
    text = converted;
  }
  Place base = at;
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    if (!(fs.drives() & (1u << (drive - 'A')))) return fail(Error::no_drive);
    rest.remove_prefix(2);
    // "D:X" starts from D's current directory, but naming the drive of `at` starts from `at`
    // itself, the place the dialog shows.
    if (drive != at.drive && !fs.current_of(drive, base)) return fail(Error::no_drive);
    base.drive = drive;
  }
  if (!rest.empty() && is_separator(rest.front())) {
    base.dirs.clear();
    while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  }

  // Every name but the last is a directory to walk into.
  std::vector<std::string_view> names;
  // Yields at least one name, so back() below is valid. "MUSIC\ROCK\" gives MUSIC, ROCK and an
  // empty last name; a bare "D:" gives just the empty one.
  for (size_t start = 0;;) {
    size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    names.push_back(rest.substr(start, end - start));
    if (end >= rest.size()) break;
    start = end + 1;
  }
  std::string_view last = names.back();
  names.pop_back();

  std::vector<Entry> entries;
  for (std::string_view n : names) {
    if (n.empty() || n == ".") continue;
    if (n == "..") {
      // At the root, ".." stays at the root.
      if (!base.dirs.empty()) base.dirs.pop_back();
      continue;
    }
    if (has_wildcards(n)) return fail(Error::invalid_name);
    if (!fs.list(base, entries)) return fail(Error::path_not_found);
    const Entry* e = find(entries, n);
    if (e == nullptr || !e->directory) return fail(Error::path_not_found);
    // Copies the spelling found on disk. e points into entries, which the next list call
    // overwrites.
    base.dirs.push_back(e->name);
  }
  if (place_text(base).size() > kMaxPath) return fail(Error::too_long);

  Decision d;
  d.dir = base;
  if (last.empty() || last == ".") {
    d.kind = Kind::change_dir;
    return d;
  }
  if (last == "..") {
    if (!d.dir.dirs.empty()) d.dir.dirs.pop_back();
    d.kind = Kind::change_dir;
    return d;
  }
  if (has_wildcards(last)) {
    if (!valid_name(last)) return fail(Error::invalid_name);
    d.kind = Kind::filter;
    d.pattern = std::string(last);
    return d;
  }
  if (!valid_name(last)) return fail(Error::invalid_name);
  if (full_path(base, last).size() > kMaxPath) return fail(Error::too_long);
  // An unreadable directory is no error yet: when saving, the name is then taken as a new file.
  bool readable = fs.list(base, entries);
  const Entry* e = readable ? find(entries, last) : nullptr;
  // A name without a closing separator may still be a directory, and then it is entered rather
  // than returned as a file.
  if (e != nullptr && e->directory) {
    d.kind = Kind::change_dir;
    d.dir.dirs.push_back(e->name);
    if (place_text(d.dir).size() > kMaxPath) return fail(Error::too_long);
    return d;
  }
  if (e != nullptr) {
    d.kind = Kind::file;
    d.name = e->name;
    d.exists = true;
    return d;
  }
  if (!save) return fail(readable ? Error::file_not_found : Error::path_not_found);
  d.kind = Kind::file;
  // A new file keeps the name as typed, and exists stays false.
  d.name = std::string(last);
  return d;
}

}  // namespace pm::dlg::filedlg
