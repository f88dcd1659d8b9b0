// The drop-down list combo box: the field follows the selection, the popup
// list opens below the field by mouse and keyboard, a choice commits and
// notifies, Esc and a click outside leave the selection as it was, and the
// popup goes with the combo box.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/builtin.h"
#include "pm/ctl_combo.h"
#include "pm/ctl_listbox.h"
#include "pm/dos.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;

constexpr ULONG kId = 77;
const char* const kDrives[] = {"C:", "D:", "M:", "X:"};

LONG send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}
MPARAM lp(LONG v) {
  return MPFROMLONG(static_cast<ULONG>(v));
}

std::string text_of(HWND hwnd) {
  char buf[128] = {};
  WinQueryWindowText(hwnd, sizeof buf, buf);
  return buf;
}

RECTL screen_rect(HWND hwnd) {
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  POINTL p[2] = {{rc.xLeft, rc.yBottom}, {rc.xRight, rc.yTop}};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, p, 2);
  return RECTL{p[0].x, p[0].y, p[1].x, p[1].y};
}

class ComboTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    pm::ctl::register_combobox_class(hab_);
    owner_ = make_window(HWND_DESKTOP, 100, 300, 400, 300);
    ASSERT_NE(owner_, 0u);
    // Asked for 150 pixels: the field row plus the popup's room.
    combo_ = WinCreateWindow(owner_, WC_COMBOBOX, "", WS_VISIBLE | CBS_DROPDOWNLIST, 20, 100, 160,
                             150, owner_, HWND_TOP, kId, nullptr, nullptr);
    ASSERT_NE(combo_, 0u);
    for (const char* d : kDrives) send(combo_, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(d));
    WinSetFocus(HWND_DESKTOP, combo_);
    pump(hab_);
    msglog().clear();
  }

  // The popup: the top-level list box the combo box owns.
  HWND popup() {
    for (HWND h : PmTestTopLevels()) {
      PMTESTWINDOW w;
      if (PmTestQueryWindow(h, &w) && w.className == "#7" && w.owner == combo_) return h;
    }
    return 0;
  }

  bool showing() { return send(combo_, CBM_ISLISTSHOWING) != FALSE; }

  std::vector<USHORT> notifications(HWND from = 0) {
    if (from == 0) from = combo_;
    std::vector<USHORT> v;
    for (const Logged& l : msglog().entries())
      if (l.hwnd == owner_ && l.msg == WM_CONTROL && LOUSHORT(l.mp1) == kId && l.mp2 == from)
        v.push_back(HIUSHORT(l.mp1));
    return v;
  }

  void click_button() {
    RECTL rc;
    WinQueryWindowRect(combo_, &rc);
    PmTestClick(combo_, rc.xRight - 5, rc.yTop / 2, 1, FALSE);
    pump(hab_);
  }

  // The middle of row i of the open popup.
  POINTL row_point(LONG i) {
    HWND list = popup();
    RECTL rc;
    WinQueryWindowRect(list, &rc);
    LONG rows = std::min<LONG>(send(combo_, LM_QUERYITEMCOUNT), 8);
    LONG h = (rc.yTop - 3) / rows;
    return POINTL{20, rc.yTop - 2 - i * h - h / 2};
  }

  void key(USHORT vk, ULONG keys = 0, USHORT ch = 0) {
    PmTestKey(vk, ch, keys);
    pump(hab_);
  }

  HWND owner_ = 0;
  HWND combo_ = 0;
};

TEST_F(ComboTest, FieldShowsTheSelectionAndKeepsOnlyItsRow) {
  EXPECT_EQ(text_of(combo_), "");
  EXPECT_EQ(send(combo_, LM_QUERYITEMCOUNT), 4);
  send(combo_, LM_SELECTITEM, lp(2), MPFROMLONG(TRUE));
  pump(hab_);
  EXPECT_EQ(text_of(combo_), "M:");
  EXPECT_EQ(notifications(), std::vector<USHORT>{CBN_LBSELECT});
  EXPECT_EQ(send(combo_, LM_QUERYSELECTION, lp(LIT_FIRST)), 2);

  // The window is the field row at the top of what was asked for; the
  // rest is the popup's, so the windows beneath stay clickable.
  SWP swp;
  WinQueryWindowPos(combo_, &swp);
  EXPECT_LT(swp.cy, 40);
  EXPECT_EQ(swp.y + swp.cy, 100 + 150);

  send(combo_, LM_DELETEALL);
  EXPECT_EQ(text_of(combo_), "");
}

TEST_F(ComboTest, ClickOpensBelowAndAClickOnAnItemChooses) {
  send(combo_, LM_SELECTITEM, lp(0), MPFROMLONG(TRUE));
  pump(hab_);
  msglog().clear();
  EXPECT_FALSE(showing());
  click_button();
  ASSERT_TRUE(showing());
  HWND list = popup();
  ASSERT_NE(list, 0u);
  EXPECT_TRUE(WinIsWindowVisible(list));
  RECTL c = screen_rect(combo_), l = screen_rect(list);
  EXPECT_EQ(l.yTop, c.yBottom);
  EXPECT_EQ(l.xLeft, c.xLeft);
  EXPECT_EQ(l.xRight, c.xRight);
  EXPECT_EQ(notifications(), std::vector<USHORT>{CBN_SHOWLIST});

  POINTL p = row_point(3);
  PmTestClick(list, p.x, p.y, 1, FALSE);
  pump(hab_);
  EXPECT_FALSE(showing());
  EXPECT_FALSE(WinIsWindowVisible(list));
  EXPECT_EQ(text_of(combo_), "X:");
  EXPECT_EQ(notifications(), (std::vector<USHORT>{CBN_SHOWLIST, CBN_LBSELECT}));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), combo_);
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
}

