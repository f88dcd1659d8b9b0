// Auto-select menus and the title-bar grab, driven like a user would: the
// menus and frames live on a thread of their own, where WinPopupMenu's
// tracking loop can block, and the test moves and presses the mouse.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "controls/controls.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dos.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using pmtest::Logged;
using pmtest::msglog;

// Shaped like the main window's popup: a submenu first, plain items, a
// submenu holding another one, and a submenu without items.
constexpr const char* kPopup = R"(MENU 500
  SUBMENU "~Setup" 501
    ITEM "~Volume" 502
    ITEM "~Random" 506
  END
  ITEM "~Stop" 503
  ITEM "~Play/Next" 507
  SUBMENU "~Recall" 511
    SUBMENU "~Older" 520
      ITEM "~Oldest" 521
      ITEM "~Other" 522
    END
    ITEM "~1. " 100
  END
  SUBMENU "~Empty" 530
  END
END
)";

constexpr ULONG kPopUp = WM_USER + 1;       // to the owner: call WinPopupMenu
constexpr ULONG kRun = WM_USER + 2;         // to the owner: run a function on its thread
constexpr ULONG kMark = WM_USER + 3;        // to the owner, behind input: mp1 is the mark's number
constexpr ULONG kReturned = WM_USER + 100;  // logged: WinPopupMenu returned

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return WinSendMsg(hwnd, msg, mp1, mp2);
}

HWND submenu(HWND menu, USHORT id) {
  MENUITEM mi{};
  if (!send(menu, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), &mi)) return 0;
  return mi.hwndSubMenu;
}

USHORT selected(HWND menu) {
  return SHORT1FROMMR(send(menu, MM_QUERYSELITEMID, MPFROM2SHORT(0, FALSE)));
}

PFNWP proc_of(HWND hwnd) {
  return reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWP_PFNWP));
}

// Marks posted to the owner behind the test's input, and the last one it
// has handled. Posted messages and input share one queue, read in order, so
// a mark handled means that all the input posted before it has been too.
struct Marks {
  std::mutex mu;
  std::condition_variable handled_cv;
  ULONG handled = 0;
  ULONG posted = 0;  // the test thread's alone
  HWND owner = 0;    // 0 while no owner runs
};

Marks& marks() {
  static Marks m;
  return m;
}

void mark_handled(ULONG mark) {
  Marks& m = marks();
  {
    std::lock_guard lk(m.mu);
    m.handled = mark;
  }
  m.handled_cv.notify_all();
}

// Waits until the owner's thread has handled everything posted to it so far,
// input included, then for every queue to fall idle. The idle wait alone is
// not enough: a thread that has read a message and not yet dispatched it
// looks idle, so the input could still be on its way when it returned.
void idle() {
  Marks& m = marks();
  if (m.owner != 0) {
    const ULONG mark = ++m.posted;
    ASSERT_TRUE(WinPostMsg(m.owner, kMark, MPFROMLONG(mark), nullptr));
    std::unique_lock lk(m.mu);
    ASSERT_TRUE(
        m.handled_cv.wait_for(lk, std::chrono::seconds(60), [&] { return m.handled >= mark; }))
        << "mark " << mark << " not handled";
  }
  ASSERT_TRUE(PmTestWaitIdle(60000));
}

// The pointer resource a pointer handle was loaded from, found by showing it.
ULONG resource_of(HPOINTER hptr) {
  HPOINTER before = WinQueryPointer(HWND_DESKTOP);
  WinSetPointer(HWND_DESKTOP, hptr);
  ULONG id = PmTestPointer().resource;
  WinSetPointer(HWND_DESKTOP, before);
  return id;
}

