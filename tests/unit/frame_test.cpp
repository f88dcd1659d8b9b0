// Frame windows: the frame controls WinCreateStdWindow makes and where they
// go, the title text, moving by the title bar and sizing by the border
// (with a subclass raising the minimum tracking size), the system menu,
// minimise / maximise / restore, activation, and commands reaching the
// client. The frames live on a thread of their own so that menu mode can
// block there while the test drives the pointer.
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"
#include "win/resource.h"

namespace {

using pmtest::Logged;
using pmtest::msglog;

constexpr ULONG kMainFlags = 0x401B;  // title bar, system menu, sizing border, minimise, icon
constexpr ULONG kFindFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MAXBUTTON;
constexpr ULONG kResId = 1;  // pointer 1 of the test resources; menu 1 below

constexpr char kActionBar[] =
    "MENU MS_ACTIONBAR\n"
    "  SUBMENU \"~File\" 10\n"
    "    ITEM \"~Open\" 11\n"
    "  END\n"
    "  ITEM \"~Run\" 20\n"
    "END\n";

// The size leaves out the literal's ending zero, so the resource is the menu text alone.
const pm::res::Resource kResources[] = {
    {RT_MENU, kResId, reinterpret_cast<const uint8_t*>(kActionBar), sizeof kActionBar - 1, 0, 0},
};

// The call runs while the program's globals are set up, so the menu is registered before a test
// creates a frame with FCF_MENU. SetUp refers to the flag as well.
const bool kRegistered = [] {
  pm::res::register_table(kResources, std::size(kResources));
  return true;
}();

constexpr ULONG kRun = WM_USER + 1;  // to the host window: run a function on the UI thread

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return WinSendMsg(hwnd, msg, mp1, mp2);
}

// The rectangle is relative to the parent, with y counted upwards: the client of a frame at 100,
// 100 starts at 4, 4. A failed query is recorded and leaves the rectangle all zeros.
RECTL rect_of(HWND hwnd) {
  PMTESTWINDOW w{};
  EXPECT_TRUE(PmTestQueryWindow(hwnd, &w));
  return w.rect;
}

std::string class_of(HWND hwnd) {
  PMTESTWINDOW w{};
  PmTestQueryWindow(hwnd, &w);
  return w.className;
}

bool same(const RECTL& a, const RECTL& b) {
  return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

std::string show(const RECTL& r) {
  return "(" + std::to_string(r.xLeft) + "," + std::to_string(r.yBottom) + " - " +
         std::to_string(r.xRight) + "," + std::to_string(r.yTop) + ")";
}

// Several tests put x, y, cx and cy into the four fields, so a printed pair may be a place and a
// size, not corners. On failure the arguments are evaluated a second time for the message, so they
// must be repeatable.
#define EXPECT_RECT(got, want) \
  EXPECT_TRUE(same((got), (want))) << "got " << show(got) << ", want " << show(want)

// The frame procedure a program installs to raise the minimum tracking
// size: the previous procedure lives in the frame's QWL_USER.
MRESULT EXPENTRY min_size_frame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto prev = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER));
  // The previous procedure runs first and fills in the tracking data; the minimum set below then
  // replaces the frame's own. The other way round the frame could overwrite it.
  MRESULT r = prev(hwnd, msg, mp1, mp2);
  if (msg == WM_QUERYTRACKINFO) {
    // The sizes expected by the sizing test, 280 x 80, are 14 * m and 4 * m with a menu height of
    // 20.
    LONG m = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    auto* ti = static_cast<TRACKINFO*>(mp2);
    ti->ptlMinTrackSize.x = 14 * m;
    ti->ptlMinTrackSize.y = 4 * m;
  }
  return r;
}

// A title-bar subclass that answers pointer moves itself, as a grab does.
PFNWP g_title_proc = nullptr;
// Moves stop here and the old title procedure does not see them, so a drag that still works under
// this subclass cannot depend on that procedure handling them.
MRESULT EXPENTRY grabbing_title(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_MOUSEMOVE) return MRFROMLONG(TRUE);
  return g_title_proc(hwnd, msg, mp1, mp2);
}

