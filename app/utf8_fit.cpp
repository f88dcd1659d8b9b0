#include <cstring>

#include "app/helpers.h"

namespace {

bool Continues(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// How many bytes the character a byte starts takes; 1 for a byte that
// starts none (ASCII, a stray continuation, 0xF8 and up).
size_t LeadLength(unsigned char b) {
  if (b >= 0xC0 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF7) return 4;
  return 1;
}

// The longest a character runs past its first byte.
constexpr size_t kMaxContinuation = 3;

}  // namespace

size_t Utf8FitLength(PCSZ text, size_t max) {
  if (text == nullptr) return 0;
  const size_t len = std::strlen(text);
  if (len <= max) return len;
  // text[max] is the first byte that goes. Only when it is inside a character
  // that began at most three bytes before does the cut move back to that
  // character's start. A longer run of continuation bytes is no UTF-8 and is
  // cut where it stands: a Latin-1 title made only of such bytes keeps its
  // start instead of becoming empty.
  if (!Continues(static_cast<unsigned char>(text[max]))) return max;
  for (size_t back = 1; back <= kMaxContinuation && back <= max; ++back) {
    const auto b = static_cast<unsigned char>(text[max - back]);
    if (Continues(b)) continue;
    return LeadLength(b) > back ? max - back : max;
  }
  return max;
}
