// Static controls and buttons: where static text lands for the DT_ bits of
// its style, colours and fonts from presentation parameters (own and
// inherited), word breaking, group boxes and icons, mouse transparency;
// push button commands, check boxes, radio groups and how buttons look.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_frame.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using pmtest::Logged;
using pmtest::msglog;

// Puts real static and button controls on a parent window made for each test and judges them from
// outside: by pixels read back, by the messages logged at the parent and by the answers to button
// messages. The fixture paints the parent in the dialog background, creates the controls on it and
// pumps the queue so that they have painted before Pixels looks at them. Tests about messages arm
// the shared log with watch() before they act, then read it through to_parent(). Coordinates count
// from a window's lower left with y upward, so the top row of a 40 high control is y 39.
constexpr LONG kWhite = 0xFFFFFF;
constexpr LONG kBlack = 0x000000;

LONG sysclr(LONG c) {
  return WinQuerySysColor(HWND_DESKTOP, c, 0);
}

// The value goes in as raw bytes with its size, hence the address of the by-value copy. A failed
// ASSERT leaves only this helper; the calling test is marked failed but runs on.
void set_rgb(HWND hwnd, ULONG pp, LONG rgb) {
  ASSERT_TRUE(WinSetPresParam(hwnd, pp, sizeof rgb, &rgb));
}

// What a window shows: its pixels read back through a PS in RGB mode.
class Pixels {
 public:
  explicit Pixels(HWND hwnd) : hps_(WinGetPS(hwnd)) {
    // RGB mode makes GpiQueryPel answer 0xRRGGBB values, which compare directly with kWhite or
    // sysclr(); otherwise it would answer in colour table indices.
    GpiCreateLogColorTable(hps_, 0, LCOLF_RGB, 0, 0, nullptr);
    WinQueryWindowRect(hwnd, &rc_);
  }
  // The PS is held as long as the object lives, so tests use a temporary or a short block and take
  // a new one after each repaint.
  ~Pixels() { WinReleasePS(hps_); }

  LONG at(LONG x, LONG y) const {
    POINTL p{x, y};
    return GpiQueryPel(hps_, &p);
  }

  // The bounding box of every pixel that differs from `back` (empty: none).
  RECTL ink(LONG back) const {
    // Starts inside out, so the first differing pixel sets all four sides and no such pixel leaves
    // a box that empty() recognises. In a 200 by 40 window it starts as {200, 40, 0, 0}; a single
    // pixel at (5, 7) makes it {5, 7, 6, 8}.
    RECTL box{rc_.xRight, rc_.yTop, 0, 0};
    for (LONG y = 0; y < rc_.yTop; ++y)
      for (LONG x = 0; x < rc_.xRight; ++x)
        if (at(x, y) != back) {
          box.xLeft = std::min(box.xLeft, x);
          box.yBottom = std::min(box.yBottom, y);
          // The + 1 makes right and top exclusive, as in PM rectangles, so xRight - xLeft is the
          // width of the ink.
          box.xRight = std::max(box.xRight, x + 1);
          box.yTop = std::max(box.yTop, y + 1);
        }
    return box;
  }

  // One exact match is enough. For text this needs a pixel wholly in the text colour; blended edge
  // pixels do not count.
  bool shows(LONG rgb) const {
    for (LONG y = 0; y < rc_.yTop; ++y)
      for (LONG x = 0; x < rc_.xRight; ++x)
        if (at(x, y) == rgb) return true;
    return false;
  }

 private:
  HPS hps_;
  RECTL rc_{};
};

bool empty(const RECTL& r) {
  return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}

