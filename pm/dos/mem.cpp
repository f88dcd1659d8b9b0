/*
 * Serves memory blocks straight from mmap, recording the length of each in a mutex-guarded map,
 * because the free call receives only the address while munmap needs the length too.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "pm/dosmem.h"

namespace {

std::mutex g_mu;
// Base address -> mapped length, so a free of anything else is refused
// instead of unmapping pages that belong to someone else.
std::unordered_map<void*, size_t>& blocks() {
  // Never deleted, so frees during static destruction still find the map.
  static auto* m = new std::unordered_map<void*, size_t>;
  return *m;
}

constexpr ULONG kAccess = PAG_READ | PAG_WRITE | PAG_EXECUTE;

}  // namespace

APIRET APIENTRY DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) {
  if (ppb == nullptr || cb == 0 || (flag & kAccess) == 0 || (flag & ~(kAccess | PAG_COMMIT)) != 0)
    return ERROR_INVALID_PARAMETER;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
  const size_t len = (static_cast<size_t>(cb) + page - 1) / page * page;
  int prot = 0;
  if (flag & PAG_READ) prot |= PROT_READ;
  if (flag & PAG_WRITE) prot |= PROT_WRITE;
  if (flag & PAG_EXECUTE) prot |= PROT_EXEC;
  // Anonymous mappings come zeroed.
  void* p = mmap(nullptr, len, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  {
    std::lock_guard lock(g_mu);
    blocks().emplace(p, len);
  }
  *ppb = p;
  return NO_ERROR;
}

APIRET APIENTRY DosFreeMem(PVOID pb) {
  size_t len = 0;
  {
    std::lock_guard lock(g_mu);
    auto it = blocks().find(pb);
    if (it == blocks().end()) return ERROR_INVALID_ADDRESS;
    len = it->second;
    // Erased before the unmapping: once unmapped, the address may go to another thread's
    // allocation, whose emplace would do nothing while the old entry remained.
    blocks().erase(it);
  }
  munmap(pb, len);
  return NO_ERROR;
}
