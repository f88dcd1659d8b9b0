// Input routing: which window a click reaches and in which coordinates,
// hit-test transparency, capture, double clicks, the button-2 context menu
// and drag rules, keys and typed text to the focus, focus and activation
// messages.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/dos.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;

// Drives synthetic mouse and keyboard input through the window system and checks which window each
// message reaches and with what parameters. Most tests build a few child windows on the fixture's
// top-level window, inject input with the PmTest calls, pump the queue and compare what the
// message log recorded. The log is shared by the tests and by the steps within one, so it is
// emptied before each part that is checked. The double-click state also outlives a single click,
// which is why waits longer than the double-click time separate unrelated clicks.
constexpr ULONG kButtonMsgs[] = {WM_BUTTON1DOWN, WM_BUTTON1UP,   WM_BUTTON1DBLCLK, WM_BUTTON2DOWN,
                                 WM_BUTTON2UP,   WM_BUTTON3DOWN, WM_BUTTON3UP,     WM_CONTEXTMENU,
                                 WM_BEGINDRAG,   WM_ENDDRAG};

// Packs a position as mouse messages carry it in mp1: x in the low word, y in the high word. The
// casts wrap negative values to 16 bits, so pt(-60, -30) is 0xFFE2FFC4, which the capture test
// relies on.
ULONG pt(LONG x, LONG y) {
  return MAKEULONG(static_cast<USHORT>(x), static_cast<USHORT>(y));
}

// A top-level window at (100, 100) of 300 x 200, with children per test.
class Input : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    top_ = make_window(HWND_DESKTOP, 100, 100, 300, 200);
    ASSERT_NE(top_, 0u);
    // Clicks of an earlier test must not pair with this test's first one.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
    // Drains what creating the window left in the queue before the log is cleared, so that none of
    // it turns up in the first check of a test.
    pump(hab_);
    msglog().clear();
  }

  // Button and drag messages received, after the queue was read.
  std::vector<Logged> buttons() {
    // Pumping must come first, because queued input is logged only once it has been read and
    // dispatched. Everything logged is then dropped, not just the button messages, so other counts
    // have to be taken before this call, and a second call returns only newer input.
    pump(hab_);
    std::vector<Logged> v;
    for (const Logged& l : msglog().entries()) {
      for (ULONG m : kButtonMsgs)
        if (l.msg == m) v.push_back(l);
    }
    msglog().clear();
    return v;
  }

  HWND top_ = 0;
};

// Builds a handler that answers WM_HITTEST with a fixed code and declines every other message by
// returning false. The code is captured by value, so the handler stays valid after this function
// returns.
Handler answer_hittest(LONG code) {
  return [code](HWND, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
    if (msg != WM_HITTEST) return false;
    *r = MRFROMLONG(static_cast<ULONG>(code));
    return true;
  };
}

TEST_F(Input, ClickReachesDeepestVisibleEnabledWindow) {
  // a starts at (10, 10) in the top-level window and b at (20, 20) in a, so a click at (35, 36)
  // lands in b at 35 - 10 - 20 = 5 and 36 - 10 - 20 = 6.
  HWND a = make_window(top_, 10, 10, 100, 100);
  HWND b = make_window(a, 20, 20, 50, 50);
  // A hidden window does not take part in the hit test: the click at (160, 20) lies inside it and
  // still goes to the top-level window, with unchanged coordinates.
  make_window(top_, 150, 10, 100, 100, 0);  // hidden
  // A disabled window, unlike a hidden one, still covers what is below it. The click at (160, 130)
  // is swallowed and not passed on to the parent.
  make_window(top_, 150, 120, 100, 60, WS_VISIBLE | WS_DISABLED);
  struct Case {
    LONG x, y;
    HWND want;  // 0: the click is dropped
    LONG wx, wy;
  } cases[] = {
      {5, 5, top_, 5, 5},       {15, 17, a, 5, 7},   {35, 36, b, 5, 6},
      {160, 20, top_, 160, 20}, {160, 130, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "click at " << c.x << "," << c.y);
    ASSERT_TRUE(PmTestClick(top_, c.x, c.y, 1, FALSE));
    if (c.want == 0) {
      EXPECT_TRUE(buttons().empty());
    } else {
      // mp2: the hit-test answer (HT_NORMAL) and no keys.
      EXPECT_TRUE(
          match_sequence(buttons(), {{c.want, WM_BUTTON1DOWN, kMp1 | kMp2, pt(c.wx, c.wy), 0},
                                     {c.want, WM_BUTTON1UP, kMp1, pt(c.wx, c.wy)}}));
    }
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }

  // Keys held during the press come with it.
  ASSERT_TRUE(PmTestMouse(top_, 15, 17, PMT_BUTTON1DOWN, KC_SHIFT));
  ASSERT_TRUE(PmTestMouse(top_, 15, 17, PMT_BUTTON1UP, KC_SHIFT));
  auto got = buttons();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].hwnd, a);
  // The key state travels in the high word of mp2, above the hit-test answer. The log keeps plain
  // 32-bit values, so mp2 is turned back into an MPARAM before it is split.
  EXPECT_NE(SHORT2FROMMP(MPFROMLONG(got[0].mp2)) & KC_SHIFT, 0);
}