class UiTest : public pmtest::WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    handler_ = [this](HWND h, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
      if (msg == kPopUp) {
        BOOL ok = WinPopupMenu(HWND_DESKTOP, h, shown_, 300, 500, 0, PU_MOUSEBUTTON1 | PU_KEYBOARD);
        msglog().record(h, kReturned, MPFROMLONG(ok), nullptr);
        *r = nullptr;
        return true;
      }
      if (msg == kRun) {
        (*static_cast<std::function<void()>*>(mp1))();
        *r = nullptr;
        return true;
      }
      if (msg == kMark) {
        mark_handled(LONGFROMMP(mp1));
        *r = nullptr;
        return true;
      }
      return false;
    };
    msglog().watch({WM_MENUSELECT, WM_COMMAND, kReturned});
    ui_ = std::make_unique<pmtest::UiThread>([this](HAB) {
      owner_ =
          pmtest::make_window(HWND_DESKTOP, 100, 100, 300, 200, WS_VISIBLE, 1, HWND_TOP, &handler_);
      WinSetFocus(HWND_DESKTOP, owner_);
    });
    ASSERT_NE(owner_, 0u);
    marks().owner = owner_;
    // A click of an earlier test must not pair with this one's first.
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }

  void TearDown() override {
    marks().owner = 0;
    ui_.reset();
    WinTest::TearDown();
  }

  void on_ui(std::function<void()> fn) { send(owner_, kRun, &fn); }

  pmtest::Handler handler_;
  std::unique_ptr<pmtest::UiThread> ui_;
  HWND owner_ = 0;
  HWND shown_ = 0;  // the menu kPopUp pops up
};

// ---- Auto-select menus ------------------------------------------------------

class AutoMenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    menu_ = make_menu();
    ASSERT_NE(menu_, 0u);
    own_proc_ = proc_of(menu_);
  }

  void TearDown() override {
    // The sets outlive the menus: leave both exported ones off for the next test.
    on_ui([&] {
      AUTOMENUOFF(menu_);
      AUTOMENU1OFF(menu_);
    });
    UiTest::TearDown();
  }

  HWND menu_ = 0;

  HWND make_menu() {
    HWND m = 0;
    on_ui([&] { m = WinCreateMenu(HWND_DESKTOP, const_cast<char*>(kPopup)); });
    return m;
  }

  void pop(HWND m = 0) {
    shown_ = m != 0 ? m : menu_;
    WinPostMsg(owner_, kPopUp, nullptr, nullptr);
    idle();
    ASSERT_TRUE(WinIsWindowVisible(shown_));
  }

  // Esc closes one level of submenus at a time, then the menu.
  void close() {
    for (int i = 0; i < 4 && WinIsWindowVisible(shown_); ++i) {
      PmTestKey(VK_ESC, 0, 0);
      idle();
    }
    ASSERT_FALSE(WinIsWindowVisible(shown_));
  }

  // The pointer to a point of an item, (fx, fy) its fraction of the way across.
  static void move_onto(HWND menu, USHORT id, double fx = 0.5, double fy = 0.5) {
    RECTL r{};
    ASSERT_TRUE(send(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), &r)) << id;
    auto x = static_cast<LONG>(r.xLeft + fx * (r.xRight - r.xLeft - 1));
    auto y = static_cast<LONG>(r.yBottom + fy * (r.yTop - r.yBottom - 1));
    ASSERT_TRUE(PmTestMouse(menu, x, y, PMT_MOVE, 0));
    idle();
  }

  // Ends a test's popup on a known item, so that the set's memory of the
  // item selected last is the same whichever test ran before.
  void settle() {
    move_onto(menu_, kPlayNextItem);
    move_onto(menu_, kStopItem);
    ASSERT_EQ(selected(menu_), kStopItem);
  }

  // How many WM_MENUSELECT the owner got for an item.
  static long selections(USHORT id) {
    auto log = msglog().entries();
    return std::count_if(log.begin(), log.end(), [id](const Logged& l) {
      return l.msg == WM_MENUSELECT && (l.mp1 & 0xFFFF) == id;
    });
  }

  static long commands() {
    auto log = msglog().entries();
    return std::count_if(log.begin(), log.end(),
                         [](const Logged& l) { return l.msg == WM_COMMAND; });
  }

  PFNWP own_proc_ = nullptr;
};

