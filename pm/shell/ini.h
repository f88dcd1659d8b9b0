// The profile text format, without any I/O: [app] lines open a section,
// key=value lines fill it. Every byte outside printable ASCII, `\`, `=`, `[`
// and `]` is written as \xNN, and so are blanks at either end, so any byte
// string survives a round trip and an editor that trims lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pm::shell::ini {

struct Entry {
  std::string key;
  std::string value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

// Sections and keys keep the order in which they first appeared. A section
// exists only while it has a key.
class Data {
 public:
  const std::string* find(std::string_view app, std::string_view key) const;
  const Section* section(std::string_view app) const;
  const std::vector<Section>& sections() const { return sections_; }

  // Each returns whether anything changed.
  bool set(std::string_view app, std::string_view key, std::string_view value);
  bool erase(std::string_view app, std::string_view key);
  bool erase(std::string_view app);

  bool operator==(const Data&) const = default;

 private:
  Section* mutable_section(std::string_view app);
  std::vector<Section> sections_;
};

std::string escape(std::string_view raw);
// False for a broken escape or a raw control character.
bool unescape(std::string_view text, std::string& out);

// Reads as much as is sound. A line that does not end in a line feed was cut
// off and is dropped; a broken line is skipped; keys under a broken section
// line are skipped up to the next sound one, so they never land in the
// section above it.
Data parse(std::string_view text);
std::string serialize(const Data& data);

}  // namespace pm::shell::ini
