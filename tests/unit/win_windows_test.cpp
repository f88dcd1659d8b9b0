// Windows: creation and destruction sequences, stale handles, positions and
// z-order, geometry queries, window words and text, subclassing, enumeration.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;

// Turns a pointer into the ULONG form in which expected message parameters are written, by way of
// MPFROMP and LONGFROMMP. The create test needs it to compare mp1 of WM_CREATE with the address of
// its handler.
ULONG ptr32(const void* p) {
  return LONGFROMMP(MPFROMP(p));
}

// Starts from a zeroed SWP, so the fields not passed in stay zero. The flags in fl decide which
// numbers count: with SWP_MOVE alone, cx and cy are just filler. The window is named inside the
// structure because WinSetMultWindowPos takes no separate handle.
SWP swp_for(HWND hwnd, ULONG fl, LONG x, LONG y, LONG cx, LONG cy) {
  SWP s{};
  s.fl = fl;
  s.x = x;
  s.y = y;
  s.cx = cx;
  s.cy = cy;
  s.hwnd = hwnd;
  return s;
}

// Gives each test one visible top-level window at (100, 200), 400 wide and 300 high, with the
// creation messages already gone from the log. GeometryQueries spells out sums and hit points that
// rest on these numbers, so changing them means changing that test too.
class Windows : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    top_ = make_window(HWND_DESKTOP, 100, 200, 400, 300);
    ASSERT_NE(top_, 0u);
    // Drain the queue before clearing the log: messages dispatched by the pump could otherwise be
    // logged after the clear and show up in the test's own sequences.
    pump(hab_);
    msglog().clear();
  }

  // z-order of a parent's children, topmost first, walked with WinQueryWindow.
  std::vector<HWND> walk(HWND parent) {
    std::vector<HWND> v;
    // The limit of 100 ends the walk if the sibling links ever form a loop, so a broken chain
    // cannot hang the test.
    for (HWND h = WinQueryWindow(parent, QW_TOP); h != 0 && v.size() < 100;
         h = WinQueryWindow(h, QW_NEXT))
      v.push_back(h);
    // The second walk starts at the bottom and inserts at the front, so both lists end up topmost
    // first and can be compared directly. Agreement of the two directions and of PmTestChildren is
    // checked on each call, whatever order the caller expects.
    std::vector<HWND> back;
    for (HWND h = WinQueryWindow(parent, QW_BOTTOM); h != 0 && back.size() < 100;
         h = WinQueryWindow(h, QW_PREV))
      back.insert(back.begin(), h);
    EXPECT_EQ(v, back) << "QW_NEXT and QW_PREV disagree";
    EXPECT_EQ(v, PmTestChildren(parent));
    return v;
  }

  HWND top_ = 0;
};

TEST_F(Windows, CreateSequenceAndCreateStruct) {
  CREATESTRUCT seen{};
  std::string text, cls;
  // A handler returns true when it has answered through its result pointer and false to let the
  // usual processing go on. This one only observes. The texts are copied into strings during
  // WM_CREATE so that the later checks don't depend on the structure's pointers outliving the
  // message.
  Handler h = [&](HWND, ULONG msg, MPARAM, MPARAM mp2, MRESULT*) {
    if (msg == WM_CREATE) {
      seen = *static_cast<CREATESTRUCT*>(mp2);
      text = seen.pszText ? seen.pszText : "";
      cls = seen.pszClass ? seen.pszClass : "";
    }
    return false;
  };
  msglog().watch({WM_CREATE, WM_ADJUSTWINDOWPOS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE, WM_SHOW});
  // The handler's address goes in as the control data, which is how it is already in place for
  // WM_CREATE, before there is a window handle to give to set_handler.
  HWND w = WinCreateWindow(top_, kLogClass, "hello", WS_VISIBLE | 0x8, 10, 20, 30, 40, top_,
                           HWND_TOP, 77, &h, nullptr);
  ASSERT_NE(w, 0u);
  // A size message carries the old size in mp1 and the new one in mp2, with the width in the low
  // word and the height in the high word. Creation counts as growing from 0 by 0, so mp2 is 40 *
  // 65536 + 30 = 2621470. The entries marked kOptional may be absent.
  EXPECT_TRUE(msglog().matches({
      {w, WM_CREATE, kMp1, ptr32(&h)},
      {w, WM_ADJUSTWINDOWPOS, kOptional},
      {w, WM_WINDOWPOSCHANGED},
      {w, WM_SIZE, kMp1 | kMp2, MAKEULONG(0, 0), MAKEULONG(30, 40)},
      {w, WM_MOVE, kOptional},
      {w, WM_SHOW, kOptional},
  }));
  EXPECT_EQ(seen.pCtlData, &h);
  EXPECT_EQ(seen.hwndParent, top_);
  EXPECT_EQ(seen.hwndOwner, top_);
  EXPECT_EQ(seen.id, 77u);
  EXPECT_EQ(seen.flStyle, WS_VISIBLE | 0x8);
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(seen.y, 20);
  EXPECT_EQ(seen.cx, 30);
  EXPECT_EQ(seen.cy, 40);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(cls, kLogClass);

  // Without a size there is nothing to tell.
  msglog().clear();
  HWND empty = make_window(top_, 5, 5, 0, 0);
  ASSERT_NE(empty, 0u);
  EXPECT_TRUE(msglog().matches({{empty, WM_CREATE, kMp1, 0}}));
}