TEST_F(Input, InputQueuesBehindEarlierPosts) {
  ASSERT_TRUE(WinPostMsg(top_, WM_USER, nullptr, nullptr));
  ASSERT_TRUE(PmTestClick(top_, 10, 10, 1, FALSE));
  ASSERT_TRUE(WinPostMsg(top_, WM_USER + 1, nullptr, nullptr));
  std::vector<ULONG> order;
  POINTL pos{};
  for (const Logged& m : pump(hab_)) {
    if (m.msg == WM_BUTTON1DOWN) WinQueryMsgPos(hab_, &pos);
    if (m.msg == WM_USER || m.msg == WM_USER + 1 || m.msg == WM_BUTTON1DOWN ||
        m.msg == WM_BUTTON1UP)
      order.push_back(m.msg);
  }
  // Injected input takes its place in posting order here: the click stays between the two posts
  // rather than overtaking the first or falling behind the second.
  EXPECT_EQ(order, (std::vector<ULONG>{WM_USER, WM_BUTTON1DOWN, WM_BUTTON1UP, WM_USER + 1}));
  // The pointer of the last message read, on the screen.
  QMSG q{};
  ASSERT_TRUE(PmTestMouse(top_, 33, 44, PMT_BUTTON1DOWN, 0));
  // Messages are removed without being dispatched until the press turns up. The loop also ends
  // when the queue runs dry, so the check after it is what tells the two outcomes apart.
  while (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE) && q.msg != WM_BUTTON1DOWN) {
  }
  ASSERT_EQ(q.msg, WM_BUTTON1DOWN);
  ASSERT_TRUE(WinQueryMsgPos(hab_, &pos));
  // Screen coordinates: the window's origin at (100, 100) plus the click at (33, 44).
  EXPECT_EQ(pos.x, 133);
  EXPECT_EQ(pos.y, 144);
  // Releases the button and drains the queue, so that no held button or unread message is left
  // behind.
  PmTestMouse(top_, 33, 44, PMT_BUTTON1UP, 0);
  pump(hab_);
}