class ControlTest : public pmtest::WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // Answers WM_PAINT alone and reports every other message as not handled.
    paint_ = [](HWND h, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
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
    // Waits out the double-click time, so that a click in this test cannot pair up with the last
    // one of the test before.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
    pmtest::pump(hab_);
  }

  // Each new control goes below the earlier ones, so the stacking order is
  // the creation order, as a dialog lays its controls out.
  HWND make(const char* cls, const char* text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
            ULONG id = 42) {
    // The parent is passed as owner too, which is why the WM_COMMAND and WM_CONTROL messages of
    // the buttons turn up in its log.
    HWND h = WinCreateWindow(parent_, cls, text, WS_VISIBLE | style, x, y, cx, cy, parent_,
                             HWND_BOTTOM, id, nullptr, nullptr);
    EXPECT_NE(h, 0u) << cls << " " << text;
    return h;
  }

  // A static in black on white, painted.
  HWND text(const char* t, ULONG style, LONG cx = 200, LONG cy = 40, LONG x = 10) {
    // The y of 10 is fixed; tests that show several texts at once must keep them apart through x
    // and cx.
    HWND s = make(WC_STATIC, t, SS_TEXT | style, x, 10, cx, cy);
    set_rgb(s, PP_FOREGROUNDCOLOR, kBlack);
    set_rgb(s, PP_BACKGROUNDCOLOR, kWhite);
    // Both colours are set before this, so the paint that the caller measures already has black
    // ink on white.
    pmtest::pump(hab_);
    return s;
  }

  void pump() { pmtest::pump(hab_); }

  std::vector<Logged> to_parent(ULONG msg) {
    // Commands are posted, so the queue has to run before the log is read.
    pump();
    std::vector<Logged> v;
    for (const Logged& l : msglog().entries())
      if (l.hwnd == parent_ && l.msg == msg) v.push_back(l);
    return v;
  }

  // Aims at the middle: (40, 15) for an 80 by 30 button. The caller still has to pump before
  // looking at the effect.
  static void click(HWND h) {
    RECTL r;
    WinQueryWindowRect(h, &r);
    ASSERT_TRUE(PmTestClick(h, r.xRight / 2, r.yTop / 2, 1, FALSE));
  }

  // A member rather than a local of SetUp, because make_window is given its address and the parent
  // is still painted after SetUp returns.
  pmtest::Handler paint_;
  HWND parent_ = 0;
};

// ---- Static text ------------------------------------------------------------

TEST_F(ControlTest, StaticTextFollowsTheAlignmentBitsOfItsStyle) {
  enum H { left, centre, right };
  enum V { top, middle, bottom };
  struct Case {
    ULONG style;
    H h;
    V v;
  } cases[] = {
      {DT_LEFT | DT_TOP, left, top},
      {DT_CENTER, centre, top},
      {DT_RIGHT, right, top},
      {0x600, right, middle},  // right-aligned and vertically centred
      {0x400, left, middle},
      {DT_CENTER | DT_BOTTOM, centre, bottom},
  };
  // The expected numbers below rest on the default 200 by 40 size of text(): the middle is (100,
  // 20) and the exclusive top and right are 40 and 200.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style);
    HWND s = text("Mm", c.style);
    RECTL ink = Pixels(s).ink(kWhite);
    ASSERT_FALSE(empty(ink));
    LONG mid_x = (ink.xLeft + ink.xRight) / 2;
    LONG mid_y = (ink.yBottom + ink.yTop) / 2;
    switch (c.h) {
      case left:
        // A few pixels of slack, since a glyph need not touch the edge of its cell.
        EXPECT_LE(ink.xLeft, 3);
        break;
      case centre:
        EXPECT_NEAR(mid_x, 100, 3);
        break;
      case right:
        EXPECT_GE(ink.xRight, 197);
        break;
    }
    switch (c.v) {
      case top:
        // More slack than sideways: the font may leave room above its capitals, so the ink may end
        // up to 6 pixels below the top at 40.
        EXPECT_GE(ink.yTop, 34);
        break;
      case middle:
        EXPECT_NEAR(mid_y, 20, 3);
        break;
      case bottom:
        // "Mm" has nothing below the baseline, so the space kept for descenders stays blank under
        // it.
        EXPECT_LE(ink.yBottom, 6);
        break;
    }
    // New controls go to the bottom of the stack, so a control left here would cover the next case
    // at the same place.
    WinDestroyWindow(s);
  }
}

