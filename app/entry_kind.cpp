#include <cstring>

#include "app/helpers.h"

namespace {

// ASCII only: the locale must not decide what a stream address or an MP3 is.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

BOOL EqualsIgnoringCase(PCSZ a, PCSZ b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return FALSE;
    if (a[i] == '\0') return TRUE;
  }
  return TRUE;
}

}  // namespace

BOOL IsStreamAddress(PCSZ text) {
  return text != nullptr && EqualsIgnoringCase(text, "HTTP", 4) ? TRUE : FALSE;
}

BOOL IsMp3Name(PCSZ path) {
  // ".MP3" and its zero: an extension of any other length cannot match.
  char ext[5];
  if (path == nullptr || !PathExt(path, ext, sizeof ext)) return FALSE;
  return EqualsIgnoringCase(ext, ".MP3", sizeof ext);
}

BOOL IsPlayable(PCSZ entry) {
  return IsStreamAddress(entry) || IsMp3Name(entry) ? TRUE : FALSE;
}

BOOL IsAvailable(PCSZ entry) {
  return IsStreamAddress(entry) || Exists(entry) ? TRUE : FALSE;
}
