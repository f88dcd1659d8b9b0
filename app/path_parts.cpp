/*
 * Cuts paths into parts by offset: SplitPath finds the boundaries, and each public function copies
 * the range between two of them through CopyPart.
 */
#include <cstring>

#include "app/helpers.h"

namespace {

struct Split {
  size_t dir_begin;   // after the drive
  size_t name_begin;  // after the directory
  size_t ext_begin;   // at the extension's dot, or the end
  size_t end;
};

// For "C:\Music\a.mp3" the offsets are 2, 9, 10 and 14; a null path gives four zeros.
Split SplitPath(PCSZ path) {
  Split s{0, 0, 0, 0};
  if (path == nullptr) return s;
  s.end = std::strlen(path);
  if (s.end >= 2 && path[1] == ':') s.dir_begin = 2;
  s.name_begin = s.dir_begin;
  for (size_t i = s.dir_begin; i < s.end; ++i)
    if (path[i] == '\\' || path[i] == '/') s.name_begin = i + 1;
  // Only a dot in the last component counts: "C:\v1.2\song" has no extension.
  s.ext_begin = s.end;
  // The last dot wins, so "a.b.mp3" has the extension ".mp3" and the name "a.b".
  for (size_t i = s.name_begin; i < s.end; ++i)
    if (path[i] == '.') s.ext_begin = i;
  return s;
}

BOOL CopyPart(PCSZ path, size_t begin, size_t end, char* out, size_t size) {
  if (out == nullptr || size == 0) return FALSE;
  size_t n = end - begin;
  // The terminating zero needs room too; a part that does not fit is refused, not cut.
  if (n >= size) {
    out[0] = '\0';
    return FALSE;
  }
  // A null path arrives here with n at 0 and must not reach memcpy.
  if (n != 0) std::memcpy(out, path + begin, n);
  out[n] = '\0';
  return TRUE;
}

}  // namespace

BOOL PathDriveDir(PCSZ path, char* out, size_t size) {
  Split s = SplitPath(path);
  return CopyPart(path, 0, s.name_begin, out, size);
}

BOOL PathNameExt(PCSZ path, char* out, size_t size) {
  Split s = SplitPath(path);
  return CopyPart(path, s.name_begin, s.end, out, size);
}

BOOL PathExt(PCSZ path, char* out, size_t size) {
  Split s = SplitPath(path);
  return CopyPart(path, s.ext_begin, s.end, out, size);
}

BOOL PathName(PCSZ path, char* out, size_t size) {
  Split s = SplitPath(path);
  return CopyPart(path, s.name_begin, s.ext_begin, out, size);
}
