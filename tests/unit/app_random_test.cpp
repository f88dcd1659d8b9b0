// The numbers Play/Next draws at random: the sequence is fixed by the
// generator's rule, so a seed always gives the same numbers, each 0 to 32767.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/random.h"

namespace {

TEST(RandomTest, EachSeedGivesItsOwnFixedSequence) {
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> draws;
  };
  // Seeds 2 and 0xFFFFFFFF reach states with the top bit set, which no
  // number may show; the largest seed also wraps the multiplication.
  const Case cases[] = {
      {1, {16838, 5758, 10113, 17515, 31051}},
      {2, {908, 22817, 10239}},
      {0xFFFFFFFFu, {15929, 4409, 9862}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    SeedRandom(c.seed);
    for (uint32_t want : c.draws) EXPECT_EQ(DrawRandom(), want);
  }
}

}  // namespace