TEST_F(AutoMenuTest, PointerOnAnItemSelectsItAndOpensSubmenusDownToTheFirstItem) {
  on_ui([&] { AUTOMENUON(menu_); });
  pop();
  settle();
  HWND setup = submenu(menu_, kSetupItem);
  HWND recall = submenu(menu_, kRecallItem);
  HWND older = submenu(menu_, 520);
  const struct Case {
    USHORT item;
    std::vector<HWND> open;     // submenus shown, outermost first
    std::vector<USHORT> first;  // the item selected in each
  } cases[] = {
      {kSetupItem, {setup}, {kVolumeItem}},
      {kPlayNextItem, {}, {}},
      {kRecallItem, {recall, older}, {520, 521}},
      {530, {}, {}},  // a submenu without items: nothing below to select
      {kSetupItem, {setup}, {kVolumeItem}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "onto " << c.item);
    move_onto(menu_, c.item);
    EXPECT_EQ(selected(menu_), c.item);
    for (size_t i = 0; i < c.open.size(); ++i) {
      EXPECT_TRUE(WinIsWindowVisible(c.open[i])) << "submenu " << i;
      EXPECT_EQ(selected(c.open[i]), c.first[i]) << "submenu " << i;
    }
    if (c.open.empty()) {
      EXPECT_FALSE(WinIsWindowVisible(setup));
    }
  }
  // Inside an open submenu the pointer selects there as well.
  move_onto(setup, kRandomItem);
  EXPECT_EQ(selected(setup), kRandomItem);
  // Nothing was chosen: no button went down.
  EXPECT_EQ(commands(), 0);
  close();
}

TEST_F(AutoMenuTest, MovingAboutInsideTheItemSelectedLastSelectsItOnce) {
  on_ui([&] { AUTOMENUON(menu_); });
  pop();
  settle();
  move_onto(menu_, kPlayNextItem);
  const long once = selections(kPlayNextItem);
  ASSERT_GE(once, 1);
  for (double f : {0.1, 0.9, 0.3, 0.7}) move_onto(menu_, kPlayNextItem, f, f);
  EXPECT_EQ(selections(kPlayNextItem), once);
  // Moved away by the keyboard, the selection stays away while the pointer
  // keeps to the item it selected last.
  PmTestKey(VK_DOWN, 0, 0);
  idle();
  ASSERT_NE(selected(menu_), kPlayNextItem);
  move_onto(menu_, kPlayNextItem, 0.2, 0.4);
  EXPECT_NE(selected(menu_), kPlayNextItem);
  // That memory outlives the menu: opened again, the same item is not
  // selected until the pointer has been elsewhere.
  close();
  pop();
  move_onto(menu_, kPlayNextItem);
  EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
  move_onto(menu_, kStopItem);
  move_onto(menu_, kPlayNextItem);
  EXPECT_EQ(selected(menu_), kPlayNextItem);
  close();
}

TEST_F(AutoMenuTest, OnTwiceIsOnceOffGivesTheMenusBackAndOnWorksAgain) {
  HWND setup = submenu(menu_, kSetupItem);
  PFNWP setup_own = proc_of(setup);
  on_ui([&] { AUTOMENUON(menu_); });
  PFNWP auto_proc = proc_of(menu_);
  ASSERT_NE(auto_proc, own_proc_);
  EXPECT_EQ(proc_of(setup), auto_proc);
  EXPECT_EQ(proc_of(submenu(menu_, 520)), auto_proc);
  on_ui([&] { AUTOMENUON(menu_); });
  EXPECT_EQ(proc_of(menu_), auto_proc);
  // Messages still reach the menu itself, once.
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_QUERYITEMCOUNT)), 5u);
  pop();
  settle();
  move_onto(menu_, kSetupItem);
  EXPECT_TRUE(WinIsWindowVisible(setup));
  close();

  on_ui([&] { AUTOMENUOFF(menu_); });
  EXPECT_EQ(proc_of(menu_), own_proc_);
  EXPECT_EQ(proc_of(setup), setup_own);
  EXPECT_EQ(proc_of(submenu(menu_, 520)), setup_own);
  // Off twice: nothing more happens.
  on_ui([&] { AUTOMENUOFF(menu_); });
  EXPECT_EQ(proc_of(menu_), own_proc_);
  pop();
  move_onto(menu_, kStopItem);
  move_onto(menu_, kSetupItem);
  EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
  EXPECT_FALSE(WinIsWindowVisible(setup));
  close();

  on_ui([&] { AUTOMENUON(menu_); });
  EXPECT_EQ(proc_of(menu_), auto_proc);
  pop();
  settle();
  move_onto(menu_, kSetupItem);
  EXPECT_EQ(selected(menu_), kSetupItem);
  EXPECT_EQ(selected(setup), kVolumeItem);
  close();
}