TEST_F(ControlTest, StaticColoursAndFontComeFromPresentationParameters) {
  // Right-aligned and vertically centred text stays clear of the lower left corner, so pixel (1,
  // 1) shows plain background throughout.
  HWND s = make(WC_STATIC, "Mm", SS_TEXT | 0x600, 10, 10, 120, 40);
  pump();
  {
    Pixels px(s);
    EXPECT_EQ(px.at(1, 1), sysclr(SYSCLR_DIALOGBACKGROUND));
    EXPECT_TRUE(px.shows(sysclr(SYSCLR_WINDOWSTATICTEXT)));
  }
  // Inherited from the parent, and repainted when it changes.
  set_rgb(parent_, PP_BACKGROUNDCOLOR, 0x00C000);
  pump();
  EXPECT_EQ(Pixels(s).at(1, 1), 0x00C000);
  // Its own values win.
  set_rgb(s, PP_FOREGROUNDCOLOR, 0xFF0000);
  set_rgb(s, PP_BACKGROUNDCOLOR, 0x0000FF);
  pump();
  {
    Pixels px(s);
    EXPECT_EQ(px.at(1, 1), 0x0000FF);
    EXPECT_TRUE(px.shows(0xFF0000));
  }
  // The font too: a bigger one inherited from the parent makes bigger text.
  RECTL small = Pixels(s).ink(0x0000FF);
  // The size passed with this string counts its terminator. The font is set on the parent alone,
  // so larger ink in the child proves that it is inherited.
  const char big[] = "24.Helv";
  ASSERT_TRUE(WinSetPresParam(parent_, PP_FONTNAMESIZE, sizeof big, const_cast<char*>(big)));
  pump();
  RECTL large = Pixels(s).ink(0x0000FF);
  EXPECT_GE(large.yTop - large.yBottom, 2 * (small.yTop - small.yBottom));
}

TEST_F(ControlTest, StaticTextBreaksWordsAndRepaintsOnNewText) {
  // The two controls stand side by side, at x 10 to 80 and 100 to 145, so neither hides the other.
  // The first is too narrow for its text but must keep it on one line.
  HWND one_line = text("alpha beta gamma delta", DT_LEFT, 70, 80);
  HWND broken = text("alpha beta gamma delta", DT_LEFT | DT_WORDBREAK, 45, 80, 100);
  RECTL a = Pixels(one_line).ink(kWhite);
  RECTL b = Pixels(broken).ink(kWhite);
  ASSERT_FALSE(empty(a));
  ASSERT_FALSE(empty(b));
  // Four words on four lines must reach well over twice the height of the single line.
  EXPECT_GT(b.yTop - b.yBottom, 2 * (a.yTop - a.yBottom)) << "a word a line";
  EXPECT_LE(b.xRight, 45);
  EXPECT_GE(a.yTop, 70);
  EXPECT_GE(b.yTop, 70) << "from the top";

  HWND later = text("", DT_CENTER, 100, 40, 200);
  EXPECT_TRUE(empty(Pixels(later).ink(kWhite)));
  // The test invalidates nothing itself, so the ink seen after the pump shows that the control
  // repaints on a new text.
  WinSetWindowText(later, "Now");
  pump();
  EXPECT_FALSE(empty(Pixels(later).ink(kWhite)));
  char buf[16];
  WinQueryWindowText(later, sizeof buf, buf);
  EXPECT_STREQ(buf, "Now");
}

TEST_F(ControlTest, GroupBoxIconAndTransparency) {
  HWND group = make(WC_STATIC, "Group", SS_GROUPBOX, 10, 10, 150, 80);
  HWND icon = make(WC_STATIC, "#1", SS_ICON, 200, 10, 40, 40);
  pump();
  {
    Pixels px(group);
    LONG back = sysclr(SYSCLR_DIALOGBACKGROUND);
    // The etched edge is two columns, shadow at x 0 and white at x 1, sampled at a height well
    // away from the corners.
    EXPECT_EQ(px.at(0, 30), sysclr(SYSCLR_SHADOW)) << "etched left edge";
    EXPECT_EQ(px.at(1, 30), kWhite);
    EXPECT_EQ(px.at(75, 40), back) << "inside is empty";
    // The caption sits on the top line at the left, in dark text.
    int dark = 0;
    // Rows 60 to 79 are the top 20 of the 80 high box. The mask keeps the blue part of the colour,
    // and a value under 0x60 counts as dark.
    for (LONG y = 60; y < 80; ++y)
      for (LONG x = 6; x < 60; ++x)
        if ((px.at(x, y) & 0xFF) < 0x60) ++dark;
    EXPECT_GT(dark, 20);
  }
  {
    // Pointer resource 1 is solid black.
    Pixels px(icon);
    EXPECT_EQ(px.at(20, 20), kBlack);
    // The picture does not fill the 40 by 40 control; its corner still shows the background.
    EXPECT_EQ(px.at(1, 1), sysclr(SYSCLR_DIALOGBACKGROUND));
  }
  EXPECT_NE(LONGFROMMR(WinSendMsg(icon, SM_QUERYHANDLE, nullptr, nullptr)), 0u);
  // Handle 0 takes the picture away, and the control must repaint so that its middle turns back to
  // background.
  WinSendMsg(icon, SM_SETHANDLE, MPFROMLONG(0), nullptr);
  pump();
  EXPECT_EQ(Pixels(icon).at(20, 20), sysclr(SYSCLR_DIALOGBACKGROUND));

  // Clicks go through statics to the window beneath.
  msglog().watch({WM_BUTTON1DOWN});
  ASSERT_TRUE(PmTestClick(group, 20, 30, 1, FALSE));
  std::vector<Logged> got = to_parent(WM_BUTTON1DOWN);
  ASSERT_EQ(got.size(), 1u);
  // The position is in the parent's coordinates: the group box sits at (10, 10), so its point (20,
  // 30) becomes (30, 40), x in the low word.
  EXPECT_EQ(got[0].mp1, MAKEULONG(30, 40));
}

