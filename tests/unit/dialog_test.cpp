// The dialog manager: WM_INITDLG after the controls and before the dialog
// shows, the modal loop with its owner disabled and given back, the
// keyboard (Tab order, groups, Enter, Esc, mnemonics), WinEnumDlgItem, the
// end of the loop on WM_QUIT, and an About-style dialog as it looks.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/dlg/dlg_support.h"
#include "support/msglog.h"

namespace {

using dlgtest::key;
using dlgtest::Script;

constexpr ULONG kKeysDlg = 9200;
constexpr ULONG kFieldDlg = 9201;

// The order of the lines is the Tab order, so Tab visits 11, 12, 13, 1, 20, 2 and starts over.
// WS_GROUP opens a group that runs up to the next WS_GROUP: 13 to 15 are one group, 16 stands
// alone, and 1, 20, 2 and 21 share the last. Button 16 is disabled and 21 lacks WS_VISIBLE, which
// gives Tab something to pass over.
const char kKeysTemplate[] =
    "DIALOG \"Keys\" 9200 100 100 320 210 FCF_TITLEBAR FCF_DLGBORDER\n"
    "  CONTROL WC_STATIC \"~Name:\" 10 10 160 50 16 SS_TEXT DT_MNEMONIC WS_VISIBLE\n"
    "  CONTROL WC_ENTRYFIELD \"\" 11 70 160 150 16 ES_MARGIN WS_TABSTOP WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"~Loud\" 12 10 130 100 16 BS_AUTOCHECKBOX WS_TABSTOP WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"~First\" 13 10 100 100 16 BS_AUTORADIOBUTTON WS_GROUP WS_TABSTOP "
    "WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"~Second\" 14 10 80 100 16 BS_AUTORADIOBUTTON WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"~Third\" 15 10 60 100 16 BS_AUTORADIOBUTTON WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"Off\" 16 150 60 60 24 BS_PUSHBUTTON WS_GROUP WS_TABSTOP WS_VISIBLE "
    "WS_DISABLED\n"
    "  CONTROL WC_BUTTON \"OK\" 1 10 10 60 24 BS_PUSHBUTTON BS_DEFAULT WS_GROUP WS_TABSTOP "
    "WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"~Apply\" 20 80 10 60 24 BS_PUSHBUTTON WS_TABSTOP WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"Cancel\" 2 150 10 60 24 BS_PUSHBUTTON WS_TABSTOP WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"Hidden\" 21 220 10 60 24 BS_PUSHBUTTON WS_TABSTOP\n"
    "END\n";

const char kFieldTemplate[] =
    "DIALOG \"Field\" 9201 200 200 240 120 FCF_TITLEBAR FCF_SYSMENU FCF_DLGBORDER\n"
    "  CONTROL WC_STATIC \"Label\" 10 10 70 60 16 SS_TEXT WS_VISIBLE\n"
    "  CONTROL WC_ENTRYFIELD \"\" 11 70 70 150 16 ES_MARGIN WS_TABSTOP WS_VISIBLE\n"
    "  CONTROL WC_BUTTON \"OK\" 1 10 10 60 24 BS_PUSHBUTTON BS_DEFAULT WS_TABSTOP WS_VISIBLE\n"
    "END\n";

// What the dialog procedures of these tests saw.
struct Probe {
  HWND dlg = 0;
  bool controls_at_initdlg = false;
  // Starts as true, the failing value, so that a test cannot pass when WM_INITDLG did not come.
  bool visible_at_initdlg = true;
  bool ever_visible = false;
  ULONG initdlg_mp1_id = 0;
  void* initdlg_mp2 = nullptr;
  int initdlgs = 0;
  int applies = 0;
  ULONG dismiss_in_initdlg = 0;  // 0: leave the dialog open
  bool quit_in_initdlg = false;
  // The queue that WM_QUIT is posted to. Resetting the probe clears it, so a reset has to be
  // followed by setting it again.
  HMQ hmq = 0;
};
Probe g_probe;

MRESULT EXPENTRY probe_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pmtest::msglog().record(hwnd, msg, mp1, mp2);
  if (WinIsWindowVisible(hwnd)) g_probe.ever_visible = true;
  switch (msg) {
    case WM_INITDLG:
      g_probe.dlg = hwnd;
      ++g_probe.initdlgs;
      g_probe.controls_at_initdlg = WinWindowFromID(hwnd, 10) != 0 &&
                                    WinWindowFromID(hwnd, 11) != 0 && WinWindowFromID(hwnd, 1) != 0;
      g_probe.visible_at_initdlg = WinIsWindowVisible(hwnd) != FALSE;
      // mp1 is the control proposed for the focus. Its id is stored instead of its handle, because
      // the window may be gone by the time the test looks.
      g_probe.initdlg_mp1_id = WinQueryWindowUShort(HWNDFROMMP(mp1), QWS_ID);
      g_probe.initdlg_mp2 = mp2;
      // Posted, so it waits in the queue until the modal loop fetches it after this message has
      // returned.
      if (g_probe.quit_in_initdlg) WinPostQueueMsg(g_probe.hmq, WM_QUIT, nullptr, nullptr);
      if (g_probe.dismiss_in_initdlg != 0) WinDismissDlg(hwnd, g_probe.dismiss_in_initdlg);
      // FALSE says that the focus was not moved here, and the dialog manager then gives it to the
      // proposed control. TRUE would leave the focus as it is.
      return MRFROMLONG(FALSE);
    case WM_COMMAND:
      // Apply is counted and swallowed. Passed on to WinDefDlgProc, it would end the dialog with
      // 20 as the result.
      if (SHORT1FROMMP(mp1) == 20) {
        ++g_probe.applies;
        return nullptr;
      }
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public pmtest::WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    dlgtest::add_resource(RT_DIALOG, kKeysDlg, kKeysTemplate);
    dlgtest::add_resource(RT_DIALOG, kFieldDlg, kFieldTemplate);
    g_probe = Probe{};
    g_probe.hmq = hmq_;
  }

