// The profile reader: any bytes parse, and what was read survives being
// written and read again unchanged; escaping keeps every byte string. The
// reader scans many bytes at a time, so it must also agree with a plain
// reading, one line and one part of it at a time.
#include "fuzz/fuzz.h"
#include "shell/ini.h"

namespace {

namespace ini = pm::shell::ini;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescape_plainly(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      if (i + 3 >= text.size() || text[i + 1] != 'x' || hex(text[i + 2]) < 0 ||
          hex(text[i + 3]) < 0)
        return false;
      out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      i += 3;
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      return false;
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}

ini::Data read_plainly(std::string_view text) {
  ini::Data data;
  bool in_section = false;
  std::string app, key, value;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    std::string_view line = fuzz::take(text, '\n');
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '[') {
      in_section = line.size() > 2 && line.back() == ']' &&
                   unescape_plainly(line.substr(1, line.size() - 2), app) && !app.empty();
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_section || eq == 0 || eq == std::string_view::npos) continue;
    if (unescape_plainly(line.substr(0, eq), key) && unescape_plainly(line.substr(eq + 1), value))
      data.set(app, key, value);
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::text(data, size);
  ini::Data first = ini::parse(in);
  FUZZ_CHECK(first == read_plainly(in));
  std::string written = ini::serialize(first);
  FUZZ_CHECK(ini::parse(written) == first);
  FUZZ_CHECK(ini::serialize(ini::parse(written)) == written);
  for (const ini::Section& s : first.sections()) {
    FUZZ_CHECK(!s.entries.empty());
    for (const ini::Entry& e : s.entries) FUZZ_CHECK(first.find(s.name, e.key) == &e.value);
  }

  std::string back, plain;
  FUZZ_CHECK(ini::unescape(ini::escape(in), back) && back == in);
  const bool sound = ini::unescape(in, back);
  FUZZ_CHECK(sound == unescape_plainly(in, plain));
  FUZZ_CHECK(!sound || back == plain);
  return 0;
}
