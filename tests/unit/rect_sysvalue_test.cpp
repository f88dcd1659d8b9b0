// Rectangle helpers, system values and system colours.
#include <cstdlib>

#include <gtest/gtest.h>

#include "pm/win.h"

namespace {

// Runs while globals are initialised, before any test, so the settings are in place when
// WinInitialize is called. The 1 makes them replace whatever the caller's environment holds.
const bool g_env = [] {
  setenv("PM_DRIVER", "null", 1);
  setenv("PM_SCREEN", "800x600", 1);
  return true;
}();

::testing::AssertionResult same(const RECTL& a, const RECTL& b) {
  // Compares the fields itself, so the other tests do not lean on WinEqualRect, which is under
  // test too.
  if (a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "{" << a.xLeft << "," << a.yBottom << "," << a.xRight << "," << a.yTop << "} != {"
         << b.xLeft << "," << b.yBottom << "," << b.xRight << "," << b.yTop << "}";
}

TEST(Rect, PointsOnTheLeftAndBottomEdgesAreInside) {
  // Covers x 10 to 29 and y 20 to 39; the cases step one past each side.
  const RECTL r{10, 20, 30, 40};
  struct Case {
    LONG x, y;
    BOOL in;
  } cases[] = {
      {10, 20, TRUE},  {29, 39, TRUE},  {10, 39, TRUE}, {29, 20, TRUE},  {20, 30, TRUE},
      {30, 30, FALSE}, {20, 40, FALSE}, {9, 30, FALSE}, {20, 19, FALSE}, {30, 40, FALSE},
  };
  for (const Case& c : cases) {
    POINTL p{c.x, c.y};
    EXPECT_EQ(WinPtInRect(0, &r, &p), c.in) << c.x << "," << c.y;
  }
  // Left equals right, so no x can be at least 5 and below 5: even its own corner is outside.
  const RECTL empty{5, 5, 5, 10};
  POINTL p{5, 5};
  EXPECT_FALSE(WinPtInRect(0, &empty, &p));
  EXPECT_FALSE(WinPtInRect(0, nullptr, &p));
  EXPECT_FALSE(WinPtInRect(0, &r, nullptr));
}

TEST(Rect, IntersectionAndUnion) {
  const RECTL zero{0, 0, 0, 0};
  // The intersection takes the larger left and bottom and the smaller right and top: 5, 5 and 10,
  // 10 in the first case. The union is the bounding box, so two squares touching at a corner give
  // {0, 0, 20, 20}, including space that neither covers.
  struct Case {
    RECTL a, b;
    BOOL meet;
    RECTL inter;
    RECTL uni;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, TRUE, {2, 3, 4, 5}, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, TRUE, {0, 0, 10, 10}, {0, 0, 10, 10}},
      // Sharing only an edge or a corner is no overlap: right and top are outside.
      {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, zero, {0, 0, 20, 10}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, FALSE, zero, {0, 0, 10, 20}},
      {{0, 0, 10, 10}, {10, 10, 20, 20}, FALSE, zero, {0, 0, 20, 20}},
      {{0, 0, 10, 10}, {-5, 11, 3, 12}, FALSE, zero, {-5, 0, 10, 12}},
      // An empty rectangle meets nothing and adds nothing.
      {{0, 0, 10, 10}, {3, 3, 3, 8}, FALSE, zero, {0, 0, 10, 10}},
      {{3, 3, 8, 3}, {0, 0, 10, 10}, FALSE, zero, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    // Starts from values no case expects, so a failed intersection must really write the zero
    // rectangle and not just return FALSE.
    RECTL out{-1, -1, -1, -1};
    EXPECT_EQ(WinIntersectRect(0, &out, &c.a, &c.b), c.meet);
    EXPECT_TRUE(same(out, c.inter));
    // TRUE in every case, since at least one of the two is not empty.
    EXPECT_TRUE(WinUnionRect(0, &out, &c.a, &c.b));
    EXPECT_TRUE(same(out, c.uni));
  }

  // The result may be one of the inputs.
  RECTL a{0, 0, 10, 10};
  const RECTL b{5, 5, 15, 15};
  EXPECT_TRUE(WinIntersectRect(0, &a, &a, &b));
  EXPECT_TRUE(same(a, RECTL{5, 5, 10, 10}));

  // e2 is reversed, its right and top below its left and bottom, and counts as empty just like e1.
  RECTL e1{1, 1, 1, 1}, e2{4, 4, 2, 2}, out{};
  EXPECT_FALSE(WinUnionRect(0, &out, &e1, &e2));
  EXPECT_TRUE(WinIsRectEmpty(0, &out));
}

TEST(Rect, SmallHelpers) {
  RECTL r{};
  ASSERT_TRUE(WinSetRect(0, &r, 1, 2, 5, 7));
  EXPECT_TRUE(same(r, RECTL{1, 2, 5, 7}));
  ASSERT_TRUE(WinOffsetRect(0, &r, 10, -2));
  EXPECT_TRUE(same(r, RECTL{11, 0, 15, 5}));
  // Each side moves outwards, so the height grows by twice the amount: bottom 0 - 2 = -2, top 5 +
  // 2 = 7.
  ASSERT_TRUE(WinInflateRect(0, &r, 1, 2));
  EXPECT_TRUE(same(r, RECTL{10, -2, 16, 7}));
  ASSERT_TRUE(WinInflateRect(0, &r, -3, 0));
  EXPECT_TRUE(WinIsRectEmpty(0, &r));  // 13..13
  RECTL c{};
  ASSERT_TRUE(WinCopyRect(0, &c, &r));
  EXPECT_TRUE(WinEqualRect(0, &c, &r));
  c.yTop++;
  EXPECT_FALSE(WinEqualRect(0, &c, &r));
  ASSERT_TRUE(WinSetRectEmpty(0, &c));
  EXPECT_TRUE(same(c, RECTL{0, 0, 0, 0}));
  EXPECT_TRUE(WinIsRectEmpty(0, &c));
  // Right and top are outside, so this is exactly one pixel, the smallest rectangle that is not
  // empty.
  const RECTL pixel{0, 0, 1, 1};
  EXPECT_FALSE(WinIsRectEmpty(0, &pixel));

  EXPECT_FALSE(WinSetRect(0, nullptr, 0, 0, 1, 1));
  EXPECT_FALSE(WinSetRectEmpty(0, nullptr));
  // FALSE here reports the missing rectangle; it does not mean that something is in it.
  EXPECT_FALSE(WinIsRectEmpty(0, nullptr));
  EXPECT_FALSE(WinIntersectRect(0, nullptr, &r, &r));
  EXPECT_FALSE(WinUnionRect(0, &c, nullptr, &r));
  EXPECT_FALSE(WinOffsetRect(0, nullptr, 1, 1));
  EXPECT_FALSE(WinInflateRect(0, nullptr, 1, 1));
  EXPECT_FALSE(WinCopyRect(0, &c, nullptr));
  EXPECT_FALSE(WinEqualRect(0, &c, nullptr));
}

TEST(SysValue, ScreenComesFromTheDriver) {
  ASSERT_TRUE(g_env);
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 800);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 600);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN), 800);
  // Worked out from the title bar height rather than fixed, so the two values must agree with each
  // other whatever that height is.
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN),
            600 - WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR));
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYMENU), 20);
  // An unknown index answers 0, which a caller cannot tell from a value that really is 0.
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, -7), 0);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CSYSVALUES), 0);
  WinTerminate(hab);
}