  static ULONG id_of(HWND hwnd) { return hwnd != 0 ? WinQueryWindowUShort(hwnd, QWS_ID) : 0; }
  static ULONG focus_id() { return id_of(WinQueryFocus(HWND_DESKTOP)); }
};

// 77 is no button id of the template, so the result can come from nowhere but the dismissal inside
// WM_INITDLG. No key script is needed, as the dialog is over before it could take a key.
TEST_F(DialogTest, InitDlgComesOnceTheControlsExistAndBeforeTheDialogShows) {
  int params = 0;
  g_probe.dismiss_in_initdlg = 77;
  ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, probe_proc, 0, kFieldDlg, &params);
  EXPECT_EQ(r, 77u);  // dismissed inside WM_INITDLG: the loop has nothing to run
  EXPECT_EQ(g_probe.initdlgs, 1);
  EXPECT_TRUE(g_probe.controls_at_initdlg);
  EXPECT_FALSE(g_probe.visible_at_initdlg);
  EXPECT_FALSE(g_probe.ever_visible);
  EXPECT_EQ(g_probe.initdlg_mp2, &params);
  EXPECT_FALSE(WinIsWindow(hab_, g_probe.dlg));
  // The focus proposal is the first Tab stop, the entry field, not the label.
  EXPECT_EQ(g_probe.initdlg_mp1_id, 11u);
}

