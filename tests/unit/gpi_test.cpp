// Presentation spaces on the null driver: shapes and fills read back pixel
// by pixel, clipping between windows, colour modes, text placement, fonts,
// bitmaps from the embedded resources and stale handles.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gpi/color.h"
#include "gpi/font.h"
#include "gpi/png.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "win/internal.h"
#include "win/resource.h"

namespace {

// These constants use the 0xRRGGBB layout that pel() returns, so they compare directly with a
// pixel read back. As drawing colours they suit only a PS in RGB mode; in index mode they are out
// of the table, so tests there draw with CLR_ values.
constexpr LONG kWhite = 0xFFFFFF;
constexpr LONG kRed = 0xFF0000;
constexpr LONG kGreen = 0x00FF00;
constexpr LONG kBlue = 0x0000FF;

// What the window proc of class "GpiPaint" does, set per test.
struct PaintScript {
  bool erase = false;  // WM_ERASEBACKGROUND answer
  LONG fill = -1;      // RGB filled over the whole window in WM_PAINT, -1 none
  // Starts at -1 in each field, a rectangle no real paint reports, so a paint that never ran
  // cannot pass for one at 0,0.
  RECTL paint_rect{-1, -1, -1, -1};
  bool erase_hps_valid = false;
  int paints = 0;
  HPS own = NULLHANDLE;  // handed to WinBeginPaint when set
};
// This is the only channel between a test and paint_proc. A test fills it in before it invalidates
// and pumps, because the window proc reads it while the message is being dispatched.
PaintScript g_script;

// Acts on g_script and notes what it saw there; the tests do the checking once pump() returns.
MRESULT EXPENTRY paint_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: {
      RECTL rc;
      HPS hps = WinBeginPaint(hwnd, g_script.own, &rc);
      g_script.paint_rect = rc;
      ++g_script.paints;
      if (g_script.fill >= 0) {
        // A PS made by WinBeginPaint starts in index mode, where an RGB fill would be refused. A
        // PS from the caller is left as it came, so the test can tell whether its own mode
        // survived the paint.
        if (g_script.own == NULLHANDLE) GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        // Deliberately larger than any test window: only the clipping set up by WinBeginPaint
        // limits the fill to the update area.
        RECTL all{-1000, -1000, 1000, 1000};
        WinFillRect(hps, &all, g_script.fill);
      }
      WinEndPaint(hps);
      return nullptr;
    }
    case WM_ERASEBACKGROUND:
      // GpiQueryColor answers CLR_ERROR for a handle that is not a live PS, which makes it a cheap
      // probe of the handle passed in mp1. The macro only turns the message parameter back into a
      // handle.
      g_script.erase_hps_valid =
          GpiQueryColor(HWNDFROMMP(mp1)) != CLR_ERROR && static_cast<const RECTL*>(mp2) != nullptr;
      return MRFROMLONG(g_script.erase ? TRUE : FALSE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Message queue and window classes are made once for the suite, while windows belong to a single
// test. Tests create a window with top(), draw through a PS and read the result back with pel() or
// ink().
class Gpi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a PM_DRIVER already set in the environment, so the suite can be
    // run on another driver. It must come before WinInitialize.
    setenv("PM_DRIVER", "null", 0);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "T", WinDefWindowProc, 0, 0));
    ASSERT_TRUE(WinRegisterClass(hab_, "GpiPaint", paint_proc, 0, 0));
  }

  void SetUp() override { g_script = PaintScript{}; }

  // Destroys only the windows that top() recorded; children go with their parent. A test that
  // destroys such a window itself has to take it out of windows_ first.
  void TearDown() override {
    for (HWND w : windows_) WinDestroyWindow(w);
  }

  HWND top(LONG cx, LONG cy, const char* cls = "T") {
    HWND w = WinCreateWindow(HWND_DESKTOP, cls, "", WS_VISIBLE, 20, 20, cx, cy, 0, HWND_TOP, 1,
                             nullptr, nullptr);
    EXPECT_NE(w, 0u);
    windows_.push_back(w);
    // Handles the messages left over from creation now, so that a first paint does not land later
    // on top of what the test has drawn.
    pump();
    return w;
  }

  // Not recorded in windows_, because destroying the parent takes the child along.
  static HWND child(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG id = 2) {
    HWND w = WinCreateWindow(parent, "T", "", WS_VISIBLE, x, y, cx, cy, parent, HWND_TOP, id,
                             nullptr, nullptr);
    EXPECT_NE(w, 0u);
    return w;
  }

  // WinPeekMsg does not wait, so this returns as soon as the queue is empty. Invalidated windows
  // get their WM_PAINT from here.
  static void pump() {
    QMSG q;
    while (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
  }

  // Fills the whole window with one RGB colour.
  static void clear(HWND w, LONG rgb) {
    // Uses a PS of its own, so the switch to RGB mode does not touch a PS the test is holding.
    // ColourModesAndTables depends on that: it calls clear() between fills on an index-mode PS.
    HPS hps = WinGetPS(w);
    ASSERT_NE(hps, 0u);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL all{0, 0, 10000, 10000};
    WinFillRect(hps, &all, rgb);
    WinReleasePS(hps);
  }

  // The RGB of a window's pixel (window coordinates) on its top-level surface.
  static LONG pel(HWND w, LONG x, LONG y) {
    // Gives -1 when there is no surface or the point lies outside it. Real pixels are masked to 24
    // bits, so -1 cannot be confused with a colour.
    pm::win::PaintTarget t;
    if (!pm::win::paint_target(w, t) || !t.surface) return -1;
    // Drawing still pending has to reach the pixel memory before the bytes are read directly.
    t.surface.flush();
    // Window coordinates grow upwards from the bottom left, surface rows downwards from the top.
    // For a child at 10,10 in a window 50 high, its pel 0,0 is column 10 and row 50 - 1 - 10 = 39.
    int dx = t.origin.x + x, dy = t.top_cy - 1 - (t.origin.y + y);
    LONG rgb = -1;
    if (dx >= 0 && dy >= 0 && dx < t.surface.width() && dy < t.surface.height()) {
      // The stride is in bytes, so the row is found on a byte pointer and only then read as 32-bit
      // pixels.
      const unsigned char* row = t.surface.data() + static_cast<size_t>(dy) * t.surface.stride();
      uint32_t px = reinterpret_cast<const uint32_t*>(row)[dx];
      rgb = static_cast<LONG>(px & 0xFFFFFF);
    }
    return rgb;
  }

  // Bounds of every pixel of a window that is not the background colour.
  static RECTL ink(HWND w, LONG cx, LONG cy, LONG background) {
    // Starts inside out, so the first pixel found sets all four sides. Right and top are
    // exclusive: a single pel at 3,4 gives {3, 4, 4, 5}. With no ink the result stays {cx, cy, -1,
    // -1}, which callers use as the sign of an untouched window.
    RECTL r{cx, cy, -1, -1};
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x)
        if (pel(w, x, y) != background) {
          r.xLeft = std::min(r.xLeft, x);
          r.yBottom = std::min(r.yBottom, y);
          r.xRight = std::max(r.xRight, x + 1);
          r.yTop = std::max(r.yTop, y + 1);
        }
    return r;
  }

  // Takes a desktop PS, so no window is needed. The checks are EXPECT because ASSERT does not
  // compile in a function that returns a value; after a failure the metrics may be all zero.
  static FONTMETRICS metrics_of(const char* font) {
    FONTMETRICS fm{};
    HPS hps = WinGetPS(HWND_DESKTOP);
    EXPECT_TRUE(pm::gpi::set_font(hps, font)) << font;
    EXPECT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    WinReleasePS(hps);
    return fm;
  }

  // Measures the advance, the distance to where a following string would start, and not the width
  // of the ink.
  static LONG text_width(HPS hps, const char* s) {
    POINTL box[TXTBOX_COUNT];
    EXPECT_TRUE(GpiQueryTextBox(hps, static_cast<LONG>(std::strlen(s)), s, TXTBOX_COUNT, box));
    return box[TXTBOX_CONCAT].x;
  }

  static inline HAB hab_ = 0;
  static inline HMQ hmq_ = 0;
  std::vector<HWND> windows_;
};