// ---- Buttons ----------------------------------------------------------------

TEST_F(ControlTest, PushButtonClicksPostCommandsToTheOwner) {
  enum Way { click_it, leave_before_release, disabled, space_key, message };
  struct Case {
    const char* name;
    Way way;
    bool command;
    USHORT pointer;  // WM_COMMAND mp2 high word
  } cases[] = {
      {"click", click_it, true, TRUE},    {"released outside", leave_before_release, false, 0},
      {"disabled", disabled, false, 0},   {"space bar", space_key, true, FALSE},
      {"BM_CLICK", message, true, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msglog().watch({WM_COMMAND});
    HWND b = make(WC_BUTTON, "~OK", BS_PUSHBUTTON, 20, 20, 80, 30, 7);
    pump();
    switch (c.way) {
      case click_it:
        click(b);
        break;
      case leave_before_release:
        // (40, 15) is inside the 80 by 30 button and (200, 200) outside it. Going out while the
        // mouse button is down lifts the highlight, and the release out there must post nothing.
        PmTestMouse(b, 40, 15, PMT_BUTTON1DOWN, 0);
        pump();
        EXPECT_TRUE(WinSendMsg(b, BM_QUERYHILITE, nullptr, nullptr)) << "drawn pressed";
        PmTestMouse(b, 200, 200, PMT_MOVE, 0);
        pump();
        EXPECT_FALSE(WinSendMsg(b, BM_QUERYHILITE, nullptr, nullptr));
        PmTestMouse(b, 200, 200, PMT_BUTTON1UP, 0);
        break;
      case disabled:
        WinEnableWindow(b, FALSE);
        click(b);
        // A disabled button has to ignore the direct message as well as the mouse.
        WinSendMsg(b, BM_CLICK, MPFROMLONG(FALSE), nullptr);
        break;
      case space_key:
        // Keys go to the window with the focus, so the button needs it before the space bar is
        // sent.
        WinSetFocus(HWND_DESKTOP, b);
        PmTestKey(VK_SPACE, ' ', 0);
        break;
      case message:
        WinSendMsg(b, BM_CLICK, MPFROMLONG(FALSE), nullptr);
        break;
    }
    std::vector<Logged> got = to_parent(WM_COMMAND);
    if (c.command) {
      // An ASSERT rather than an EXPECT, because got[0] is read next.
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].mp1, 7u);
      // The low word says that a push button was the source, the high word whether the mouse did
      // it: TRUE for the click, FALSE for the space bar and BM_CLICK.
      EXPECT_EQ(got[0].mp2, MAKEULONG(CMDSRC_PUSHBUTTON, c.pointer));
    } else {
      EXPECT_TRUE(got.empty());
    }
    // However the case went, the button must end up released and must not keep the mouse captured.
    EXPECT_FALSE(WinSendMsg(b, BM_QUERYHILITE, nullptr, nullptr));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
    WinDestroyWindow(b);
    // The next case puts a button at the same place, where a quick second click could count as a
    // double click.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
}