TEST_F(Windows, FailedCreateLeavesNothing) {
  // A nonzero answer to WM_CREATE refuses the window, so WinCreateWindow has to return 0.
  Handler refuse = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
    if (msg != WM_CREATE) return false;
    *r = MRFROMLONG(TRUE);
    return true;
  };
  msglog().watch({WM_CREATE, WM_DESTROY, WM_WINDOWPOSCHANGED, WM_SIZE});
  EXPECT_EQ(make_window(top_, 0, 0, 50, 50, WS_VISIBLE, 9, HWND_TOP, &refuse), 0u);
  auto got = msglog().entries();
  ASSERT_FALSE(got.empty());
  // The caller gets no handle for a refused window, so the log is the one place to learn it. The
  // refused window still receives WM_DESTROY, but no size or position message, and afterwards
  // neither its handle, its parent's child list nor its ID leads to it.
  HWND gone = got[0].hwnd;
  EXPECT_TRUE(msglog().matches({{gone, WM_CREATE}, {gone, WM_DESTROY}}));
  EXPECT_FALSE(WinIsWindow(hab_, gone));
  EXPECT_TRUE(PmTestChildren(top_).empty());
  EXPECT_EQ(WinWindowFromID(top_, 9), 0u);
}

TEST_F(Windows, DestroyTellsParentFirstWhileChildrenLive) {
  HWND a = make_window(top_, 0, 0, 100, 100);
  HWND a1 = make_window(a, 0, 0, 10, 10);
  HWND a2 = make_window(a, 20, 0, 10, 10);
  HWND a1x = make_window(a1, 0, 0, 5, 5);
  bool children_alive = false;
  // The check has to run inside the parent's WM_DESTROY: once WinDestroyWindow returns, all four
  // handles are dead. It also asks for the parent of a1, so the links of the tree must still be
  // intact and not just the handles.
  set_handler(a, [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT*) {
    if (msg == WM_DESTROY) {
      children_alive = WinIsWindow(hab_, a1) && WinIsWindow(hab_, a2) && WinIsWindow(hab_, a1x) &&
                       WinQueryWindow(a1, QW_PARENT) == a;
    }
    return false;
  });
  msglog().watch({WM_DESTROY});
  ASSERT_TRUE(WinDestroyWindow(a));
  EXPECT_TRUE(children_alive);
  auto got = msglog().entries();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].hwnd, a);
  // Gives a window's position in the log, or the log's size if it is absent. That is why comparing
  // at(a2) with the size asks only whether a2 was told; its order relative to a1 and a1x is left
  // open.
  auto at = [&](HWND h) {
    return std::find_if(got.begin(), got.end(), [&](const Logged& l) { return l.hwnd == h; }) -
           got.begin();
  };
  EXPECT_LT(at(a1), at(a1x)) << "a child before its own children";
  EXPECT_LT(at(a2), static_cast<long>(got.size()));
  for (HWND h : {a, a1, a2, a1x}) EXPECT_FALSE(WinIsWindow(hab_, h));
  EXPECT_TRUE(PmTestChildren(top_).empty());
}