TEST_F(ComboTest, KeyboardOpensMovesAndChooses) {
  send(combo_, LM_SELECTITEM, lp(0), MPFROMLONG(TRUE));
  pump(hab_);
  msglog().clear();

  // Closed: the arrows step the selection at once.
  key(VK_DOWN);
  EXPECT_EQ(text_of(combo_), "D:");
  key(VK_END);
  EXPECT_EQ(text_of(combo_), "X:");
  key(0, 0, 'm');
  EXPECT_EQ(text_of(combo_), "M:");
  EXPECT_EQ(notifications(), (std::vector<USHORT>{CBN_LBSELECT, CBN_LBSELECT, CBN_LBSELECT}));
  msglog().clear();

  key(VK_DOWN, KC_ALT);
  ASSERT_TRUE(showing());
  key(VK_UP);
  key(VK_UP);
  // Moving inside the open list changes nothing until the choice.
  EXPECT_EQ(text_of(combo_), "M:");
  key(VK_ENTER);
  EXPECT_FALSE(showing());
  EXPECT_EQ(text_of(combo_), "C:");
  EXPECT_EQ(notifications(), (std::vector<USHORT>{CBN_SHOWLIST, CBN_LBSELECT}));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), combo_);
}

TEST_F(ComboTest, EscAndAClickOutsideLeaveTheSelection) {
  send(combo_, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  pump(hab_);
  struct Case {
    const char* name;
    bool by_click;
  } cases[] = {{"Esc", false}, {"click outside", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key(VK_F1 + 3);  // F4
    ASSERT_TRUE(showing());
    key(VK_DOWN);
    key(VK_DOWN);
    msglog().clear();
    if (c.by_click) {
      PmTestClick(owner_, 300, 20, 1, FALSE);
      pump(hab_);
    } else {
      key(VK_ESC);
    }
    EXPECT_FALSE(showing());
    EXPECT_FALSE(WinIsWindowVisible(popup()));
    EXPECT_EQ(text_of(combo_), "D:");
    EXPECT_EQ(send(combo_, LM_QUERYSELECTION, lp(LIT_FIRST)), 1);
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), combo_);
  }
  // The Esc that closed the list went no further: the owner never saw it.
  for (const Logged& l : msglog().entries())
    EXPECT_FALSE(l.msg == WM_CHAR && HIUSHORT(l.mp2) == VK_ESC && !(LOUSHORT(l.mp1) & KC_KEYUP));
}

TEST_F(ComboTest, AClickOnTheButtonOfAnOpenListClosesIt) {
  click_button();
  ASSERT_TRUE(showing());
  click_button();
  EXPECT_FALSE(showing());
}

TEST_F(ComboTest, ProgrammaticShowAndHideAndThePopupDiesWithTheCombo) {
  send(combo_, LM_SELECTITEM, lp(1), MPFROMLONG(TRUE));
  EXPECT_EQ(send(combo_, CBM_SHOWLIST, MPFROMLONG(TRUE)), TRUE);
  EXPECT_TRUE(showing());
  pump(hab_);
  PmTestScreenshot(HWND_DESKTOP, "combobox_open.png");
  EXPECT_EQ(send(combo_, CBM_SHOWLIST, MPFROMLONG(FALSE)), TRUE);
  EXPECT_FALSE(showing());
  HWND list = popup();
  ASSERT_NE(list, 0u);
  WinDestroyWindow(combo_);
  EXPECT_FALSE(WinIsWindow(hab_, list));
}

// The styles with an entry field: the field is the combo box's text, a
// choice from the list fills it and typing is reported as CBN_EFCHANGE.
TEST_F(ComboTest, EntryFieldStylesShareTheirTextWithTheList) {
  pm::ctl::register_entryfield_class(hab_);
  for (ULONG style : {CBS_DROPDOWN, CBS_SIMPLE}) {
    SCOPED_TRACE(style);
    HWND cb = WinCreateWindow(owner_, WC_COMBOBOX, "start", WS_VISIBLE | style, 200, 40, 160, 150,
                              owner_, HWND_TOP, kId, nullptr, nullptr);
    ASSERT_NE(cb, 0u);
    for (const char* d : kDrives) send(cb, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(d));
    EXPECT_EQ(text_of(cb), "start");
    HWND list = 0;
    for (HWND c : PmTestChildren(cb)) {
      PMTESTWINDOW w;
      if (PmTestQueryWindow(c, &w) && w.className == "#7") list = c;
    }
    // Only the simple style keeps its list inside, showing all the time.
    EXPECT_EQ(list != 0, style == CBS_SIMPLE);
    EXPECT_EQ(send(cb, CBM_ISLISTSHOWING) != FALSE, style == CBS_SIMPLE);

    send(cb, LM_SELECTITEM, lp(2), MPFROMLONG(TRUE));
    EXPECT_EQ(text_of(cb), "M:");
    WinSetWindowText(cb, "typed");
    EXPECT_EQ(text_of(cb), "typed");

    WinSetFocus(HWND_DESKTOP, cb);
    pump(hab_);
    msglog().clear();
    PmTestType("x");
    pump(hab_);
    EXPECT_NE(text_of(cb).find('x'), std::string::npos) << text_of(cb);
    std::vector<USHORT> n = notifications(cb);
    EXPECT_NE(std::find(n.begin(), n.end(), CBN_EFCHANGE), n.end());
    WinDestroyWindow(cb);
  }
}

}  // namespace