// The test thread drives the input while the frames belong to a second thread. Work that must
// happen there goes through on_ui, which sends a function to the host window; idle then waits
// until the input and messages have been dealt with.
class FrameTest : public pmtest::WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    ASSERT_TRUE(kRegistered);
    // The message carries a pointer to a function in mp1. Returning true ends the handling here;
    // for other messages false leaves them to the window's usual procedure.
    host_handler_ = [](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
      if (msg != kRun) return false;
      (*static_cast<std::function<void()>*>(mp1))();
      *r = nullptr;
      return true;
    };
    // A window's messages are handled on the thread that created it, so making the host here is
    // what lets on_ui run code on this thread. Its parent is HWND_OBJECT, which keeps it off the
    // desktop.
    ui_ = std::make_unique<pmtest::UiThread>([this](HAB) {
      host_ = pmtest::make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &host_handler_);
    });
    // host_ is set by the function given to UiThread, so this relies on that function having run
    // by the time the constructor returns.
    ASSERT_NE(host_, 0u);
    // A click of an earlier test must not pair with this one's first.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }

  void TearDown() override {
    // The thread goes first, while the base fixture is still set up and host_handler_, which the
    // host window was given by address, still exists.
    ui_.reset();
    WinTest::TearDown();
  }

  // WinSendMsg returns after the message is handled, so a pointer to the parameter stays valid for
  // the whole call, and so do the locals that the lambdas capture by reference.
  void on_ui(std::function<void()> fn) { send(host_, kRun, &fn); }

  // The limit turns a hang into a failure. ASSERT leaves this helper and not the test that called
  // it, so the test carries on with the failure recorded.
  static void idle() { ASSERT_TRUE(PmTestWaitIdle(60000)); }

  // A frame with a logging client, placed and shown on the UI thread. The
  // client keeps WM_CLOSE to itself, so closing never ends the thread's loop.
  HWND frame(ULONG fcf, LONG x = 100, LONG y = 100, LONG cx = 400, LONG cy = 300,
             const char* client_class = pmtest::kLogClass) {
    HWND f = 0;
    on_ui([&] {
      // The creation call takes the flags by address, so it gets a local variable.
      ULONG flags = fcf;
      HWND client = 0;
      f = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, client_class, "", 0, 0, kResId, &client);
      // With a null client class there is no client window to give a handler to.
      if (client != 0)
        pmtest::set_handler(client, [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
          *r = nullptr;
          // True for WM_CLOSE alone; other messages go on to the client's own procedure and so
          // still reach the log.
          return msg == WM_CLOSE;
        });
      // The frame is created hidden, and this one call gives it its place and size, shows it and
      // activates it. The frame made last is therefore the active one.
      WinSetWindowPos(f, HWND_TOP, x, y, cx, cy,
                      SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    });
    // Waits on the test thread, after on_ui has returned, because the UI thread must be free to
    // work through its messages.
    idle();
    return f;
  }

  static HWND child(HWND f, ULONG id) { return WinWindowFromID(f, id); }

  // Mouse input at a screen point.
  static void mouse(LONG x, LONG y, ULONG event) {
    ASSERT_TRUE(PmTestMouse(HWND_DESKTOP, x, y, event, 0));
    idle();
  }

  // Press at one screen point, move to another, release there.
  static void drag(POINTL from, POINTL to, int button = 1) {
    ULONG down = button == 1 ? PMT_BUTTON1DOWN : PMT_BUTTON2DOWN;
    // The pointer is brought to the start before the press, so the press hits the intended edge or
    // bar and not whatever lay under its last position.
    mouse(from.x, from.y, PMT_MOVE);
    mouse(from.x, from.y, down);
    mouse((from.x + to.x) / 2, (from.y + to.y) / 2, PMT_MOVE);
    mouse(to.x, to.y, PMT_MOVE);
    // The release is down + 1: each button's up event has to stay numbered right after its down
    // event.
    mouse(to.x, to.y, down + 1);
  }

  static POINTL centre_on_screen(HWND hwnd) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    // A window's own rectangle starts at 0, 0, so half its right and top is the centre. That point
    // is then mapped to the desktop, as mouse and drag work in screen coordinates.
    POINTL p{r.xRight / 2, r.yTop / 2};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
    return p;
  }

  static void click_centre(HWND hwnd, bool twice = false) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    // PmTestClick takes the point in the window's own coordinates, so nothing is mapped here.
    ASSERT_TRUE(PmTestClick(hwnd, r.xRight / 2, r.yTop / 2, 1, twice ? TRUE : FALSE));
    idle();
  }

  size_t received(HWND hwnd, ULONG msg) const { return msglog().count(hwnd, msg); }

  pmtest::Handler host_handler_;
  std::unique_ptr<pmtest::UiThread> ui_;
  HWND host_ = 0;
};

// ---- Frame controls ---------------------------------------------------------

