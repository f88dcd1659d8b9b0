// The pseudo-random numbers of Play/Next at random: a 32-bit linear
// congruential generator, seeded once when the main window is made.
#pragma once

#include <cstdint>

void SeedRandom(uint32_t seed);

// The next number, 0 to 32767 (bits 16 to 30 of the new state).
uint32_t DrawRandom();
