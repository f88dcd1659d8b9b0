// What the window core hands to the display drivers: the pictures of
// top-level windows, and the one description of each top-level.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gpi/surface.h"

namespace {

using pm::gpi::PlacedSurface;
using pm::gpi::Surface;

constexpr uint32_t kGrey = 0xFFCCCCCC;

uint32_t pixel(const Surface& s, int x, int y) {  // y counted from the top row
  s.flush();
  return reinterpret_cast<const uint32_t*>(s.data() + static_cast<size_t>(y) * s.stride())[x];
}

void set_pixel(Surface& s, int x, int y, uint32_t argb) {
  s.flush();
  auto* row = const_cast<unsigned char*>(s.data()) + static_cast<size_t>(y) * s.stride();
  reinterpret_cast<uint32_t*>(row)[x] = argb;
}

TEST(Surface, StartsGreyAndAtLeastOnePixel) {
  struct Case {
    int cx, cy, want_w, want_h;
  } cases[] = {{5, 3, 5, 3}, {0, 0, 1, 1}, {-4, 7, 1, 7}};
  for (const Case& c : cases) {
    Surface s = Surface::create(c.cx, c.cy);
    ASSERT_TRUE(s) << c.cx << "x" << c.cy;
    EXPECT_EQ(s.width(), c.want_w);
    EXPECT_EQ(s.height(), c.want_h);
    EXPECT_GE(s.stride(), s.width() * 4);
    EXPECT_EQ(pixel(s, s.width() - 1, s.height() - 1), kGrey);
  }
}

TEST(Surface, EmptyOneAnswersSafely) {
  Surface none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.cairo_reference(), nullptr);
  EXPECT_FALSE(none.write_png("never-written.png"));
  none.flush();
  // Growing nothing gives a fresh grey picture.
  Surface grown = none.resized(2, 2);
  ASSERT_TRUE(grown);
  EXPECT_EQ(pixel(grown, 1, 1), kGrey);
}

TEST(Surface, CopiesShareThePixelsAndOutliveTheOriginal) {
  Surface copy;
  {
    Surface s = Surface::create(2, 2);
    copy = s;
    EXPECT_TRUE(copy.same_as(s));
    set_pixel(s, 0, 0, 0xFF112233);
  }
  ASSERT_TRUE(copy);
  EXPECT_EQ(pixel(copy, 0, 0), 0xFF112233u);
  Surface moved = std::move(copy);
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  EXPECT_EQ(pixel(moved, 0, 0), 0xFF112233u);
}

// A window's picture stays put at its lower left (PM's origin) whichever
// way the window changes size; new parts are grey.
TEST(Surface, ResizeKeepsThePictureAtTheLowerLeft) {
  Surface s = Surface::create(3, 2);
  set_pixel(s, 0, 1, 0xFF0000FF);  // bottom left
  set_pixel(s, 2, 0, 0xFF00FF00);  // top right
  struct Case {
    int cx, cy;
    int blx, bly;  // where the bottom-left pixel lands (from the top)
    bool top_right_kept;
  } cases[] = {{5, 4, 0, 3, true}, {2, 1, 0, 0, false}, {3, 2, 0, 1, true}};
  for (const Case& c : cases) {
    Surface r = s.resized(c.cx, c.cy);
    ASSERT_EQ(r.width(), c.cx);
    ASSERT_EQ(r.height(), c.cy);
    EXPECT_EQ(pixel(r, c.blx, c.bly), 0xFF0000FFu) << c.cx << "x" << c.cy;
    if (c.top_right_kept) {
      EXPECT_EQ(pixel(r, 2, c.cy - 2), 0xFF00FF00u) << c.cx << "x" << c.cy;
    }
    if (c.cx > 3) {
      EXPECT_EQ(pixel(r, c.cx - 1, 0), kGrey);
    }
  }
  EXPECT_TRUE(s.resized(3, 2).same_as(s));
  EXPECT_FALSE(s.resized(5, 4).same_as(s));
}

TEST(Surface, DesktopStacksTopsFromTheBottomUp) {
  Surface low = Surface::create(4, 4);
  Surface high = Surface::create(2, 2);
  set_pixel(high, 0, 0, 0xFFFF0000);
  // high covers low's top right corner; the screen is 10 high, PM y up.
  std::vector<PlacedSurface> tops{{low, RECTL{1, 1, 5, 5}}, {high, RECTL{4, 3, 6, 5}}};
  Surface d = pm::gpi::compose_desktop(8, 10, tops);
  ASSERT_EQ(d.width(), 8);
  ASSERT_EQ(d.height(), 10);
  const uint32_t desktop = pixel(d, 0, 0);
  EXPECT_NE(desktop, kGrey);
  EXPECT_EQ(pixel(d, 1, 9 - 1), kGrey);         // low's lower left
  EXPECT_EQ(pixel(d, 4, 10 - 5), 0xFFFF0000u);  // high's top left, over low
  EXPECT_EQ(pixel(d, 7, 9), desktop);
}

TEST(Surface, WritesAPng) {
  std::string path = ::testing::TempDir() + "surface_test.png";
  EXPECT_TRUE(Surface::create(3, 3).write_png(path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
  EXPECT_FALSE(Surface::create(1, 1).write_png("/nonexistent-dir/x.png"));
}

}  // namespace