TEST_F(Gpi, BoxesCoverTheirCornersInclusively) {
  struct Case {
    LONG control;
    bool interior;
  } cases[] = {{DRO_OUTLINE, false}, {DRO_FILL, true}, {DRO_OUTLINEFILL, true}};
  HWND w = top(30, 20);
  for (const Case& c : cases) {
    clear(w, kWhite);
    HPS hps = WinGetPS(w);
    GpiSetColor(hps, CLR_RED);
    // The current position is one corner and b the opposite one, and both belong to the box: x 5
    // to 14 and y 4 to 10 make 10 by 7 pels.
    POINTL a{5, 4}, b{14, 10};
    GpiMove(hps, &a);
    EXPECT_EQ(GpiBox(hps, c.control, &b, 0, 0), GPI_OK);
    WinReleasePS(hps);
    // Scans the whole window, so a stray pixel outside the box fails as surely as a missing one
    // inside.
    for (LONG y = 0; y < 20; ++y)
      for (LONG x = 0; x < 30; ++x) {
        bool inside = x >= 5 && x <= 14 && y >= 4 && y <= 10;
        bool edge = inside && (x == 5 || x == 14 || y == 4 || y == 10);
        bool want = c.interior ? inside : edge;
        ASSERT_EQ(pel(w, x, y), want ? kRed : kWhite)
            << "control " << c.control << " at " << x << "," << y;
      }
  }
}

TEST_F(Gpi, RoundedBoxCutsItsCornersOnly) {
  HWND w = top(30, 30);
  clear(w, kWhite);
  HPS hps = WinGetPS(w);
  GpiSetColor(hps, CLR_BLUE);
  // The box runs from 2 to 21 on both axes. Column and row 11 are about halfway, well clear of the
  // rounded corners, so the sides must be straight there.
  POINTL a{2, 2}, b{21, 21};
  GpiMove(hps, &a);
  EXPECT_EQ(GpiBox(hps, DRO_OUTLINE, &b, 10, 10), GPI_OK);
  WinReleasePS(hps);
  EXPECT_EQ(pel(w, 2, 2), kWhite);  // the corner is rounded away
  EXPECT_EQ(pel(w, 11, 2), kBlue);  // the middle of each side stays
  EXPECT_EQ(pel(w, 2, 11), kBlue);
  EXPECT_EQ(pel(w, 21, 11), kBlue);
  EXPECT_EQ(pel(w, 11, 21), kBlue);
  EXPECT_EQ(pel(w, 11, 11), kWhite);  // outline only
}

TEST_F(Gpi, FillRectExcludesRightAndTopEdges) {
  HWND w = top(20, 20);
  clear(w, kWhite);
  HPS hps = WinGetPS(w);
  // Unlike GpiBox, the right and top sides are left out: this covers x 2 to 5 and y 3 to 7, 4 by 5
  // pels.
  RECTL r{2, 3, 6, 8};
  EXPECT_TRUE(WinFillRect(hps, &r, CLR_BLUE));
  WinReleasePS(hps);
  for (LONG y = 0; y < 12; ++y)
    for (LONG x = 0; x < 10; ++x)
      ASSERT_EQ(pel(w, x, y), (x >= 2 && x < 6 && y >= 3 && y < 8) ? kBlue : kWhite)
          << x << "," << y;
}

