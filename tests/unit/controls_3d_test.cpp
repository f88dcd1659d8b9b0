// The status strip's 3-D controls: the border pixels of sunken and raised
// text fields and of the etched frame, the inner static that holds the text,
// colours and fonts from presentation parameters, mouse transparency and
// the instance memory.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/controls.h"
#include "pm/ctl_frame.h"
#include "pm/dos.h"
#include "pm/dosmem.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using pmtest::msglog;

constexpr LONG kWhite = 0xFFFFFF;
constexpr LONG kBlue = 0x0000C0;
constexpr LONG kGreen = 0x00A000;

LONG sysclr(LONG c) {
  return WinQuerySysColor(HWND_DESKTOP, c, 0);
}

// What a window shows, read back from its surface in RGB.
class Pixels {
 public:
  explicit Pixels(HWND hwnd) : hps_(WinGetPS(hwnd)) {
    GpiCreateLogColorTable(hps_, 0, LCOLF_RGB, 0, 0, nullptr);
  }
  ~Pixels() { WinReleasePS(hps_); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  LONG at(LONG x, LONG y) const {
    POINTL p{x, y};
    return GpiQueryPel(hps_, &p);
  }

  // The pixels of r that are not `back`: text, which is smoothed.
  std::vector<LONG> ink(const RECTL& r, LONG back) const {
    std::vector<LONG> out;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
      for (LONG x = r.xLeft; x < r.xRight; ++x)
        if (at(x, y) != back) out.push_back(at(x, y));
    return out;
  }

 private:
  HPS hps_;
};

std::string hex(LONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "%06x", static_cast<unsigned>(v));
  return b;
}

// A presentation parameter block holding one value.
struct OnePresParam {
  ULONG cb;
  ULONG id;
  ULONG cbValue;
  char value[32];
};

OnePresParam colour_block(ULONG id, LONG rgb) {
  OnePresParam p{};
  p.id = id;
  p.cbValue = sizeof rgb;
  std::memcpy(p.value, &rgb, sizeof rgb);
  p.cb = 2 * sizeof(ULONG) + p.cbValue;
  return p;
}

OnePresParam font_block(const char* font) {
  OnePresParam p{};
  p.id = PP_FONTNAMESIZE;
  p.cbValue = static_cast<ULONG>(std::strlen(font) + 1);
  std::memcpy(p.value, font, p.cbValue);
  p.cb = 2 * sizeof(ULONG) + p.cbValue;
  return p;
}

// A test subclass that leaves the background alone, so what the control
// draws itself can be told from the white its erase would give.
PFNWP g_text_proc = nullptr;
PFNWP g_frame_proc = nullptr;
MRESULT EXPENTRY no_erase_text(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_ERASEBACKGROUND) return MRFROMLONG(FALSE);
  return g_text_proc(h, msg, mp1, mp2);
}
MRESULT EXPENTRY no_erase_frame(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_ERASEBACKGROUND) return MRFROMLONG(FALSE);
  return g_frame_proc(h, msg, mp1, mp2);
}

