// Current drive, current directories and directory creation.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "dos/drives.h"
#include "dos/path.h"
#include "pm/dosfile.h"

using pm::dos::DriveView;

namespace {

// Number 0 becomes letter 0, which drive_view reads as the current drive; 3 gives 'C'. Callers
// refuse numbers above 26 first, so the result never passes 'Z'.
char letter_of(ULONG disknum) {
  return disknum == 0 ? 0 : static_cast<char>('A' + disknum - 1);
}

}  // namespace

APIRET APIENTRY DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
  if (pdisknum == nullptr || plogical == nullptr) return ERROR_INVALID_PARAMETER;
  *plogical = pm::dos::drive_map();
  *pdisknum = static_cast<ULONG>(pm::dos::current_drive() - 'A' + 1);
  return NO_ERROR;
}

APIRET APIENTRY DosSetDefaultDisk(ULONG disknum) {
  // 0 is refused here because letter_of would turn it into the current drive.
  if (disknum < 1 || disknum > 26) return ERROR_INVALID_DRIVE;
  return pm::dos::set_current_drive(letter_of(disknum)) ? NO_ERROR : ERROR_INVALID_DRIVE;
}

APIRET APIENTRY DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
  if (pcbBuf == nullptr) return ERROR_INVALID_PARAMETER;
  if (disknum > 26) return ERROR_INVALID_DRIVE;
  DriveView v;
  if (!pm::dos::drive_view(letter_of(disknum), v)) return ERROR_INVALID_DRIVE;
  // The text has neither drive nor leading backslash: names "A" and "BC" give "A\BC" and need 5
  // bytes, a root gives an empty text and needs 1.
  std::string text;
  for (const std::string& n : v.cwd) {
    if (!text.empty()) text += '\\';
    text += n;
  }
  ULONG need = static_cast<ULONG>(text.size() + 1);
  // The size is tested before pBuf, so a caller may pass a null buffer with length 0 to learn the
  // size it needs.
  if (*pcbBuf < need) {
    *pcbBuf = need;
    return ERROR_BUFFER_OVERFLOW;
  }
  if (pBuf == nullptr) return ERROR_INVALID_PARAMETER;
  std::memcpy(pBuf, text.c_str(), need);
  return NO_ERROR;
}

APIRET APIENTRY DosSetCurrentDir(PCSZ pszDir) {
  if (pszDir == nullptr) return ERROR_INVALID_PARAMETER;
  pm::dos::Resolved r;
  if (APIRET rc = pm::dos::resolve(pszDir, r); rc != NO_ERROR) return rc;
  struct stat st;
  if (stat(r.native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  // This changes the directory of r.drive alone; the current drive stays as it is.
  if (r.drive != 0) {
    pm::dos::set_current_dir(r.drive, std::move(r.names));
    return NO_ERROR;
  }
  // A native path is the current directory of the drive it lies on.
  std::string dos = pm::dos::to_dos(r.native);
  if (dos.size() >= CCHMAXPATH) return ERROR_FILENAME_EXCED_RANGE;
  std::vector<std::string> names;
  // Index 3 skips the letter, colon and backslash. "D:\a\bc" yields "a" and "bc"; for a root the
  // loop does not run and the names stay empty.
  size_t i = 3;
  while (i < dos.size()) {
    size_t j = dos.find('\\', i);
    if (j == std::string::npos) j = dos.size();
    names.push_back(dos.substr(i, j - i));
    i = j + 1;
  }
  pm::dos::set_current_dir(dos[0], std::move(names));
  return NO_ERROR;
}

APIRET APIENTRY DosCreateDir(PCSZ pszDir, PVOID /*peaop*/) {
  if (pszDir == nullptr) return ERROR_INVALID_PARAMETER;
  std::string native;
  if (APIRET rc = pm::dos::to_native(pszDir, native); rc != NO_ERROR) return rc;
  if (mkdir(native.c_str(), 0777) == 0) return NO_ERROR;
  int err = errno;
  // For mkdir, ENOENT means that a parent is missing, hence the path error.
  if (err == ENOENT || err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  return pm::dos::error_from_errno(err);
}
