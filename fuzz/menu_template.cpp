// The menu template parser: any text is a menu or an error, and no menu
// nests deeper than the limit.
#include "ctl/menu_template.h"
#include "fuzz/fuzz.h"

namespace {

int depth(const std::vector<pm::ctl::MenuItemDef>& items) {
  int d = 0;
  for (const auto& i : items) d = std::max(d, 1 + depth(i.submenu));
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto menu = pm::ctl::parse_menu_template(fuzz::text(data, size), &error);
  if (!menu) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(depth(menu->items) <= pm::ctl::kMaxMenuDepth);
  return 0;
}
