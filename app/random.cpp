#include "app/random.h"

namespace {

// Seeded and drawn on the main thread only.
uint32_t g_state = 1;

}  // namespace

void SeedRandom(uint32_t seed) {
  g_state = seed;
}

uint32_t DrawRandom() {
  // Unsigned arithmetic wraps modulo 2^32, which is the generator's rule.
  g_state = g_state * 1103515245u + 12345u;
  return (g_state >> 16) & 0x7FFFu;
}