TEST_F(DialogTest, TheModalLoopDisablesTheOwnerAndGivesItBackWithTheFocus) {
  HWND owner = pmtest::make_window(HWND_DESKTOP, 10, 10, 200, 100);
  ASSERT_NE(owner, 0u);
  // The owner must hold the focus beforehand, or the check that it gets the focus back would have
  // nothing to prove.
  WinSetFocus(HWND_DESKTOP, owner);
  pmtest::pump(hab_);
  pmtest::msglog().watch({WM_ENABLE});
  bool owner_enabled_inside = true;
  ULONG focus_inside = 0;
  bool shown = false;
  // WinDlgBox does not return until the dialog ends, so the script is set up first and looks at
  // the dialog while the modal loop runs. It writes to locals by reference, and they are to be
  // read after join().
  Script s(hmq_, [&] {
    HWND dlg = dlgtest::wait_for_frame("Field");
    if (dlg == 0) return;
    shown = WinIsWindowVisible(dlg) && WinQueryActiveWindow(HWND_DESKTOP) == dlg;
    owner_enabled_inside = WinIsWindowEnabled(owner) != FALSE;
    focus_inside = focus_id();
    key(VK_ESC);
  });
  ULONG r = WinDlgBox(HWND_DESKTOP, owner, probe_proc, 0, kFieldDlg, nullptr);
  s.join();
  EXPECT_EQ(r, DID_CANCEL);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(owner_enabled_inside);
  EXPECT_EQ(focus_inside, 11u);  // WM_INITDLG said FALSE: the first Tab stop
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), owner);
  EXPECT_TRUE(pmtest::msglog().matches(
      {{owner, WM_ENABLE, pmtest::kMp1, FALSE}, {owner, WM_ENABLE, pmtest::kMp1, TRUE}}));
}

TEST_F(DialogTest, TabVisitsTheTabStopsInOrderAndArrowsWalkTheGroup) {
  std::vector<ULONG> tabs, back, arrows;
  std::vector<LONG> checks;
  Script s(hmq_, [&] {
    if (dlgtest::wait_for_frame("Keys") == 0) return;
    tabs.push_back(focus_id());
    for (int i = 0; i < 6; ++i) {
      key(VK_TAB);
      tabs.push_back(focus_id());
    }
    for (int i = 0; i < 2; ++i) {
      key(VK_TAB, 0, KC_SHIFT);
      back.push_back(focus_id());
    }
    // Into the radio group: Cancel, entry field, check box, first radio button.
    for (int i = 0; i < 4; ++i) key(VK_TAB);
    // From 13, Down gives 14 and 15 and then wraps to 13; Up wraps the other way to 15. The arrows
    // stay inside the group, and the check mark moves along with the focus.
    for (USHORT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
      key(vk);
      arrows.push_back(focus_id());
    }
    // Asked from the script while the dialog is alive, since WinDlgBox destroys it before the test
    // gets control back.
    for (ULONG id : {13u, 14u, 15u})
      checks.push_back(static_cast<LONG>(
          LONGFROMMR(WinSendDlgItemMsg(g_probe.dlg, id, BM_QUERYCHECK, nullptr, nullptr))));
    // Out of the group and back in: Tab returns to the checked button.
    key(VK_TAB);
    arrows.push_back(focus_id());
    // Back from OK the focus lands on 15, although of the three radio buttons the template gives
    // WS_TABSTOP to 13 alone: the stop goes with the check mark.
    key(VK_BACKTAB);
    arrows.push_back(focus_id());
    key(VK_ESC);
  });
  ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, probe_proc, 0, kKeysDlg, nullptr);
  s.join();
  EXPECT_EQ(r, DID_CANCEL);
  // The disabled and the hidden buttons are passed over; Tab wraps round.
  EXPECT_EQ(tabs, (std::vector<ULONG>{11, 12, 13, 1, 20, 2, 11}));
  EXPECT_EQ(back, (std::vector<ULONG>{2, 20}));
  EXPECT_EQ(arrows, (std::vector<ULONG>{14, 15, 13, 15, 1, 15}));
  EXPECT_EQ(checks, (std::vector<LONG>{0, 0, 1}));
}

struct Key {
  USHORT vk;
  USHORT ch;
  ULONG fs;
};

constexpr USHORT kF4 = VK_F1 + 3;

struct KeysCase {
  const char* what;
  std::vector<Key> keys;  // the last one ends the dialog
  ULONG result;
  int applies;
  const char* field;
  LONG loud;
};

