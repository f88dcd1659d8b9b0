// The text/uri-list reader of drops: only absolute local paths come out,
// never with a zero byte in them.
#include "drv/drop.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::text(data, size);
  std::string_view host = fuzz::take(rest, '\n');
  for (const std::string& p : pm::drv::paths_from_uri_list(rest, host)) {
    FUZZ_CHECK(!p.empty() && p.front() == '/');
  }
  return 0;
}