TEST_F(Gpi, LinesIncludeBothEndsAndMoveThePosition) {
  // Covers horizontal lines in both directions, a vertical, an exact diagonal, and one shallow and
  // one steep slope, so either axis gets to be the major one.
  struct Case {
    POINTL from, to;
  } cases[] = {
      {{2, 2}, {20, 2}},  {{20, 3}, {2, 3}},  {{4, 1}, {4, 18}},
      {{1, 1}, {18, 18}}, {{2, 17}, {22, 5}}, {{10, 1}, {13, 18}},
  };
  HWND w = top(25, 20);
  for (const Case& c : cases) {
    clear(w, kWhite);
    HPS hps = WinGetPS(w);
    GpiSetColor(hps, CLR_RED);
    GpiMove(hps, &c.from);
    EXPECT_EQ(GpiLine(hps, &c.to), GPI_OK);
    POINTL now{};
    GpiQueryCurrentPosition(hps, &now);
    WinReleasePS(hps);
    EXPECT_EQ(now.x, c.to.x);
    EXPECT_EQ(now.y, c.to.y);
    EXPECT_EQ(pel(w, c.from.x, c.from.y), kRed);
    EXPECT_EQ(pel(w, c.to.x, c.to.y), kRed);
    // One pel per step along the major axis, none outside the bounding box.
    LONG major = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
    LONG count = 0;
    for (LONG y = 0; y < 20; ++y)
      for (LONG x = 0; x < 25; ++x)
        if (pel(w, x, y) == kRed) {
          ++count;
          EXPECT_TRUE(x >= std::min(c.from.x, c.to.x) && x <= std::max(c.from.x, c.to.x) &&
                      y >= std::min(c.from.y, c.to.y) && y <= std::max(c.from.y, c.to.y))
              << x << "," << y;
        }
    EXPECT_EQ(count, major + 1) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
  }
}

TEST_F(Gpi, PolyLineDrawsASunkenBorder) {
  // The 3-D border of a text field: two segments in one colour, two in another.
  HWND w = top(12, 8);
  clear(w, 0x808080);
  HPS hps = WinGetPS(w);
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  // The points run up the left side, along the top, down the right side and back along the bottom.
  // GpiPolyLine starts from the current position, so each call is given only the two points that
  // follow it.
  POINTL p[5] = {{0, 0}, {0, 7}, {11, 7}, {11, 0}, {0, 0}};
  GpiSetColor(hps, kBlue);
  GpiMove(hps, &p[0]);
  GpiPolyLine(hps, 2, &p[1]);
  GpiSetColor(hps, kWhite);
  GpiMove(hps, &p[2]);
  GpiPolyLine(hps, 2, &p[3]);
  WinReleasePS(hps);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 12; ++x) {
      LONG want = 0x808080;
      if (x == 0 || y == 7) want = kBlue;
      if (x == 11 || y == 0) want = kWhite;  // drawn second, over P2 and P0
      ASSERT_EQ(pel(w, x, y), want) << x << "," << y;
    }
}

TEST_F(Gpi, DrawingIsClippedToTheVisibleWindow) {
  HWND parent = top(60, 50);
  HWND kid = child(parent, 10, 10, 20, 20);
  clear(parent, kWhite);
  clear(kid, kGreen);
  // The child covers 10 to 29 in its parent, so 30,30 is the first pel past its corner and 5,5
  // lies before it.
  EXPECT_EQ(pel(parent, 5, 5), kWhite);  // the child's fill stayed in the child
  EXPECT_EQ(pel(parent, 30, 30), kWhite);
  EXPECT_EQ(pel(kid, 0, 0), kGreen);
  EXPECT_EQ(pel(kid, 19, 19), kGreen);

  // The child has no style but WS_VISIBLE, and the parent's PS must still leave its area alone.
  HPS hps = WinGetPS(parent);
  RECTL all{-5, -5, 100, 100};
  WinFillRect(hps, &all, CLR_RED);
  GpiSetColor(hps, CLR_BLUE);
  POINTL a{0, 20}, b{59, 20};  // a line right through the child
  GpiMove(hps, &a);
  GpiLine(hps, &b);
  WinReleasePS(hps);
  EXPECT_EQ(pel(parent, 9, 9), kRed);
  EXPECT_EQ(pel(parent, 30, 30), kRed);
  EXPECT_EQ(pel(parent, 9, 20), kBlue);
  EXPECT_EQ(pel(parent, 30, 20), kBlue);
  // Row 10 of the child is row 20 of the parent, the very row the blue line runs along.
  for (LONG x = 0; x < 20; ++x) EXPECT_EQ(pel(kid, x, 10), kGreen) << x;
  EXPECT_EQ(pel(kid, 0, 0), kGreen);
  EXPECT_EQ(pel(kid, 19, 19), kGreen);
}

TEST_F(Gpi, BeginPaintClipsToTheUpdateAreaAndErases) {
  HWND w = top(40, 30, "GpiPaint");
  // Green stands for whatever was there before; pixels that stay green show where the paint was
  // clipped.
  clear(w, kGreen);
  RECTL upd{0, 0, 10, 8};
  g_script.fill = kRed;
  WinInvalidateRect(w, &upd, FALSE);
  pump();
  // Only a lower bound, because the pump inside top() may already have counted a first paint.
  ASSERT_GE(g_script.paints, 1);
  EXPECT_EQ(g_script.paint_rect.xLeft, 0);
  EXPECT_EQ(g_script.paint_rect.yBottom, 0);
  EXPECT_EQ(g_script.paint_rect.xRight, 10);
  EXPECT_EQ(g_script.paint_rect.yTop, 8);
  // Probes the last pel inside the update area, then the first one past its right side and past
  // its top.
  EXPECT_EQ(pel(w, 9, 7), kRed);
  EXPECT_EQ(pel(w, 10, 7), kGreen);
  EXPECT_EQ(pel(w, 9, 8), kGreen);
  EXPECT_TRUE(g_script.erase_hps_valid);

  // An erase answered TRUE fills the update area with the window colour.
  g_script.fill = -1;
  g_script.erase = true;
  RECTL upd2{20, 10, 30, 20};
  WinInvalidateRect(w, &upd2, FALSE);
  pump();
  LONG window = WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOW, 0);
  EXPECT_EQ(pel(w, 20, 10), window);
  EXPECT_EQ(pel(w, 29, 19), window);
  EXPECT_EQ(pel(w, 30, 19), kGreen);
  EXPECT_EQ(pel(w, 9, 7), kRed);

  // A PS of the caller's keeps its colour mode through the paint and lives on.
  HPS own = WinGetPS(w);
  GpiCreateLogColorTable(own, 0, LCOLF_RGB, 0, 0, nullptr);
  // Resets the script so that the erase answer from the step before does not carry over.
  g_script = PaintScript{};
  g_script.own = own;
  g_script.fill = kBlue;
  RECTL upd3{30, 0, 35, 5};
  WinInvalidateRect(w, &upd3, FALSE);
  pump();
  EXPECT_EQ(pel(w, 30, 0), kBlue);
  EXPECT_EQ(pel(w, 35, 0), kGreen);
  RECTL all{0, 0, 40, 30};
  EXPECT_TRUE(WinFillRect(own, &all, kRed));  // the whole window again
  EXPECT_EQ(pel(w, 39, 29), kRed);
  // WinEndPaint does not use up a PS the caller supplied, so releasing it is still the caller's
  // job and must succeed.
  EXPECT_TRUE(WinReleasePS(own));
}