TEST_F(FrameTest, CreateFlagsMakeTheFrameControlsAndLayThemOut) {
  // The client is what the border and the 20-high rows leave of 400 x 300. For the main window its
  // top is 300 - 4 - 20 = 276; the find window's action bar takes 20 more and leaves 256. Each
  // min/max button is 20 wide.
  struct Case {
    const char* name;
    ULONG fcf;
    std::vector<ULONG> present;
    LONG border;
    LONG minmax_width;  // 0: no min/max control
    RECTL client;       // for a 400 x 300 frame
  } cases[] = {
      {"main window",
       kMainFlags,
       {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX, FID_CLIENT},
       4,
       20,
       {4, 4, 396, 276}},
      {"find window",
       kFindFlags,
       {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX, FID_MENU, FID_CLIENT},
       4,
       20,
       {4, 4, 396, 256}},
      {"both buttons",
       FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_BORDER,
       {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX, FID_CLIENT},
       1,
       40,
       {1, 1, 399, 279}},
      {"dialog border",
       FCF_TITLEBAR | FCF_DLGBORDER,
       {FID_TITLEBAR, FID_CLIENT},
       3,
       0,
       {3, 3, 397, 277}},
      {"nothing but a client", 0, {FID_CLIENT}, 0, 0, {0, 0, 400, 300}},
  };
  // Includes the scroll bars, which no case asks for, so that a control made without its flag is
  // noticed.
  const ULONG all[] = {FID_SYSMENU, FID_TITLEBAR,   FID_MINMAX,    FID_MENU,
                       FID_CLIENT,  FID_VERTSCROLL, FID_HORZSCROLL};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND f = frame(c.fcf);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(class_of(f), "#1");
    for (ULONG id : all) {
      bool want = std::find(c.present.begin(), c.present.end(), id) != c.present.end();
      HWND h = child(f, id);
      EXPECT_EQ(h != 0, want) << "id " << std::hex << id;
      if (h == 0) continue;
      EXPECT_EQ(WinQueryWindow(h, QW_PARENT), f);
      EXPECT_EQ(WinQueryWindow(h, QW_OWNER), f);
      EXPECT_TRUE(WinIsWindowVisible(h)) << "id " << std::hex << id;
    }
    // The count includes the client, which each case lists among its controls.
    EXPECT_EQ(LONGFROMMR(send(f, WM_QUERYFRAMECTLCOUNT)), c.present.size());
    EXPECT_EQ(class_of(child(f, FID_CLIENT)), pmtest::kLogClass);
    if (HWND t = child(f, FID_TITLEBAR)) {
      EXPECT_EQ(class_of(t), "#9");
    }
    if (HWND s = child(f, FID_SYSMENU)) {
      EXPECT_EQ(class_of(s), "#4");
      EXPECT_TRUE(WinQueryWindowULong(s, QWL_STYLE) & MS_TITLEBUTTON);
    }
    if (HWND m = child(f, FID_MENU)) {
      EXPECT_EQ(class_of(m), "#4");
      EXPECT_TRUE(WinQueryWindowULong(m, QWL_STYLE) & MS_ACTIONBAR);
    }

    EXPECT_RECT(rect_of(child(f, FID_CLIENT)), c.client);
    RECTL client_rc;
    // The same client measured in its own coordinates, which start at 0, 0, where rect_of gives
    // its place in the frame.
    WinQueryWindowRect(child(f, FID_CLIENT), &client_rc);
    EXPECT_RECT(client_rc,
                (RECTL{0, 0, c.client.xRight - c.client.xLeft, c.client.yTop - c.client.yBottom}));
    // Starts at -1 so that a query that writes nothing fails even in the case whose border is 0.
    POINTL border{-1, -1};
    EXPECT_TRUE(send(f, WM_QUERYBORDERSIZE, &border));
    EXPECT_EQ(border.x, c.border);
    // The title row: system menu at the left, buttons at the right, the title between.
    LONG b = c.border;
    // With a border of 4 this is 276, which is also the client's top when there is no action bar.
    LONG row_bottom = 300 - b - 20;
    if (HWND s = child(f, FID_SYSMENU)) {
      EXPECT_RECT(rect_of(s), (RECTL{b, row_bottom, b + 20, 300 - b}));
    }
    if (HWND mm = child(f, FID_MINMAX)) {
      EXPECT_RECT(rect_of(mm), (RECTL{400 - b - c.minmax_width, row_bottom, 400 - b, 300 - b}));
    }
    if (HWND t = child(f, FID_TITLEBAR)) {
      // In the main window the title runs from 4 + 20 = 24 to 400 - 4 - 20 = 376. Without a system
      // menu it begins at the border.
      LONG left = b + (child(f, FID_SYSMENU) ? 20 : 0);
      EXPECT_RECT(rect_of(t), (RECTL{left, row_bottom, 400 - b - c.minmax_width, 300 - b}));
    }
    if (HWND m = child(f, FID_MENU)) {
      EXPECT_RECT(rect_of(m), (RECTL{b, row_bottom - 20, 400 - b, row_bottom}));
    }
    // The icon is expected exactly when the flags ask for it, although each frame is created with
    // the same resource id.
    EXPECT_EQ(send(f, WM_QUERYICON) != nullptr, (c.fcf & FCF_ICON) != 0);
    // Destroyed on the thread that made it, so the next case starts without this frame on the
    // desktop.
    on_ui([&] { WinDestroyWindow(f); });
  }
}

TEST_F(FrameTest, ResizingTheFrameMovesTheClientAndControls) {
  HWND f = frame(kFindFlags);
  // SWP_SIZE alone means that the zeros for position and order are ignored. At 250 x 180 the
  // client ends at 250 - 4 = 246 and at 180 - 4 - 20 - 20 = 136.
  on_ui([&] { WinSetWindowPos(f, 0, 0, 0, 250, 180, SWP_SIZE); });
  idle();
  EXPECT_RECT(rect_of(child(f, FID_CLIENT)), (RECTL{4, 4, 246, 136}));
  EXPECT_RECT(rect_of(child(f, FID_MINMAX)), (RECTL{226, 156, 246, 176}));
  EXPECT_RECT(rect_of(child(f, FID_MENU)), (RECTL{4, 136, 246, 156}));
}