// Every call on a destroyed handle fails the way PM fails, and nothing crashes.
TEST_F(Windows, StaleHandlesFailEverywhere) {
  // Made before w and therefore below it in z-order, so a link left behind by the destruction
  // would show as w being the sibling's QW_PREV.
  HWND sibling = make_window(top_, 0, 0, 10, 10);
  HWND w = make_window(top_, 10, 10, 50, 50, WS_VISIBLE, 5);
  HWND child = make_window(w, 0, 0, 5, 5);
  // Putting the focus into the child means that destroying w must also take the focus away. The
  // WinQueryFocus case relies on this when it expects 0.
  WinSetFocus(HWND_DESKTOP, child);
  ASSERT_TRUE(WinDestroyWindow(w));
  char buf[32] = "x";
  SWP swp{};
  RECTL rc{};
  POINTL pt{1, 1};
  PID pid = 0;
  TID tid = 0;
  // Each entry turns its call into a ULONG in which 0 means failure. Results that are pointers are
  // compared with nullptr first, and the sibling query yields 1 only if it still returns the dead
  // handle. The lambdas capture w by reference, which lets the loop below run the same table for
  // another window.
  struct Case {
    const char* call;
    std::function<ULONG()> run;
  } cases[] = {
      {"WinIsWindow", [&] { return WinIsWindow(hab_, w); }},
      {"WinDestroyWindow", [&] { return WinDestroyWindow(w); }},
      {"WinSendMsg", [&] { return LONGFROMMR(WinSendMsg(w, WM_USER, nullptr, nullptr)); }},
      {"WinPostMsg", [&] { return WinPostMsg(w, WM_USER, nullptr, nullptr); }},
      {"WinQueryWindow parent", [&] { return WinQueryWindow(w, QW_PARENT); }},
      {"WinQueryWindow top", [&] { return WinQueryWindow(w, QW_TOP); }},
      {"WinQueryWindow next", [&] { return WinQueryWindow(w, QW_NEXT); }},
      {"WinQueryWindow of a sibling", [&] { return ULONG{WinQueryWindow(sibling, QW_PREV) == w}; }},
      {"WinSetParent", [&] { return WinSetParent(w, top_, FALSE); }},
      {"WinSetOwner", [&] { return WinSetOwner(w, top_); }},
      {"WinIsChild", [&] { return WinIsChild(w, top_); }},
      {"WinWindowFromID", [&] { return WinWindowFromID(top_, 5); }},
      {"WinWindowFromID of it", [&] { return WinWindowFromID(w, 0); }},
      {"WinWindowFromPoint", [&] { return WinWindowFromPoint(w, &pt, TRUE); }},
      {"WinQueryClassName", [&] { return ULONG(WinQueryClassName(w, sizeof buf, buf)); }},
      {"WinQueryWindowProcess", [&] { return WinQueryWindowProcess(w, &pid, &tid); }},
      {"WinSubclassWindow", [&] { return ULONG{WinSubclassWindow(w, logging_proc) != nullptr}; }},
      {"WinSetWindowPos", [&] { return WinSetWindowPos(w, 0, 1, 1, 5, 5, SWP_MOVE | SWP_SIZE); }},
      {"WinSetMultWindowPos",
       [&] {
         SWP s = swp_for(w, SWP_MOVE, 1, 1, 0, 0);
         return WinSetMultWindowPos(hab_, &s, 1);
       }},
      {"WinQueryWindowPos", [&] { return WinQueryWindowPos(w, &swp); }},
      {"WinQueryWindowRect", [&] { return WinQueryWindowRect(w, &rc); }},
      {"WinMapWindowPoints from", [&] { return WinMapWindowPoints(w, HWND_DESKTOP, &pt, 1); }},
      {"WinMapWindowPoints to", [&] { return WinMapWindowPoints(HWND_DESKTOP, w, &pt, 1); }},
      {"WinShowWindow", [&] { return WinShowWindow(w, TRUE); }},
      {"WinIsWindowVisible", [&] { return WinIsWindowVisible(w); }},
      {"WinIsWindowShowing", [&] { return WinIsWindowShowing(w); }},
      {"WinEnableWindow", [&] { return WinEnableWindow(w, TRUE); }},
      {"WinIsWindowEnabled", [&] { return WinIsWindowEnabled(w); }},
      {"WinEnableWindowUpdate", [&] { return WinEnableWindowUpdate(w, TRUE); }},
      {"WinSetWindowULong", [&] { return WinSetWindowULong(w, 0, 1); }},
      {"WinQueryWindowULong", [&] { return WinQueryWindowULong(w, QWL_STYLE); }},
      {"WinSetWindowPtr", [&] { return WinSetWindowPtr(w, QWL_USER, buf); }},
      {"WinQueryWindowPtr", [&] { return ULONG{WinQueryWindowPtr(w, QWL_USER) != nullptr}; }},
      {"WinQueryWindowUShort", [&] { return ULONG{WinQueryWindowUShort(w, QWS_ID)}; }},
      {"WinSetWindowText", [&] { return WinSetWindowText(w, "x"); }},
      {"WinQueryWindowText", [&] { return ULONG(WinQueryWindowText(w, sizeof buf, buf)); }},
      {"WinQueryWindowTextLength", [&] { return ULONG(WinQueryWindowTextLength(w)); }},
      {"WinStartTimer", [&] { return WinStartTimer(hab_, w, 1, 100); }},
      {"WinStopTimer", [&] { return WinStopTimer(hab_, w, 1); }},
      {"WinInvalidateRect", [&] { return WinInvalidateRect(w, nullptr, TRUE); }},
      {"WinValidateRect", [&] { return WinValidateRect(w, nullptr, TRUE); }},
      {"WinQueryUpdateRect", [&] { return WinQueryUpdateRect(w, &rc); }},
      {"WinSetFocus", [&] { return WinSetFocus(HWND_DESKTOP, w); }},
      {"WinQueryFocus (the focus was in it)", [&] { return WinQueryFocus(HWND_DESKTOP); }},
      {"WinSetActiveWindow", [&] { return WinSetActiveWindow(HWND_DESKTOP, w); }},
      {"WinSetCapture", [&] { return WinSetCapture(HWND_DESKTOP, w); }},
      {"WinBeginEnumWindows", [&] { return WinBeginEnumWindows(w); }},
      {"WinQueryAnchorBlock", [&] { return WinQueryAnchorBlock(w); }},
      {"WinSetPresParam", [&] { return WinSetPresParam(w, PP_FOREGROUNDCOLOR, 4, buf); }},
      {"PmTestMouse", [&] { return PmTestMouse(w, 1, 1, PMT_MOVE, 0); }},
      {"PmTestQueryWindow",
       [&] {
         PMTESTWINDOW info;
         return PmTestQueryWindow(w, &info);
       }},
  };
  for (HWND h : {w, child}) {
    SCOPED_TRACE(h == w ? "the window" : "its child");
    for (const Case& c : cases) {
      // Changing w redirects the captured calls to the child for its pass. It is put back after
      // each call because the checks after the loop still need the original handle. The list being
      // looped over holds copies of both handles, so the change doesn't disturb it.
      HWND saved = w;
      w = h;
      EXPECT_EQ(c.run(), 0u) << c.call;
      w = saved;
    }
  }
  // The table also tried to post a message and start a timer. Besides returning 0, those calls
  // must have left nothing in the queue for either window.
  for (const Logged& m : pump(hab_)) {
    EXPECT_TRUE(m.hwnd != w && m.hwnd != child) << msg_name(m.msg) << " queued for a dead window";
  }

  // A new window never gets a handle that was already used.
  std::set<HWND> fresh;
  // A failed creation would put 0 into the set, which the last of the three checks catches.
  for (int i = 0; i < 200; ++i) fresh.insert(make_window(HWND_OBJECT, 0, 0, 0, 0, 0));
  EXPECT_EQ(fresh.count(w), 0u);
  EXPECT_EQ(fresh.count(child), 0u);
  EXPECT_EQ(fresh.count(0), 0u);
}