// Two windows over each other at (10, 10) of the top-level; the upper one
// answers WM_HITTEST as the case says.
TEST_F(Input, HitTestTransparencyAndDiscard) {
  struct Case {
    const char* name;
    LONG upper;
    bool lower_exists;
    LONG lower;
    // The value 2 stands for the upper window itself, when it answers HT_NORMAL.
    int want;  // 0 the lower window, 1 the top-level, -1 nobody
  } cases[] = {
      {"transparent over a sibling", HT_TRANSPARENT, true, HT_NORMAL, 0},
      {"transparent over the parent", HT_TRANSPARENT, false, HT_NORMAL, 1},
      {"transparent over transparent", HT_TRANSPARENT, true, HT_TRANSPARENT, 1},
      {"discard", HT_DISCARD, true, HT_NORMAL, -1},
      {"normal", HT_NORMAL, true, HT_NORMAL, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both handlers are passed by address, so they are declared ahead of the windows and last
    // until the windows are destroyed at the end of the pass.
    Handler lh = answer_hittest(c.lower);
    Handler uh = answer_hittest(c.upper);
    // The lower window is bigger and offset, so its coordinates differ.
    HWND lower =
        c.lower_exists ? make_window(top_, 5, 5, 100, 100, WS_VISIBLE, 1, HWND_TOP, &lh) : 0;
    // Created after the lower window and also at HWND_TOP, so it lies above it.
    HWND upper = make_window(top_, 10, 10, 50, 50, WS_VISIBLE, 2, HWND_TOP, &uh);
    pump(hab_);
    msglog().clear();
    ASSERT_TRUE(PmTestClick(top_, 20, 30, 1, FALSE));
    // Has to be counted before buttons() is called, since that empties the log.
    EXPECT_GE(msglog().count(upper, WM_HITTEST), 1u) << "the upper window was asked";
    auto got = buttons();
    if (c.want == -1) {
      EXPECT_TRUE(got.empty());
    } else {
      HWND who = c.want == 0 ? lower : c.want == 1 ? top_ : upper;
      // The same click at (20, 30) seen from each candidate: the lower window starts at (5, 5),
      // giving (15, 25), and the upper one at (10, 10), giving (10, 20).
      ULONG at = c.want == 0 ? pt(15, 25) : c.want == 1 ? pt(20, 30) : pt(10, 20);
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].hwnd, who);
      EXPECT_EQ(got[0].msg, WM_BUTTON1DOWN);
      EXPECT_EQ(got[0].mp1, at);
    }
    // Both windows go before the next case, or they would still lie under its click.
    if (lower != 0) WinDestroyWindow(lower);
    WinDestroyWindow(upper);
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
}

TEST_F(Input, CaptureTakesAllMouseInput) {
  HWND a = make_window(top_, 10, 10, 50, 50);
  HWND other = make_window(HWND_DESKTOP, 500, 500, 100, 100);
  pump(hab_);
  msglog().clear();
  ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, a));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), a);
  struct Case {
    HWND in;
    LONG x, y;
    // The window's screen origin is (110, 110). A point at (10, 10) in the other top-level window
    // is (510, 510) on the screen and so (400, 400) here; (-50, -20) from the top-level window is
    // (50, 80) on the screen and so (-60, -30).
    LONG ax, ay;  // relative to a
  } cases[] = {
      {top_, 250, 150, 240, 140},  // elsewhere in its top-level
      {other, 10, 10, 400, 400},   // over another top-level
      {top_, -50, -20, -60, -30},  // over no window at all
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PmTestMouse(c.in, c.x, c.y, PMT_BUTTON1DOWN, 0));
    ASSERT_TRUE(PmTestMouse(c.in, c.x, c.y, PMT_BUTTON1UP, 0));
    auto got = buttons();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].hwnd, a);
    EXPECT_EQ(got[0].mp1, pt(c.ax, c.ay)) << c.x << "," << c.y;
    // The release has to follow the press to the capturing window, not just the first message.
    for (const Logged& g : got) EXPECT_EQ(g.hwnd, a);
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
  ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, 0));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
  // With the capture gone, the point of the first case goes through the normal hit test again and
  // reaches the top-level window, as it lies outside the child.
  ASSERT_TRUE(PmTestClick(top_, 250, 150, 1, FALSE));
  auto got = buttons();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].hwnd, top_);
}