TEST_F(FrameTest, NoClientClassMeansNoClient) {
  HWND f = frame(FCF_TITLEBAR | FCF_SYSMENU, 100, 100, 400, 300, nullptr);
  ASSERT_NE(f, 0u);
  EXPECT_EQ(child(f, FID_CLIENT), 0u);
  ULONG flags = FCF_TITLEBAR;
  // Starts as 1 so that the zero expected below must be written by the failing call. An unknown
  // client class gives no window at all, not a frame without a client.
  HWND client = 1;
  on_ui([&] {
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "NoSuchClass", "", 0, 0, 0, &client), 0u);
  });
  EXPECT_EQ(client, 0u);
}

TEST_F(FrameTest, ShellPositionPlacesNewFramesOnTheScreen) {
  HWND f = 0;
  // Created directly and not through frame(), which would set a place and size itself and hide the
  // ones chosen here.
  on_ui([&] {
    ULONG flags = kMainFlags | FCF_SHELLPOSITION;
    f = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, pmtest::kLogClass, "", 0, 0, 0,
                           nullptr);
  });
  idle();
  ASSERT_NE(f, 0u);
  SWP swp{};
  WinQueryWindowPos(f, &swp);
  // The chosen place is not fixed by the test: the frame has to be of a usable size and lie wholly
  // on the 1024 x 768 screen.
  EXPECT_GT(swp.cx, 200);
  EXPECT_GT(swp.cy, 150);
  EXPECT_GE(swp.x, 0);
  EXPECT_GE(swp.y, 0);
  EXPECT_LE(swp.x + swp.cx, 1024);
  EXPECT_LE(swp.y + swp.cy, 768);
  EXPECT_TRUE(WinIsWindowVisible(f));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), f);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), child(f, FID_CLIENT));
  // The 24 taken off the height is the 4 of the top border and the 20 of the title bar.
  EXPECT_RECT(rect_of(child(f, FID_CLIENT)), (RECTL{4, 4, swp.cx - 4, swp.cy - 24}));
}

TEST_F(FrameTest, TitleIsTheTitleBarsText) {
  HWND f = frame(kMainFlags);
  HWND title = child(f, FID_TITLEBAR);
  ASSERT_NE(title, 0u);
  char buf[64];
  EXPECT_TRUE(WinSetWindowText(f, "Lirvan"));
  // The returned length does not count the ending zero, so "Lirvan" gives 6.
  EXPECT_EQ(WinQueryWindowText(f, sizeof buf, buf), 6);
  EXPECT_STREQ(buf, "Lirvan");
  PMTESTWINDOW w{};
  PmTestQueryWindow(title, &w);
  EXPECT_EQ(w.text, "Lirvan");
  // Setting the title bar itself, as a search thread does, is what the frame reads back.
  EXPECT_TRUE(WinSetWindowText(title, "C:\\MUSIC\\*.mp3"));
  EXPECT_EQ(WinQueryWindowTextLength(f), 14);
  WinQueryWindowText(f, sizeof buf, buf);
  EXPECT_STREQ(buf, "C:\\MUSIC\\*.mp3");
}

// ---- Moving and sizing --------------------------------------------------------

TEST_F(FrameTest, SizingBorderKeepsTheMinimumTrackingSize) {
  // The edge opposite the dragged one must stay put when the minimum stops the drag. Pulling the
  // left edge inward keeps the right one at 500, so x ends at 500 - 280 = 220, or at 500 - 88 =
  // 412 without the subclass. The bottom edge works the same way from a top at 400.
  struct Case {
    const char* name;
    POINTL press, release;  // screen; the frame covers 100..499 x 100..399
    RECTL subclassed;       // x, y, cx, cy after the drag with the program's frame procedure
    RECTL plain;            // and without it: the frame's own minimum
  } cases[] = {
      {"right edge far left", {498, 250}, {0, 250}, {100, 100, 280, 300}, {100, 100, 88, 300}},
      {"left edge far right", {101, 250}, {900, 250}, {220, 100, 280, 300}, {412, 100, 88, 300}},
      {"bottom edge far up", {300, 101}, {300, 700}, {100, 320, 400, 80}, {100, 372, 400, 28}},
      {"top right corner inward", {498, 398}, {0, 0}, {100, 100, 280, 80}, {100, 100, 88, 28}},
      {"right edge outward", {498, 250}, {548, 250}, {100, 100, 450, 300}, {100, 100, 450, 300}},
  };
  for (bool subclass : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (subclass ? ", subclassed" : ", plain"));
      HWND f = frame(kMainFlags);
      if (subclass)
        on_ui([&] {
          // Both calls run in one function on the frame's own thread, so QWL_USER holds the
          // previous procedure before that thread takes its next message. min_size_frame calls
          // through it for each message.
          PFNWP prev = WinSubclassWindow(f, min_size_frame);
          WinSetWindowPtr(f, QWL_USER, reinterpret_cast<PVOID>(prev));
        });
      drag(c.press, c.release);
      SWP swp{};
      WinQueryWindowPos(f, &swp);
      const RECTL& want = subclass ? c.subclassed : c.plain;
      EXPECT_RECT((RECTL{swp.x, swp.y, swp.cx, swp.cy}), want);
      // At the plain minimum height of 28 the client's top is 28 - 24 = 4, the same as its bottom,
      // so it is left with no height.
      EXPECT_RECT(rect_of(child(f, FID_CLIENT)), (RECTL{4, 4, want.xRight - 4, want.yTop - 24}));
      EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u) << "the tracking let the pointer go";
      on_ui([&] { WinDestroyWindow(f); });
      // The next frame is pressed at nearby points; without this pause its first press could count
      // as the second half of a double click.
      DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
    }
  }
}