TEST_F(Windows, SetWindowPosSequences) {
  struct Case {
    const char* name;
    ULONG fl;
    LONG x, y, cx, cy;
    std::vector<ULONG> want;  // after the optional adjust message
    bool adjust;
  } cases[] = {
      {"size", SWP_SIZE, 0, 0, 120, 60, {WM_WINDOWPOSCHANGED, WM_SIZE}, true},
      {"move", SWP_MOVE, 30, 40, 0, 0, {WM_WINDOWPOSCHANGED, WM_MOVE}, true},
      {"size and move",
       SWP_SIZE | SWP_MOVE,
       30,
       40,
       120,
       60,
       {WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE},
       true},
      {"no adjust", SWP_SIZE | SWP_NOADJUST, 0, 0, 120, 60, {WM_WINDOWPOSCHANGED, WM_SIZE}, false},
      {"hide", SWP_HIDE, 0, 0, 0, 0, {WM_WINDOWPOSCHANGED, WM_SHOW}, true},
      {"z-order", SWP_ZORDER, 0, 0, 0, 0, {WM_WINDOWPOSCHANGED}, true},
      {"same size", SWP_SIZE, 0, 0, 100, 50, {}, true},
      {"same place", SWP_MOVE, 10, 10, 0, 0, {}, true},
  };
  // Without another child, HWND_BOTTOM would leave the new window where it was, and the z-order
  // case would have no change to announce.
  make_window(top_, 0, 0, 5, 5);  // a sibling to go below
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = make_window(top_, 10, 10, 100, 50);
    msglog().watch({WM_ADJUSTWINDOWPOS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE, WM_SHOW});
    msglog().clear();
    // HWND_BOTTOM and all four numbers are passed in every case, but only those selected by the
    // flags may take effect. The move case, for example, passes a size of 0 by 0 and must keep 100
    // by 50.
    ASSERT_TRUE(WinSetWindowPos(w, HWND_BOTTOM, c.x, c.y, c.cx, c.cy, c.fl));
    // The expected list is built from the table row. For "size" it becomes the adjust message,
    // WM_WINDOWPOSCHANGED, and a WM_SIZE going from 100 by 50 to 120 by 60. For "same size" both
    // position messages are optional and nothing else may follow.
    std::vector<Expected> want;
    // A change of nothing may still be announced, but brings no WM_SIZE or WM_MOVE.
    if (c.adjust) want.push_back({w, WM_ADJUSTWINDOWPOS, c.want.empty() ? kOptional : 0});
    if (c.want.empty()) want.push_back({w, WM_WINDOWPOSCHANGED, kOptional});
    for (ULONG m : c.want) want.push_back({w, m});
    // Only a WM_SIZE at the end of the list gets its parameters checked. In "size and move" the
    // last message is WM_MOVE, so there just the order is tested.
    if (c.want.size() > 0 && c.want.back() == WM_SIZE)
      want.back() = {w, WM_SIZE, kMp1 | kMp2, MAKEULONG(100, 50), MAKEULONG(120, 60)};
    if (c.fl & SWP_HIDE) want.back() = {w, WM_SHOW, kMp1, FALSE};
    EXPECT_TRUE(msglog().matches(want));
    SWP now{};
    ASSERT_TRUE(WinQueryWindowPos(w, &now));
    // The bitwise test binds tighter than the conditional, so each line reads as "if the flag is
    // set". Without the flag, the value from creation must have survived.
    EXPECT_EQ(now.cx, c.fl & SWP_SIZE ? c.cx : 100);
    EXPECT_EQ(now.x, c.fl & SWP_MOVE ? c.x : 10);
    EXPECT_EQ(WinIsWindowVisible(w), (c.fl & SWP_HIDE) ? FALSE : TRUE);
    WinDestroyWindow(w);
  }
}

TEST_F(Windows, WindowPosChangedCarriesNewAndOld) {
  SWP seen[2] = {};
  ULONG flags = 0;
  bool skip_default = false;
  // In WM_ADJUSTWINDOWPOS, mp1 points to the proposed position, and editing it in place changes
  // what is applied. In WM_WINDOWPOSCHANGED, mp1 points to two SWPs, the new one first and the old
  // one second, and mp2 holds the flags. Both are copied out for checking after the call.
  Handler h = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
    if (msg == WM_ADJUSTWINDOWPOS) {
      static_cast<SWP*>(mp1)->cx = std::min<LONG>(static_cast<SWP*>(mp1)->cx, 90);
    } else if (msg == WM_WINDOWPOSCHANGED) {
      seen[0] = static_cast<SWP*>(mp1)[0];
      seen[1] = static_cast<SWP*>(mp1)[1];
      flags = LONGFROMMP(mp2);
      if (skip_default) {
        *r = nullptr;
        return true;
      }
    }
    return false;
  };
  HWND w = make_window(top_, 10, 10, 50, 40, WS_VISIBLE, 0, HWND_TOP, &h);
  msglog().watch({WM_SIZE});
  msglog().clear();

  // The adjusting procedure limits the width.
  ASSERT_TRUE(WinSetWindowPos(w, 0, 20, 30, 200, 70, SWP_SIZE | SWP_MOVE));
  // The requested width of 200 is cut to min(200, 90) = 90, while the height of 70 passes
  // unchanged. The adjusted width must then appear everywhere: in the new SWP, in WM_SIZE and in
  // the window's rectangle.
  EXPECT_EQ(seen[0].cx, 90);
  EXPECT_EQ(seen[0].cy, 70);
  EXPECT_EQ(seen[0].x, 20);
  EXPECT_EQ(seen[0].y, 30);
  EXPECT_EQ(seen[1].cx, 50);
  EXPECT_EQ(seen[1].cy, 40);
  EXPECT_EQ(seen[1].x, 10);
  EXPECT_EQ(seen[1].y, 10);
  EXPECT_EQ(flags & (SWP_SIZE | SWP_MOVE), SWP_SIZE | SWP_MOVE);
  EXPECT_TRUE(msglog().matches({{w, WM_SIZE, kMp1 | kMp2, MAKEULONG(50, 40), MAKEULONG(90, 70)}}));
  RECTL rc{};
  ASSERT_TRUE(WinQueryWindowRect(w, &rc));
  EXPECT_EQ(rc.xRight, 90);

  // WM_SIZE comes from the default processing only.
  skip_default = true;
  msglog().clear();
  ASSERT_TRUE(WinSetWindowPos(w, 0, 0, 0, 60, 60, SWP_SIZE));
  EXPECT_TRUE(msglog().matches({}));
  ASSERT_TRUE(WinQueryWindowRect(w, &rc));
  EXPECT_EQ(rc.xRight, 60);
  EXPECT_EQ(rc.yTop, 60);
}