TEST_F(ControlTest, MnemonicsMatchWholeCharactersInEitherCase) {
  // The bytes C3 84 are UTF-8 for U+00C4. Matching goes by code point: 0xC4 and its lower case
  // 0xE4 match, the lead byte 0xC3 alone does not.
  HWND button = make(WC_BUTTON, "~\xC3\x84ndern", BS_PUSHBUTTON, 20, 20, 80, 30, 7);
  HWND label = make(WC_STATIC, "Na~me", SS_TEXT, 20, 60, 80, 20, 8);
  // Starts with U+0416, stored as D0 96. Its lower case U+0436 must match too, so case folding has
  // to reach beyond Latin letters.
  HWND cyrillic = make(WC_STATIC, "~\xD0\x96\xD1\x83\xD0\xBA", SS_TEXT, 20, 90, 80, 20, 9);
  const struct {
    HWND hwnd;
    ULONG cp;
    bool match;
  } cases[] = {
      {button, 0xE4, true},    {button, 0xC4, true},    {button, 0xC3, false},  // a byte of Ä
      {button, 'a', false},    {label, 'M', true},      {label, 'm', true},
      {label, 'n', false},     {cyrillic, 0x436, true}, {cyrillic, 0x416, true},
      {cyrillic, 0xD0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(WinSendMsg(c.hwnd, WM_MATCHMNEMONIC, MPFROMLONG(c.cp), nullptr) != nullptr, c.match);
  }
}

TEST_F(ControlTest, CheckBoxesAndRadioGroups) {
  msglog().watch({WM_CONTROL});
  HWND autobox = make(WC_BUTTON, "~Auto", BS_AUTOCHECKBOX, 10, 10, 100, 20, 1);
  HWND plain = make(WC_BUTTON, "~Plain", BS_CHECKBOX, 10, 40, 100, 20, 2);
  HWND tri = make(WC_BUTTON, "~Three", BS_AUTO3STATE, 10, 70, 100, 20, 3);
  pump();
  auto check = [](HWND h) { return LONGFROMMR(WinSendMsg(h, BM_QUERYCHECK, nullptr, nullptr)); };
  // Uses BM_CLICK instead of the mouse, so repeated presses need no wait for the double-click
  // time.
  auto press = [&](HWND h) {
    WinSendMsg(h, BM_CLICK, MPFROMLONG(FALSE), nullptr);
    pump();
  };
  press(autobox);
  EXPECT_EQ(check(autobox), 1u);
  press(autobox);
  EXPECT_EQ(check(autobox), 0u);
  press(plain);
  EXPECT_EQ(check(plain), 0u) << "the owner decides";
  // BM_SETCHECK answers the state before the change, here 0.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(plain, BM_SETCHECK, MPFROMSHORT(1), nullptr)), 0u);
  EXPECT_EQ(check(plain), 1u);
  std::vector<ULONG> states;
  for (int i = 0; i < 3; ++i) {
    press(tri);
    states.push_back(check(tri));
  }
  // An automatic three-state button steps from 0 to 1, then to 2 and back to 0.
  EXPECT_EQ(states, (std::vector<ULONG>{1, 2, 0}));
  std::vector<Logged> got = to_parent(WM_CONTROL);
  // Two presses of the first box, one of the plain one and three of the third. BM_SETCHECK sends
  // no notification, or there would be a seventh.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].mp1, MAKEULONG(1, BN_CLICKED));
  EXPECT_EQ(got[0].mp2, autobox);
  EXPECT_EQ(got[2].mp1, MAKEULONG(2, BN_CLICKED));

  // Two radio groups; a click checks one and clears the rest of its group only.
  HWND r1 = make(WC_BUTTON, "One", BS_AUTORADIOBUTTON | WS_GROUP, 200, 10, 100, 20, 11);
  // Without WS_GROUP this button and the next belong to the group that r1 opens; it ends where
  // "Other" starts a new one. That depends on make() stacking in creation order.
  HWND r2 = make(WC_BUTTON, "Two", BS_AUTORADIOBUTTON, 200, 40, 100, 20, 12);
  HWND r3 = make(WC_BUTTON, "Three", BS_AUTORADIOBUTTON, 200, 70, 100, 20, 13);
  HWND other = make(WC_BUTTON, "Other", BS_AUTORADIOBUTTON | WS_GROUP, 200, 100, 100, 20, 14);
  pump();
  WinSendMsg(r1, BM_SETCHECK, MPFROMSHORT(1), nullptr);
  // One checked button in each group beforehand, so the click on r3 has something to clear and
  // something to leave alone.
  WinSendMsg(other, BM_SETCHECK, MPFROMSHORT(1), nullptr);
  click(r3);
  pump();
  EXPECT_EQ(check(r1), 0u);
  EXPECT_EQ(check(r2), 0u);
  EXPECT_EQ(check(r3), 1u);
  EXPECT_EQ(check(other), 1u);
  // The index counts from 0 within the group and any member may be asked: r1 answers 2 because r3
  // is the third.
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(WinSendMsg(r1, BM_QUERYCHECKINDEX, nullptr, nullptr))), 2);
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(WinSendMsg(other, BM_QUERYCHECKINDEX, nullptr, nullptr))),
            0);
}