class Controls3DTest : public pmtest::WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    ASSERT_TRUE(RegisterControls(hab_));
    paint_ = [](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
      if (msg == WM_CONTROL) {
        *r = MRFROMLONG(0x5A5A);
        return true;
      }
      if (msg != WM_PAINT) return false;
      HPS hps = WinBeginPaint(h, 0, nullptr);
      RECTL rc;
      WinQueryWindowRect(h, &rc);
      WinFillRect(hps, &rc, SYSCLR_DIALOGBACKGROUND);
      WinEndPaint(hps);
      *r = nullptr;
      return true;
    };
    parent_ =
        pmtest::make_window(HWND_DESKTOP, 100, 100, 400, 300, WS_VISIBLE, 0, HWND_TOP, &paint_);
    ASSERT_NE(parent_, 0u);
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
    pump();
    grey_ = sysclr(SYSCLR_DIALOGBACKGROUND);
    ASSERT_NE(grey_, kWhite);
  }

  void pump() { pmtest::pump(hab_); }

  HWND field(HWND parent, const char* text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
             ULONG id = 800, PVOID pres = nullptr) {
    HWND h = WinCreateWindow(parent, kText3DClass, text, WS_VISIBLE | style, x, y, cx, cy, parent_,
                             HWND_TOP, id, nullptr, pres);
    EXPECT_NE(h, 0u);
    return h;
  }

  HWND strip(LONG x, LONG y, LONG cx, LONG cy) {
    HWND h = WinCreateWindow(parent_, kFrame3DClass, "", WS_VISIBLE, x, y, cx, cy, parent_,
                             HWND_TOP, 1024, nullptr, nullptr);
    EXPECT_NE(h, 0u);
    return h;
  }

  static HWND inner(HWND f) { return WinWindowFromID(f, kText3DInnerId); }

  // The interior colour of a field: a pixel the inner static paints.
  static LONG interior(HWND f) {
    RECTL r;
    WinQueryWindowRect(f, &r);
    return Pixels(f).at(r.xRight - 3, 1);
  }

  pmtest::Handler paint_;
  HWND parent_ = 0;
  LONG grey_ = 0;
};

// ---- Drawing ----------------------------------------------------------------

TEST_F(Controls3DTest, TextBorderIsOnePixelSunkenOrRaised) {
  const LONG dark = sysclr(SYSCLR_BUTTONDARK);
  ASSERT_NE(dark, kWhite);
  const struct Case {
    const char* name;
    ULONG style;
    ULONG border_pp;  // set after creation when not 0
    LONG border_value;
    LONG left_top, right_bottom;
  } cases[] = {
      {"sunken", 0, 0, 0, dark, kWhite},
      {"raised", kText3DRaised, 0, 0, kWhite, dark},
      {"sunken, own border colour", 0, PP_BORDERCOLOR, kBlue, kBlue, kWhite},
      {"raised, own border colour", kText3DRaised, PP_BORDERCOLOR, kBlue, kWhite, kBlue},
      {"sunken, border colour index", 0, PP_BORDERCOLORINDEX, CLR_RED, 0xFF0000, kWhite},
  };
  constexpr LONG W = 60, H = 20;
  LONG x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND f = field(parent_, "", c.style, x, 10, W, H);
    x += W + 10;
    g_text_proc = WinSubclassWindow(f, no_erase_text);
    if (c.border_pp != 0)
      WinSetPresParam(f, c.border_pp, sizeof c.border_value, const_cast<LONG*>(&c.border_value));
    pump();
    Pixels px(f);
    // Left and top: the first polyline; right and bottom, drawn after it,
    // own the corners they share.
    for (LONG y = 1; y < H; ++y) EXPECT_EQ(hex(px.at(0, y)), hex(c.left_top)) << "left y=" << y;
    for (LONG i = 0; i < W - 1; ++i)
      EXPECT_EQ(hex(px.at(i, H - 1)), hex(c.left_top)) << "top x=" << i;
    for (LONG y = 0; y < H; ++y)
      EXPECT_EQ(hex(px.at(W - 1, y)), hex(c.right_bottom)) << "right y=" << y;
    for (LONG i = 0; i < W; ++i)
      EXPECT_EQ(hex(px.at(i, 0)), hex(c.right_bottom)) << "bottom x=" << i;
    // One pixel wide: the columns between border and static are not drawn.
    EXPECT_EQ(hex(px.at(1, H / 2)), hex(grey_));
    EXPECT_EQ(hex(px.at(W - 2, H / 2)), hex(grey_));
    // The static fills the rest, in the field background.
    EXPECT_EQ(hex(px.at(2, 1)), hex(sysclr(SYSCLR_FIELDBACKGROUND)));
    EXPECT_EQ(hex(px.at(W - 3, H - 2)), hex(sysclr(SYSCLR_FIELDBACKGROUND)));
  }
}

