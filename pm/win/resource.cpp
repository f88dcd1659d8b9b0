// Lookup in the registered resource tables.
#include "win/resource.h"

#include <mutex>
#include <vector>

namespace pm::res {
namespace {

struct Table {
  const Resource* entries;
  size_t count;
};

// Built on first use, as registration runs from other files' static initialisers.
struct Registry {
  std::mutex mu;
  std::vector<Table> tables;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void register_table(const Resource* entries, size_t count) {
  if (entries == nullptr || count == 0) return;
  Registry& r = registry();
  std::lock_guard lk(r.mu);
  r.tables.push_back(Table{entries, count});
}

const Resource* find(ULONG type, ULONG id) {
  Registry& r = registry();
  std::lock_guard lk(r.mu);
  for (auto t = r.tables.rbegin(); t != r.tables.rend(); ++t)
    for (size_t i = 0; i < t->count; ++i)
      if (t->entries[i].type == type && t->entries[i].id == id) return &t->entries[i];
  return nullptr;
}

}  // namespace pm::res