// OFF names a menu; one left out of it keeps selecting through the set,
// and ON for it again neither doubles the subclass nor loops.
TEST_F(AutoMenuTest, OffForAnotherMenuLeavesTheFirstWorkingAndOnAgainDoesNotLoop) {
  HWND other = make_menu();
  ASSERT_NE(other, 0u);
  on_ui([&] { AUTOMENUON(menu_); });
  PFNWP auto_proc = proc_of(menu_);
  on_ui([&] { AUTOMENUOFF(other); });
  EXPECT_EQ(proc_of(other), own_proc_);
  EXPECT_EQ(proc_of(menu_), auto_proc);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "left on" : "on again");
    EXPECT_EQ(LONGFROMMR(send(menu_, MM_QUERYITEMCOUNT)), 5u);
    pop();
    settle();
    move_onto(menu_, kSetupItem);
    EXPECT_EQ(selected(submenu(menu_, kSetupItem)), kVolumeItem);
    close();
    on_ui([&] { AUTOMENUON(menu_); });
    EXPECT_EQ(proc_of(menu_), auto_proc);
  }
  // And off for it gives it back its own procedure.
  on_ui([&] { AUTOMENUOFF(menu_); });
  EXPECT_EQ(proc_of(menu_), own_proc_);
}

// The main window's own popup menu, loaded from the program's resources.
TEST_F(AutoMenuTest, ProgramPopupOpensSetupAndRecallWithoutAClick) {
  HWND loaded = 0;
  on_ui([&] { loaded = WinLoadMenu(owner_, NULLHANDLE, kPopupMenuId); });
  ASSERT_NE(loaded, 0u);
  on_ui([&] { AUTOMENUON(loaded); });
  pop(loaded);
  move_onto(loaded, kStopItem);
  const struct {
    USHORT item, first;
  } cases[] = {{kSetupItem, kVolumeItem}, {kRecallItem, kRecallFirstItem}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "onto " << c.item);
    move_onto(loaded, c.item);
    HWND sub = submenu(loaded, c.item);
    EXPECT_EQ(selected(loaded), c.item);
    EXPECT_TRUE(WinIsWindowVisible(sub));
    EXPECT_EQ(selected(sub), c.first);
  }
  close();
  EXPECT_EQ(commands(), 0);
  on_ui([&] { AUTOMENUOFF(loaded); });
}

// The first and second sets are independent: each has its own menus, its
// own memory of the item selected last and its own switch.
TEST_F(AutoMenuTest, FirstAndSecondSetsAreIndependent) {
  HWND other = make_menu();
  ASSERT_NE(other, 0u);
  on_ui([&] {
    AUTOMENUON(menu_);
    AUTOMENU1ON(other);
  });
  EXPECT_NE(proc_of(menu_), proc_of(other));
  pop(other);
  move_onto(other, kStopItem);
  move_onto(other, kPlayNextItem);
  close();
  pop(menu_);
  settle();  // the first set's item selected last: Stop
  close();
  // Stop is not the second set's last item, so it is selected there.
  pop(other);
  move_onto(other, kStopItem);
  EXPECT_EQ(selected(other), kStopItem);
  close();
  // The first set off leaves the second on.
  on_ui([&] { AUTOMENUOFF(menu_); });
  EXPECT_EQ(proc_of(menu_), own_proc_);
  EXPECT_NE(proc_of(other), own_proc_);
  pop(other);
  move_onto(other, kSetupItem);
  EXPECT_EQ(selected(other), kSetupItem);
  close();
  on_ui([&] { AUTOMENU1OFF(other); });
  EXPECT_EQ(proc_of(other), own_proc_);
}