// Each case starts with the focus on entry field 11. Four Tabs therefore go 12, 13, 1, 20 and
// Enter presses Apply; as that does not end the dialog, Esc has to follow and the result is
// DID_CANCEL. Shift+Tab goes back to Cancel, so Enter there gives DID_CANCEL instead of the
// default button's DID_OK. Alt+N belongs to the label, which is no Tab stop, so the q typed next
// ends up in field 11.
const KeysCase kKeysCases[] = {
    {"Enter in the entry field presses the default button",
     {{0, 'x', 0}, {VK_NEWLINE, '\r', 0}},
     DID_OK,
     0,
     "x",
     0},
    {"a mnemonic letter typed in the entry field is text",
     {{0, 'a', 0}, {VK_ENTER, 0, 0}},
     DID_OK,
     0,
     "a",
     0},
    {"Alt and the letter press the button from the entry field",
     {{0, 'a', KC_ALT}, {VK_ESC, 0, 0}},
     DID_CANCEL,
     1,
     "",
     0},
    {"Enter presses the focused push button",
     {{VK_TAB, 0, KC_SHIFT}, {VK_NEWLINE, '\r', 0}},
     DID_CANCEL,
     0,
     "",
     0},
    {"Enter on a push button without an id of its own",
     {{VK_TAB, 0, 0},
      {VK_TAB, 0, 0},
      {VK_TAB, 0, 0},
      {VK_TAB, 0, 0},
      {VK_NEWLINE, '\r', 0},
      {VK_ESC, 0, 0}},
     DID_CANCEL,
     1,
     "",
     0},
    {"Esc cancels", {{VK_ESC, 0, 0}}, DID_CANCEL, 0, "", 0},
    {"Alt+F4 closes, which cancels", {{kF4, 0, KC_ALT}}, DID_CANCEL, 0, "", 0},
    {"a check box's letter clicks it; Enter there means the default",
     {{VK_TAB, 0, 0}, {0, 'l', 0}, {VK_NEWLINE, '\r', 0}},
     DID_OK,
     0,
     "",
     1},
    {"a label's letter moves to the control after it",
     {{VK_TAB, 0, 0}, {0, 'n', KC_ALT}, {0, 'q', 0}, {VK_NEWLINE, '\r', 0}},
     DID_OK,
     0,
     "q",
     0},
    {"outside an entry field the plain letter is enough",
     {{VK_TAB, 0, 0}, {0, 'A', 0}, {VK_ESC, 0, 0}},
     DID_CANCEL,
     1,
     "",
     0},
};

// Loads and runs the dialog in two steps, because WinProcessDlg leaves the window in place after
// the dismissal. The field text and the check mark can then still be read, which WinDlgBox would
// not allow.
TEST_F(DialogTest, TheKeyboardWorksTheDialog) {
  for (const KeysCase& c : kKeysCases) {
    SCOPED_TRACE(c.what);
    g_probe = Probe{};
    g_probe.hmq = hmq_;
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, probe_proc, 0, kKeysDlg, nullptr);
    ASSERT_NE(dlg, 0u);
    Script s(hmq_, [&] {
      if (dlgtest::wait_for_frame("Keys") == 0) return;
      for (const Key& k : c.keys) key(k.vk, k.ch, k.fs);
    });
    ULONG r = WinProcessDlg(dlg);
    s.join();
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(g_probe.applies, c.applies);
    // A start value that no case expects, so a query that fills in nothing is not taken for an
    // empty field.
    char text[64] = "?";
    WinQueryDlgItemText(dlg, 11, sizeof text, text);
    EXPECT_STREQ(text, c.field);
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, 12, BM_QUERYCHECK, nullptr, nullptr)),
              static_cast<ULONG>(c.loud));
    EXPECT_FALSE(WinIsWindowVisible(dlg));  // dismissed dialogs hide
    // Done in every pass, so that the next one waits for its own Keys frame with no older one
    // around.
    WinDestroyWindow(dlg);
  }
}