// New windows go where their last argument says: a, then b above it, then c at the bottom, then d
// directly behind b, giving b, d, a, c. The cases below build on each other, each starting from
// the order the previous one left, so they can't be reordered or dropped singly.
TEST_F(Windows, ZOrder) {
  HWND a = make_window(top_, 0, 0, 10, 10, WS_VISIBLE, 1, HWND_TOP);
  HWND b = make_window(top_, 0, 0, 10, 10, WS_VISIBLE, 2, HWND_TOP);
  HWND c = make_window(top_, 0, 0, 10, 10, WS_VISIBLE, 3, HWND_BOTTOM);
  HWND d = make_window(top_, 0, 0, 10, 10, WS_VISIBLE, 4, b);
  EXPECT_EQ(walk(top_), (std::vector<HWND>{b, d, a, c}));
  struct Case {
    HWND w;
    HWND behind;
    std::vector<HWND> want;
  } cases[] = {
      {c, HWND_TOP, {c, b, d, a}},
      {c, HWND_BOTTOM, {b, d, a, c}},
      {b, a, {d, a, b, c}},
      {c, d, {d, c, a, b}},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(WinSetWindowPos(k.w, k.behind, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_EQ(walk(top_), k.want);
  }

  // Several windows in one call, each told on its own.
  msglog().watch({WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE});
  msglog().clear();
  // The two entries carry different flags, so any mixing between them shows: a may get only
  // WM_SIZE and b only WM_MOVE.
  SWP swp[2] = {swp_for(a, SWP_SIZE, 0, 0, 20, 30), swp_for(b, SWP_MOVE, 7, 8, 0, 0)};
  ASSERT_TRUE(WinSetMultWindowPos(hab_, swp, 2));
  EXPECT_EQ(msglog().count(a, WM_SIZE), 1u);
  EXPECT_EQ(msglog().count(b, WM_MOVE), 1u);
  EXPECT_EQ(msglog().count(a, WM_MOVE) + msglog().count(b, WM_SIZE), 0u);
  SWP q{};
  ASSERT_TRUE(WinQueryWindowPos(a, &q));
  EXPECT_EQ(q.cx, 20);
  EXPECT_EQ(q.cy, 30);
  ASSERT_TRUE(WinQueryWindowPos(b, &q));
  EXPECT_EQ(q.x, 7);
  EXPECT_EQ(q.y, 8);
}

// Coordinates start at a window's lower left corner and y grows upwards. In top_'s terms, c covers
// x 10 to 109 and y 20 to 69, g inside it starts at (15, 25), and d covers x 50 to 149 above c.
// The expected values below follow from these rectangles.
TEST_F(Windows, GeometryQueries) {
  HWND owner = make_window(HWND_DESKTOP, 0, 0, 10, 10);
  HWND c = WinCreateWindow(top_, kLogClass, "", WS_VISIBLE, 10, 20, 100, 50, owner, HWND_TOP, 11,
                           nullptr, nullptr);
  HWND g = make_window(c, 5, 5, 20, 20, WS_VISIBLE, 12);
  HWND d = make_window(top_, 50, 20, 100, 50, WS_VISIBLE, 13, HWND_TOP);  // over the right of c
  HWND hidden = make_window(top_, 300, 0, 100, 100, 0, 14);
  HWND lower = make_window(top_, 200, 200, 50, 50, WS_VISIBLE, 15, HWND_BOTTOM);
  HWND upper = make_window(top_, 200, 200, 50, 50, WS_VISIBLE, 16, HWND_TOP);

  RECTL rc{};
  ASSERT_TRUE(WinQueryWindowRect(c, &rc));
  EXPECT_EQ(rc.xLeft, 0);
  EXPECT_EQ(rc.yBottom, 0);
  EXPECT_EQ(rc.xRight, 100);
  EXPECT_EQ(rc.yTop, 50);

  // The second point lies outside g on purpose: mapping only shifts by the windows' origins and
  // must not clip. On the desktop, g starts at (115, 225), so (-3, 40) becomes (112, 265), and
  // mapping back must restore it.
  POINTL pts[2] = {{1, 2}, {-3, 40}};
  ASSERT_TRUE(WinMapWindowPoints(g, HWND_DESKTOP, pts, 2));
  EXPECT_EQ(pts[0].x, 100 + 10 + 5 + 1);
  EXPECT_EQ(pts[0].y, 200 + 20 + 5 + 2);
  EXPECT_EQ(pts[1].x, 100 + 10 + 5 - 3);
  EXPECT_EQ(pts[1].y, 200 + 20 + 5 + 40);
  ASSERT_TRUE(WinMapWindowPoints(HWND_DESKTOP, g, pts, 2));
  EXPECT_EQ(pts[0].x, 1);
  EXPECT_EQ(pts[1].y, 40);
  POINTL p{0, 0};
  // Mapping between windows that aren't parent and child: g starts at (15, 25) and d at (50, 20)
  // in their common ancestor, so g's origin is (-35, 5) in d.
  ASSERT_TRUE(WinMapWindowPoints(g, d, &p, 1));
  EXPECT_EQ(p.x, 15 - 50);
  EXPECT_EQ(p.y, 25 - 20);

  // Points are in top_'s coordinates. (16, 26) lies in both c and g, so the children flag alone
  // decides between them. (60, 30) lies in c and d but past g's right edge at 35. (10, 350) is
  // above the window because its height is 300.
  struct Case {
    POINTL pt;
    BOOL children;
    HWND want;
    const char* what;
  } cases[] = {
      {{16, 26}, TRUE, g, "deepest descendant"},
      {{16, 26}, FALSE, c, "child only"},
      {{60, 30}, TRUE, d, "the topmost of two siblings"},
      {{12, 22}, TRUE, c, "a child with no descendant there"},
      {{5, 5}, TRUE, top_, "no child there"},
      {{310, 10}, TRUE, top_, "a hidden child does not count"},
      {{210, 210}, FALSE, upper, "z-order decides"},
      {{-1, 10}, TRUE, 0, "left of the window"},
      {{10, 350}, TRUE, 0, "above the window"},
      {{450, 10}, TRUE, 0, "right of the window"},
  };
  for (const Case& k : cases) {
    // The query takes a pointer to a modifiable point, so it gets a copy of the constant table
    // entry.
    POINTL pt = k.pt;
    EXPECT_EQ(WinWindowFromPoint(top_, &pt, k.children), k.want) << k.what;
  }
  // The z-order case proves something only if a second window really lies under the same point, so
  // the creation of the covered one is confirmed here.
  ASSERT_NE(lower, 0u);

  EXPECT_EQ(WinWindowFromID(top_, 11), c);
  EXPECT_EQ(WinWindowFromID(top_, 14), hidden);
  EXPECT_EQ(WinWindowFromID(top_, 99), 0u);
  EXPECT_EQ(WinQueryWindow(g, QW_PARENT), c);
  EXPECT_EQ(WinQueryWindow(c, QW_PARENT), top_);
  EXPECT_EQ(WinQueryWindow(top_, QW_PARENT), HWND_DESKTOP);
  EXPECT_EQ(WinQueryWindow(c, QW_OWNER), owner);
  EXPECT_EQ(WinQueryWindow(g, QW_OWNER), 0u);
  EXPECT_TRUE(WinIsChild(g, top_));
  EXPECT_FALSE(WinIsChild(top_, g));
}

TEST_F(Windows, VisibilityAndEnabling) {
  HWND c = make_window(top_, 0, 0, 50, 50);
  HWND g = make_window(c, 0, 0, 10, 10);
  EXPECT_TRUE(WinIsWindowVisible(g));
  ASSERT_TRUE(WinShowWindow(c, FALSE));
  EXPECT_FALSE(WinIsWindowVisible(c));
  EXPECT_FALSE(WinIsWindowVisible(g)) << "a hidden ancestor hides it";
  // Visibility as queried depends on the whole chain of parents, while the style bit belongs to
  // the window alone. Because hiding c leaves g's bit set, showing c again is enough to bring g
  // back.
  EXPECT_NE(WinQueryWindowULong(g, QWL_STYLE) & WS_VISIBLE, 0u) << "its own style is unchanged";
  ASSERT_TRUE(WinShowWindow(c, TRUE));
  EXPECT_TRUE(WinIsWindowVisible(g));

  msglog().watch({WM_ENABLE});
  ASSERT_TRUE(WinEnableWindow(c, FALSE));
  EXPECT_FALSE(WinIsWindowEnabled(c));
  EXPECT_NE(WinQueryWindowULong(c, QWL_STYLE) & WS_DISABLED, 0u);
  ASSERT_TRUE(WinEnableWindow(c, TRUE));
  EXPECT_TRUE(WinIsWindowEnabled(c));
  EXPECT_TRUE(msglog().matches({{c, WM_ENABLE, kMp1, FALSE}, {c, WM_ENABLE, kMp1, TRUE}}));
}

TEST_F(Windows, WindowWords) {
  // This class asks for no window words, unlike the logging class, whose offsets 0 and 4 are
  // usable and whose offset 8 is already out of range. QWL_USER must work for both.
  ASSERT_TRUE(WinRegisterClass(hab_, "PmTestNoWords", logging_proc, 0, 0));
  HWND w = WinCreateWindow(top_, kLogClass, "", WS_VISIBLE | WS_GROUP, 0, 0, 10, 10, 0, HWND_TOP,
                           42, nullptr, nullptr);
  HWND bare = WinCreateWindow(top_, "PmTestNoWords", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 43, nullptr,
                              nullptr);
  ASSERT_NE(w, 0u);
  ASSERT_NE(bare, 0u);

  EXPECT_EQ(WinQueryWindowULong(w, 0), 0u) << "window words start zeroed";
  EXPECT_EQ(WinQueryWindowULong(w, 4), 0u);
  EXPECT_EQ(WinQueryWindowPtr(w, QWL_USER), nullptr);
  struct Case {
    HWND hwnd;
    LONG index;
    bool valid;
  } cases[] = {
      {w, 0, true},  {w, 4, true},    {w, QWL_USER, true}, {bare, QWL_USER, true},
      {w, 8, false}, {w, 100, false}, {w, -100, false},    {bare, 0, false},
  };
  int value = 0;
  // Each index is written twice, first as a number and then as a pointer, and read back after each
  // write. An invalid index must make the setters fail and the queries return 0 or null.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "index " << c.index << (c.hwnd == bare ? " (no words)" : ""));
    EXPECT_EQ(WinSetWindowULong(c.hwnd, c.index, 0x12345678), c.valid ? TRUE : FALSE);
    EXPECT_EQ(WinQueryWindowULong(c.hwnd, c.index), c.valid ? 0x12345678u : 0u);
    EXPECT_EQ(WinSetWindowPtr(c.hwnd, c.index, &value), c.valid ? TRUE : FALSE);
    EXPECT_EQ(WinQueryWindowPtr(c.hwnd, c.index), c.valid ? &value : nullptr) << "a full pointer";
  }
  // The slots do not overlap.
  ASSERT_TRUE(WinSetWindowPtr(w, 0, &value));
  ASSERT_TRUE(WinSetWindowPtr(w, 4, &cases));
  EXPECT_EQ(WinQueryWindowPtr(w, 0), &value);

  EXPECT_EQ(WinQueryWindowULong(w, QWL_STYLE), WS_VISIBLE | WS_GROUP);
  EXPECT_EQ(WinQueryWindowUShort(w, QWS_ID), 42u);
  EXPECT_EQ(WinQueryWindowUShort(bare, QWS_ID), 43u);
}

TEST_F(Windows, TextGoesThroughWindowParams) {
  HWND w = make_window(top_, 0, 0, 10, 10);
  std::vector<ULONG> set_status, query_status;
  std::string set_text;
  // Records what each text call asks for and then lets the default processing do the work, so the
  // same calls show both the message traffic and the real result.
  set_handler(w, [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT*) {
    auto* wp = static_cast<WNDPARAMS*>(mp1);
    if (msg == WM_SETWINDOWPARAMS) {
      set_status.push_back(wp->fsStatus);
      set_text = wp->pszText;
    }
    if (msg == WM_QUERYWINDOWPARAMS) query_status.push_back(wp->fsStatus);
    return false;
  });
  ASSERT_TRUE(WinSetWindowText(w, "hello"));
  EXPECT_EQ(set_status, std::vector<ULONG>{WPM_TEXT});
  EXPECT_EQ(set_text, "hello");
  EXPECT_EQ(WinQueryWindowTextLength(w), 5);
  ASSERT_EQ(query_status.size(), 1u);
  EXPECT_NE(query_status[0] & WPM_CCHTEXT, 0u);

  // The count includes the terminating null: with 5, "hello" is cut to "hell" and the returned
  // length is 4. With 1 there is room for the null alone.
  struct Case {
    LONG cch;
    const char* want;
  } cases[] = {{1, ""}, {2, "h"}, {5, "hell"}, {6, "hello"}, {100, "hello"}};
  for (const Case& c : cases) {
    char buf[128];
    // The filler makes a write beyond the allowed count visible at buf[cch]. The largest count is
    // 100, so that index stays inside the 128 bytes.
    std::memset(buf, '#', sizeof buf);
    query_status.clear();
    EXPECT_EQ(WinQueryWindowText(w, c.cch, buf), static_cast<LONG>(std::strlen(c.want))) << c.cch;
    EXPECT_STREQ(buf, c.want);
    EXPECT_EQ(buf[c.cch], '#') << "wrote past the buffer";
    EXPECT_EQ(query_status.size(), 1u);
    // The size check before it doesn't stop the test on failure, so an empty list has to be
    // handled here before its first element is read.
    EXPECT_NE(query_status.empty() ? 0 : query_status[0] & WPM_TEXT, 0u);
  }

  // A procedure that answers the queries itself decides what the text is.
  set_handler(w, [](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
    if (msg != WM_QUERYWINDOWPARAMS) return false;
    auto* wp = static_cast<WNDPARAMS*>(mp1);
    static const char kText[] = "intercepted";
    if (wp->fsStatus & WPM_CCHTEXT) wp->cchText = sizeof kText - 1;
    // On a text request, cchText comes in as the buffer size and goes out as the length. For the
    // 32-byte buffer, n is min(31, 11) = 11 and the null goes to index 11. A size of 0 is skipped
    // because subtracting 1 from it would wrap around.
    if ((wp->fsStatus & WPM_TEXT) && wp->cchText > 0) {
      ULONG n = std::min<ULONG>(wp->cchText - 1, sizeof kText - 1);
      std::memcpy(wp->pszText, kText, n);
      wp->pszText[n] = 0;
      wp->cchText = n;
    }
    *r = MRFROMLONG(TRUE);
    return true;
  });
  char buf[32] = {};
  EXPECT_EQ(WinQueryWindowText(w, sizeof buf, buf), 11);
  EXPECT_STREQ(buf, "intercepted");
  EXPECT_EQ(WinQueryWindowTextLength(w), 11);
}

// Three subclasses stacked on one window, each keeping the procedure it
// replaced in its own slot: QWL_USER, then the two class window words.
std::vector<std::string> g_route;
// Shared body of the three subclasses. It looks up the procedure it replaced in its slot, notes
// its name for WM_USER, and passes the message on. The slot must therefore be filled right after
// subclassing; until then the lookup gives null and an ordinary message is answered with null.
MRESULT EXPENTRY sub_at(LONG slot, const char* name, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto prev = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, slot));
  if (msg == WM_USER) g_route.push_back(name);
  if (msg == WM_SETWINDOWPARAMS && slot == QWL_USER) {
    // The innermost subclass shouts.
    auto* wp = static_cast<WNDPARAMS*>(mp1);
    std::string up = wp->pszText;
    for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The caller's structure and text stay untouched: only the copy points to the upper-case
    // string. That string lives until the inner procedure has returned, and its length is the
    // same, so the copied count still fits.
    WNDPARAMS copy = *wp;
    copy.pszText = up.data();
    return prev(hwnd, msg, &copy, mp2);
  }
  return prev != nullptr ? prev(hwnd, msg, mp1, mp2) : nullptr;
}
// A window procedure has a fixed signature with no room for a slot or a name, so each level needs
// its own small function to supply them.
MRESULT EXPENTRY sub1(HWND h, ULONG m, MPARAM a, MPARAM b) {
  return sub_at(QWL_USER, "1", h, m, a, b);
}
MRESULT EXPENTRY sub2(HWND h, ULONG m, MPARAM a, MPARAM b) {
  return sub_at(0, "2", h, m, a, b);
}
MRESULT EXPENTRY sub3(HWND h, ULONG m, MPARAM a, MPARAM b) {
  return sub_at(4, "3", h, m, a, b);
}