// The shaded side follows a border colour that comes and goes.
TEST_F(Controls3DTest, RemovedBorderColourGivesTheButtonDarkBack) {
  HWND f = field(parent_, "", 0, 10, 10, 60, 20);
  LONG blue = kBlue;
  WinSetPresParam(f, PP_BORDERCOLOR, sizeof blue, &blue);
  pump();
  EXPECT_EQ(hex(Pixels(f).at(0, 10)), hex(kBlue));
  WinRemovePresParam(f, PP_BORDERCOLOR);
  pump();
  EXPECT_EQ(hex(Pixels(f).at(0, 10)), hex(sysclr(SYSCLR_BUTTONDARK)));
}

TEST_F(Controls3DTest, FrameIsAWhiteBoxUnderAShadowBoxOnePixelUpAndLeft) {
  const LONG shadow = sysclr(SYSCLR_SHADOW);
  ASSERT_NE(shadow, grey_);
  constexpr LONG W = 120, H = 30;
  HWND s = strip(10, 200, W, H);
  g_frame_proc = WinSubclassWindow(s, no_erase_frame);
  pump();
  // Outline membership of the two boxes, corners inclusive; the shadow box
  // is drawn second.
  auto on_box = [](LONG x, LONG y, LONG x0, LONG y0, LONG x1, LONG y1) {
    bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
    return in && (x == x0 || x == x1 || y == y0 || y == y1);
  };
  Pixels px(s);
  int wrong = 0;
  for (LONG y = 0; y < H; ++y) {
    for (LONG x = 0; x < W; ++x) {
      LONG want = grey_;
      if (on_box(x, y, 1, 0, W - 1, H - 2)) want = kWhite;
      if (on_box(x, y, 0, 1, W - 2, H - 1)) want = shadow;
      if (px.at(x, y) != want && ++wrong <= 10)
        ADD_FAILURE() << "(" << x << "," << y << ") is " << hex(px.at(x, y)) << ", want "
                      << hex(want);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// After a resize both controls lay out again for the new rectangle.
TEST_F(Controls3DTest, ResizeMovesTheBordersAndTheInnerStatic) {
  HWND s = strip(10, 150, 100, 40);
  // Raised, so the moved right and bottom lines are dark against the erase.
  HWND f = field(s, "x", kText3DRaised, 5, 5, 50, 20);
  const struct Size { LONG cx, cy; } sizes[] = {{50, 20}, {80, 26}, {30, 12}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.cx << "x" << z.cy);
    WinSetWindowPos(f, 0, 0, 0, z.cx, z.cy, SWP_SIZE);
    WinSetWindowPos(s, 0, 0, 0, z.cx + 20, z.cy + 20, SWP_SIZE);
    pump();
    PMTESTWINDOW w{};
    ASSERT_TRUE(PmTestQueryWindow(inner(f), &w));
    EXPECT_EQ(w.rect.xLeft, 2);
    EXPECT_EQ(w.rect.yBottom, 1);
    EXPECT_EQ(w.rect.xRight, z.cx - 2);
    EXPECT_EQ(w.rect.yTop, z.cy - 1);
    const LONG dark = sysclr(SYSCLR_BUTTONDARK);
    EXPECT_EQ(hex(Pixels(f).at(z.cx - 1, z.cy / 2)), hex(dark));
    EXPECT_EQ(hex(Pixels(f).at(z.cx - 2, 0)), hex(dark));
    EXPECT_EQ(hex(Pixels(s).at(z.cx + 18, (z.cy + 20) / 2)), hex(sysclr(SYSCLR_SHADOW)));
  }
  // A field narrower than its border keeps an empty static.
  WinSetWindowPos(f, 0, 0, 0, 3, 1, SWP_SIZE);
  PMTESTWINDOW w{};
  ASSERT_TRUE(PmTestQueryWindow(inner(f), &w));
  EXPECT_EQ(w.rect.xRight - w.rect.xLeft, 0);
  EXPECT_EQ(w.rect.yTop - w.rect.yBottom, 0);
}

// ---- The inner static ------------------------------------------------------

TEST_F(Controls3DTest, InnerStaticTakesTheStyleWithoutTheRaisedBit) {
  for (ULONG style : {DT_RIGHT | DT_VCENTER, DT_VCENTER | kText3DRaised}) {
    SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << style);
    HWND f = field(parent_, "00:00", style, 10, 10, 60, 20);
    HWND s = inner(f);
    PMTESTWINDOW w{};
    ASSERT_TRUE(PmTestQueryWindow(s, &w));
    EXPECT_EQ(w.className, WC_STATIC);
    EXPECT_EQ(w.parent, f);
    EXPECT_EQ(w.owner, f);
    EXPECT_EQ(w.text, "00:00");
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.style & 0xFFFF, (style & ~kText3DRaised) | SS_TEXT);
    // At the bottom of the field's children.
    EXPECT_EQ(PmTestChildren(f).back(), s);
    WinDestroyWindow(f);
  }
}

