#include "shell/ini.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <utility>

namespace pm::shell::ini {
namespace {

constexpr bool must_escape(unsigned char c) {
  return c < 0x20 || c >= 0x7F || c == '\\' || c == '=' || c == '[' || c == ']';
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Each byte's value as a hex digit, or -1.
struct HexTable {
  signed char digit[256] = {};
  constexpr HexTable() {
    for (int c = 0; c < 256; ++c) {
      digit[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                 : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                 : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                                        : static_cast<signed char>(-1);
    }
  }
};
constexpr HexTable kHexDigits;

int hex_digit(char c) {
  return kHexDigits.digit[static_cast<unsigned char>(c)];
}

// The byte that the escape \xNN at s[at] stands for; -1 when it is broken.
inline int escaped_byte(const char* s, size_t at, size_t n) {
  if (at + 3 >= n || s[at + 1] != 'x') return -1;
  const int hi = hex_digit(s[at + 2]);
  const int lo = hex_digit(s[at + 3]);
  return (hi | lo) < 0 ? -1 : hi * 16 + lo;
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
  size_t at = index_.find_or_add(app, Index::hash(app), sections_.size(), name_of());
  if (at != Index::kNone) return sections_[at];
  sections_.push_back(Section{std::string(app), {}, {}});
  return sections_.back();
}

bool Data::set_in(Section& s, std::string_view key, std::string_view value) {
  size_t at = s.keys.find_or_add(key, Index::hash(key), s.entries.size(), s.key_of());
  if (at == Index::kNone) {
    s.entries.push_back(Entry{std::string(key), std::string(value)});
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

// Bytes are looked at eight at a time: a profile is mostly plain text, and
// the bytes that matter (line ends, escapes, '=') are few.
using Word = uint64_t;
constexpr Word kOnes = 0x0101010101010101u;
constexpr Word kHighs = 0x8080808080808080u;

// The eight bytes at p, the first in the lowest bits.
Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}
constexpr Word kLows = ~kHighs;
// The high bit of each byte below n (n <= 0x80), exactly: no carry crosses
// from one byte into the next.
constexpr Word below(Word w, unsigned char n) {
  return ~(((w & kLows) + kOnes * (0x80 - n)) | w) & kHighs;
}
constexpr Word equal(Word w, unsigned char c) {
  return below(w ^ (kOnes * c), 1);
}
size_t first_marked(Word marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / 8;
}

// Which bytes are written as \xNN, and which stop a scan when reading.
struct ByteTable {
  bool escaped[256] = {};
  bool special_in[256] = {};
  constexpr ByteTable() {
    for (int c = 0; c < 256; ++c) {
      escaped[c] = must_escape(static_cast<unsigned char>(c));
      special_in[c] = c < 0x20 || c == 0x7F || c == '\\' || c == '=';
    }
  }
};
constexpr ByteTable kBytes;

// The first position from `at` on, before `end`, of a byte that `marks`
// marks (the same bytes as `table`); `end` when there is none.
template <typename Marks>
[[gnu::always_inline]] inline size_t next_marked(const char* s, size_t at, size_t end,
                                                 const bool* table, Marks marks) {
  for (; at + sizeof(Word) <= end; at += sizeof(Word)) {
    const Word m = marks(load(s + at));
    if (m != 0) return at + first_marked(m);
  }
  if (at < end && end >= sizeof(Word)) {
    // The last word, read so as to end with the text: the bytes before `at`
    // were seen already and are masked off.
    const size_t base = end - sizeof(Word);
    const Word m = marks(load(s + base)) & (~Word{0} << (8 * (at - base)));
    return m != 0 ? base + first_marked(m) : end;
  }
  while (at < end && !table[static_cast<unsigned char>(s[at])]) ++at;
  return at;
}

// A control byte (line ends and tabs among them), DEL, '\' or '='.
[[gnu::always_inline]] inline size_t next_special(const char* s, size_t at, size_t end) {
  return next_marked(s, at, end, kBytes.special_in, [](Word w) {
    return below(w, 0x20) | equal(w, 0x7F) | equal(w, '\\') | equal(w, '=');
  });
}

char* put_hex(char* o, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  o[0] = '\\';
  o[1] = 'x';
  o[2] = kHex[c >> 4];
  o[3] = kHex[c & 0xF];
  return o + 4;
}

// Writes raw escaped at o, which has room for 4 * raw.size() bytes, and
// returns where it ended. A blank at either end is escaped too, so that an
// editor trimming lines keeps it. Byte by byte: keys and values are short,
// and wider scans measured slower on them.
char* escape_into(char* o, std::string_view raw) {
  const char* s = raw.data();
  const size_t n = raw.size();
  const bool blank_last = n > 1 && s[n - 1] == ' ';
  const size_t end = blank_last ? n - 1 : n;
  size_t at = 0;
  if (n > 0 && s[0] == ' ') {
    o = put_hex(o, ' ');
    at = 1;
  }
  for (; at < end; ++at) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (kBytes.escaped[c]) [[unlikely]] {
      o = put_hex(o, c);
    } else {
      *o++ = static_cast<char>(c);
    }
  }
  return blank_last ? put_hex(o, ' ') : o;
}

// A text written through pointers, with no call per piece: room() makes
// sure of space ahead, and what was not used is cut at the end. It starts in
// the storage of `buf`, so a rewrite can reuse the pages of the text before.
class Writer {
 public:
  Writer(size_t expected, std::string buf = {}) : buf_(std::move(buf)) { buf_.resize(expected); }
  char* room(size_t n) {
    if (buf_.size() - used_ < n) buf_.resize(std::max(buf_.size() * 2, used_ + n));
    return buf_.data() + used_;
  }
  void wrote_to(const char* end) { used_ = static_cast<size_t>(end - buf_.data()); }
  std::string take() {
    buf_.resize(used_);
    return std::move(buf_);
  }

 private:
  std::string buf_;
  size_t used_ = 0;
};

void write_text(const Data& data, Writer& w) {
  bool first = true;
  for (const Section& s : data.sections()) {
    char* o = w.room(4 * s.name.size() + 4);
    if (!first) *o++ = '\n';
    first = false;
    *o++ = '[';
    o = escape_into(o, s.name);
    *o++ = ']';
    *o++ = '\n';
    w.wrote_to(o);
    for (const Entry& e : s.entries) {
      o = w.room(4 * (e.key.size() + e.value.size()) + 2);
      o = escape_into(o, e.key);
      *o++ = '=';
      o = escape_into(o, e.value);
      *o++ = '\n';
      w.wrote_to(o);
    }
  }
}

}  // namespace

std::string escape(std::string_view raw) {
  Writer w(raw.size());
  w.wrote_to(escape_into(w.room(4 * raw.size()), raw));
  return w.take();
}

bool unescape(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());  // at most as long: one allocation, not several
  const char* s = text.data();
  const size_t n = text.size();
  size_t run = 0;
  for (size_t i = next_special(s, 0, n); i < n; i = next_special(s, i, n)) {
    const char c = s[i];
    if (c == '\\') {
      const int byte = escaped_byte(s, i, n);
      if (byte < 0) return false;
      out.append(s + run, i - run);
      out += static_cast<char>(byte);
      i += 4;
      run = i;
    } else if (c == '=' || c == '\t') {
      ++i;
    } else {
      return false;  // a raw control byte is never written by us: the line is damaged
    }
  }
  out.append(s + run, n - run);
  return true;
}

namespace {

// Where the line holding `at` ends, and the next one starts.
size_t line_end(const char* s, size_t at, size_t n) {
  const void* nl = at < n ? std::memchr(s + at, '\n', n - at) : nullptr;
  return nl == nullptr ? n : static_cast<size_t>(static_cast<const char*>(nl) - s);
}

// How many bytes of w are c.
inline size_t count_of(Word w, unsigned char c) {
  return static_cast<size_t>(((equal(w, c) >> 7) * kOnes) >> 56);
}

// At most how many keys the section can get from `at` to its next section
// line: no more than the lines there, and a key line takes three bytes at
// least ("k=" and its line end). Reserving that much keeps memory in
// proportion to the file, however damaged it is.
size_t keys_ahead(const char* s, size_t at, size_t n) {
  size_t end = n;
  for (size_t from = at; from < n;) {
    const void* found = std::memchr(s + from, '[', n - from);
    if (found == nullptr) break;
    const auto bracket = static_cast<size_t>(static_cast<const char*>(found) - s);
    if (bracket > 0 && s[bracket - 1] == '\n') {
      end = bracket;
      break;
    }
    from = bracket + 1;
  }
  const size_t most = (end - at) / 3 + 1;
  size_t lines = 1;
  for (; at + sizeof(Word) <= end; at += sizeof(Word)) lines += count_of(load(s + at), '\n');
  for (; at < end; ++at) lines += s[at] == '\n';
  return std::min(lines, most);
}

// Room for `more` keys, so that a large section is neither copied nor
// indexed again while it fills. It grows by half at least, as push_back
// would: a section that a file opens again and again is not copied each time.
void make_room(Section& sec, size_t more) {
  std::vector<Entry>& e = sec.entries;
  if (e.capacity() - e.size() < more) e.reserve(std::max(e.size() + more, e.capacity() * 3 / 2));
  sec.keys.reserve(e.size() + more);
}

// A key or a value as it was read.
struct Field {
  enum Stop { kEquals, kLineEnd, kDamaged };
  Stop stop;
  size_t end;    // where the field's raw bytes end
  size_t next;   // where what follows it starts: the value, or the next line
  bool escaped;  // holds a (sound) escape
};

// Finds the end of a key (its '=') or a value (the line end) and checks its
// escapes on the way. A CR before the line feed, or at the end of the text,
// ends the line too.
[[gnu::always_inline]] inline Field scan_field(const char* s, size_t at, size_t n, bool key) {
  bool escaped = false;
  for (;; ++at) {
    at = next_special(s, at, n);
    const char c = at < n ? s[at] : '\n';
    if (c == '\\') {
      if (escaped_byte(s, at, n) < 0) break;
      escaped = true;
      at += 3;
      continue;
    }
    if (c == '\t' || (c == '=' && !key)) continue;
    if (c == '=') return {Field::kEquals, at, at + 1, escaped};
    const bool crlf = c == '\r' && (at + 1 == n || s[at + 1] == '\n');
    if (c == '\n' || crlf) return {Field::kLineEnd, at, std::min(at + (crlf ? 2 : 1), n), escaped};
    break;
  }
  return {Field::kDamaged, at, std::min(line_end(s, at, n) + 1, n), escaped};
}

// The bytes of a field whose escapes are known to be sound.
std::string decoded(std::string_view raw) {
  std::string out(raw.size(), '\0');
  char* o = out.data();
  const char* p = raw.data();
  const char* end = p + raw.size();
  while (const void* found = std::memchr(p, '\\', static_cast<size_t>(end - p))) {
    const auto* esc = static_cast<const char*>(found);
    std::memcpy(o, p, static_cast<size_t>(esc - p));
    o += esc - p;
    *o++ = static_cast<char>(hex_digit(esc[2]) * 16 + hex_digit(esc[3]));
    p = esc + 4;
  }
  std::memcpy(o, p, static_cast<size_t>(end - p));
  o += end - p;
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

}  // namespace

Data parse(std::string_view text) {
  Data data;
  const char* s = text.data();
  const size_t n = text.size();
  bool in_section = false;
  std::string app, key;
  // The section the keys go to, found or made at its first sound key, since
  // a section without keys does not exist.
  Section* current = nullptr;
  size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < n) {
    if (s[pos] == '[') {
      const size_t nl = line_end(s, pos, n);
      std::string_view line(s + pos, nl - pos);
      pos = nl + 1;
      if (line.back() == '\r') line.remove_suffix(1);
      in_section = line.size() > 2 && line.back() == ']' &&
                   unescape(line.substr(1, line.size() - 2), app) && !app.empty();
      current = nullptr;
      continue;
    }
    const size_t start = pos;
    const Field k = scan_field(s, start, n, true);
    if (k.stop != Field::kEquals) {
      pos = k.next;
      continue;
    }
    const Field v = scan_field(s, k.next, n, false);
    pos = v.next;
    if (v.stop != Field::kLineEnd || k.end == start || !in_section) continue;
    std::string_view name(s + start, k.end - start);
    if (k.escaped) name = key = decoded(name);
    const std::string_view raw(s + k.next, v.end - k.next);
    if (current == nullptr) {
      current = &data.make_section(app);
      make_room(*current, keys_ahead(s, start, n));
    }
    Section& sec = *current;
    const uint32_t h = Index::hash(name);
    std::string value = v.escaped ? decoded(raw) : std::string(raw);
    const size_t at = sec.keys.find_or_add(name, h, sec.entries.size(), sec.key_of());
    if (at == Index::kNone) {
      sec.entries.push_back(Entry{std::string(name), std::move(value)});
    } else {
      sec.entries[at].value = std::move(value);
    }
  }
  return data;
}

std::string serialize(const Data& data, std::string reuse) {
  size_t size = 0;
  for (const Section& s : data.sections()) {
    size = std::accumulate(
        s.entries.begin(), s.entries.end(), size + s.name.size() + 4,
        [](size_t n, const Entry& e) { return n + e.key.size() + e.value.size() + 2; });
  }
  // Room for an escape in every few bytes: a string that grows doubles. A
  // buffer given that holds the text unescaped is taken whole instead: its
  // pages are in place already, and fresh ones cost more than the writing.
  const size_t room = reuse.capacity() >= size ? reuse.capacity() : size + size / 4;
  Writer w(room, std::move(reuse));
  write_text(data, w);
  return w.take();
}

}  // namespace pm::shell::ini