TEST_F(AutoMenuTest, FirstAndSecondSetsAnswerControlPointerWithTheListPointer) {
  HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  HWND other = make_menu();
  ASSERT_NE(other, 0u);
  // Before: the menu leaves the question to its owner, which offers the default.
  EXPECT_EQ(LONGFROMMR(send(menu_, WM_CONTROLPOINTER, MPFROMSHORT(500), MPFROMLONG(arrow))), arrow);
  on_ui([&] {
    AUTOMENUON(menu_);
    AUTOMENU1ON(other);
  });
  for (HWND m : {menu_, submenu(menu_, 520), other, submenu(other, kSetupItem)}) {
    auto answer = static_cast<HPOINTER>(
        LONGFROMMR(send(m, WM_CONTROLPOINTER, MPFROMSHORT(500), MPFROMLONG(arrow))));
    EXPECT_EQ(resource_of(answer), kListPointerId) << "menu " << m;
  }
  // Shown over an open submenu, whose menu asks the one above it.
  pop();
  settle();
  move_onto(menu_, kSetupItem);
  HWND setup = submenu(menu_, kSetupItem);
  move_onto(setup, kVolumeItem, 0.3, 0.5);
  move_onto(setup, kVolumeItem, 0.6, 0.5);
  EXPECT_EQ(PmTestPointer().resource, kListPointerId);
  close();
  on_ui([&] { AUTOMENU1OFF(other); });
}

// The third set is the edit popup's: on once and for good, and it leaves
// the pointer to the menu.
TEST_F(AutoMenuTest, ThirdSetSwitchesOnOnceAndLeavesThePointerAlone) {
  HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  HWND later = make_menu();
  ASSERT_NE(later, 0u);
  on_ui([&] {
    AutoMenu3On(menu_);
    AutoMenu3On(later);
  });
  PFNWP third = proc_of(menu_);
  EXPECT_NE(third, own_proc_);
  EXPECT_EQ(proc_of(later), own_proc_);
  for (HWND m : {menu_, submenu(menu_, kSetupItem)})
    EXPECT_EQ(LONGFROMMR(send(m, WM_CONTROLPOINTER, MPFROMSHORT(500), MPFROMLONG(arrow))), arrow);
  // Neither exported switch touches it.
  on_ui([&] {
    AUTOMENUOFF(menu_);
    AUTOMENU1OFF(menu_);
  });
  EXPECT_EQ(proc_of(menu_), third);
  pop();
  move_onto(menu_, kStopItem);
  move_onto(menu_, kSetupItem);
  EXPECT_EQ(selected(menu_), kSetupItem);
  EXPECT_EQ(selected(submenu(menu_, kSetupItem)), kVolumeItem);
  close();
}

// ---- Title-bar grab ---------------------------------------------------------

class GrabTest : public UiTest {
 protected:
  HWND frame(LONG x, LONG y) {
    HWND f = 0;
    on_ui([&] {
      ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON;
      HWND client = 0;
      f = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, pmtest::kLogClass, "", 0, 0, 0, &client);
      WinSetWindowPos(f, HWND_TOP, x, y, 300, 200,
                      SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    });
    idle();
    return f;
  }

  static void mouse(LONG x, LONG y, ULONG event) {
    ASSERT_TRUE(PmTestMouse(HWND_DESKTOP, x, y, event, 0));
    idle();
  }

  static POINTL centre_on_screen(HWND hwnd) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    POINTL p{r.xRight / 2, r.yTop / 2};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
    return p;
  }
};