TEST_F(Input, DoubleClickRules) {
  LONG dbl_time = WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME);
  LONG dbl_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXDBLCLK);
  ASSERT_GT(dbl_time, 0);
  ASSERT_GT(dbl_cx, 0);
  struct Case {
    const char* name;
    // Horizontal distance of the second click from the first. The "too far apart" case goes past
    // the whole width reported by SV_CXDBLCLK, not just half of it.
    LONG dx;
    ULONG pause;  // platform ms between the clicks
    bool dbl;
  } cases[] = {
      {"same place at once", 0, 0, true},
      {"one pixel off", 1, 0, true},
      {"too far apart", dbl_cx + 4, 0, false},
      {"too late", 0, static_cast<ULONG>(dbl_time) + 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PmTestClick(top_, 50, 50, 1, FALSE));
    if (c.pause != 0) DosSleep(c.pause);
    ASSERT_TRUE(PmTestClick(top_, 50 + c.dx, 50, 1, FALSE));
    // The second press of a pair arrives as WM_BUTTON1DBLCLK in place of WM_BUTTON1DOWN, not in
    // addition to it; both releases stay WM_BUTTON1UP.
    EXPECT_TRUE(match_sequence(
        buttons(), {{top_, WM_BUTTON1DOWN},
                    {top_, WM_BUTTON1UP},
                    {top_, c.dbl ? WM_BUTTON1DBLCLK : WM_BUTTON1DOWN, kMp1, pt(50 + c.dx, 50)},
                    {top_, WM_BUTTON1UP}}));
    // Without this wait the last click of one case could pair with the first click of the next.
    DosSleep(static_cast<ULONG>(dbl_time) + 100);
  }
  // With TRUE as the last argument a single call produces the whole double click, all four
  // messages.
  ASSERT_TRUE(PmTestClick(top_, 70, 70, 1, TRUE));
  EXPECT_TRUE(match_sequence(buttons(), {{top_, WM_BUTTON1DOWN},
                                         {top_, WM_BUTTON1UP},
                                         {top_, WM_BUTTON1DBLCLK},
                                         {top_, WM_BUTTON1UP}}));
}