TEST_F(Gpi, ColourModesAndTables) {
  HWND w = top(10, 10);
  HPS hps = WinGetPS(w);
  RECTL r{0, 0, 10, 10};
  LONG sys_window = WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOW, 0);
  LONG sys_text = WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOWTEXT, 0);
  // A new PS reports the special values themselves and not the colours they resolve to.
  EXPECT_EQ(GpiQueryColor(hps), CLR_DEFAULT);
  EXPECT_EQ(GpiQueryBackColor(hps), CLR_BACKGROUND);

  struct Step {
    LONG colour;
    BOOL ok;
    LONG rgb;  // expected pixel when ok
  };
  // Index mode: table indices and the special values; RGB values are no index.
  const Step index_mode[] = {
      {CLR_BLUE, TRUE, kBlue},
      {CLR_PALEGRAY, TRUE, 0xCCCCCC},
      {CLR_DEFAULT, TRUE, sys_text},
      {CLR_BACKGROUND, TRUE, sys_window},
      {SYSCLR_WINDOW, TRUE, sys_window},
      {0x123456, FALSE, 0},
      {CLR_ERROR, FALSE, 0},
  };
  for (const Step& s : index_mode) {
    // A colour unlike the RGB values listed in the steps, so a fill that did nothing is not taken
    // for a good one.
    clear(w, 0x010203);
    EXPECT_EQ(WinFillRect(hps, &r, s.colour), s.ok) << s.colour;
    if (s.ok) {
      EXPECT_EQ(pel(w, 5, 5), s.rgb) << s.colour;
    }
    // Setting the drawing colour has to accept and refuse the same values as filling with them.
    EXPECT_EQ(GpiSetColor(hps, s.colour), s.ok) << s.colour;
  }

  // A loaded table changes what an index means.
  const LONG consec[] = {0x112233, 0x445566};
  // Loads two entries in a row from CLR_RED on: CLR_RED becomes 0x112233 and the next index,
  // CLR_PINK, becomes 0x445566.
  ASSERT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_CONSECRGB, CLR_RED, 2, consec));
  WinFillRect(hps, &r, CLR_PINK);
  EXPECT_EQ(pel(w, 5, 5), 0x445566);
  const LONG pairs[] = {40, 0xABCDEF};
  // The count is of array elements, not pairs: 2 elements make the single entry 40 = 0xABCDEF.
  ASSERT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_INDRGB, 0, 2, pairs));
  WinFillRect(hps, &r, 40);
  EXPECT_EQ(pel(w, 5, 5), 0xABCDEF);
  // Loads nothing new, but the reset flag drops the entries loaded above, so CLR_PINK is back to
  // its default 0xFF00FF.
  ASSERT_TRUE(GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr));
  WinFillRect(hps, &r, CLR_PINK);
  EXPECT_EQ(pel(w, 5, 5), 0xFF00FF);

  // RGB mode: values are colours; system colours still work.
  ASSERT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr));
  const Step rgb_mode[] = {
      {0x123456, TRUE, 0x123456},
      {CLR_BLUE, TRUE, CLR_BLUE},  // 2 is now almost black
      {SYSCLR_WINDOW, TRUE, sys_window},
      {0x1000000, FALSE, 0},
  };
  for (const Step& s : rgb_mode) {
    clear(w, 0x010203);
    EXPECT_EQ(WinFillRect(hps, &r, s.colour), s.ok) << s.colour;
    if (s.ok) {
      EXPECT_EQ(pel(w, 5, 5), s.rgb) << s.colour;
    }
  }
  EXPECT_TRUE(GpiSetColor(hps, 0x00FF00));
  EXPECT_EQ(GpiQueryColor(hps), 0x00FF00);
  // The pel is drawn in the current colour and read back as RGB, so one round trip checks both
  // calls.
  POINTL p{3, 3};
  GpiSetPel(hps, &p);
  EXPECT_EQ(GpiQueryPel(hps, &p), 0x00FF00);
  WinReleasePS(hps);

  // The colour table for presentation parameters.
  EXPECT_EQ(pm::gpi::index_to_rgb(CLR_PALEGRAY), 0xCCCCCC);
  EXPECT_EQ(pm::gpi::index_to_rgb(CLR_DARKBLUE), 0x000080);
  EXPECT_EQ(pm::gpi::index_to_rgb(SYSCLR_SHADOW), WinQuerySysColor(HWND_DESKTOP, SYSCLR_SHADOW, 0));
  EXPECT_EQ(pm::gpi::index_to_rgb(CLR_DEFAULT), sys_text);
  // The index just past CLR_PALEGRAY has no entry; -1 is the answer for a value that names no
  // colour.
  EXPECT_EQ(pm::gpi::index_to_rgb(CLR_PALEGRAY + 1), -1);
  EXPECT_EQ(pm::gpi::index_to_rgb(CLR_ERROR), -1);
}

