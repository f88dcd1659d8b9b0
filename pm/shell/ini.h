// The profile text format, without any I/O: [app] lines open a section,
// key=value lines fill it. Every byte outside printable ASCII, `\`, `=`, `[`
// and `]` is written as \xNN, and so are blanks at either end, so any byte
// string survives a round trip and an editor that trims lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pm::shell::ini {

struct Entry {
  std::string key;
  std::string value;
  bool operator==(const Entry&) const = default;
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Name → position in its vector, looked up with a string_view.
using Index = std::unordered_map<std::string, size_t, NameHash, std::equal_to<>>;

struct Section {
  std::string name;
  std::vector<Entry> entries;
  Index keys;  // over entries

  bool operator==(const Section& o) const { return name == o.name && entries == o.entries; }
};

// Sections and keys keep the order in which they first appeared. A section
// exists only while it has a key. Lookups and additions take constant time,
// so a file of any size parses in time linear in its length; erasing is
// linear in the section (or section count), and rare.
class Data {
 public:
  const std::string* find(std::string_view app, std::string_view key) const;
  const Section* section(std::string_view app) const;
  const std::vector<Section>& sections() const { return sections_; }

  // Each returns whether anything changed.
  bool set(std::string_view app, std::string_view key, std::string_view value);
  bool erase(std::string_view app, std::string_view key);
  bool erase(std::string_view app);

  bool operator==(const Data& o) const { return sections_ == o.sections_; }

 private:
  Section* mutable_section(std::string_view app);
  std::vector<Section> sections_;
  Index index_;  // over sections_
};

std::string escape(std::string_view raw);
// False for a broken escape or a raw control character.
bool unescape(std::string_view text, std::string& out);

// Reads as much as is sound. A byte-order mark at the start is skipped, and
// a last line without a line feed is read like any other, as editors leave
// them; a broken line is skipped; keys under a broken section line are
// skipped up to the next sound one, so they never land in the section above
// it.
Data parse(std::string_view text);
std::string serialize(const Data& data);

}  // namespace pm::shell::ini