TEST_F(FrameTest, DraggingTheTitleBarMovesTheFrame) {
  for (int button : {1, 2}) {
    SCOPED_TRACE(button == 1 ? "button 1" : "button 2 under a grabbing subclass");
    HWND f = frame(kMainFlags);
    HWND title = child(f, FID_TITLEBAR);
    // Subclassing on the title bar's own thread lets g_title_proc be set before that thread takes
    // another message, which grabbing_title would pass to it.
    if (button == 2) on_ui([&] { g_title_proc = WinSubclassWindow(title, grabbing_title); });
    POINTL p = centre_on_screen(title);
    // The y axis points upwards, so 23 less moves the frame down: 100 + 37 = 137 and 100 - 23 =
    // 77.
    drag(p, POINTL{p.x + 37, p.y - 23}, button);
    SWP swp{};
    WinQueryWindowPos(f, &swp);
    EXPECT_RECT((RECTL{swp.x, swp.y, swp.cx, swp.cy}), (RECTL{137, 77, 400, 300}));
    // Released: the frame stays where it is.
    mouse(p.x + 200, p.y - 100, PMT_MOVE);
    WinQueryWindowPos(f, &swp);
    EXPECT_EQ(swp.x, 137);
    EXPECT_EQ(swp.y, 77);
    on_ui([&] { WinDestroyWindow(f); });
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
}

TEST_F(FrameTest, KeyboardMoveAndSizeFollowTheArrowKeys) {
  struct Case {
    const char* name;
    USHORT command;
    std::vector<USHORT> keys;
    // Each arrow key moves by 8. Two to the right and one up give 116 and 108. Sizing down lowers
    // the bottom to 92 and adds 8 to the height. Sixty steps left would be 480, but the width
    // stops after 39 of them, at 400 - 312 = 88.
    RECTL want;  // x, y, cx, cy; the frame starts at 100, 100, 400 x 300
  } cases[] = {
      {"move, Enter keeps it",
       SC_MOVE,
       {VK_RIGHT, VK_RIGHT, VK_UP, VK_NEWLINE},
       {116, 108, 400, 300}},
      {"move, Esc puts it back", SC_MOVE, {VK_LEFT, VK_DOWN, VK_ESC}, {100, 100, 400, 300}},
      // Size moves the right and bottom edges, and stops at the minimum.
      {"size", SC_SIZE, {VK_RIGHT, VK_DOWN, VK_ENTER}, {100, 92, 408, 308}},
      {"size, far inward", SC_SIZE, std::vector<USHORT>(60, VK_LEFT), {100, 100, 88, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND f = frame(kMainFlags);
    HWND client = child(f, FID_CLIENT);
    // Checked first, because the test later expects the focus to return to this same window.
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), client);
    // Posted, not sent: the UI thread stays in the tracking until a key ends it, and a send would
    // hold up the test thread that has to supply those keys.
    WinPostMsg(f, WM_SYSCOMMAND, MPFROMSHORT(c.command), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    idle();
    for (USHORT vk : c.keys) PmTestKey(vk, 0, 0);
    // The last case is nothing but arrow keys, so Enter is added to end its tracking; the others
    // bring their own ending key.
    if (c.keys.back() != VK_ESC && c.keys.back() != VK_ENTER && c.keys.back() != VK_NEWLINE)
      PmTestKey(VK_ENTER, 0, 0);
    idle();
    SWP swp{};
    WinQueryWindowPos(f, &swp);
    EXPECT_RECT((RECTL{swp.x, swp.y, swp.cx, swp.cy}), c.want);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u) << "the tracking kept the pointer";
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client) << "the focus did not come back";
    // Keys reach the client again.
    PmTestKey(VK_RIGHT, 0, 0);
    idle();
    WinQueryWindowPos(f, &swp);
    // After a move, tracking that was still running would have taken this key and put x 8 further
    // right.
    EXPECT_EQ(swp.x, c.want.xLeft);
    on_ui([&] { WinDestroyWindow(f); });
  }
}

// ---- The system menu ----------------------------------------------------------