TEST_F(Gpi, DrawTextPutsInkWhereTheFlagsSay) {
  const LONG cx = 200, cy = 60;
  HWND w = top(cx, cy);
  const RECTL box{20, 10, 180, 50};
  struct Case {
    ULONG flags;
    char h, v;  // l c r, t c b
  } cases[] = {
      {DT_LEFT | DT_TOP, 'l', 't'},       {DT_RIGHT | DT_VCENTER, 'r', 'c'},
      {DT_CENTER | DT_BOTTOM, 'c', 'b'},  {DT_RIGHT | DT_BOTTOM, 'r', 'b'},
      {DT_CENTER | DT_VCENTER, 'c', 'c'},
  };
  for (const Case& c : cases) {
    clear(w, kWhite);
    HPS hps = WinGetPS(w);
    RECTL rc = box;
    // A length of -1 means the string ends at its NUL, and the result is the number of characters
    // drawn, 5 for "Hello".
    EXPECT_EQ(WinDrawText(hps, -1, "Hello", &rc, CLR_BLACK, CLR_WHITE, c.flags), 5);
    RECTL ext = box;
    // With DT_QUERYEXTENT nothing is drawn; the rectangle passed in is overwritten with the area
    // the text would take. Each call therefore gets its own copy of box.
    WinDrawText(hps, -1, "Hello", &ext, CLR_BLACK, CLR_WHITE, c.flags | DT_QUERYEXTENT);
    WinReleasePS(hps);
    RECTL r = ink(w, cx, cy, kWhite);
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags);
    // Without ink, ink() returns xLeft 200 and xRight -1, so this stops before the placement
    // checks work on meaningless numbers.
    ASSERT_LT(r.xLeft, r.xRight) << "no ink";
    // Ink lies inside both the rectangle and the reported extent (with a
    // pixel of slack for glyph overhang).
    EXPECT_GE(r.xLeft, box.xLeft);
    EXPECT_LE(r.xRight, box.xRight);
    EXPECT_GE(r.yBottom, box.yBottom);
    EXPECT_LE(r.yTop, box.yTop);
    EXPECT_GE(r.xLeft, ext.xLeft - 1);
    EXPECT_LE(r.xRight, ext.xRight + 1);
    EXPECT_GE(r.yBottom, ext.yBottom);
    EXPECT_LE(r.yTop, ext.yTop);
    // The centre of the ink is compared with the centre of the box, 100 across and 30 up, give or
    // take 3 pels for the shape of the glyphs.
    LONG mid_x = (r.xLeft + r.xRight) / 2, mid_y = (r.yBottom + r.yTop) / 2;
    switch (c.h) {
      case 'l':
        EXPECT_LE(r.xLeft - box.xLeft, 3);
        break;
      case 'r':
        EXPECT_LE(box.xRight - r.xRight, 3);
        break;
      default:
        EXPECT_NEAR(mid_x, (box.xLeft + box.xRight) / 2, 3);
    }
    switch (c.v) {
      case 't':
        // Text is aligned by its character cell, not by its ink, so the gap to the edge may be
        // larger here than at the sides.
        EXPECT_LE(box.yTop - r.yTop, 5);
        break;
      case 'b':
        EXPECT_LE(r.yBottom - box.yBottom, 5);
        break;
      default:
        EXPECT_NEAR(mid_y, (box.yBottom + box.yTop) / 2, 3);
    }
    // The reported extent must touch the aligned edge exactly; only the ink gets some slack.
    if (c.h == 'r') {
      EXPECT_EQ(ext.xRight, box.xRight);
    }
    if (c.h == 'l') {
      EXPECT_EQ(ext.xLeft, box.xLeft);
    }
  }
}

TEST_F(Gpi, DrawTextClipsToItsRectangleAndErases) {
  HWND w = top(100, 40);
  clear(w, kWhite);
  HPS hps = WinGetPS(w);
  // The text and background colours below are RGB values, so the PS has to be in RGB mode.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  RECTL rc{10, 10, 30, 30};
  // The string is far wider than the 20 pel rectangle, so it would run past the right side if it
  // were not clipped.
  WinDrawText(hps, -1, "WWWWWWWWWWWWWWWW", &rc, 0x000000, kGreen, DT_ERASERECT | DT_VCENTER);
  WinReleasePS(hps);
  EXPECT_EQ(pel(w, 10, 10), kGreen);
  EXPECT_EQ(pel(w, 29, 29), kGreen);
  // Green background and black text both count as ink against white. Bounds of exactly 10 to 30
  // thus show that the erase filled the rectangle and that no glyph left it.
  RECTL r = ink(w, 100, 40, kWhite);
  EXPECT_EQ(r.xLeft, 10);
  EXPECT_EQ(r.yBottom, 10);
  EXPECT_EQ(r.xRight, 30);
  EXPECT_EQ(r.yTop, 30);
}

TEST_F(Gpi, WordBreakDrawsWholeWordsAndCountsThem) {
  HWND w = top(300, 40);
  HPS hps = WinGetPS(w);
  const char* text = "alpha beta gamma";
  LONG two = text_width(hps, "alpha beta");
  LONG three = text_width(hps, text);
  ASSERT_LT(two, three);
  RECTL rc{0, 0, two + 1, 40};
  // "alpha beta" has 10 characters and fits; the result is 11 because the space at the break is
  // counted as used up. The next line can then start directly at "gamma".
  EXPECT_EQ(WinDrawText(hps, -1, text, &rc, CLR_BLACK, CLR_WHITE, DT_WORDBREAK), 11);
  // A caller that loops gets every character exactly once.
  LONG done = 0, lines = 0, len = static_cast<LONG>(std::strlen(text));
  // Each round passes on what the last one left over: "alpha " uses 6, "beta " 5 and "gamma" 5,
  // together 16 in three lines. The limit of 10 lines keeps the loop finite even if the counts are
  // wrong.
  while (done < len && lines < 10) {
    RECTL line{0, 0, text_width(hps, "alpha") + 2, 40};
    LONG n = WinDrawText(hps, len - done, text + done, &line, CLR_BLACK, CLR_WHITE, DT_WORDBREAK);
    ASSERT_GT(n, 0);
    done += n;
    ++lines;
  }
  EXPECT_EQ(done, len);
  EXPECT_EQ(lines, 3);
  RECTL wide{0, 0, three + 1, 40};
  EXPECT_EQ(WinDrawText(hps, -1, text, &wide, CLR_BLACK, CLR_WHITE, DT_WORDBREAK), len);
  // Without DT_WORDBREAK the count covers the full text even when the rectangle is only 5 pels
  // wide: clipping affects pixels, not the result.
  RECTL narrow{0, 0, 5, 40};
  EXPECT_EQ(WinDrawText(hps, -1, text, &narrow, CLR_BLACK, CLR_WHITE, 0), len);
  WinReleasePS(hps);
}

