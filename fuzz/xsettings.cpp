// The XSETTINGS property reader: any bytes give a set of named integers.
#include "drv/x11/xsettings.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto settings = pm::drv::x11::xsettings_integers(fuzz::text(data, size));
  for (const auto& [name, value] : settings) FUZZ_CHECK(name.size() < size);
  return 0;
}