TEST(SysColor, EveryIndexHasAColourAndOthersFail) {
  // Relies on the indices being consecutive, from the lowest up to SYSCLR_HELPHILITE. No
  // WinInitialize comes first: the colours must be there without it.
  for (LONG clr = SYSCLR_SHADOWHILITEBGND; clr <= SYSCLR_HELPHILITE; ++clr) {
    LONG c = WinQuerySysColor(HWND_DESKTOP, clr, 0);
    EXPECT_GE(c, 0) << clr;
    EXPECT_LE(c, 0xFFFFFF) << clr;
  }
  // Colours run from 0 to 0xFFFFFF, so -1 cannot be mistaken for one. Index 0 lies outside the
  // range as well.
  EXPECT_EQ(WinQuerySysColor(HWND_DESKTOP, SYSCLR_SHADOWHILITEBGND - 1, 0), -1);
  EXPECT_EQ(WinQuerySysColor(HWND_DESKTOP, SYSCLR_HELPHILITE + 1, 0), -1);
  EXPECT_EQ(WinQuerySysColor(HWND_DESKTOP, 0, 0), -1);
  // The 3-D look depends on these three differing.
  EXPECT_NE(WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONLIGHT, 0),
            WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONMIDDLE, 0));
  EXPECT_NE(WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONMIDDLE, 0),
            WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONDARK, 0));
}

}  // namespace