TEST_F(Gpi, TextBoxAndCharStringAgree) {
  HWND w = top(200, 40);
  clear(w, kWhite);
  HPS hps = WinGetPS(w);
  FONTMETRICS fm{};
  ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
  POINTL box[TXTBOX_COUNT];
  ASSERT_TRUE(GpiQueryTextBox(hps, 4, "Text", TXTBOX_COUNT, box));
  // The box is relative to the starting point on the baseline, so its top is the ascender and its
  // bottom the negative descender.
  EXPECT_EQ(box[TXTBOX_TOPLEFT].x, 0);
  EXPECT_EQ(box[TXTBOX_TOPLEFT].y, fm.lMaxAscender);
  EXPECT_EQ(box[TXTBOX_BOTTOMLEFT].y, -fm.lMaxDescender);
  EXPECT_GT(box[TXTBOX_CONCAT].x, 0);
  EXPECT_EQ(box[TXTBOX_CONCAT].y, 0);
  EXPECT_EQ(box[TXTBOX_TOPRIGHT].x, box[TXTBOX_CONCAT].x);
  POINTL at{10, 15};
  EXPECT_EQ(GpiCharStringAt(hps, &at, 4, "Text"), GPI_OK);
  POINTL now{};
  GpiQueryCurrentPosition(hps, &now);
  // Drawing moves the current position by the same advance that the text box reports, which lets
  // callers string pieces of text together.
  EXPECT_EQ(now.x, 10 + box[TXTBOX_CONCAT].x);
  EXPECT_EQ(now.y, 15);
  WinReleasePS(hps);
  RECTL r = ink(w, 200, 40, kWhite);
  EXPECT_GE(r.xLeft, 10);
  EXPECT_LE(r.xRight, now.x + 1);
  EXPECT_GE(r.yBottom, 15);  // "Text" has no descenders
  EXPECT_LE(r.yTop, 15 + fm.lMaxAscender);
}

TEST_F(Gpi, FontMetricsFollowTheFontName) {
  // Carries the height of the previous size along, so every step up in points must give a strictly
  // taller font.
  LONG last = 0;
  for (const char* f : {"6.Helv", "8.Helv", "10.Helv", "12.Helv", "18.Helv", "24.Helv"}) {
    FONTMETRICS fm = metrics_of(f);
    EXPECT_GT(fm.lMaxBaselineExt, last) << f;
    EXPECT_EQ(fm.lMaxBaselineExt, fm.lMaxAscender + fm.lMaxDescender) << f;
    // The number before the dot is the size in points; atoi stops at the dot. At 96 pels per inch
    // 8 points are 8 * 96 / 72 = 10.67, rounded to 11 pels, and 10 points are 13.33, rounded to
    // 13.
    EXPECT_EQ(fm.lEmHeight, std::lround(std::atoi(f) * 96.0 / 72.0)) << f;
    // The nominal size is in tenths of a point, so "8.Helv" reports 80.
    EXPECT_EQ(fm.sNominalPointSize, std::atoi(f) * 10) << f;
    EXPECT_EQ(fm.sXDeviceRes, 96);
    last = fm.lMaxBaselineExt;
  }
  FONTMETRICS helv = metrics_of("8.Helv");
  FONTMETRICS tms = metrics_of("24.Tms Rmn Bold");
  EXPECT_GT(tms.lMaxBaselineExt, helv.lMaxBaselineExt);
  EXPECT_GT(tms.lMaxAscender, helv.lMaxAscender);
  EXPECT_GT(tms.lAveCharWidth, helv.lAveCharWidth);
  EXPECT_TRUE(tms.fsSelection & FM_SEL_BOLD);
  EXPECT_FALSE(helv.fsSelection & FM_SEL_BOLD);
  EXPECT_STRNE(tms.szFamilyname, helv.szFamilyname);
  FONTMETRICS mono = metrics_of("10.System Monospaced");
  EXPECT_TRUE(mono.fsType & FM_TYPE_FIXED);
  EXPECT_FALSE(helv.fsType & FM_TYPE_FIXED);
  // A face that is not installed is drawn with the Helv mapping.
  FONTMETRICS missing = metrics_of("8.NoSuchFace Qx");
  EXPECT_STREQ(missing.szFamilyname, helv.szFamilyname);
}

TEST_F(Gpi, PsStartsWithTheWindowFont) {
  HWND parent = top(50, 50);
  HWND kid = child(parent, 0, 0, 10, 10);
  const char font[] = "24.Tms Rmn Bold";
  // The length includes the closing NUL. Only the parent is given the font; the child has none of
  // its own and must pick it up from the parent.
  ASSERT_TRUE(WinSetPresParam(parent, PP_FONTNAMESIZE, sizeof font, const_cast<char*>(font)));
  FONTMETRICS want = metrics_of(font);
  for (HWND h : {parent, kid}) {
    HPS hps = WinGetPS(h);
    FONTMETRICS fm{};
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    EXPECT_EQ(fm.lMaxBaselineExt, want.lMaxBaselineExt);
    EXPECT_STREQ(fm.szFacename, want.szFacename);
    WinReleasePS(hps);
  }
  // A window with no font set on it or above it falls back to "8.Helv".
  HWND plain = top(10, 10);
  HPS hps = WinGetPS(plain);
  FONTMETRICS fm{};
  ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
  EXPECT_EQ(fm.lMaxBaselineExt, metrics_of("8.Helv").lMaxBaselineExt);
  EXPECT_EQ(fm.sNominalPointSize, 80);
  WinReleasePS(hps);
}

