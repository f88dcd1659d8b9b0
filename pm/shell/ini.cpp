#include "shell/ini.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace pm::shell::ini {
namespace {

constexpr bool must_escape(unsigned char c) {
  return c < 0x20 || c >= 0x7F || c == '\\' || c == '=' || c == '[' || c == ']';
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const Section* Data::section(std::string_view app) const {
  size_t at = index_.find(app, name_of());
  return at == Index::kNone ? nullptr : &sections_[at];
}

Section* Data::mutable_section(std::string_view app) {
  return const_cast<Section*>(std::as_const(*this).section(app));
}

const std::string* Data::find(std::string_view app, std::string_view key) const {
  const Section* s = section(app);
  if (s == nullptr) return nullptr;
  size_t at = s->keys.find(key, s->key_of());
  return at == Index::kNone ? nullptr : &s->entries[at].value;
}

Section& Data::make_section(std::string_view app) {
  const uint32_t h = Index::hash(app);
  size_t at = index_.find(app, h, name_of());
  if (at != Index::kNone) return sections_[at];
  sections_.push_back(Section{std::string(app), {}, {}});
  index_.add(sections_.size() - 1, h);
  return sections_.back();
}

bool Data::set_in(Section& s, std::string_view key, std::string_view value) {
  const uint32_t h = Index::hash(key);
  size_t at = s.keys.find(key, h, s.key_of());
  if (at == Index::kNone) {
    s.entries.push_back(Entry{std::string(key), std::string(value)});
    s.keys.add(s.entries.size() - 1, h);
    return true;
  }
  Entry& e = s.entries[at];
  if (e.value == value) return false;
  e.value.assign(value);
  return true;
}

bool Data::set(std::string_view app, std::string_view key, std::string_view value) {
  return set_in(make_section(app), key, value);
}

bool Data::erase(std::string_view app, std::string_view key) {
  Section* s = mutable_section(app);
  if (s == nullptr) return false;
  size_t at = s->keys.find(key, s->key_of());
  if (at == Index::kNone) return false;
  s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(at));
  if (s->entries.empty()) {
    erase(app);
    return true;
  }
  s->keys.rebuild(s->entries.size(), s->key_of());
  return true;
}

bool Data::erase(std::string_view app) {
  size_t at = index_.find(app, name_of());
  if (at == Index::kNone) return false;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(at));
  index_.rebuild(sections_.size(), name_of());
  return true;
}

namespace {

// Which bytes are written as \xNN, and which end a run when reading.
struct ByteTable {
  bool escaped[256] = {};
  bool special_in[256] = {};
  constexpr ByteTable() {
    for (int c = 0; c < 256; ++c) {
      escaped[c] = must_escape(static_cast<unsigned char>(c));
      special_in[c] = c == '\\' || (c < 0x20 && c != '\t') || c == 0x7F;
    }
  }
};
constexpr ByteTable kBytes;

// Appends raw escaped to out; runs that need no escape go in whole.
void escape_to(std::string& out, std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t run = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    auto c = static_cast<unsigned char>(raw[i]);
    if (!kBytes.escaped[c] && (c != ' ' || (i != 0 && i + 1 != raw.size()))) continue;
    out.append(raw.data() + run, i - run);
    const char hex[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
    out.append(hex, 4);
    run = i + 1;
  }
  out.append(raw.data() + run, raw.size() - run);
}

}  // namespace

std::string escape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  escape_to(out, raw);
  return out;
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());  // at most as long: one allocation, not several
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!kBytes.special_in[c]) continue;
    if (c == '\\') {
      if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
      int hi = hex_digit(text[i + 2]);
      int lo = hex_digit(text[i + 3]);
      if (hi < 0 || lo < 0) return false;
      out.append(text.data() + run, i - run);
      out += static_cast<char>(hi * 16 + lo);
      i += 3;
      run = i + 1;
    } else {
      return false;  // a raw control byte is never written by us: the line is damaged
    }
  }
  out.append(text.data() + run, text.size() - run);
  return true;
}

Data parse(std::string_view text) {
  Data data;
  bool in_section = false;
  std::string app, key, value;
  // The section the keys go to, found or made at its first sound key, since
  // a section without keys does not exist.
  Section* current = nullptr;
  size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < text.size()) {
    size_t nl = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '[') {
      in_section = line.size() > 2 && line.back() == ']' &&
                   unescape(line.substr(1, line.size() - 2), app) && !app.empty();
      current = nullptr;
      continue;
    }
    size_t eq = line.find('=');
    if (!in_section || eq == 0 || eq == std::string_view::npos) continue;
    if (!unescape(line.substr(0, eq), key)) continue;
    if (current == nullptr) current = &data.make_section(app);
    // The value is read straight into its entry: one copy of the bulk of
    // the file, not two.
    Section& s = *current;
    const uint32_t h = Index::hash(key);
    size_t at = s.keys.find(key, h, s.key_of());
    if (at == Index::kNone) {
      s.entries.push_back(Entry{key, {}});
      if (unescape(line.substr(eq + 1), s.entries.back().value)) {
        s.keys.add(s.entries.size() - 1, h);
      } else {
        s.entries.pop_back();
      }
    } else if (unescape(line.substr(eq + 1), value)) {
      s.entries[at].value = value;
    }
    if (s.entries.empty()) {
      // Only broken keys so far: the section must not exist yet.
      data.erase(app);
      current = nullptr;
    }
  }
  return data;
}

std::string serialize(const Data& data) {
  size_t size = 0;
  for (const Section& s : data.sections()) {
    size += s.name.size() + 4;
    for (const Entry& e : s.entries) size += e.key.size() + e.value.size() + 2;
  }
  std::string out;
  out.reserve(size + size / 8);
  for (const Section& s : data.sections()) {
    if (!out.empty()) out += '\n';
    out += '[';
    escape_to(out, s.name);
    out += "]\n";
    for (const Entry& e : s.entries) {
      escape_to(out, e.key);
      out += '=';
      escape_to(out, e.value);
      out += '\n';
    }
  }
  return out;
}

}  // namespace pm::shell::ini
