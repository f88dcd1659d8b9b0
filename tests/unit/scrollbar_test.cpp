// The scroll bar: its range and position, and what its arrows, trough and
// thumb tell the owner, held buttons repeating included.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_listbox.h"
#include "pm/dos.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;

constexpr ULONG kId = 9;

LONG send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}

struct Scroll {
  ULONG msg;
  SHORT pos;
  USHORT cmd;
};

// An owner window at (100, 100) and a scroll bar in it; the owner records
// WM_VSCROLL / WM_HSCROLL and may answer them as a list would.
class ScrollBarTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    Handler h = [this](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      if (msg != WM_VSCROLL && msg != WM_HSCROLL) return false;
      EXPECT_EQ(SHORT1FROMMP(mp1), kId);
      Scroll s{msg, static_cast<SHORT>(SHORT1FROMMP(mp2)), SHORT2FROMMP(mp2)};
      got.push_back(s);
      if (on_scroll) on_scroll(s);
      *r = nullptr;
      return true;
    };
    owner_ = make_window(HWND_DESKTOP, 100, 100, 300, 300, WS_VISIBLE, 0, HWND_TOP, &h);
    ASSERT_NE(owner_, 0u);
  }

  // A vertical bar 16 x 200 at (10, 10): arrows 16 high at both ends.
  HWND make_bar(ULONG style, SHORT first = 0, SHORT last = 100, SHORT pos = 0) {
    bool vert = (style & SBS_VERT) != 0;
    HWND sb =
        WinCreateWindow(owner_, WC_SCROLLBAR, nullptr, WS_VISIBLE | style, 10, 10, vert ? 16 : 200,
                        vert ? 200 : 16, owner_, HWND_TOP, kId, nullptr, nullptr);
    EXPECT_NE(sb, 0u);
    send(sb, SBM_SETSCROLLBAR, MPFROMSHORT(static_cast<USHORT>(pos)),
         MPFROM2SHORT(static_cast<USHORT>(first), static_cast<USHORT>(last)));
    pump(hab_);
    got.clear();
    return sb;
  }

  void press(HWND sb, LONG x, LONG y) {
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
    PmTestMouse(sb, x, y, PMT_MOVE, 0);
    PmTestMouse(sb, x, y, PMT_BUTTON1DOWN, 0);
    pump(hab_);
  }
  void release(HWND sb, LONG x, LONG y) {
    PmTestMouse(sb, x, y, PMT_BUTTON1UP, 0);
    pump(hab_);
  }

  std::vector<USHORT> commands() const {
    std::vector<USHORT> v;
    for (const Scroll& s : got) v.push_back(s.cmd);
    return v;
  }

  // Pumps until `done` or a generous real-time limit.
  template <typename F>
  void pump_until(F done) {
    pmtest::pump_until(hab_, done, std::chrono::seconds(5));
  }

  HWND owner_ = 0;
  std::vector<Scroll> got;
  std::function<void(const Scroll&)> on_scroll;
};

TEST_F(ScrollBarTest, RangeAndPositionAreKeptInOrder) {
  HWND sb = make_bar(SBS_VERT, 10, 50, 20);
  EXPECT_EQ(send(sb, SBM_QUERYPOS), 20);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(sb, SBM_QUERYRANGE, nullptr, nullptr)), MAKEULONG(10, 50));
  struct Case {
    SHORT set;
    SHORT want;
  } cases[] = {{30, 30}, {60, 50}, {5, 10}, {-3, 10}};
  for (const Case& c : cases) {
    send(sb, SBM_SETPOS, MPFROMSHORT(static_cast<USHORT>(c.set)));
    EXPECT_EQ(send(sb, SBM_QUERYPOS), c.want) << c.set;
  }
  // A reversed range is put in order, and the position into it.
  send(sb, SBM_SETSCROLLBAR, MPFROMSHORT(90), MPFROM2SHORT(40, static_cast<USHORT>(-20)));
  EXPECT_EQ(LONGFROMMR(WinSendMsg(sb, SBM_QUERYRANGE, nullptr, nullptr)),
            MAKEULONG(static_cast<USHORT>(-20), 40));
  EXPECT_EQ(send(sb, SBM_QUERYPOS), 40);

  SBCDATA cd{sizeof(SBCDATA), 0, 300, 120, 10, 310};
  HWND made = WinCreateWindow(owner_, WC_SCROLLBAR, nullptr, SBS_VERT | SBS_THUMBSIZE, 0, 0, 16,
                              100, owner_, HWND_TOP, 2, &cd, nullptr);
  EXPECT_EQ(send(made, SBM_QUERYPOS), 120);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(made, SBM_QUERYRANGE, nullptr, nullptr)), MAKEULONG(0, 300));
}