TEST_F(Controls3DTest, TextGoesToTheInnerStaticAndComesBack) {
  HWND f = field(parent_, "", DT_RIGHT | DT_VCENTER, 10, 10, 120, 24);
  for (const char* t : {"12:34", "", "Caf\xC3\xA9 \xE2\x99\xAA Radio", "0"}) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(WinSetWindowText(f, t));
    char back[64] = "junk";
    EXPECT_EQ(WinQueryWindowText(f, sizeof back, back), static_cast<LONG>(std::strlen(t)));
    EXPECT_STREQ(back, t);
    EXPECT_EQ(WinQueryWindowTextLength(f), static_cast<LONG>(std::strlen(t)));
    PMTESTWINDOW w{};
    ASSERT_TRUE(PmTestQueryWindow(inner(f), &w));
    EXPECT_EQ(w.text, t);
  }
  // The text is drawn by the static, after its DT_RIGHT: ink near the right
  // end and none at the left.
  WinSetWindowText(f, "88");
  pump();
  Pixels px(f);
  const LONG back = sysclr(SYSCLR_FIELDBACKGROUND);
  EXPECT_FALSE(px.ink(RECTL{90, 1, 118, 23}, back).empty());
  EXPECT_TRUE(px.ink(RECTL{2, 1, 60, 23}, back).empty());
}

TEST_F(Controls3DTest, ControlNotificationsReachTheOwner) {
  // In the strip, so that owner and parent differ.
  HWND s = strip(0, 0, 200, 40);
  HWND f = field(s, "", 0, 10, 10, 60, 20);
  msglog().watch({WM_CONTROL});
  MRESULT r = WinSendMsg(f, WM_CONTROL, MPFROM2SHORT(800, 7), MPFROMLONG(0x1234));
  EXPECT_EQ(LONGFROMMR(r), 0x5A5Au);
  EXPECT_TRUE(msglog().matches({{parent_, WM_CONTROL, pmtest::kMp1 | pmtest::kMp2,
                                 LONGFROMMP(MPFROM2SHORT(800, 7)), 0x1234}}));
}

// ---- Colours and fonts ------------------------------------------------------

TEST_F(Controls3DTest, BackgroundColourComesAndFallsBackToTheWindowBackground) {
  ASSERT_NE(sysclr(SYSCLR_BACKGROUND), sysclr(SYSCLR_FIELDBACKGROUND));
  HWND f = field(parent_, "", 0, 10, 10, 60, 20);
  pump();
  EXPECT_EQ(hex(interior(f)), hex(sysclr(SYSCLR_FIELDBACKGROUND)));
  const struct Step {
    const char* name;
    ULONG id;
    LONG value;  // removed when -1
    LONG want;
  } steps[] = {
      {"own RGB", PP_BACKGROUNDCOLOR, kGreen, kGreen},
      {"removed", PP_BACKGROUNDCOLOR, -1, sysclr(SYSCLR_BACKGROUND)},
      {"own index", PP_BACKGROUNDCOLORINDEX, CLR_RED, 0xFF0000},
      {"index removed", PP_BACKGROUNDCOLORINDEX, -1, sysclr(SYSCLR_BACKGROUND)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.value == -1) {
      EXPECT_TRUE(WinRemovePresParam(f, s.id));
    } else {
      LONG v = s.value;
      EXPECT_TRUE(WinSetPresParam(f, s.id, sizeof v, &v));
    }
    pump();
    EXPECT_EQ(hex(interior(f)), hex(s.want));
  }
}

