// The invert mix, the model transform, arcs, paths with geometric lines,
// stretched bitmap copies and pointer pictures, read back pel by pel.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_frame.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

constexpr LONG kWhite = 0xFFFFFF;
constexpr LONG kBlack = 0x000000;
constexpr LONG kRed = 0xFF0000;
constexpr LONG kBlue = 0x0000FF;
constexpr LONG kTeal = 0x208080;

LONG channel(LONG rgb, int shift) {
  return (rgb >> shift) & 0xFF;
}

// A white top-level of 120 x 100 and an RGB-mode PS on it.
class Shapes : public pmtest::WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    w_ = pmtest::make_window(HWND_DESKTOP, 30, 30, 120, 100);
    ASSERT_NE(w_, 0u);
    pmtest::pump(hab_);
    hps_ = WinGetPS(w_);
    ASSERT_NE(hps_, 0u);
    GpiCreateLogColorTable(hps_, 0, LCOLF_RGB, 0, 0, nullptr);
    fill(RECTL{0, 0, 120, 100}, kWhite);
  }
  void TearDown() override {
    WinReleasePS(hps_);
    WinDestroyWindow(w_);
    WinTest::TearDown();
  }

  void fill(const RECTL& r, LONG rgb) const { WinFillRect(hps_, &r, rgb); }

  // Read through a PS of its own, so the one under test keeps its state.
  LONG pel(LONG x, LONG y) const { return pel_of(w_, x, y); }
  static LONG pel_of(HWND w, LONG x, LONG y) {
    HPS hps = WinGetPS(w);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    POINTL p{x, y};
    LONG c = GpiQueryPel(hps, &p);
    WinReleasePS(hps);
    return c;
  }

  void box(POINTL a, POINTL b) const {
    GpiMove(hps_, &a);
    GpiBox(hps_, DRO_FILL, &b, 0, 0);
  }

  HWND w_ = 0;
  HPS hps_ = 0;
};

// ---- Mix ------------------------------------------------------------------------------

TEST_F(Shapes, InvertTurnsEachPelToItsOppositeAndTwiceBack) {
  const LONG colours[] = {kWhite, kBlack, kRed, kTeal, 0x123456};
  for (int i = 0; i < 5; ++i) fill(RECTL{i * 20, 0, i * 20 + 20, 20}, colours[i]);
  ASSERT_TRUE(GpiSetMix(hps_, FM_INVERT));
  EXPECT_EQ(GpiQueryMix(hps_), FM_INVERT);
  GpiSetColor(hps_, kRed);  // the colour plays no part
  box(POINTL{0, 0}, POINTL{99, 9});
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pel(i * 20 + 10, 5), 0xFFFFFF - colours[i]) << i;
    EXPECT_EQ(pel(i * 20 + 10, 15), colours[i]) << i;  // above the box: untouched
  }
  box(POINTL{0, 0}, POINTL{99, 9});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pel(i * 20 + 10, 5), colours[i]) << i;

  // Lines and pels invert too.
  POINTL a{0, 50}, b{50, 50}, p{60, 50};
  GpiMove(hps_, &a);
  GpiLine(hps_, &b);
  GpiSetPel(hps_, &p);
  EXPECT_EQ(pel(25, 50), kBlack);
  EXPECT_EQ(pel(60, 50), kBlack);
  EXPECT_EQ(pel(55, 50), kWhite);

  // Back to overpaint, the colour counts again.
  ASSERT_TRUE(GpiSetMix(hps_, FM_OVERPAINT));
  box(POINTL{0, 60}, POINTL{9, 69});
  EXPECT_EQ(pel(5, 65), kRed);
  ASSERT_TRUE(GpiSetMix(hps_, FM_LEAVEALONE));
  GpiSetColor(hps_, kBlue);
  box(POINTL{0, 60}, POINTL{9, 69});
  EXPECT_EQ(pel(5, 65), kRed);

  EXPECT_FALSE(GpiSetMix(hps_, 77));
  EXPECT_EQ(GpiQueryMix(hps_), FM_LEAVEALONE);
  EXPECT_EQ(GpiQueryMix(0), GPI_ALTERROR);
}

// ---- Lines ------------------------------------------------------------------------

