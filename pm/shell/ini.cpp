#include "shell/ini.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace pm::shell::ini {
namespace {

bool must_escape(unsigned char c) {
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
  auto it = index_.find(app);
  return it == index_.end() ? nullptr : &sections_[it->second];
}

Section* Data::mutable_section(std::string_view app) {
  return const_cast<Section*>(std::as_const(*this).section(app));
}

const std::string* Data::find(std::string_view app, std::string_view key) const {
  const Section* s = section(app);
  if (s == nullptr) return nullptr;
  auto it = s->keys.find(key);
  return it == s->keys.end() ? nullptr : &s->entries[it->second].value;
}

bool Data::set(std::string_view app, std::string_view key, std::string_view value) {
  Section* s = mutable_section(app);
  if (s == nullptr) {
    index_.emplace(std::string(app), sections_.size());
    sections_.push_back(Section{std::string(app), {}, {}});
    s = &sections_.back();
  }
  auto it = s->keys.find(key);
  if (it != s->keys.end()) {
    Entry& e = s->entries[it->second];
    if (e.value == value) return false;
    e.value.assign(value);
    return true;
  }
  s->keys.emplace(std::string(key), s->entries.size());
  s->entries.push_back(Entry{std::string(key), std::string(value)});
  return true;
}

namespace {

// Removes element `at` of v and the index entry `name`, moving the later
// positions down by one.
template <typename T>
void erase_at(std::vector<T>& v, Index& index, Index::iterator name, size_t at) {
  index.erase(name);
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
  for (auto& [_, pos] : index)
    if (pos > at) --pos;
}

}  // namespace

bool Data::erase(std::string_view app, std::string_view key) {
  Section* s = mutable_section(app);
  if (s == nullptr) return false;
  auto it = s->keys.find(key);
  if (it == s->keys.end()) return false;
  erase_at(s->entries, s->keys, it, it->second);
  if (s->entries.empty()) erase(app);
  return true;
}

bool Data::erase(std::string_view app) {
  auto it = index_.find(app);
  if (it == index_.end()) return false;
  erase_at(sections_, index_, it, it->second);
  return true;
}

std::string escape(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    auto c = static_cast<unsigned char>(raw[i]);
    bool edge_blank = c == ' ' && (i == 0 || i + 1 == raw.size());
    if (must_escape(c) || edge_blank) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
      int hi = hex_digit(text[i + 2]);
      int lo = hex_digit(text[i + 3]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 3;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return false;  // never written by us: the line is damaged
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}

Data parse(std::string_view text) {
  Data data;
  bool in_section = false;
  std::string app, key, value;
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
      continue;
    }
    size_t eq = line.find('=');
    if (!in_section || eq == 0 || eq == std::string_view::npos) continue;
    if (!unescape(line.substr(0, eq), key) || !unescape(line.substr(eq + 1), value)) continue;
    data.set(app, key, value);
  }
  return data;
}

std::string serialize(const Data& data) {
  std::string out;
  for (const Section& s : data.sections()) {
    if (!out.empty()) out += '\n';
    out += '[' + escape(s.name) + "]\n";
    for (const Entry& e : s.entries) out += escape(e.key) + '=' + escape(e.value) + '\n';
  }
  return out;
}

}  // namespace pm::shell::ini