TEST_F(GrabTest, OpenHandOverTheTitleBarClosedHandWhilePressedAndTheWindowStillDrags) {
  HWND f = frame(100, 100);
  HWND title = WinWindowFromID(f, FID_TITLEBAR);
  ASSERT_NE(title, 0u);
  PFNWP own = proc_of(title);
  PFNWP replaced = nullptr;
  on_ui([&] { replaced = GRAB(title); });
  EXPECT_EQ(replaced, own);
  EXPECT_NE(proc_of(title), own);
  for (ULONG down : {PMT_BUTTON1DOWN, PMT_BUTTON2DOWN}) {
    SCOPED_TRACE(down == PMT_BUTTON1DOWN ? "button 1" : "button 2");
    SWP before{};
    WinQueryWindowPos(f, &before);
    POINTL p = centre_on_screen(title);
    mouse(p.x - 20, p.y - 60, PMT_MOVE);  // over the client first
    EXPECT_NE(PmTestPointer().resource, kOpenHandPointerId);
    mouse(p.x, p.y, PMT_MOVE);
    EXPECT_EQ(PmTestPointer().resource, kOpenHandPointerId);
    mouse(p.x, p.y, down);
    EXPECT_EQ(PmTestPointer().resource, kClosedHandPointerId);
    mouse(p.x + 15, p.y - 10, PMT_MOVE);
    mouse(p.x + 31, p.y - 17, PMT_MOVE);
    mouse(p.x + 31, p.y - 17, down + 1);
    SWP after{};
    WinQueryWindowPos(f, &after);
    EXPECT_EQ(after.x, before.x + 31);
    EXPECT_EQ(after.y, before.y - 17);
    EXPECT_EQ(after.cx, before.cx);
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
}

TEST_F(GrabTest, MouseMoveIsAnsweredWithTheOpenHandAndNotPassedOn) {
  HWND f = frame(100, 100);
  HWND title = WinWindowFromID(f, FID_TITLEBAR);
  on_ui([&] { GRAB(title); });
  RECTL r;
  WinQueryWindowRect(title, &r);
  const struct Case {
    LONG x, y;
    bool inside;
  } cases[] = {{r.xRight / 2, r.yTop / 2, true},
               {0, 0, true},
               {r.xRight, r.yTop / 2, false},
               {r.xRight / 2, r.yTop, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    on_ui([&] { WinSetPointer(HWND_DESKTOP, arrow); });
    HPOINTER answer = 0;
    on_ui([&] {
      answer = static_cast<HPOINTER>(LONGFROMMR(
          WinSendMsg(title, WM_MOUSEMOVE,
                     MPFROM2SHORT(static_cast<USHORT>(c.x), static_cast<USHORT>(c.y)), nullptr)));
    });
    // Outside the title bar the pointer stays as it was: the title bar's
    // own procedure, which would set the arrow, never saw the move.
    EXPECT_EQ(PmTestPointer().resource, c.inside ? kOpenHandPointerId : 0u);
    EXPECT_EQ(resource_of(answer), kOpenHandPointerId);
  }
}

// Every title bar can be grabbed, each passing on to the title-bar
// procedure; grabbing one twice does not make it pass on to itself.
TEST_F(GrabTest, ManyTitleBarsAndTheSameOneTwice) {
  HWND a = frame(50, 50);
  HWND b = frame(450, 300);
  HWND ta = WinWindowFromID(a, FID_TITLEBAR);
  HWND tb = WinWindowFromID(b, FID_TITLEBAR);
  PFNWP own = proc_of(ta);
  PFNWP second = nullptr;
  on_ui([&] {
    GRAB(ta);
    GRAB(tb);
    second = GRAB(tb);
  });
  EXPECT_EQ(second, proc_of(tb));  // what it replaced was the grab itself
  EXPECT_EQ(proc_of(ta), proc_of(tb));
  EXPECT_NE(proc_of(ta), own);
  for (HWND f : {a, b}) {
    HWND t = WinWindowFromID(f, FID_TITLEBAR);
    on_ui([&] { WinSetWindowText(f, "grabbed"); });
    char text[16] = "";
    WinQueryWindowText(t, sizeof text, text);
    EXPECT_STREQ(text, "grabbed");
    POINTL p = centre_on_screen(t);
    SWP before{};
    WinQueryWindowPos(f, &before);
    mouse(p.x, p.y, PMT_MOVE);
    EXPECT_EQ(PmTestPointer().resource, kOpenHandPointerId);
    mouse(p.x, p.y, PMT_BUTTON1DOWN);
    EXPECT_EQ(PmTestPointer().resource, kClosedHandPointerId);
    mouse(p.x - 9, p.y + 12, PMT_MOVE);
    mouse(p.x - 9, p.y + 12, PMT_BUTTON1UP);
    SWP after{};
    WinQueryWindowPos(f, &after);
    EXPECT_EQ(after.x, before.x - 9);
    EXPECT_EQ(after.y, before.y + 12);
    DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 100);
  }
}

}  // namespace