// The pels of a line as a plain step-by-step walk visits them.
std::vector<POINTL> walk(POINTL a, POINTL b) {
  std::vector<POINTL> out;
  const LONG dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  const LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  LONG err = dx - dy;
  for (POINTL p = a;;) {
    out.push_back(p);
    if (p.x == b.x && p.y == b.y) break;
    const LONG e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      p.x += sx;
    }
    if (e2 < dx) {
      err += dx;
      p.y += sy;
    }
  }
  return out;
}

TEST_F(Shapes, LinesCoverThePelsOfTheWalkInsideTheWindowOnly) {
  HPS reader = WinGetPS(w_);
  GpiCreateLogColorTable(reader, 0, LCOLF_RGB, 0, 0, nullptr);
  unsigned seed = 12345;
  auto next = [&seed](LONG lo, LONG hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + static_cast<LONG>((seed >> 8) % static_cast<unsigned>(hi - lo + 1));
  };
  GpiSetColor(hps_, kRed);
  for (int n = 0; n < 60; ++n) {
    // Ends inside and outside the 60 x 50 corner read back, steep and flat.
    const POINTL a{next(-40, 100), next(-40, 90)}, b{next(-40, 100), next(-40, 90)};
    SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " - " << b.x << "," << b.y);
    fill(RECTL{0, 0, 120, 100}, kWhite);
    GpiMove(hps_, &a);
    GpiLine(hps_, &b);
    auto at = [](LONG x, LONG y) { return static_cast<size_t>(y) * 60 + static_cast<size_t>(x); };
    std::vector<bool> want(at(0, 50), false);
    for (const POINTL& p : walk(a, b))
      if (p.x >= 0 && p.x < 60 && p.y >= 0 && p.y < 50) want[at(p.x, p.y)] = true;
    int wrong = 0;
    for (LONG y = 0; y < 50; ++y)
      for (LONG x = 0; x < 60; ++x) {
        POINTL p{x, y};
        if ((GpiQueryPel(reader, &p) == kRed) != want[at(x, y)]) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
  WinReleasePS(reader);

  // Ends two thousand million pels apart: the visible part, at once.
  fill(RECTL{0, 0, 120, 100}, kWhite);
  POINTL far_a{-2000000000, -2000000000 + 5}, far_b{2000000000, 2000000000 + 5};
  GpiMove(hps_, &far_a);
  EXPECT_EQ(GpiLine(hps_, &far_b), GPI_OK);
  EXPECT_EQ(pel(50, 55), kRed);
  EXPECT_EQ(pel(50, 54), kWhite);
}

// ---- World coordinates ------------------------------------------------------------

TEST_F(Shapes, ModelTransformMovesAndScalesTheGpiCalls) {
  // Twice the size, 10 pels right and 5 up.
  const MATRIXLF twice{MAKEFIXED(2, 0), 0, 0, 0, MAKEFIXED(2, 0), 0, 10, 5, 1};
  ASSERT_TRUE(GpiSetModelTransformMatrix(hps_, 9, &twice, TRANSFORM_REPLACE));
  GpiSetColor(hps_, kRed);
  box(POINTL{0, 0}, POINTL{10, 10});  // window 10..30, 5..25
  EXPECT_EQ(pel(10, 5), kRed);
  EXPECT_EQ(pel(30, 25), kRed);
  EXPECT_EQ(pel(9, 5), kWhite);
  EXPECT_EQ(pel(31, 25), kWhite);
  EXPECT_EQ(pel(30, 26), kWhite);
  // The current position stays in world coordinates.
  POINTL pos{};
  GpiQueryCurrentPosition(hps_, &pos);
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 0);

  // Win calls keep window coordinates.
  fill(RECTL{0, 80, 5, 85}, kBlue);
  EXPECT_EQ(pel(2, 82), kBlue);

  // Adding a shift of 40 after the scale: world 0 lands at 50.
  const MATRIXLF shift{MAKEFIXED(1, 0), 0, 0, 0, MAKEFIXED(1, 0), 0, 40, 0, 1};
  ASSERT_TRUE(GpiSetModelTransformMatrix(hps_, 9, &shift, TRANSFORM_ADD));
  MATRIXLF m{};
  ASSERT_TRUE(GpiQueryModelTransformMatrix(hps_, 9, &m));
  EXPECT_EQ(m.fxM11, MAKEFIXED(2, 0));
  EXPECT_EQ(m.lM31, 50);
  EXPECT_EQ(m.lM32, 5);
  EXPECT_EQ(m.lM33, 1);
  // Preempting the same shift doubles it first: world 0 at 50 + 80.
  ASSERT_TRUE(GpiSetModelTransformMatrix(hps_, 9, &shift, TRANSFORM_PREEMPT));
  ASSERT_TRUE(GpiQueryModelTransformMatrix(hps_, 9, &m));
  EXPECT_EQ(m.lM31, 130);

  // Bad matrices and options change nothing.
  const MATRIXLF perspective{MAKEFIXED(1, 0), 0, 1, 0, MAKEFIXED(1, 0), 0, 0, 0, 1};
  EXPECT_FALSE(GpiSetModelTransformMatrix(hps_, 9, &perspective, TRANSFORM_REPLACE));
  EXPECT_FALSE(GpiSetModelTransformMatrix(hps_, 10, &twice, TRANSFORM_REPLACE));
  EXPECT_FALSE(GpiSetModelTransformMatrix(hps_, 9, nullptr, TRANSFORM_REPLACE));
  EXPECT_FALSE(GpiSetModelTransformMatrix(hps_, 9, &twice, 7));
  ASSERT_TRUE(GpiQueryModelTransformMatrix(hps_, 9, &m));
  EXPECT_EQ(m.lM31, 130);

  // No elements given: the identity.
  ASSERT_TRUE(GpiSetModelTransformMatrix(hps_, 0, nullptr, TRANSFORM_REPLACE));
  GpiSetColor(hps_, kBlue);
  box(POINTL{100, 90}, POINTL{101, 91});
  EXPECT_EQ(pel(100, 90), kBlue);
}