TEST_F(Input, Button2ContextMenuOrDrag) {
  LONG motion = WinQuerySysValue(HWND_DESKTOP, SV_CXMOTIONSTART);
  ASSERT_GT(motion, 0);
  HWND a = make_window(top_, 10, 10, 200, 150);
  pump(hab_);
  msglog().clear();
  struct Case {
    const char* name;
    // Derived from the system's own threshold, so the cases hold for whatever it is set to: a
    // threshold of 6 gives moves of 3 and 17 pixels.
    LONG dx;  // how far the pointer moves with the button down
    bool drag;
  } cases[] = {{"no move", 0, false},
               {"a small move", motion / 2, false},
               {"beyond the threshold", motion * 2 + 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PmTestMouse(top_, 40, 40, PMT_MOVE, 0));
    ASSERT_TRUE(PmTestMouse(top_, 40, 40, PMT_BUTTON2DOWN, 0));
    // The pointer moves one pixel at a time, so the threshold is crossed in the course of a
    // movement and not in one jump. The moves themselves do not show up in buttons().
    for (LONG x = 1; x <= c.dx; ++x) ASSERT_TRUE(PmTestMouse(top_, 40 + x, 40, PMT_MOVE, 0));
    ASSERT_TRUE(PmTestMouse(top_, 40 + c.dx, 40, PMT_BUTTON2UP, 0));
    auto got = buttons();
    if (c.drag) {
      // WM_BEGINDRAG carries the position of the press, (40, 40) less the child's origin of (10,
      // 10), and not the point where the threshold was crossed. A drag ends without
      // WM_CONTEXTMENU.
      EXPECT_TRUE(match_sequence(got, {{a, WM_BUTTON2DOWN, kMp1, pt(30, 30)},
                                       {a, WM_BEGINDRAG, kMp1, pt(30, 30)},
                                       {a, WM_BUTTON2UP},
                                       {a, WM_ENDDRAG}}));
    } else {
      // The menu request follows the release and carries the release position, so a small move
      // shifts it by dx from the press.
      EXPECT_TRUE(match_sequence(got, {{a, WM_BUTTON2DOWN, kMp1, pt(30, 30)},
                                       {a, WM_BUTTON2UP, kMp1, pt(30 + c.dx, 30)},
                                       {a, WM_CONTEXTMENU, kMp1, pt(30 + c.dx, 30)}}));
      if (!got.empty()) {
        EXPECT_EQ(HIUSHORT(got.back().mp2), 0) << "from the mouse";
      }
    }
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
}

TEST_F(Input, KeysGoToTheFocusWindow) {
  HWND f = make_window(top_, 0, 0, 50, 50);
  HWND other = make_window(top_, 60, 0, 50, 50);
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, f));
  pump(hab_);
  // Both messages are watched because the menu key at the end is checked through the same log.
  msglog().watch({WM_CHAR, WM_CONTEXTMENU});
  struct Case {
    USHORT vk, ch;
    ULONG keys;
    USHORT want_fs;  // flags that must be set on press and release
  } cases[] = {
      {0, 'a', 0, KC_CHAR},
      {VK_LEFT, 0, 0, KC_VIRTUALKEY},
      {0, 'A', KC_SHIFT, KC_CHAR | KC_SHIFT},
      {VK_DOWN, 0, KC_CTRL | KC_ALT, KC_VIRTUALKEY | KC_CTRL | KC_ALT},
      {VK_NEWLINE, '\r', 0, KC_VIRTUALKEY | KC_CHAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk << " ch " << c.ch);
    msglog().clear();
    ASSERT_TRUE(PmTestKey(c.vk, c.ch, c.keys));
    pump(hab_);
    auto got = msglog().entries();
    // One PmTestKey call gives exactly a press and a release, in that order; the loop relies on
    // index 1 being the release.
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(got[i].hwnd, f);
      EXPECT_EQ(got[i].msg, WM_CHAR);
      USHORT fs = LOUSHORT(got[i].mp1);
      // Only the wanted flags are compared, so further flags may be set without failing the case.
      EXPECT_EQ(fs & c.want_fs, c.want_fs);
      EXPECT_EQ((fs & KC_KEYUP) != 0, i == 1) << "press without KC_KEYUP, release with it";
      // A plain character must not claim a virtual key; VK_NEWLINE is the case that carries both
      // flags.
      if ((c.want_fs & KC_VIRTUALKEY) == 0) {
        EXPECT_EQ(fs & KC_VIRTUALKEY, 0);
      }
      EXPECT_EQ(LOUSHORT(got[i].mp2), c.ch);
      EXPECT_EQ(HIUSHORT(got[i].mp2), c.vk);
    }
  }
  EXPECT_EQ(msglog().count(other, WM_CHAR), 0u);

  // The menu key asks the focus window for its context menu.
  msglog().clear();
  ASSERT_TRUE(PmTestKey(VK_MENU, 0, 0));
  pump(hab_);
  auto got = msglog().entries();
  // Searched for rather than taken by index, since WM_CHAR messages may be logged around it.
  auto menu =
      std::find_if(got.begin(), got.end(), [](const Logged& l) { return l.msg == WM_CONTEXTMENU; });
  ASSERT_NE(menu, got.end());
  EXPECT_EQ(menu->hwnd, f);
  EXPECT_EQ(HIUSHORT(menu->mp2), 1) << "from the keyboard";
}

// What a WM_CHAR press carries beyond the 32 bits the message log keeps.
struct Typed {
  // The full code point, which may need more than 16 bits; low is the 16-bit character field.
  // U+1F3B5 does not fit there, so low holds 0xFFFD instead.
  ULONG cp;
  USHORT low, vk, fs;
  bool operator==(const Typed&) const = default;
};