TEST_F(Windows, SubclassChain) {
  HWND w = make_window(top_, 0, 0, 10, 10);
  set_handler(w, [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
    if (msg != WM_USER) return false;
    g_route.push_back("class");
    *r = MRFROMLONG(99);
    return true;
  });
  struct Level {
    LONG slot;
    PFNWP proc;
  } levels[] = {{QWL_USER, sub1}, {0, sub2}, {4, sub3}};
  PFNWP expect_prev = logging_proc;
  // Subclassing returns the procedure in force until then, which is the class's own for the first
  // level and the previous level's for the rest. The last one installed is the first to see a
  // message, hence the route 3, 2, 1, class.
  for (const Level& l : levels) {
    PFNWP prev = WinSubclassWindow(w, l.proc);
    EXPECT_EQ(prev, expect_prev);
    ASSERT_TRUE(WinSetWindowPtr(w, l.slot, reinterpret_cast<PVOID>(prev)));
    expect_prev = l.proc;
  }
  g_route.clear();
  // The handler's 99 has to come back unchanged through all three levels, which shows that each
  // one returns its predecessor's result.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(w, WM_USER, nullptr, nullptr)), 99u);
  EXPECT_EQ(g_route, (std::vector<std::string>{"3", "2", "1", "class"}));

  // Posted messages go through the chain too.
  g_route.clear();
  ASSERT_TRUE(WinPostMsg(w, WM_USER, nullptr, nullptr));
  pump(hab_);
  EXPECT_EQ(g_route, (std::vector<std::string>{"3", "2", "1", "class"}));

  ASSERT_TRUE(WinSetWindowText(w, "quiet"));
  char buf[16] = {};
  // The text reads back in capitals because the innermost subclass changed it on its way to the
  // class procedure, so what was stored is already "QUIET".
  WinQueryWindowText(w, sizeof buf, buf);
  EXPECT_STREQ(buf, "QUIET");
}