TEST_F(FrameTest, SystemMenuHoldsTheCommandsAndLosesDeletedOnes) {
  HWND f = frame(kMainFlags);
  HWND sys = child(f, FID_SYSMENU);
  ASSERT_NE(sys, 0u);
  MENUITEM top{};
  // FALSE looks at the top level alone, where the system menu is a single item. The commands are
  // in the submenu it opens.
  ASSERT_TRUE(send(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &top));
  ASSERT_TRUE(top.afStyle & MIS_SUBMENU);
  HWND pulldown = top.hwndSubMenu;
  const USHORT commands[] = {SC_RESTORE,  SC_MOVE, SC_SIZE, SC_MINIMIZE,
                             SC_MAXIMIZE, SC_HIDE, SC_CLOSE};
  for (USHORT id : commands) {
    MENUITEM mi{};
    // TRUE searches the submenus as well, which is needed because the query goes to the top window
    // and the commands lie in the pulldown.
    EXPECT_TRUE(send(sys, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), &mi)) << std::hex << id;
    EXPECT_TRUE(mi.afStyle & MIS_SYSCOMMAND) << std::hex << id;
  }
  // Before it shows, the commands that cannot apply are greyed: a normal
  // frame without a maximise button cannot be restored or maximised.
  auto disabled = [&](USHORT id) {
    return LONGFROMMR(
               send(sys, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_DISABLED))) != 0;
  };
  // The message is sent by hand, so the frame updates the items without the menu being opened. It
  // has to be sent again after each change of state, as is done below once the frame is minimised.
  send(f, WM_INITMENU, MPFROMSHORT(SC_SYSMENU), MPFROMHWND(pulldown));
  EXPECT_TRUE(disabled(SC_RESTORE));
  EXPECT_TRUE(disabled(SC_MAXIMIZE));
  EXPECT_FALSE(disabled(SC_MINIMIZE));
  EXPECT_FALSE(disabled(SC_SIZE));
  EXPECT_FALSE(disabled(SC_CLOSE));
  WinPostMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), nullptr);
  idle();
  send(f, WM_INITMENU, MPFROMSHORT(SC_SYSMENU), MPFROMHWND(pulldown));
  EXPECT_FALSE(disabled(SC_RESTORE));
  EXPECT_TRUE(disabled(SC_MINIMIZE));
  EXPECT_TRUE(disabled(SC_SIZE));

  LONG before = static_cast<LONG>(LONGFROMMR(send(pulldown, MM_QUERYITEMCOUNT)));
  for (USHORT id : {SC_RESTORE, SC_MAXIMIZE, SC_HIDE})
    send(sys, MM_DELETEITEM, MPFROM2SHORT(id, TRUE));
  // Three fewer, so each deletion took out exactly one item and no other entry went with it.
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(pulldown, MM_QUERYITEMCOUNT))), before - 3);
  for (USHORT id : commands) {
    bool kept = id != SC_RESTORE && id != SC_MAXIMIZE && id != SC_HIDE;
    MENUITEM mi{};
    EXPECT_EQ(send(sys, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), &mi) != nullptr, kept)
        << std::hex << id;
  }
}

TEST_F(FrameTest, CloseFromTheSystemMenuReachesTheClient) {
  msglog().watch({WM_CLOSE, WM_SYSCOMMAND});
  HWND f = frame(kMainFlags);
  HWND client = child(f, FID_CLIENT);
  HWND sys = child(f, FID_SYSMENU);
  // Choosing Close.
  send(sys, MM_SELECTITEM, MPFROM2SHORT(SC_CLOSE, TRUE), MPFROM2SHORT(0, TRUE));
  // Lets whatever the choice posted be handled before the messages are counted.
  idle();
  EXPECT_EQ(received(client, WM_CLOSE), 1u);
  // A double click on the system menu.
  msglog().clear();
  click_centre(sys, true);
  EXPECT_EQ(received(client, WM_CLOSE), 1u);
  // The handler that frame() sets on the client answers WM_CLOSE and does nothing else, so the
  // frame survives both closings.
  EXPECT_TRUE(WinIsWindow(0, f));
}

TEST_F(FrameTest, CloseWithoutAClientEndsTheMessageLoop) {
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU;
  // Made on the test's own thread, whose queue pump reads through hab_. On the UI thread the
  // expected WM_QUIT would end the loop that the fixture needs.
  HWND bare = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, nullptr, "", 0, 0, 0, nullptr);
  ASSERT_NE(bare, 0u);
  // Empties the queue of what the creation left, so that read holds what follows the close
  // command.
  pmtest::pump(hab_);
  WinPostMsg(bare, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  std::vector<ULONG> read;
  // Several rounds, because handling one message can post the next: the system command leads to
  // WM_CLOSE, and that to WM_QUIT.
  for (int i = 0; i < 3; ++i)
    for (const Logged& l : pmtest::pump(hab_)) read.push_back(l.msg);
  EXPECT_NE(std::find(read.begin(), read.end(), WM_CLOSE), read.end());
  EXPECT_NE(std::find(read.begin(), read.end(), WM_QUIT), read.end());
}

// ---- Minimise, maximise, restore ---------------------------------------------------