TEST_F(Gpi, QueryFontsCountsInstalledFaces) {
  HPS hps = WinGetPS(HWND_DESKTOP);
  ASSERT_NE(hps, 0u);
  // The count goes in as the number of records wanted and comes back as the number supplied. Zero
  // asks only how many fonts match, and the variable is reset before it is used again.
  LONG zero = 0;
  EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC, "NoSuchFace Qx", &zero, 0, nullptr), 0);
  zero = 0;
  LONG helv = GpiQueryFonts(hps, QF_PUBLIC, "Helv", &zero, 0, nullptr);
  EXPECT_GT(helv, 0);
  EXPECT_EQ(zero, 0);
  zero = 0;
  EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC, "HELV", &zero, 0, nullptr), helv);

  // Records come back for the family the alias stands for.
  FONTMETRICS got[2] = {};
  LONG want = 2;
  // The result is the number of matches that did not fit. With 5 matching fonts and room for 2 it
  // is 3 and want stays 2; with a single match it is 0 and want becomes 1.
  EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC, "Helv", &want, sizeof(FONTMETRICS), got),
            helv - std::min<LONG>(helv, 2));
  EXPECT_EQ(want, std::min<LONG>(helv, 2));
  FONTMETRICS used = metrics_of("8.Helv");
  EXPECT_STREQ(got[0].szFamilyname, used.szFamilyname);
  EXPECT_GT(got[0].lMaxBaselineExt, 0);
  zero = 0;
  std::string lowered = used.szFamilyname;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC, lowered.c_str(), &zero, 0, nullptr), helv);

  WinReleasePS(hps);
  zero = 0;
  // A released PS gives GPI_ALTERROR, which is distinct from 0, the answer for a face that does
  // not exist.
  EXPECT_EQ(GpiQueryFonts(hps, QF_PUBLIC, "Helv", &zero, 0, nullptr), GPI_ALTERROR);
}

TEST_F(Gpi, BitmapsLoadAtTheirOwnOrARequestedSize) {
  HWND w = top(40, 20);
  clear(w, kWhite);
  HPS hps = WinGetPS(w);
  // A width and height of 0 keep the bitmap's own size, 4 by 2 for number 100; the next call asks
  // for the same image at 8 by 4.
  HBITMAP natural = GpiLoadBitmap(hps, 0, 100, 0, 0);
  HBITMAP big = GpiLoadBitmap(hps, 0, 100, 8, 4);
  HBITMAP updown = GpiLoadBitmap(hps, 0, 101, 0, 0);
  ASSERT_NE(natural, 0u);
  ASSERT_NE(big, 0u);
  ASSERT_NE(updown, 0u);
  EXPECT_EQ(GpiLoadBitmap(hps, 0, 999, 0, 0), 0u);
  SIZEL s{};
  ASSERT_TRUE(GpiQueryBitmapSize(natural, &s));
  EXPECT_EQ(s.cx, 4);
  EXPECT_EQ(s.cy, 2);
  ASSERT_TRUE(GpiQueryBitmapSize(big, &s));
  EXPECT_EQ(s.cx, 8);
  EXPECT_EQ(s.cy, 4);

  POINTL at{0, 0};
  EXPECT_TRUE(WinDrawBitmap(hps, big, nullptr, &at, 0, 0, DBM_NORMAL));
  // Rows count from the bottom: the top row of the image lands on top.
  POINTL at2{20, 0};
  EXPECT_TRUE(WinDrawBitmap(hps, updown, nullptr, &at2, 0, 0, DBM_NORMAL));
  // The source rectangle also counts from the bottom and leaves out its upper end: y 1 to 2 is the
  // top row alone, so a single red row arrives at 25,10.
  RECTL top_row{0, 1, 2, 2};
  POINTL at3{25, 10};
  EXPECT_TRUE(WinDrawBitmap(hps, updown, &top_row, &at3, 0, 0, DBM_NORMAL));
  RECTL stretch{30, 0, 36, 6};
  // With DBM_STRETCH the pointer is read as a whole target rectangle and not just a point, hence
  // the cast. The 4 by 2 image is spread over x 30 to 35 and y 0 to 5.
  EXPECT_TRUE(WinDrawBitmap(hps, natural, nullptr, reinterpret_cast<const POINTL*>(&stretch), 0, 0,
                            DBM_STRETCH));
  WinReleasePS(hps);

  EXPECT_EQ(pel(w, 0, 0), kRed);
  EXPECT_EQ(pel(w, 1, 3), kRed);
  EXPECT_EQ(pel(w, 7, 0), kBlue);
  EXPECT_EQ(pel(w, 6, 3), kBlue);
  // Pels 8,0 and 0,4 are the first ones past the right side and the top of the 8 by 4 bitmap.
  EXPECT_EQ(pel(w, 8, 0), kWhite);
  EXPECT_EQ(pel(w, 0, 4), kWhite);

  EXPECT_EQ(pel(w, 20, 1), kRed);
  EXPECT_EQ(pel(w, 21, 0), kBlue);
  EXPECT_EQ(pel(w, 25, 10), kRed);
  EXPECT_EQ(pel(w, 26, 10), kRed);
  EXPECT_EQ(pel(w, 25, 11), kWhite);
  EXPECT_EQ(pel(w, 25, 9), kWhite);

  EXPECT_EQ(pel(w, 30, 0), kRed);
  EXPECT_EQ(pel(w, 30, 5), kRed);
  EXPECT_EQ(pel(w, 35, 5), kBlue);
  EXPECT_EQ(pel(w, 36, 5), kWhite);
  EXPECT_EQ(pel(w, 30, 6), kWhite);

  EXPECT_TRUE(GpiDeleteBitmap(big));
  // After the delete the handle is dead: deleting it again, asking its size and drawing it must
  // each fail.
  EXPECT_FALSE(GpiDeleteBitmap(big));
  EXPECT_FALSE(GpiQueryBitmapSize(big, &s));
  HPS hps2 = WinGetPS(w);
  EXPECT_FALSE(WinDrawBitmap(hps2, big, nullptr, &at, 0, 0, DBM_NORMAL));
  WinReleasePS(hps2);
  GpiDeleteBitmap(natural);
  GpiDeleteBitmap(updown);
}