TEST_F(Shapes, ModelTransformMovesTheStartOfText) {
  const MATRIXLF shift{MAKEFIXED(1, 0), 0, 0, 0, MAKEFIXED(1, 0), 0, 60, 0, 1};
  ASSERT_TRUE(GpiSetModelTransformMatrix(hps_, 9, &shift, TRANSFORM_REPLACE));
  GpiSetColor(hps_, kBlack);
  POINTL start{0, 40};
  ASSERT_EQ(GpiCharStringAt(hps_, &start, 4, "HIHI"), GPI_OK);
  int left = 0, right = 0;
  for (LONG y = 30; y < 70; ++y)
    for (LONG x = 0; x < 120; ++x)
      if (pel(x, y) != kWhite) ++(x < 60 ? left : right);
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 0);
  POINTL pos{};
  GpiQueryCurrentPosition(hps_, &pos);
  EXPECT_GT(pos.x, 0);  // world units along the text, from its world start
  EXPECT_LT(pos.x, 60);
  EXPECT_EQ(pos.y, 40);
}

TEST_F(Shapes, AScaledDownWorldPlacesShapesBetweenPels) {
  // World units of a quarter pel: a line 1.5 pels wide covers only the
  // pels whose centres it holds.
  const MATRIXLF quarter{MAKEFIXED(0, 0x4000), 0, 0, 0, MAKEFIXED(0, 0x4000), 0, 0, 0, 1};
  ASSERT_TRUE(GpiSetModelTransformMatrix(hps_, 9, &quarter, TRANSFORM_REPLACE));
  GpiSetColor(hps_, kRed);
  GpiSetLineWidthGeom(hps_, 6);  // 1.5 pels
  GpiSetLineEnd(hps_, LINEEND_FLAT);
  POINTL a{42, 40}, b{198, 40};  // 10.5 .. 49.5 along row 10
  GpiBeginPath(hps_, 1);
  GpiMove(hps_, &a);
  GpiLine(hps_, &b);
  GpiEndPath(hps_);
  ASSERT_EQ(GpiStrokePath(hps_, 1, 0), GPI_OK);
  // Rows 9.25 .. 10.75 around row 10's centre: that row only.
  EXPECT_EQ(pel(30, 10), kRed);
  EXPECT_EQ(pel(30, 9), kWhite);
  EXPECT_EQ(pel(30, 11), kWhite);
  // Flat ends half way between pels 10 and 11, and 49 and 50.
  EXPECT_EQ(pel(11, 10), kRed);
  EXPECT_EQ(pel(10, 10), kWhite);
  EXPECT_EQ(pel(49, 10), kRed);
  EXPECT_EQ(pel(50, 10), kWhite);
}