TEST_F(ScrollBarTest, ArrowsAndTroughSendLinesAndPages) {
  struct Case {
    ULONG style;
    LONG x, y;
    ULONG msg;
    USHORT cmd;
  } cases[] = {
      {SBS_VERT, 8, 195, WM_VSCROLL, SB_LINEUP},    {SBS_VERT, 8, 4, WM_VSCROLL, SB_LINEDOWN},
      {SBS_VERT, 8, 30, WM_VSCROLL, SB_PAGEDOWN},   {SBS_HORZ, 4, 8, WM_HSCROLL, SB_LINELEFT},
      {SBS_HORZ, 195, 8, WM_HSCROLL, SB_LINERIGHT}, {SBS_HORZ, 150, 8, WM_HSCROLL, SB_PAGERIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.x << "," << c.y);
    HWND sb = make_bar(c.style, 0, 100, 40);
    press(sb, c.x, c.y);
    release(sb, c.x, c.y);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, c.msg);
    EXPECT_EQ(got[0].cmd, c.cmd);
    EXPECT_EQ(got[0].pos, 40);
    EXPECT_EQ(got[1].cmd, SB_ENDSCROLL);
    EXPECT_EQ(send(sb, SBM_QUERYPOS), 40);  // moving is the owner's business
    WinDestroyWindow(sb);
  }
  // Above the thumb pages up.
  HWND sb = make_bar(SBS_VERT, 0, 100, 100);
  press(sb, 8, 150);
  release(sb, 8, 150);
  EXPECT_EQ(commands(), (std::vector<USHORT>{SB_PAGEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollBarTest, AnEmptyRangeIgnoresTheMouse) {
  HWND sb = make_bar(SBS_VERT, 0, 0, 0);
  for (LONG y : {4, 100, 195}) {
    press(sb, 8, y);
    release(sb, 8, y);
  }
  EXPECT_TRUE(got.empty());
}

TEST_F(ScrollBarTest, HeldArrowRepeatsUntilReleased) {
  HWND sb = make_bar(SBS_VERT);
  press(sb, 8, 4);
  pump_until([&] { return got.size() >= 4; });
  release(sb, 8, 4);
  size_t lines =
      std::count_if(got.begin(), got.end(), [](const Scroll& s) { return s.cmd == SB_LINEDOWN; });
  EXPECT_GE(lines, 4u);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().cmd, SB_ENDSCROLL);
  // Nothing more once the button is up.
  size_t after = got.size();
  DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_FIRSTSCROLLRATE)) * 3);
  pump(hab_);
  EXPECT_EQ(got.size(), after);
}

// The owner moves the thumb a tenth per page, as a list does; paging then
// stops where the thumb has come under the pointer.
TEST_F(ScrollBarTest, HeldPagingStopsWhenTheThumbReachesThePointer) {
  HWND sb = make_bar(SBS_VERT | SBS_THUMBSIZE);
  send(sb, SBM_SETTHUMBSIZE, MPFROM2SHORT(10, 110));
  on_scroll = [&](const Scroll& s) {
    if (s.cmd == SB_PAGEDOWN) send(sb, SBM_SETPOS, MPFROMSHORT(static_cast<USHORT>(s.pos + 10)));
  };
  // y 60 is 139 pixels down the bar: the thumb (length 15 of a 168 trough)
  // covers it from about position 70.
  press(sb, 8, 60);
  pump_until([&] { return send(sb, SBM_QUERYPOS) >= 70; });
  DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE)) * 10);
  pump(hab_);
  LONG pos = send(sb, SBM_QUERYPOS);
  EXPECT_GE(pos, 70);
  EXPECT_LE(pos, 90);
  release(sb, 8, 60);
  EXPECT_EQ(got.back().cmd, SB_ENDSCROLL);
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenPositions) {
  for (ULONG autotrack : {0u, SBS_AUTOTRACK}) {
    SCOPED_TRACE(autotrack ? "autotrack" : "owner moves the thumb");
    HWND sb = make_bar(SBS_VERT | autotrack, 0, 100, 0);
    // The square thumb sits just below the top arrow: 16 .. 31 pixels down.
    press(sb, 8, 200 - 20);
    PmTestMouse(sb, 8, 200 - 20 - 84, PMT_MOVE, 0);  // half of the 168 - 16 room
    pump(hab_);
    PmTestMouse(sb, 8, 200 - 20 - 300, PMT_MOVE, 0);  // far below the bar
    pump(hab_);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].cmd, SB_SLIDERTRACK);
    EXPECT_NEAR(got[0].pos, 55, 1);
    EXPECT_EQ(got[1].cmd, SB_SLIDERTRACK);
    EXPECT_EQ(got[1].pos, 100);
    EXPECT_EQ(send(sb, SBM_QUERYPOS), autotrack ? 100 : 0);
    release(sb, 8, 0);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].cmd, SB_SLIDERPOSITION);
    EXPECT_EQ(got[2].pos, 100);
    EXPECT_EQ(got[3].cmd, SB_ENDSCROLL);
    WinDestroyWindow(sb);
  }
}

TEST_F(ScrollBarTest, OwnerChoosesThePointer) {
  HWND sb = make_bar(SBS_VERT);
  Handler h = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
    if (msg != WM_CONTROLPOINTER) return false;
    EXPECT_EQ(SHORT1FROMMP(mp1), kId);
    EXPECT_EQ(LONGFROMMP(mp2), WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    *r = MRFROMLONG(WinQuerySysPointer(HWND_DESKTOP, SPTR_SIZENS, FALSE));
    return true;
  };
  HWND owner2 = make_window(HWND_DESKTOP, 500, 100, 100, 300, WS_VISIBLE, 0, HWND_TOP, &h);
  WinSetOwner(sb, owner2);
  PmTestMouse(sb, 8, 100, PMT_MOVE, 0);
  pump(hab_);
  EXPECT_EQ(PmTestPointer().system, SPTR_SIZENS);
}

}  // namespace