TEST_F(FrameTest, MinimiseMaximiseAndRestore) {
  HWND f = frame(kMainFlags | FCF_MAXBUTTON);
  HWND client = child(f, FID_CLIENT);
  HWND mm = child(f, FID_MINMAX);
  ASSERT_NE(mm, 0u);
  // Gives x, y, cx and cy in the four fields, not corners.
  auto frame_rect = [&] {
    SWP swp{};
    WinQueryWindowPos(f, &swp);
    return RECTL{swp.x, swp.y, swp.cx, swp.cy};
  };
  auto style = [&] { return WinQueryWindowULong(f, QWL_STYLE); };
  // The right of the two buttons maximises, and then restores.
  RECTL r;
  WinQueryWindowRect(mm, &r);
  auto press_button = [&](int i) {
    // Aims at the middle of one half of the control: with the two buttons 40 wide together, button
    // 0 is hit at 10 and button 1 at 30.
    ASSERT_TRUE(PmTestClick(mm, r.xRight * (2 * i + 1) / 4, r.yTop / 2, 1, FALSE));
    idle();
    // Keeps two presses in a row from being taken as a double click.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  };
  press_button(1);
  EXPECT_TRUE(style() & WS_MAXIMIZED);
  EXPECT_RECT(frame_rect(), (RECTL{0, 0, 1024, 768}));
  // The border and title bar stay inside the screen when maximised: 1024 - 4 = 1020 and 768 - 4 -
  // 20 = 744.
  EXPECT_RECT(rect_of(client), (RECTL{4, 4, 1020, 744}));
  // Maximised, the title bar no longer moves the frame.
  POINTL p = centre_on_screen(child(f, FID_TITLEBAR));
  drag(p, POINTL{p.x - 50, p.y - 50});
  EXPECT_RECT(frame_rect(), (RECTL{0, 0, 1024, 768}));
  press_button(1);
  EXPECT_FALSE(style() & WS_MAXIMIZED);
  EXPECT_RECT(frame_rect(), (RECTL{100, 100, 400, 300}));
  EXPECT_RECT(rect_of(client), (RECTL{4, 4, 396, 276}));

  // The left one minimises: the contents go, the record stays.
  press_button(0);
  EXPECT_TRUE(style() & WS_MINIMIZED);
  // The controls are hidden and not destroyed: the same handles are visible again after the
  // restore.
  EXPECT_FALSE(WinIsWindowVisible(client));
  EXPECT_FALSE(WinIsWindowVisible(child(f, FID_TITLEBAR)));
  // A double click on the minimised frame restores it.
  ASSERT_TRUE(PmTestClick(f, 200, 150, 1, TRUE));
  idle();
  EXPECT_FALSE(style() & WS_MINIMIZED);
  EXPECT_TRUE(WinIsWindowVisible(client));
  EXPECT_TRUE(WinIsWindowVisible(child(f, FID_TITLEBAR)));
  EXPECT_RECT(frame_rect(), (RECTL{100, 100, 400, 300}));

  // Maximised, then minimised: restoring gives the normal place back.
  for (USHORT cmd : {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE}) {
    WinPostMsg(f, WM_SYSCOMMAND, MPFROMSHORT(cmd), nullptr);
    idle();
  }
  EXPECT_FALSE(style() & (WS_MINIMIZED | WS_MAXIMIZED));
  // Minimising from the maximised state must not record 0, 0, 1024 x 768 as the place to go back
  // to.
  EXPECT_RECT(frame_rect(), (RECTL{100, 100, 400, 300}));
  EXPECT_TRUE(WinIsWindowVisible(client));
}

// ---- Activation and commands ---------------------------------------------------------

TEST_F(FrameTest, ClickInAClientActivatesItsFrameAndFocusesTheClient) {
  // The first frame ends at x = 400 and the second begins at 500, so they do not overlap and the
  // click below surely lands in the first one's client. The second is created later and so starts
  // out active.
  HWND a = frame(kMainFlags, 100, 100, 300, 200);
  HWND b = frame(kMainFlags, 500, 300, 300, 200);
  ASSERT_EQ(WinQueryActiveWindow(HWND_DESKTOP), b);
  EXPECT_TRUE(send(child(b, FID_TITLEBAR), TBM_QUERYHILITE));
  EXPECT_FALSE(send(child(a, FID_TITLEBAR), TBM_QUERYHILITE));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), child(b, FID_CLIENT));
  click_centre(child(a, FID_CLIENT));
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), child(a, FID_CLIENT));
  EXPECT_TRUE(send(child(a, FID_TITLEBAR), TBM_QUERYHILITE));
  EXPECT_FALSE(send(child(b, FID_TITLEBAR), TBM_QUERYHILITE));
}