TEST_F(Input, TypedTextIsOneCharacterMessagePerCodePoint) {
  std::vector<Typed> got;
  // Records presses only and returns false, so the window goes on handling the message as if
  // nobody had looked at it.
  Handler keep = [&got](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT*) {
    if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_KEYUP) == 0)
      got.push_back(Typed{CODEPOINTFROMMP(mp2), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                          static_cast<USHORT>(SHORT1FROMMP(mp1) & (KC_CHAR | KC_VIRTUALKEY))});
    return false;
  };
  HWND f = make_window(top_, 0, 0, 50, 50, WS_VISIBLE, 0, HWND_TOP, &keep);
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, f));
  pump(hab_);
  constexpr USHORT C = KC_CHAR, V = KC_VIRTUALKEY;
  // The byte strings are UTF-8 where they decode: C3 B6 is U+00F6, E4 B9 85 is U+4E45 and F0 9F 8E
  // B5 is U+1F3B5. Bytes that do not decode are read one at a time as Windows-1252, so 80 becomes
  // U+20AC. A typed "\n" arrives as the Enter key with '\r'.
  const struct {
    const char* what;
    std::string text;
    std::vector<Typed> chars;
  } cases[] = {
      {"ASCII and a new line", "a\n", {{'a', 'a', 0, C}, {'\r', '\r', VK_NEWLINE, C | V}}},
      {"2, 3 and 4 bytes",
       "\xC3\xB6\xE4\xB9\x85\xF0\x9F\x8E\xB5",
       {{0xF6, 0xF6, 0, C}, {0x4E45, 0x4E45, 0, C}, {0x1F3B5, 0xFFFD, 0, C}}},
      {"Windows-1252 bytes of an old tag",
       "D\xE9j\x80",
       {{'D', 'D', 0, C}, {0xE9, 0xE9, 0, C}, {'j', 'j', 0, C}, {0x20AC, 0x20AC, 0, C}}},
      {"a cut sequence is bytes of its own", "\xE4\xB9", {{0xE4, 0xE4, 0, C}, {0xB9, 0xB9, 0, C}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    got.clear();
    ASSERT_TRUE(PmTestType(c.text.c_str()));
    pump(hab_);
    // Stops here on a different length, because the loop below indexes both lists together.
    ASSERT_EQ(got.size(), c.chars.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].cp, c.chars[i].cp) << i;
      EXPECT_EQ(got[i].low, c.chars[i].low) << i;
      EXPECT_EQ(got[i].vk, c.chars[i].vk) << i;
      EXPECT_EQ(got[i].fs, c.chars[i].fs) << i;
    }
  }
  // A key with a character beyond ASCII, and one without any.
  got.clear();
  ASSERT_TRUE(PmTestKey(0, 0x439, 0));
  ASSERT_TRUE(PmTestKey(VK_F1, 0, 0));
  pump(hab_);
  // The first key has a character and no virtual key, the second a virtual key and a zero
  // character, so each sets just one of the two flags.
  EXPECT_EQ(got, (std::vector<Typed>{{0x439, 0x439, 0, C}, {0, 0, VK_F1, V}}));
}

TEST_F(Input, FocusAndActivationMessages) {
  HWND a = make_window(top_, 0, 0, 50, 50);
  HWND b = make_window(top_, 60, 0, 50, 50);
  msglog().watch({WM_SETFOCUS});
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, a));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), a);
  // Drops the messages of the first focus change, so that only the switch between the two children
  // is compared.
  msglog().clear();
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, b));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), b);
  // The window losing the focus is told first, with FALSE, then the one gaining it, with TRUE, and
  // each gets the other's handle in mp1. The queue is not pumped in between, so both must have
  // been delivered by the time WinSetFocus returns.
  EXPECT_TRUE(msglog().matches(
      {{a, WM_SETFOCUS, kMp1 | kMp2, b, FALSE}, {b, WM_SETFOCUS, kMp1 | kMp2, a, TRUE}}));
  ASSERT_TRUE(WinDestroyWindow(b));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u) << "the focus dies with its window";

  HWND top2 = make_window(HWND_DESKTOP, 500, 100, 100, 100);
  msglog().watch({WM_ACTIVATE});
  // Puts the activation in a known state, so the next call is a switch between exactly these two
  // windows.
  ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, top_));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), top_);
  msglog().clear();
  ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, top2));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), top2);
  auto got = msglog().entries();
  ASSERT_EQ(got.size(), 2u);
  // Looks at each message by its window, so either order of deactivation and activation is
  // accepted.
  for (const Logged& l : got) {
    if (l.hwnd == top_) {
      EXPECT_EQ(l.mp1, FALSE);
    } else if (l.hwnd == top2) {
      EXPECT_EQ(l.mp1, TRUE);
    } else {
      ADD_FAILURE() << "WM_ACTIVATE to an uninvolved window";
    }
  }
}

}  // namespace