TEST_F(DialogTest, EnumDlgItemFollowsTabStopsAndGroups) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, probe_proc, 0, kKeysDlg, nullptr);
  ASSERT_NE(dlg, 0u);
  auto item = [&](ULONG id) { return id == 0 ? HWND{0} : WinWindowFromID(dlg, id); };
  // Tab codes skip what cannot take the focus: from 14 the next stop is 1, past 15 and the
  // disabled 16. Group codes stay inside the group and wrap, as from 15 to 13. The hidden 21 is
  // the last item of its group for EDI_LASTGROUPITEM, yet a step on from 2 passes over it to 1.
  // With no starting window EDI_NEXTTABITEM gives the first stop, while EDI_NEXTGROUPITEM gives 0.
  const struct {
    ULONG from;
    ULONG code;
    ULONG want;
  } cases[] = {
      {0, EDI_FIRSTTABITEM, 11},    {0, EDI_LASTTABITEM, 2},     {11, EDI_NEXTTABITEM, 12},
      {12, EDI_NEXTTABITEM, 13},    {14, EDI_NEXTTABITEM, 1},    {2, EDI_NEXTTABITEM, 11},
      {11, EDI_PREVTABITEM, 2},     {1, EDI_PREVTABITEM, 13},    {0, EDI_NEXTTABITEM, 11},
      {14, EDI_FIRSTGROUPITEM, 13}, {14, EDI_LASTGROUPITEM, 15}, {15, EDI_NEXTGROUPITEM, 13},
      {13, EDI_PREVGROUPITEM, 15},  {13, EDI_NEXTGROUPITEM, 14}, {1, EDI_FIRSTGROUPITEM, 1},
      {20, EDI_LASTGROUPITEM, 21},  {2, EDI_NEXTGROUPITEM, 1},   {10, EDI_FIRSTGROUPITEM, 10},
      {0, EDI_NEXTGROUPITEM, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(id_of(WinEnumDlgItem(dlg, item(c.from), c.code)), c.want)
        << "from " << c.from << " code " << c.code;
  // A window inside a control counts as that control; frame controls are no items.
  EXPECT_EQ(id_of(WinEnumDlgItem(dlg, WinWindowFromID(dlg, FID_TITLEBAR), EDI_NEXTTABITEM)), 11u);
  WinDestroyWindow(dlg);
}

TEST_F(DialogTest, WmQuitEndsTheLoopAndIsPostedAgain) {
  HWND owner = pmtest::make_window(HWND_DESKTOP, 10, 10, 200, 100);
  g_probe.quit_in_initdlg = true;
  ULONG r = WinDlgBox(HWND_DESKTOP, owner, probe_proc, 0, kFieldDlg, nullptr);
  EXPECT_EQ(r, DID_ERROR);
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  QMSG q;
  // The modal loop has already taken the WM_QUIT out of the queue to notice it. Finding one here
  // shows that it was put back for the loop outside, which must end too.
  EXPECT_TRUE(WinPeekMsg(hab_, &q, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
  // Neither a dismissal nor a loop for windows that are no dialogs.
  EXPECT_FALSE(WinDismissDlg(owner, DID_OK));
  EXPECT_EQ(WinProcessDlg(owner), DID_ERROR);
}

// ---- An About-style dialog -------------------------------------------------------

std::atomic<bool> g_startup_done{false};
bool g_drawn_before_command = false;

bool shows_rgb(HWND hwnd, LONG rgb) {
  HPS hps = WinGetPS(hwnd);
  // In RGB mode GpiQueryPel returns the colour itself and not an index into a colour table, so it
  // can be compared with values such as 0x00009B.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  bool found = false;
  for (LONG y = 0; y < rc.yTop && !found; ++y)
    for (LONG x = 0; x < rc.xRight && !found; ++x) {
      POINTL p{x, y};
      found = GpiQueryPel(hps, &p) == rgb;
    }
  WinReleasePS(hps);
  return found;
}

// Rows of a window that hold anything but the background.
LONG ink_rows(HWND hwnd, LONG back) {
  HPS hps = WinGetPS(hwnd);
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  LONG rows = 0;
  for (LONG y = 0; y < rc.yTop; ++y)
    for (LONG x = 0; x < rc.xRight; ++x) {
      POINTL p{x, y};
      // One pixel of another colour is enough for a row, and the break keeps the row from being
      // counted twice.
      if (GpiQueryPel(hps, &p) != back) {
        ++rows;
        break;
      }
    }
  WinReleasePS(hps);
  return rows;
}

// As the program's About box does it: centred, and at start-up closing by
// itself after a moment.
MRESULT EXPENTRY about_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      SWP swp;
      WinQueryWindowPos(hwnd, &swp);
      LONG w = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
      LONG h = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
      // Half of the free space goes on either side: on a screen 640 wide, a dialog 240 wide starts
      // at 200. With SWP_MOVE alone, the zeros for size and order are ignored.
      WinSetWindowPos(hwnd, 0, (w - swp.cx) / 2, (h - swp.cy) / 2, 0, 0, SWP_MOVE);
      // Posted, not sent: the command waits until the loop runs, by which time the dialog is to be
      // on the screen. Sent from here, it would dismiss the dialog before it showed.
      if (!g_startup_done) WinPostMsg(hwnd, WM_COMMAND, nullptr, nullptr);
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND:
    case WM_CHAR:
      // Has to come before WinDismissDlg, which hides the window and its pixels with it.
      g_drawn_before_command = shows_rgb(WinWindowFromID(hwnd, 704), 0x00009B);
      // This procedure does not return to the message loop during the sleep, so the dialog has to
      // be painted before the command arrives in order to be seen at all.
      if (!g_startup_done) DosSleep(2000);
      WinDismissDlg(hwnd, TRUE);
      return nullptr;
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

class AboutTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlgtest::add_resource(RT_DIALOG, 700, dlgtest::support_file("about.dlg"));
    dlgtest::add_resource(RT_POINTER, 10, dlgtest::support_file("icon10.png"));
    dlgtest::add_resource(RT_POINTER, 12, dlgtest::support_file("icon12.png"));
  }
};

TEST_F(AboutTest, TheAboutDialogLooksRight) {
  // Keeps WM_INITDLG from posting the closing command, which the pump below would otherwise
  // deliver.
  g_startup_done = true;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, about_proc, 0, 700, nullptr);
  ASSERT_NE(dlg, 0u);
  WinShowWindow(dlg, TRUE);
  pmtest::pump(hab_);
  ASSERT_TRUE(PmTestScreenshot(dlg, "dialog_about.png"));
  LONG back = WinQuerySysColor(HWND_DESKTOP, SYSCLR_DIALOGBACKGROUND, 0);
  HWND name = WinWindowFromID(dlg, 704);
  HWND version = WinWindowFromID(dlg, 705);
  EXPECT_TRUE(shows_rgb(name, 0x00009B));
  // 24 points against 8: the name stands far taller than the version line.
  EXPECT_GT(ink_rows(name, back), 2 * ink_rows(version, back));
  // A lower bound of its own, because the comparison above would also hold if the version line
  // were blank.
  EXPECT_GT(ink_rows(version, back), 3);
  // Both icons are drawn from their resources.
  EXPECT_GT(ink_rows(WinWindowFromID(dlg, 702), back), 20);
  EXPECT_GT(ink_rows(WinWindowFromID(dlg, 703), back), 20);
  // The invisible OK button is still the one Enter would press.
  EXPECT_FALSE(WinIsWindowVisible(WinWindowFromID(dlg, DID_OK)));
  SWP swp;
  WinQueryWindowPos(dlg, &swp);
  EXPECT_EQ(swp.x, (WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) - swp.cx) / 2);
  WinDestroyWindow(dlg);
}

TEST_F(AboutTest, AtStartUpItIsOnScreenWhileItWaitsAndThenCloses) {
  // Now WM_INITDLG posts the command itself, so the dialog ends without a key script, after about
  // two seconds.
  g_startup_done = false;
  g_drawn_before_command = false;
  ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, about_proc, 0, 700, nullptr);
  EXPECT_EQ(r, TRUE);
  EXPECT_TRUE(g_drawn_before_command);
  EXPECT_EQ(dlgtest::find_frame("Product Information"), 0u);
}

}  // namespace