TEST_F(FrameTest, ActionBarCommandsAndSystemCommandsGoWhereTheyBelong) {
  msglog().watch({WM_COMMAND, WM_SYSCOMMAND, WM_INITMENU});
  HWND f = frame(kFindFlags);
  HWND client = child(f, FID_CLIENT);
  HWND bar = child(f, FID_MENU);
  ASSERT_NE(bar, 0u);
  // 20 is the id of Run, which lies directly on the bar, so the search need not go into submenus.
  send(bar, MM_SELECTITEM, MPFROM2SHORT(20, FALSE), MPFROM2SHORT(0, TRUE));
  idle();
  std::vector<Logged> commands;
  for (const Logged& l : msglog().entries())
    if (l.msg == WM_COMMAND) commands.push_back(l);
  // Commands logged for any window are gathered, so one that arrived twice, or at another logging
  // window, would be noticed here.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].hwnd, client);
  EXPECT_EQ(commands[0].mp1, 20u);
  EXPECT_EQ(LOUSHORT(commands[0].mp2), CMDSRC_MENU);
  // Alt+F4 with the focus in the client closes through the system command.
  msglog().watch({WM_CLOSE});
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), client);
  // The function keys are numbered in sequence, so VK_F1 + 3 is F4.
  PmTestKey(VK_F1 + 3, 0, KC_ALT);
  idle();
  EXPECT_EQ(received(client, WM_CLOSE), 1u);
}

// ---- A picture -----------------------------------------------------------------

constexpr const char* kListClient = "FrameTestListClient";

MRESULT EXPENTRY list_client(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_SIZE: {
      // frame() sizes the client before the test creates window 701, so the first sizes find no
      // list here. Later ones stretch the list over the whole client.
      HWND list = WinWindowFromID(hwnd, 701);
      WinSetWindowPos(list, 0, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2), SWP_MOVE | SWP_SIZE);
      return nullptr;
    }
    case WM_PAINT: {
      // The begin and end pair also marks the area as painted; without it the system would keep
      // asking for WM_PAINT.
      HPS hps = WinBeginPaint(hwnd, 0, nullptr);
      RECTL r;
      WinQueryWindowRect(hwnd, &r);
      WinFillRect(hps, &r, CLR_PALEGRAY);
      WinEndPaint(hps);
      return nullptr;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

TEST_F(FrameTest, ScreenshotOfAFrameWithAListBox) {
  ASSERT_TRUE(WinRegisterClass(hab_, kListClient, list_client, 0, 0));
  // Behind it, an inactive dialog-like frame without an icon, holding a few controls.
  HWND dlg = frame(FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, 450, 200, 260, 150, nullptr);
  on_ui([&] {
    WinSetWindowText(dlg, "Product Information");
    WinCreateWindow(dlg, WC_STATIC, "Lirvan", WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER, 10, 70,
                    240, 40, dlg, HWND_TOP, 1, nullptr, nullptr);
    WinCreateWindow(dlg, WC_BUTTON, "~OK", WS_VISIBLE | BS_PUSHBUTTON | BS_DEFAULT, 90, 15, 80, 28,
                    dlg, HWND_TOP, 2, nullptr, nullptr);
  });
  HWND f = frame(kMainFlags | FCF_MAXBUTTON, 100, 100, 320, 240, kListClient);
  HWND client = child(f, FID_CLIENT);
  ASSERT_NE(client, 0u);
  HWND list = 0;
  on_ui([&] {
    RECTL r;
    // The client already has its size, so the list is created to fill it and does not depend on
    // another WM_SIZE.
    WinQueryWindowRect(client, &r);
    list = WinCreateWindow(client, WC_LISTBOX, "", WS_VISIBLE, 0, 0, r.xRight, r.yTop, client,
                           HWND_TOP, 701, nullptr, nullptr);
    if (list == 0)  // no list box class in this build: a static stands in
      list = WinCreateWindow(client, WC_STATIC, "(list box)",
                             WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER, 0, 0, r.xRight, r.yTop,
                             client, HWND_TOP, 701, nullptr, nullptr);
    for (const char* s : {"Song One", "Song Two", "http://radio.example:8000/stream",
                          "Another Song - Artist", "Last Entry"})
      WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)), MPFROMP(s));
    // Entries are counted from 0, so this selects "Song Two".
    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(1), MPFROMLONG(TRUE));
    WinSetWindowText(f, "Lirvan");
  });
  idle();
  ASSERT_NE(list, 0u);
  EXPECT_TRUE(PmTestScreenshot(f, "frame_listbox.png"));
  EXPECT_TRUE(PmTestScreenshot(HWND_DESKTOP, "frames_desktop.png"));
  // The list frame was created second and took the activation, so the dialog's title must no
  // longer be highlighted.
  EXPECT_FALSE(send(child(dlg, FID_TITLEBAR), TBM_QUERYHILITE));
  // The active title bar is drawn in the active title colour.
  HPS hps = WinGetPS(child(f, FID_TITLEBAR));
  // Switches this presentation space to RGB values. Otherwise the pel would come back as a colour
  // index, which cannot be compared with the system colour.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  // Near the left end and halfway up the 20-high bar.
  POINTL at{3, 10};
  EXPECT_EQ(GpiQueryPel(hps, &at), WinQuerySysColor(HWND_DESKTOP, SYSCLR_ACTIVETITLE, 0));
  WinReleasePS(hps);
}

}  // namespace