TEST_F(Gpi, ResourcesAreEmbeddedFromTheManifest) {
  const pm::res::Resource* bm = pm::res::find(RT_BITMAP, 100);
  ASSERT_NE(bm, nullptr);
  // Makes sure there are 8 bytes to compare with the PNG signature below.
  ASSERT_GE(bm->size, 8u);
  EXPECT_EQ(std::memcmp(bm->data, "\x89PNG\r\n\x1a\n", 8), 0);
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(pm::gpi::decode_png(bm->data, bm->size, w, h, argb));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  ASSERT_EQ(argb.size(), 8u);
  // Pixels come as opaque ARGB, row by row from the top. Entry 0 is the top left pel, and entry 7
  // is row 1, column 3 of the 4 wide image, the bottom right one.
  EXPECT_EQ(argb[0], 0xFFFF0000u);
  EXPECT_EQ(argb[7], 0xFF0000FFu);
  // Half a file must be reported as a failure and not give a partly filled image.
  EXPECT_FALSE(pm::gpi::decode_png(bm->data, bm->size / 2, w, h, argb));

  const pm::res::Resource* ptr = pm::res::find(RT_POINTER, 1);
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(ptr->x, 1);
  EXPECT_EQ(ptr->y, 2);
  const pm::res::Resource* str = pm::res::find(RT_STRING, 1);
  ASSERT_NE(str, nullptr);
  // The size leaves out the terminator, yet the comparison below reads the data as a C string, so
  // a NUL has to follow the 5 bytes.
  EXPECT_EQ(str->size, 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(str->data), "hello");
  // Type and number together form the key: 1 exists as a pointer and a string, 100 as a bitmap,
  // but neither exists under the type asked for here.
  EXPECT_EQ(pm::res::find(RT_BITMAP, 1), nullptr);
  EXPECT_EQ(pm::res::find(RT_MENU, 100), nullptr);
}

TEST_F(Gpi, StaleHandlesFailWithoutDrawing) {
  HWND w = top(20, 20);
  clear(w, kWhite);
  HPS hps = WinGetPS(w);
  ASSERT_NE(hps, 0u);
  ASSERT_TRUE(WinReleasePS(hps));
  RECTL r{0, 0, 20, 20};
  POINTL p{15, 15};
  FONTMETRICS fm{};
  POINTL box[TXTBOX_COUNT];
  // Three kinds of bad handle: one that was valid until its release, an arbitrary number and the
  // null handle.
  for (HPS bad : {hps, HPS{12345}, HPS{0}}) {
    EXPECT_FALSE(WinReleasePS(bad));
    EXPECT_FALSE(WinEndPaint(bad));
    EXPECT_FALSE(WinFillRect(bad, &r, CLR_RED));
    EXPECT_FALSE(GpiSetColor(bad, CLR_RED));
    EXPECT_EQ(GpiQueryColor(bad), CLR_ERROR);
    EXPECT_FALSE(GpiMove(bad, &p));
    EXPECT_EQ(GpiLine(bad, &p), GPI_ERROR);
    EXPECT_EQ(GpiBox(bad, DRO_FILL, &p, 0, 0), GPI_ERROR);
    EXPECT_EQ(WinDrawText(bad, -1, "x", &r, CLR_RED, CLR_RED, DT_ERASERECT), 0);
    EXPECT_EQ(GpiCharStringAt(bad, &p, 1, "x"), GPI_ERROR);
    EXPECT_FALSE(GpiQueryFontMetrics(bad, sizeof fm, &fm));
    EXPECT_FALSE(GpiQueryTextBox(bad, 1, "x", TXTBOX_COUNT, box));
    EXPECT_FALSE(GpiCreateLogColorTable(bad, 0, LCOLF_RGB, 0, 0, nullptr));
    EXPECT_FALSE(pm::gpi::set_font(bad, "8.Helv"));
  }
  // An xRight of -1 is what ink() leaves when it finds nothing, so none of the refused calls
  // touched the window.
  EXPECT_EQ(ink(w, 20, 20, kWhite).xRight, -1);

  // A PS outliving its window keeps drawing harmlessly into the old surface.
  HPS late = WinGetPS(w);
  ASSERT_TRUE(WinDestroyWindow(w));
  // The only window of this test is gone already, so TearDown must not destroy it a second time.
  windows_.clear();
  EXPECT_TRUE(WinFillRect(late, &r, CLR_RED));
  EXPECT_TRUE(WinReleasePS(late));
  EXPECT_EQ(WinGetPS(w), 0u);
}

TEST_F(Gpi, DesktopPsAnswersFontsAndDrawsNothing) {
  HPS hps = WinGetPS(HWND_DESKTOP);
  ASSERT_NE(hps, 0u);
  FONTMETRICS fm{};
  EXPECT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
  EXPECT_GT(fm.lMaxBaselineExt, 0);
  RECTL r{0, 0, 100, 100};
  EXPECT_TRUE(WinFillRect(hps, &r, CLR_RED));
  // The result is still the number of characters, as on an ordinary window, so callers need no
  // special case for the desktop.
  EXPECT_EQ(WinDrawText(hps, -1, "abc", &r, CLR_RED, CLR_RED, 0), 3);
  EXPECT_TRUE(WinReleasePS(hps));
}

TEST_F(Gpi, WorkerThreadDrawsIntoAMainThreadWindow) {
  HWND w = top(40, 40);
  clear(w, kWhite);
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([w, i] {
      for (int n = 0; n < 50; ++n) {
        HPS hps = WinGetPS(w);
        // Odd and even threads ask for different fonts, so fonts are looked up and set from
        // several threads at once.
        pm::gpi::set_font(hps, i % 2 ? "12.Tms Rmn" : "9.Helv Bold");
        // Each thread has a strip of its own, for i = 2 x 20 to 29, so the blue result does not
        // depend on the order in which the threads run.
        RECTL r{i * 10, 0, i * 10 + 10, 10};
        WinFillRect(hps, &r, CLR_BLUE);
        // All threads write their text into this same band, so its pixels depend on timing and are
        // not checked.
        RECTL t{0, 20, 40, 40};
        WinDrawText(hps, -1, "abc", &t, CLR_BLACK, CLR_WHITE, DT_CENTER);
        WinReleasePS(hps);
      }
    });
  // The pixels may be read only after every thread has finished drawing.
  for (std::thread& t : workers) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pel(w, i * 10 + 5, 5), kBlue);
  // Row 15 lies between the strips, which end at 9, and the text band, which starts at 20, so
  // nothing may have reached it.
  EXPECT_EQ(pel(w, 5, 15), kWhite);
}

}  // namespace