TEST_F(Windows, EnumerationAndIdentity) {
  HWND a = make_window(top_, 0, 0, 10, 10);
  HWND b = make_window(top_, 0, 0, 10, 10);
  HWND c = make_window(top_, 0, 0, 10, 10);
  HENUM e = WinBeginEnumWindows(top_);
  ASSERT_NE(e, 0u);
  // Both changes come after the enumeration has begun. The order at its start was c, b, a; b is
  // destroyed and must be skipped, and the window made next must not appear, which leaves c, a.
  ASSERT_TRUE(WinDestroyWindow(b));
  HWND later = make_window(top_, 0, 0, 10, 10);
  std::vector<HWND> seen;
  for (HWND h; (h = WinGetNextWindow(e)) != 0 && seen.size() < 10;) seen.push_back(h);
  EXPECT_EQ(seen, (std::vector<HWND>{c, a})) << "a snapshot, topmost first, without the dead";
  EXPECT_EQ(WinGetNextWindow(e), 0u);
  EXPECT_TRUE(WinEndEnumWindows(e));
  ASSERT_NE(later, 0u);

  char name[64] = {};
  EXPECT_EQ(WinQueryClassName(a, sizeof name, name), static_cast<LONG>(std::strlen(kLogClass)));
  EXPECT_STREQ(name, kLogClass);
  PID pid = 0;
  TID tid = 0;
  // The windows were created by the test itself, so the process reported must be the current one
  // and the anchor block the fixture's.
  ASSERT_TRUE(WinQueryWindowProcess(a, &pid, &tid));
  EXPECT_EQ(pid, static_cast<PID>(getpid()));
  EXPECT_EQ(WinQueryAnchorBlock(a), hab_);
}

}  // namespace
