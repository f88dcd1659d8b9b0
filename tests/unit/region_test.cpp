/*
 * Checks pm::Region by the summed area of its rectangles and by whether single points are covered,
 * so the results hold however the region splits its space. Since area adds each rectangle
 * separately, an overlap left inside the region would raise the sum. Points on the left and bottom
 * edges count as covered, those on the right and top do not.
 */
#include "win/region.h"

#include <gtest/gtest.h>

namespace {

long area(const pm::Region& r) {
  long a = 0;
  for (const RECTL& x : r.rects()) a += long(x.xRight - x.xLeft) * (x.yTop - x.yBottom);
  return a;
}

bool covers(const pm::Region& r, LONG x, LONG y) {
  for (const RECTL& q : r.rects())
    if (x >= q.xLeft && x < q.xRight && y >= q.yBottom && y < q.yTop) return true;
  return false;
}

TEST(Region, AddKeepsRectanglesDisjoint) {
  pm::Region r;
  r.add({0, 0, 10, 10});
  r.add({5, 5, 15, 15});  // overlaps a quarter
  r.add({2, 2, 4, 4});    // inside
  // Keeping the rectangles as they were added would give 204.
  EXPECT_EQ(area(r), 100 + 100 - 25);
  EXPECT_EQ(r.bounds().xRight, 15);
  EXPECT_TRUE(covers(r, 14, 14));
  EXPECT_FALSE(covers(r, 12, 2));
}

TEST(Region, SubtractCutsHoles) {
  struct Case {
    RECTL cut;
    long left;
  } cases[] = {
      {{2, 2, 8, 8}, 100 - 36},  // hole in the middle
      {{-5, -5, 20, 20}, 0},     // everything
      {{10, 0, 20, 10}, 100},    // touching edge only
      {{0, 0, 10, 5}, 50},       // bottom half
      {{5, -1, 6, 11}, 90},      // a slit through
  };
  for (const auto& c : cases) {
    pm::Region r(RECTL{0, 0, 10, 10});
    r.subtract(c.cut);
    EXPECT_EQ(area(r), c.left) << c.cut.xLeft << "," << c.cut.yBottom;
    if (c.left != 100) {
      EXPECT_FALSE(covers(r, (c.cut.xLeft + c.cut.xRight) / 2, (c.cut.yBottom + c.cut.yTop) / 2));
    }
  }
}

TEST(Region, IntersectAndOffset) {
  pm::Region r;
  r.add({0, 0, 10, 10});
  r.add({20, 0, 30, 10});
  // Leaves {5, 5, 10, 10} and {20, 5, 25, 10}, 25 each.
  r.intersect(RECTL{5, 5, 25, 15});
  EXPECT_EQ(area(r), 25 + 25);
  r.offset(-5, -5);
  EXPECT_EQ(r.bounds().xLeft, 0);
  EXPECT_EQ(r.bounds().yBottom, 0);
  EXPECT_EQ(r.bounds().xRight, 20);
}

TEST(Region, ManySmallAddsCollapse) {
  pm::Region r;
  // The squares have gaps between them, so staying within 65 rectangles means covering some gaps
  // too. Hence only coverage is checked, not the area.
  for (int i = 0; i < 200; ++i) r.add({i * 2, 0, i * 2 + 1, 1});
  EXPECT_LE(r.rects().size(), 65u);
  EXPECT_TRUE(covers(r, 0, 0));
  EXPECT_TRUE(covers(r, 398, 0));
}

}  // namespace