TEST_F(Controls3DTest, TextColourFollowsTheForegroundParameter) {
  HWND f = field(parent_, "88", 0, 10, 10, 60, 20);
  const RECTL inside{2, 1, 58, 19};
  const LONG back = sysclr(SYSCLR_FIELDBACKGROUND);
  pump();
  // Black at first: every smoothed pixel a grey.
  std::vector<LONG> ink = Pixels(f).ink(inside, back);
  ASSERT_FALSE(ink.empty());
  for (LONG p : ink)
    EXPECT_TRUE((p >> 16) == (p & 0xFF) && (p & 0xFF) == ((p >> 8) & 0xFF)) << hex(p);
  LONG red = 0xFF0000;
  WinSetPresParam(f, PP_FOREGROUNDCOLOR, sizeof red, &red);
  pump();
  // Then red: every pixel redder than it is green, and some of them clearly.
  ink = Pixels(f).ink(inside, back);
  ASSERT_FALSE(ink.empty());
  LONG most = 0;
  for (LONG p : ink) {
    LONG r = p >> 16, g = (p >> 8) & 0xFF;
    EXPECT_GT(r, g) << hex(p);
    most = std::max(most, r - g);
  }
  EXPECT_GT(most, 0x60);
  // Given at creation, the colours reach the static from the start.
  OnePresParam pres = colour_block(PP_BACKGROUNDCOLOR, kGreen);
  HWND g = field(parent_, "", 0, 100, 10, 60, 20, 801, &pres);
  pump();
  EXPECT_EQ(hex(interior(g)), hex(kGreen));
}

// The nominal size of the font a window's text is drawn in.
SHORT font_size(HWND hwnd) {
  HPS hps = WinGetPS(hwnd);
  FONTMETRICS fm{};
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  WinReleasePS(hps);
  return fm.sNominalPointSize;
}

std::string own_font(HWND hwnd) {
  char font[64] = "";
  WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, QPF_NOINHERIT);
  return font;
}

TEST_F(Controls3DTest, FieldWithoutAFontOfItsOwnGetsHelvEight) {
  // The parent's font is not what a field inherits: it has one of its own.
  OnePresParam parent_font = font_block("12.Tms Rmn");
  ASSERT_TRUE(WinSetPresParam(parent_, PP_FONTNAMESIZE, parent_font.cbValue, parent_font.value));
  HWND plain = field(parent_, "0", 0, 10, 10, 60, 20);
  OnePresParam own = font_block("10.Tms Rmn");
  HWND styled = field(parent_, "0", 0, 100, 10, 60, 20, 801, &own);
  EXPECT_EQ(own_font(plain), "8.Helv");
  EXPECT_EQ(font_size(inner(plain)), 80);
  EXPECT_EQ(own_font(styled), "10.Tms Rmn");
  EXPECT_EQ(font_size(inner(styled)), 100);
  // A font set later reaches the static by inheritance.
  OnePresParam later = font_block("14.Helv");
  ASSERT_TRUE(WinSetPresParam(plain, PP_FONTNAMESIZE, later.cbValue, later.value));
  EXPECT_EQ(font_size(inner(plain)), 140);
}

// ---- Mouse, window parameters, memory ---------------------------------------

