// The program's resources: tables of embedded files that pm_add_resources()
// generates at build time and registers during static initialisation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pm/win.h"

namespace pm::res {

struct Resource {
  ULONG type;  // RT_*
  ULONG id;
  const uint8_t* data;  // followed by a zero byte, not counted in size
  size_t size;
  LONG x;  // hot spot of pointers and icons, from the lower left
  LONG y;
};

// Adds a table; the entries must live for the whole run. Tables registered
// later win when they hold the same type and id.
void register_table(const Resource* entries, size_t count);

// Null when no table holds the resource.
const Resource* find(ULONG type, ULONG id);

}  // namespace pm::res