// ---- Arcs -------------------------------------------------------------------------------

TEST_F(Shapes, FullArcsFillAndOutlineTheirEllipse) {
  const struct Case {
    LONG control;
    ARCPARAMS arc;
    POINTL inside, on_rim, outside;
    bool centre;
  } cases[] = {
      {DRO_FILL, {1, 1, 0, 0}, {57, 57}, {59, 50}, {58, 58}, true},
      {DRO_OUTLINEFILL, {2, 1, 0, 0}, {68, 50}, {50, 59}, {50, 62}, true},
      {DRO_OUTLINE, {1, 1, 0, 0}, {0, 0}, {60, 50}, {58, 58}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    fill(RECTL{0, 0, 120, 100}, kWhite);
    POINTL centre{50, 50};
    GpiSetArcParams(hps_, &c.arc);
    GpiMove(hps_, &centre);
    GpiSetColor(hps_, kRed);
    ASSERT_EQ(GpiFullArc(hps_, c.control, MAKEFIXED(10, 0)), GPI_OK);
    EXPECT_EQ(pel(50, 50), c.centre ? kRed : kWhite);
    if (c.centre) {
      EXPECT_EQ(pel(c.inside.x, c.inside.y), kRed);
    }
    EXPECT_EQ(pel(c.on_rim.x, c.on_rim.y), kRed);
    EXPECT_EQ(pel(c.outside.x, c.outside.y), kWhite);
    POINTL pos{};
    GpiQueryCurrentPosition(hps_, &pos);
    EXPECT_EQ(pos.x, 50);  // a full arc leaves the position at its centre
    EXPECT_EQ(pos.y, 50);
  }
  ARCPARAMS back{};
  ASSERT_TRUE(GpiQueryArcParams(hps_, &back));
  EXPECT_EQ(back.lP, 1);
  EXPECT_EQ(GpiFullArc(hps_, 99, MAKEFIXED(1, 0)), GPI_ERROR);
  EXPECT_EQ(GpiFullArc(hps_, DRO_FILL, -1), GPI_ERROR);
  EXPECT_FALSE(GpiSetArcParams(hps_, nullptr));
}

TEST_F(Shapes, PartialArcRunsFromTheCurrentPositionAndMovesToItsEnd) {
  // A quarter from 0 to 90 degrees around (50, 50), radius 20, starting
  // with a line from (10, 50).
  POINTL from{10, 50}, centre{50, 50};
  GpiMove(hps_, &from);
  GpiSetColor(hps_, kBlue);
  ASSERT_EQ(GpiPartialArc(hps_, &centre, MAKEFIXED(20, 0), MAKEFIXED(0, 0), MAKEFIXED(90, 0)),
            GPI_OK);
  POINTL pos{};
  GpiQueryCurrentPosition(hps_, &pos);
  EXPECT_EQ(pos.x, 50);
  EXPECT_EQ(pos.y, 70);
  EXPECT_EQ(pel(30, 50), kBlue);   // the line to the start (70, 50)
  EXPECT_EQ(pel(64, 64), kBlue);   // on the arc at 45 degrees
  EXPECT_EQ(pel(36, 64), kWhite);  // the other quarter
  EXPECT_EQ(pel(55, 55), kWhite);  // an outline, not a fill
  EXPECT_EQ(GpiPartialArc(hps_, nullptr, MAKEFIXED(1, 0), 0, 0), GPI_ERROR);
}

// ---- Paths --------------------------------------------------------------------------------

TEST_F(Shapes, APathDrawsNothingUntilFilledAndIsUsedUp) {
  const POINTL tri[3] = {{20, 10}, {80, 10}, {50, 70}};
  GpiSetColor(hps_, kRed);
  ASSERT_TRUE(GpiBeginPath(hps_, 1));
  EXPECT_FALSE(GpiBeginPath(hps_, 1));  // one at a time
  GpiMove(hps_, &tri[0]);
  GpiPolyLine(hps_, 2, &tri[1]);
  EXPECT_TRUE(GpiCloseFigure(hps_));
  EXPECT_EQ(pel(50, 10), kWhite);                             // collected, not drawn
  EXPECT_EQ(GpiFillPath(hps_, 1, FPATH_WINDING), GPI_ERROR);  // not ended yet
  ASSERT_TRUE(GpiEndPath(hps_));
  EXPECT_EQ(GpiFillPath(hps_, 2, FPATH_WINDING), GPI_ERROR);
  ASSERT_EQ(GpiFillPath(hps_, 1, FPATH_WINDING), GPI_OK);
  EXPECT_EQ(pel(50, 30), kRed);
  EXPECT_EQ(pel(25, 60), kWhite);
  EXPECT_EQ(pel(50, 75), kWhite);
  EXPECT_EQ(GpiFillPath(hps_, 1, FPATH_WINDING), GPI_ERROR);  // used up
  EXPECT_EQ(GpiStrokePath(hps_, 1, 0), GPI_ERROR);
  EXPECT_FALSE(GpiEndPath(hps_));
  EXPECT_FALSE(GpiCloseFigure(hps_));
}

TEST_F(Shapes, FillRulesDecideTheHoleOfNestedFigures) {
  const struct Case {
    LONG rule;
    LONG middle;
  } cases[] = {{FPATH_ALTERNATE, kWhite}, {FPATH_WINDING, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    fill(RECTL{0, 0, 120, 100}, kWhite);
    GpiSetColor(hps_, kRed);
    GpiBeginPath(hps_, 1);
    // Two boxes, the same way round, one inside the other.
    box(POINTL{10, 10}, POINTL{90, 90});
    box(POINTL{30, 30}, POINTL{70, 70});
    GpiEndPath(hps_);
    ASSERT_EQ(GpiFillPath(hps_, 1, c.rule), GPI_OK);
    EXPECT_EQ(pel(20, 50), kRed);
    EXPECT_EQ(pel(50, 50), c.middle);
    EXPECT_EQ(pel(95, 50), kWhite);
  }
  EXPECT_EQ(GpiFillPath(hps_, 1, 5), GPI_ERROR);
}

TEST_F(Shapes, StrokedPathsTakeTheGeometricWidthEndsAndJoins) {
  const struct Case {
    LONG end;
    LONG join;
    LONG past_end;    // the pel 2 beyond the line's end
    LONG past_joint;  // outside the corner, 2 out on its diagonal
  } cases[] = {{LINEEND_FLAT, LINEJOIN_BEVEL, kWhite, kWhite},
               {LINEEND_SQUARE, LINEJOIN_MITRE, kRed, kRed},
               {LINEEND_ROUND, LINEJOIN_ROUND, kRed, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    fill(RECTL{0, 0, 120, 100}, kWhite);
    GpiSetColor(hps_, kRed);
    ASSERT_TRUE(GpiSetLineWidthGeom(hps_, 7));
    ASSERT_TRUE(GpiSetLineEnd(hps_, c.end));
    ASSERT_TRUE(GpiSetLineJoin(hps_, c.join));
    // An L: from (20, 50) right to (80, 50), then up to (80, 90).
    const POINTL pts[2] = {{80, 50}, {80, 90}};
    POINTL start{20, 50};
    GpiBeginPath(hps_, 1);
    GpiMove(hps_, &start);
    GpiPolyLine(hps_, 2, pts);
    GpiEndPath(hps_);
    ASSERT_EQ(GpiStrokePath(hps_, 1, 0), GPI_OK);
    EXPECT_EQ(pel(50, 53), kRed);  // 3 pels each side of row 50
    EXPECT_EQ(pel(50, 47), kRed);
    EXPECT_EQ(pel(50, 54), kWhite);
    EXPECT_EQ(pel(50, 46), kWhite);
    EXPECT_EQ(pel(18, 50), c.past_end);
    EXPECT_EQ(pel(82, 48), c.past_joint);
  }
  EXPECT_EQ(GpiQueryLineWidthGeom(hps_), 7);
  EXPECT_EQ(GpiQueryLineEnd(hps_), LINEEND_ROUND);
  EXPECT_EQ(GpiQueryLineJoin(hps_), LINEJOIN_ROUND);
  EXPECT_FALSE(GpiSetLineWidthGeom(hps_, -1));
  EXPECT_FALSE(GpiSetLineEnd(hps_, 9));
  EXPECT_FALSE(GpiSetLineJoin(hps_, 9));
  EXPECT_EQ(GpiQueryLineEnd(hps_), LINEEND_ROUND);
}

TEST_F(Shapes, InvertedPathFillTwiceLeavesThePelsAsTheyWere) {
  fill(RECTL{0, 0, 60, 100}, kTeal);
  GpiSetMix(hps_, FM_INVERT);
  for (int i = 0; i < 2; ++i) {
    POINTL c{60, 50};
    GpiBeginPath(hps_, 1);
    GpiMove(hps_, &c);
    GpiFullArc(hps_, DRO_FILL, MAKEFIXED(30, 0));
    GpiEndPath(hps_);
    ASSERT_EQ(GpiFillPath(hps_, 1, FPATH_WINDING), GPI_OK);
    EXPECT_EQ(pel(50, 50), i == 0 ? 0xFFFFFF - kTeal : kTeal);
    EXPECT_EQ(pel(70, 50), i == 0 ? kBlack : kWhite);
  }
}

TEST_F(Shapes, ShapesStayInsideTheirWindow) {
  // A child at (20, 20) of 40 x 30, drawn into far beyond its edges.
  HWND c = WinCreateWindow(w_, WC_STATIC, "", WS_VISIBLE | SS_BKGNDRECT, 20, 20, 40, 30, w_,
                           HWND_TOP, 5, nullptr, nullptr);
  ASSERT_NE(c, 0u);
  pmtest::pump(hab_);
  fill(RECTL{0, 0, 120, 100}, kWhite);
  HPS hps = WinGetPS(c);
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  GpiSetColor(hps, kBlue);
  POINTL centre{20, 15};
  GpiMove(hps, &centre);
  GpiFullArc(hps, DRO_FILL, MAKEFIXED(60, 0));
  GpiSetLineWidthGeom(hps, 10);
  POINTL a{-50, 15}, b{200, 15};
  GpiBeginPath(hps, 1);
  GpiMove(hps, &a);
  GpiLine(hps, &b);
  GpiEndPath(hps);
  GpiStrokePath(hps, 1, 0);
  WinReleasePS(hps);
  EXPECT_EQ(pel(20, 20), kBlue);
  EXPECT_EQ(pel(59, 49), kBlue);
  EXPECT_EQ(pel(19, 35), kWhite);
  EXPECT_EQ(pel(60, 35), kWhite);
  EXPECT_EQ(pel(40, 50), kWhite);
  EXPECT_EQ(pel(40, 19), kWhite);
}

TEST_F(Shapes, OutlandishSizesAreDrawnOrRefusedWithoutRunningAway) {
  // A pen far wider than any screen, with round ends, from far away.
  GpiSetColor(hps_, kRed);
  GpiSetLineWidthGeom(hps_, 0x7FFFFFFF);
  GpiSetLineEnd(hps_, LINEEND_ROUND);
  POINTL far{-0x40000000, 50}, near{60, 50};
  GpiBeginPath(hps_, 1);
  GpiMove(hps_, &far);
  GpiLine(hps_, &near);
  GpiEndPath(hps_);
  EXPECT_EQ(GpiStrokePath(hps_, 1, 0), GPI_OK);
  EXPECT_EQ(pel(119, 99), kRed);

  // The biggest ellipse there is, and the longest sweep.
  fill(RECTL{0, 0, 120, 100}, kWhite);
  const ARCPARAMS huge{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  GpiSetArcParams(hps_, &huge);
  POINTL centre{60, 50};
  GpiMove(hps_, &centre);
  EXPECT_EQ(GpiFullArc(hps_, DRO_FILL, 0x7FFFFFFF), GPI_OK);
  EXPECT_EQ(pel(0, 0), kRed);
  const ARCPARAMS unit{1, 1, 0, 0};
  GpiSetArcParams(hps_, &unit);
  EXPECT_EQ(GpiPartialArc(hps_, &centre, MAKEFIXED(10, 0), 0, MAKEFIXED(32767, 0)), GPI_OK);

  // A rounded box and a filled rectangle a thousand million pels across.
  fill(RECTL{0, 0, 120, 100}, kWhite);
  GpiSetColor(hps_, kBlue);
  POINTL low{-0x40000000, -0x40000000}, high{0x40000000, 0x40000000};
  GpiMove(hps_, &low);
  EXPECT_EQ(GpiBox(hps_, DRO_OUTLINEFILL, &high, 200, 200), GPI_OK);
  EXPECT_EQ(pel(0, 0), kBlue);
  EXPECT_EQ(pel(119, 99), kBlue);
  fill(RECTL{-0x40000000, -0x40000000, 0x40000000, 0x40000000}, kTeal);
  EXPECT_EQ(pel(60, 50), kTeal);

  // A path that would never end is cut off and refused, and can still be used.
  fill(RECTL{0, 0, 120, 100}, kWhite);
  GpiSetColor(hps_, kRed);
  GpiSetLineWidthGeom(hps_, 1);
  GpiBeginPath(hps_, 1);
  POINTL zigzag[2] = {{10, 10}, {20, 20}};
  GpiMove(hps_, &zigzag[0]);
  LONG result = GPI_OK;
  for (int i = 0; i < (1 << 19) && result == GPI_OK; ++i) result = GpiPolyLine(hps_, 2, zigzag);
  EXPECT_EQ(result, GPI_ERROR);
  EXPECT_TRUE(GpiCloseFigure(hps_));
  EXPECT_TRUE(GpiEndPath(hps_));
  EXPECT_EQ(GpiStrokePath(hps_, 1, 0), GPI_OK);
  EXPECT_EQ(pel(15, 15), kRed);
}

// ---- Bitmaps ------------------------------------------------------------------------------

// Bitmap 100 of the test resources is 4 x 2, its left half red and its
// right half blue; bitmap 101 is 2 x 2, its top row red, its bottom blue.
TEST_F(Shapes, BitBltStretchesByWholeNumbersPelForPel) {
  HBITMAP split = GpiLoadBitmap(hps_, 0, 100, 0, 0);
  HBITMAP updown = GpiLoadBitmap(hps_, 0, 101, 0, 0);
  ASSERT_NE(split, 0u);
  ASSERT_NE(updown, 0u);
  const POINTL twice[4] = {{10, 10}, {18, 14}, {0, 0}, {4, 2}};
  ASSERT_EQ(GpiWCBitBlt(hps_, split, 4, twice, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  for (LONG y = 10; y < 14; ++y)
    for (LONG x = 10; x < 18; ++x) EXPECT_EQ(pel(x, y), x < 14 ? kRed : kBlue) << x << "," << y;
  EXPECT_EQ(pel(18, 12), kWhite);
  EXPECT_EQ(pel(9, 12), kWhite);
  EXPECT_EQ(pel(12, 14), kWhite);
  // Three times as high, twice as wide: the top rows stay on top.
  const POINTL tall[4] = {{30, 10}, {34, 16}, {0, 0}, {2, 2}};
  ASSERT_EQ(GpiWCBitBlt(hps_, updown, 4, tall, ROP_SRCCOPY, BBO_OR), GPI_OK);
  for (LONG y = 10; y < 16; ++y) EXPECT_EQ(pel(31, y), y >= 13 ? kRed : kBlue) << y;
  // Part of the source: the blue half only.
  const POINTL part[4] = {{40, 10}, {46, 16}, {2, 0}, {4, 2}};
  ASSERT_EQ(GpiWCBitBlt(hps_, split, 4, part, ROP_SRCCOPY, BBO_AND), GPI_OK);
  EXPECT_EQ(pel(40, 10), kBlue);
  EXPECT_EQ(pel(45, 15), kBlue);
  GpiDeleteBitmap(split);
  GpiDeleteBitmap(updown);
}

TEST_F(Shapes, BitBltToABrokenSizeBlendsInsideTheTargetOnly) {
  HBITMAP split = GpiLoadBitmap(hps_, 0, 100, 0, 0);
  ASSERT_NE(split, 0u);
  // 4 x 2 into 10 x 5: two and a half times.
  const POINTL points[4] = {{10, 10}, {20, 15}, {0, 0}, {4, 2}};
  ASSERT_EQ(GpiWCBitBlt(hps_, split, 4, points, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  const LONG left = pel(12, 12), right = pel(17, 12), middle = pel(15, 12);
  EXPECT_GT(channel(left, 16), 200);
  EXPECT_LT(channel(left, 0), 60);
  EXPECT_GT(channel(right, 0), 200);
  EXPECT_LT(channel(right, 16), 60);
  // Where the halves meet, some of each.
  EXPECT_GT(channel(middle, 16), 40);
  EXPECT_GT(channel(middle, 0), 40);
  for (LONG x = 8; x < 22; ++x) {
    EXPECT_EQ(pel(x, 9), kWhite) << x;
    EXPECT_EQ(pel(x, 15), kWhite) << x;
  }
  for (LONG y = 10; y < 15; ++y) {
    EXPECT_EQ(pel(9, y), kWhite) << y;
    EXPECT_EQ(pel(20, y), kWhite) << y;
  }
  GpiDeleteBitmap(split);
}

TEST_F(Shapes, BitBltRefusesWhatItCannotCopy) {
  HBITMAP split = GpiLoadBitmap(hps_, 0, 100, 0, 0);
  ASSERT_NE(split, 0u);
  const POINTL ok[4] = {{0, 0}, {4, 2}, {0, 0}, {4, 2}};
  const POINTL outside[4] = {{0, 0}, {4, 2}, {0, 0}, {5, 2}};
  const struct Case {
    HBITMAP hbm;
    LONG count;
    const POINTL* points;
    LONG rop;
    ULONG options;
  } cases[] = {{split, 3, ok, ROP_SRCCOPY, BBO_IGNORE},
               {split, 4, nullptr, ROP_SRCCOPY, BBO_IGNORE},
               {split, 4, outside, ROP_SRCCOPY, BBO_IGNORE},
               {split, 4, ok, 0x55, BBO_IGNORE},
               {split, 4, ok, ROP_SRCCOPY, 99},
               {0x12345, 4, ok, ROP_SRCCOPY, BBO_IGNORE}};
  for (const Case& c : cases)
    EXPECT_EQ(GpiWCBitBlt(hps_, c.hbm, c.count, c.points, c.rop, c.options), GPI_ERROR);
  EXPECT_EQ(GpiWCBitBlt(0, split, 4, ok, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
  EXPECT_EQ(pel(1, 1), kWhite);
  GpiDeleteBitmap(split);
}

TEST_F(Shapes, APointerLendsItsPictureAsABitmap) {
  // Pointer 1 of the test resources: 4 x 4 black, hot spot (1, 2) from the
  // lower left.
  HPOINTER ptr = WinLoadPointer(HWND_DESKTOP, 0, 1);
  ASSERT_NE(ptr, 0u);
  POINTERINFO info{};
  ASSERT_TRUE(WinQueryPointerInfo(ptr, &info));
  EXPECT_EQ(info.xHotspot, 1);
  EXPECT_EQ(info.yHotspot, 2);
  ASSERT_NE(info.hbmColor, 0u);
  SIZEL size{};
  ASSERT_TRUE(GpiQueryBitmapSize(info.hbmColor, &size));
  EXPECT_EQ(size.cx, 4);
  EXPECT_EQ(size.cy, 4);
  EXPECT_FALSE(GpiDeleteBitmap(info.hbmColor));  // the pointer's own
  POINTERINFO again{};
  ASSERT_TRUE(WinQueryPointerInfo(ptr, &again));
  EXPECT_EQ(again.hbmColor, info.hbmColor);

  const POINTL points[4] = {{10, 10}, {18, 18}, {0, 0}, {4, 4}};
  ASSERT_EQ(GpiWCBitBlt(hps_, info.hbmColor, 4, points, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  EXPECT_EQ(pel(10, 10), kBlack);
  EXPECT_EQ(pel(17, 17), kBlack);
  EXPECT_EQ(pel(18, 17), kWhite);
  EXPECT_EQ(pel(17, 18), kWhite);

  EXPECT_FALSE(WinQueryPointerInfo(WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE), &info));
  EXPECT_FALSE(WinQueryPointerInfo(ptr, nullptr));
  WinDestroyPointer(ptr);
  EXPECT_FALSE(WinQueryPointerInfo(ptr, &info));
}

}  // namespace
