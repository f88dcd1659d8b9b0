// The profile text format, without any I/O: [app] lines open a section,
// key=value lines fill it. Every byte outside printable ASCII, `\`, `=`, `[`
// and `]` is written as \xNN, and so are blanks at either end, so any byte
// string survives a round trip and an editor that trims lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pm::shell::ini {

struct Entry {
  std::string key;
  std::string value;
  bool operator==(const Entry&) const = default;
};

// Positions in a vector of named items, by name: open addressing over
// positions alone, so that it holds no copy of a name and costs one
// allocation, however many items there are. name_of(i) is item i's name.
class Index {
 public:
  static uint32_t hash(std::string_view name) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
  }

  // The position of `name`, whose hash is h; kNone when it is not there.
  template <typename NameOf>
  size_t find(std::string_view name, uint32_t h, NameOf&& name_of) const {
    if (slots_.empty()) return kNone;
    for (size_t at = h & mask();; at = (at + 1) & mask()) {
      const Slot& s = slots_[at];
      if (s.pos == 0) return kNone;
      if (s.hash == h && name_of(s.pos - 1) == name) return s.pos - 1;
    }
  }
  template <typename NameOf>
  size_t find(std::string_view name, NameOf&& name_of) const {
    return find(name, hash(name), name_of);
  }
  // The position of `name` (of hash h) when it is there; otherwise adds item
  // `pos` under it and returns kNone. One probe for both.
  template <typename NameOf>
  size_t find_or_add(std::string_view name, uint32_t h, size_t pos, NameOf&& name_of) {
    if ((count_ + 1) * 2 > slots_.size()) grow(slots_for(count_ + 1));
    size_t at = h & mask();
    for (;; at = (at + 1) & mask()) {
      const Slot& s = slots_[at];
      if (s.pos == 0) break;
      if (s.hash == h && name_of(s.pos - 1) == name) return s.pos - 1;
    }
    slots_[at] = Slot{h, static_cast<uint32_t>(pos + 1)};
    ++count_;
    return kNone;
  }
  // Room for `count` items in all, so that adding them never grows the table.
  void reserve(size_t count) {
    if (slots_for(count) > slots_.size()) grow(slots_for(count));
  }
  // Indexes items 0 .. count-1 afresh.
  template <typename NameOf>
  void rebuild(size_t count, NameOf&& name_of) {
    slots_.assign(slots_for(count), Slot{});
    count_ = count;
    for (size_t i = 0; i < count; ++i) place(i, hash(name_of(i)));
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

 private:
  // The hash is kept, so that growing never hashes a name again and a probe
  // rarely compares a name that does not match; eight bytes a slot keep the
  // table small enough to stay in cache.
  struct Slot {
    uint32_t hash = 0;
    uint32_t pos = 0;  // position + 1; 0 is a free slot
  };
  size_t mask() const { return slots_.size() - 1; }
  // A table that `count` items fill at most half of, so probes stay short.
  static size_t slots_for(size_t count) {
    size_t n = 16;
    while (n < count * 2 + 2) n *= 2;
    return n;
  }
  void place(size_t pos, uint32_t h) {
    const size_t m = mask();
    size_t at = h & m;
    while (slots_[at].pos != 0) at = (at + 1) & m;
    slots_[at] = Slot{h, static_cast<uint32_t>(pos + 1)};
  }
  void grow(size_t n) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(n, Slot{});
    for (const Slot& s : old)
      if (s.pos != 0) place(s.pos - 1, s.hash);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
  Index keys;  // over entries
  auto key_of() const {
    return [this](size_t i) -> std::string_view { return entries[i].key; };
  }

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
  friend Data parse(std::string_view text);
  Section* mutable_section(std::string_view app);
  // The section, added at the end when it is missing.
  Section& make_section(std::string_view app);
  static bool set_in(Section& s, std::string_view key, std::string_view value);
  auto name_of() const {
    return [this](size_t i) -> std::string_view { return sections_[i].name; };
  }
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
// `reuse` lends its storage: a rewrite can pass the text it replaces.
std::string serialize(const Data& data, std::string reuse = {});

}  // namespace pm::shell::ini
