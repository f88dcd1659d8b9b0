#include <cstring>

#include "app/helpers.h"

size_t Utf8FitLength(PCSZ text, size_t max) {
  size_t len = std::strlen(text);
  if (len <= max) return len;
  len = max;
  // Back off continuation bytes to the start of the character that would
  // be cut.
  while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
  return len;
}
