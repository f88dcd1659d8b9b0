// The profile reader: any bytes parse, and what was read survives being
// written and read again unchanged; escaping keeps every byte string.
#include "fuzz/fuzz.h"
#include "shell/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace ini = pm::shell::ini;
  std::string_view in = fuzz::text(data, size);
  ini::Data first = ini::parse(in);
  std::string written = ini::serialize(first);
  FUZZ_CHECK(ini::parse(written) == first);
  FUZZ_CHECK(ini::serialize(ini::parse(written)) == written);
  for (const ini::Section& s : first.sections()) {
    FUZZ_CHECK(!s.entries.empty());
    for (const ini::Entry& e : s.entries) FUZZ_CHECK(first.find(s.name, e.key) == &e.value);
  }

  std::string back;
  FUZZ_CHECK(ini::unescape(ini::escape(in), back) && back == in);
  return 0;
}