TEST_F(Controls3DTest, ClicksOnTheStripReachTheWindowBeneath) {
  HWND s = strip(0, 0, 400, 40);
  HWND f = field(s, "00:00", DT_RIGHT, 10, 10, 60, 20);
  pump();
  const struct Case {
    HWND on;
    LONG x, y;
    ULONG button;
    ULONG msg;
  } cases[] = {
      {f, 30, 10, 1, WM_BUTTON1DOWN},   // a field, over its inner static
      {f, 0, 0, 2, WM_BUTTON2DOWN},     // a field's border
      {s, 200, 20, 1, WM_BUTTON1DOWN},  // the frame beside the fields
  };
  for (const Case& c : cases) {
    msglog().watch({WM_BUTTON1DOWN, WM_BUTTON2DOWN});
    ASSERT_TRUE(PmTestClick(c.on, c.x, c.y, c.button, FALSE));
    pump();
    POINTL at{c.x, c.y};
    WinMapWindowPoints(c.on, parent_, &at, 1);
    EXPECT_TRUE(msglog().matches(
        {{parent_, c.msg, pmtest::kMp1,
          LONGFROMMP(MPFROM2SHORT(static_cast<USHORT>(at.x), static_cast<USHORT>(at.y)))}}))
        << "click at " << c.x << "," << c.y;
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
  EXPECT_EQ(LONGFROMMR(WinSendMsg(f, WM_HITTEST, nullptr, nullptr)),
            static_cast<ULONG>(HT_TRANSPARENT));
  EXPECT_EQ(LONGFROMMR(WinSendMsg(s, WM_HITTEST, nullptr, nullptr)),
            static_cast<ULONG>(HT_TRANSPARENT));
}

TEST_F(Controls3DTest, FrameReportsNoTextAndNoControlData) {
  HWND s = WinCreateWindow(parent_, kFrame3DClass, "strip", WS_VISIBLE, 0, 0, 100, 30, parent_,
                           HWND_TOP, 1024, nullptr, nullptr);
  ASSERT_NE(s, 0u);
  const struct Case {
    ULONG fs;
    bool answered;
  } cases[] = {{WPM_CCHTEXT, false}, {WPM_CBCTLDATA, false}, {WPM_CCHTEXT | WPM_CBCTLDATA, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fsStatus 0x" << std::hex << c.fs);
    WNDPARAMS wp{};
    wp.fsStatus = c.fs;
    wp.cchText = 99;
    wp.cbCtlData = 99;
    MRESULT r = WinSendMsg(s, WM_QUERYWINDOWPARAMS, &wp, nullptr);
    if (c.answered) {
      EXPECT_NE(r, nullptr);  // the default procedure's answer
      EXPECT_EQ(wp.cchText, 5u);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(c.fs == WPM_CCHTEXT ? wp.cchText : wp.cbCtlData, 0u);
    }
  }
  EXPECT_EQ(WinQueryWindowTextLength(s), 0);
}

TEST_F(Controls3DTest, InstanceBlockIsAPageOfDosMemoryFreedWithTheControl) {
  HWND s = strip(0, 0, 200, 40);
  HWND f = field(s, "x", 0, 5, 5, 50, 20);
  for (HWND h : {s, f}) {
    PVOID block = WinQueryWindowPtr(h, kInstanceWord);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
    // Writable to its last byte.
    static_cast<volatile char*>(block)[4095] = 0;
  }
  PVOID field_block = WinQueryWindowPtr(f, kInstanceWord);
  PVOID strip_block = WinQueryWindowPtr(s, kInstanceWord);
  HWND static_text = inner(f);
  ASSERT_TRUE(WinDestroyWindow(s));
  EXPECT_FALSE(WinIsWindow(hab_, static_text));
  // Already given back: a second free is refused.
  EXPECT_EQ(DosFreeMem(field_block), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(DosFreeMem(strip_block), ERROR_INVALID_ADDRESS);
}

TEST(Controls3DRegister, RegistrationNeedsAnAnchorBlock) {
  EXPECT_FALSE(RegisterControls(0));
}

}  // namespace
