// File-system information from statvfs.
#include <sys/statvfs.h>

#include <algorithm>
#include <mutex>

#include "dos/drives.h"
#include "dos/fsinfo.h"
#include "pm/dosfile.h"

namespace pm::dos {
namespace {

std::mutex g_override_mu;
std::optional<FsInfoOverride> g_override;

// Returns a copy, so the caller can read it after the lock is released while another thread sets a
// new one.
std::optional<FsInfoOverride> fs_info_override() {
  std::lock_guard lk(g_override_mu);
  return g_override;
}

}  // namespace

void set_fs_info_override(std::optional<FsInfoOverride> value) {
  std::lock_guard lk(g_override_mu);
  g_override = value;
}

FSALLOCATE fs_allocation(unsigned long long blocks, unsigned long long avail,
                         unsigned long long block_size, ULONG id) {
  __extension__ typedef unsigned __int128 u128;
  constexpr unsigned long long kSector = 512;
  constexpr unsigned long long kMax = 0xFFFFFFFFull;
  // The product of two 64-bit values can need 128 bits.
  u128 total = static_cast<u128>(blocks) * block_size / kSector;
  // Capped at blocks, so cUnitAvail never exceeds cUnit.
  u128 free = static_cast<u128>(std::min(avail, blocks)) * block_size / kSector;
  // Blocks under 512 bytes would give 0 here and a division by zero below.
  u128 per_unit = std::max<unsigned long long>(1, block_size / kSector);
  // Rounded up so that the count fits 32 bits: 2^33 blocks of 4096 bytes are 2^36 sectors, which
  // at 8 per unit is 2^33 units, so a unit becomes 17 sectors and cUnit 4042322160.
  if (total / per_unit > kMax) per_unit = (total + kMax - 1) / kMax;
  if (per_unit > kMax) per_unit = kMax;
  FSALLOCATE fs{};
  fs.idFileSystem = id;
  fs.cSectorUnit = static_cast<ULONG>(per_unit);
  fs.cUnit = static_cast<ULONG>(std::min<u128>(total / per_unit, kMax));
  fs.cUnitAvail = static_cast<ULONG>(std::min<u128>(free / per_unit, kMax));
  fs.cbSector = static_cast<USHORT>(kSector);
  return fs;
}

}  // namespace pm::dos

APIRET APIENTRY DosQueryFSInfo(ULONG disknum, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf) {
  if (ulInfoLevel != FSIL_ALLOC) return ERROR_INVALID_LEVEL;
  if (pBuf == nullptr) return ERROR_INVALID_PARAMETER;
  if (cbBuf < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
  // Bounds the letter computed below: 1 is A, 26 is Z.
  if (disknum > 26) return ERROR_INVALID_DRIVE;
  pm::dos::DriveView v;
  if (!pm::dos::drive_view(disknum == 0 ? 0 : static_cast<char>('A' + disknum - 1), v)) {
    return ERROR_INVALID_DRIVE;
  }
  if (std::optional<pm::dos::FsInfoOverride> o = pm::dos::fs_info_override()) {
    if (o->fail) return ERROR_NOT_READY;
    // A disk of twice the free space, in 4096-byte blocks.
    constexpr unsigned long long kBlock = 4096;
    // 10000 free bytes give 2 free blocks of 5; the extra block keeps the total above zero when
    // nothing is free.
    const unsigned long long avail = o->free_bytes / kBlock;
    *static_cast<FSALLOCATE*>(pBuf) = pm::dos::fs_allocation(2 * avail + 1, avail, kBlock, 0);
    return NO_ERROR;
  }
  struct statvfs sv;
  if (statvfs(v.root.c_str(), &sv) != 0) return ERROR_NOT_READY;
  // f_blocks and f_bavail count in f_frsize units; f_bsize stands in when that is zero.
  unsigned long long unit = sv.f_frsize != 0 ? sv.f_frsize : sv.f_bsize;
  *static_cast<FSALLOCATE*>(pBuf) =
      pm::dos::fs_allocation(sv.f_blocks, sv.f_bavail, unit, static_cast<ULONG>(sv.f_fsid));
  return NO_ERROR;
}