TEST_F(ControlTest, ButtonsLookRaisedPressedDefaultAndChecked) {
  HWND normal = make(WC_BUTTON, "Normal", BS_PUSHBUTTON, 10, 10, 80, 30);
  HWND dflt = make(WC_BUTTON, "Default", BS_PUSHBUTTON | BS_DEFAULT, 100, 10, 80, 30);
  HWND box = make(WC_BUTTON, "Box", BS_CHECKBOX, 10, 60, 80, 20);
  pump();
  LONG light = sysclr(SYSCLR_BUTTONLIGHT);
  LONG dark = sysclr(SYSCLR_BUTTONDARK);
  // In an 80 by 30 button, (0, 29) is the top left pixel and (79, 0) the bottom right one.
  EXPECT_EQ(Pixels(normal).at(0, 29), light) << "raised: light top left";
  EXPECT_EQ(Pixels(normal).at(79, 0), dark) << "raised: dark bottom right";
  EXPECT_EQ(Pixels(dflt).at(0, 29), sysclr(SYSCLR_BUTTONDEFAULT)) << "default: dark border";
  // The default border takes the outermost pixel, which moves the light edge in by one, from (0,
  // 29) to (1, 28).
  EXPECT_EQ(Pixels(dflt).at(1, 28), light);
  WinSendMsg(normal, BM_SETHILITE, MPFROMLONG(TRUE), nullptr);
  WinSendMsg(dflt, BM_SETDEFAULT, MPFROMLONG(FALSE), nullptr);
  pump();
  EXPECT_EQ(Pixels(normal).at(0, 29), dark) << "pressed: sunk";
  EXPECT_EQ(Pixels(dflt).at(0, 29), light) << "no longer the default";

  // The check box's square (13 pixels, vertically centred at the left).
  RECTL inside{3, 6, 10, 13};
  // The box is 20 high, so the 13 pixel square starts at y (20 - 13) / 2 = 3 and covers 3 to 15.
  // Keeping 3 pixels off each side leaves x 3 to 9 and y 6 to 12, where only a check mark can
  // differ from the field colour.
  auto marked = [&] {
    Pixels px(box);
    LONG well = sysclr(SYSCLR_ENTRYFIELD);
    for (LONG y = inside.yBottom; y < inside.yTop; ++y)
      for (LONG x = inside.xLeft; x < inside.xRight; ++x)
        if (px.at(x, y) != well) return true;
    return false;
  };
  EXPECT_FALSE(marked());
  WinSendMsg(box, BM_SETCHECK, MPFROMSHORT(1), nullptr);
  pump();
  EXPECT_TRUE(marked());

  // A picture of the controls together; the group box lies beneath what it frames.
  make(WC_STATIC, "Right, centred:", SS_TEXT | 0x600, 200, 250, 180, 20);
  make(WC_STATIC, "Words that wrap onto a second line", SS_TEXT | DT_WORDBREAK | DT_CENTER, 210,
       170, 170, 40);
  make(WC_STATIC, "#1", SS_ICON, 210, 110, 40, 40);
  HWND radio = make(WC_BUTTON, "~Radio", BS_AUTORADIOBUTTON | WS_GROUP, 260, 120, 100, 20);
  WinSendMsg(radio, BM_SETCHECK, MPFROMSHORT(1), nullptr);
  make(WC_STATIC, "A ~group box", SS_GROUPBOX, 200, 100, 190, 140);
  WinEnableWindow(make(WC_BUTTON, "Disabled", BS_PUSHBUTTON, 10, 100, 80, 30), FALSE);
  pump();
  // Checks only that the picture could be taken; its content is not compared.
  EXPECT_TRUE(PmTestScreenshot(parent_, "static_button.png"));
}

}  // namespace
