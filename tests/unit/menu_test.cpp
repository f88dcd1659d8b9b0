// Menus: the item messages with and without submenus, loading, and menu
// mode driven like a user would, with the menu and its owner on a thread
// of their own so that the tracking loop can block there.
#include <cairo.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/dlg/dlg_support.h"
#include "support/msglog.h"
#include "win/resource.h"

namespace {

using pmtest::Logged;
using pmtest::msglog;

// Many tests depend on this shape: six top-level rows counting the separator, which has id 0, a
// disabled 302, a checked 311, and 314 and 315 two levels down. The letters after the tildes are
// what the mnemonic tests type, so "~Print" and "Sa~ve" must keep theirs distinct.
constexpr const char* kPopup = R"(MENU 300
  SUBMENU "~Format" 310
    ITEM "~Wrap" 311 MIA_CHECKED
    ITEM "~Bold" 312
    SUBMENU "~Size" 313
      ITEM "~Small" 314
      ITEM "~Large" 315
    END
  END
  ITEM "~Open" 301
  ITEM "~Print" 302 MIA_DISABLED
  SEPARATOR
  ITEM "~Close\tCtrl+W" 303
  ITEM "Sa~ve" 304
END
)";

// 730 is the one bar item without a submenu, so choosing it sends a command at once. 790 carries
// MIS_BUTTONSEPARATOR, and the layout test expects it at the right end of the bar.
constexpr const char* kBar = R"(MENU 700 MS_ACTIONBAR
  SUBMENU "~File" 710
    ITEM "~New" 711
    ITEM "~Quit" 712
  END
  SUBMENU "~Edit" 720
    ITEM "~Copy" 721
  END
  ITEM "~Run" 730
  SUBMENU "~Help" 790 MIS_BUTTONSEPARATOR
    ITEM "~About" 791
  END
END
)";

// Returns after the window has handled the message, also when the window belongs to the UI thread.
// on_ui() builds on that.
MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return WinSendMsg(hwnd, msg, mp1, mp2);
}

// The first message parameter shared by most item messages: the id in the low half, the
// include-submenus flag in the high half. item(314, true) finds 314 from the root, while item(314,
// false) looks among the menu's direct items.
MPARAM item(USHORT id, bool sub) {
  return MPFROM2SHORT(id, sub ? TRUE : FALSE);
}

// Searches nested menus too, so the Size menu can be fetched from the root by its id 313. Gives 0
// if the item is not found.
HWND submenu(HWND menu, USHORT id) {
  MENUITEM mi{};
  if (!send(menu, MM_QUERYITEM, item(id, true), &mi)) return 0;
  return mi.hwndSubMenu;
}

// The rectangle is in the menu's own coordinates and the item must sit directly in `menu`. A
// failure is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value, so the caller goes on.
RECTL item_rect(HWND menu, USHORT id) {
  RECTL r{0, 0, 0, 0};
  EXPECT_TRUE(send(menu, MM_QUERYITEMRECT, item(id, false), &r)) << "item " << id;
  return r;
}

// Maps the lower left and upper right corners as two points. y grows upwards here, so yBottom
// stays the smaller value.
RECTL on_screen(HWND hwnd, RECTL r) {
  POINTL p[2] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, p, 2);
  return RECTL{p[0].x, p[0].y, p[1].x, p[1].y};
}

RECTL window_on_screen(HWND hwnd) {
  RECTL r{0, 0, 0, 0};
  WinQueryWindowRect(hwnd, &r);
  return on_screen(hwnd, r);
}

// With the flag FALSE this tells the menu's own selection, not that of an open submenu. The result
// is unsigned, so comparisons with "none" need MIT_NONE cast to USHORT.
USHORT selected(HWND menu) {
  return SHORT1FROMMR(send(menu, MM_QUERYSELITEMID, MPFROM2SHORT(0, FALSE)));
}

// Gives the bits of `mask` that are set. A 0 can also mean that the item was not found: 311 is
// checked, yet asking menu_ for it without `sub` gives 0.
USHORT attr(HWND menu, USHORT id, USHORT mask, bool sub) {
  return static_cast<USHORT>(
      LONGFROMMR(send(menu, MM_QUERYITEMATTR, item(id, sub), MPFROMSHORT(mask))));
}

// ---- Item messages, on the test thread --------------------------------------

class MenuItemsTest : public pmtest::WinTest {
 protected:
  // A fatal failure here keeps googletest from running the test body, so the tests can use the
  // three handles without checking them again.
  void SetUp() override {
    WinTest::SetUp();
    menu_ = WinCreateMenu(HWND_DESKTOP, const_cast<char*>(kPopup));
    ASSERT_NE(menu_, 0u);
    format_ = submenu(menu_, 310);
    size_ = submenu(menu_, 313);
    ASSERT_NE(format_, 0u);
    ASSERT_NE(size_, 0u);
  }
  HWND menu_ = 0, format_ = 0, size_ = 0;
};

TEST_F(MenuItemsTest, SubmenusAreHiddenMenuWindowsOwnedByTheirMenu) {
  PMTESTWINDOW root{}, sub{};
  ASSERT_TRUE(PmTestQueryWindow(menu_, &root));
  ASSERT_TRUE(PmTestQueryWindow(size_, &sub));
  EXPECT_EQ(root.className, WC_MENU);
  EXPECT_EQ(root.parent, HWND_DESKTOP);
  EXPECT_EQ(root.id, 300u);
  EXPECT_FALSE(root.visible);
  EXPECT_EQ(sub.className, WC_MENU);
  EXPECT_EQ(sub.parent, HWND_DESKTOP);
  // The owner is the menu that holds the item, here Format, and not the root. The parent is the
  // desktop at each level, which lets a submenu extend beyond the menu it belongs to.
  EXPECT_EQ(sub.owner, format_);
  EXPECT_EQ(sub.id, 313u);
  EXPECT_FALSE(sub.visible);
  // Direct items are counted, separator included; the contents of submenus are not.
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_QUERYITEMCOUNT)), 6u);
  EXPECT_EQ(LONGFROMMR(send(format_, MM_QUERYITEMCOUNT)), 3u);
}

// Each message that takes the include-submenus flag misses an item of a
// submenu without it and reaches it with it.
TEST_F(MenuItemsTest, IncludeSubmenusFlagReachesNestedItems) {
  const USHORT deep = 314;  // two levels down
  // Without the flag.
  MENUITEM mi{};
  RECTL r{};
  EXPECT_FALSE(send(menu_, MM_QUERYITEM, item(deep, false), &mi));
  EXPECT_FALSE(send(menu_, MM_QUERYITEMRECT, item(deep, false), &r));
  EXPECT_FALSE(
      send(menu_, MM_SETITEMATTR, item(deep, false), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED)));
  EXPECT_EQ(attr(size_, deep, MIA_CHECKED, false), 0);
  EXPECT_FALSE(send(menu_, MM_ISITEMVALID, item(deep, false)));
  EXPECT_FALSE(send(menu_, MM_SELECTITEM, item(deep, false), MPFROM2SHORT(0, FALSE)));
  // The cast to LONG is needed because MIT_NONE is negative and the result arrives unsigned.
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(menu_, MM_ITEMPOSITIONFROMID, item(deep, false)))),
            MIT_NONE);
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_DELETEITEM, item(deep, false))), 6u);  // count unchanged
  EXPECT_EQ(LONGFROMMR(send(size_, MM_QUERYITEMCOUNT)), 2u);
  // 311 is checked in the template, so this 0 comes from not finding it.
  EXPECT_EQ(attr(menu_, 311, MIA_CHECKED, false), 0);

  // With it.
  ASSERT_TRUE(send(menu_, MM_QUERYITEM, item(deep, true), &mi));
  EXPECT_EQ(mi.id, deep);
  // The position is counted within the item's own submenu: 314 comes first in Size, so it is 0
  // although the root was asked.
  EXPECT_EQ(mi.iPosition, 0);
  EXPECT_EQ(mi.afStyle, MIS_TEXT);
  ASSERT_TRUE(send(menu_, MM_QUERYITEMRECT, item(deep, true), &r));
  // The rectangle also belongs to the submenu, in that window's coordinates. Mapping it to the
  // screen through the root would give a wrong place.
  EXPECT_EQ(r.xLeft, item_rect(size_, deep).xLeft);
  EXPECT_EQ(r.yTop, item_rect(size_, deep).yTop);
  EXPECT_TRUE(
      send(menu_, MM_SETITEMATTR, item(deep, true), MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED)));
  EXPECT_EQ(attr(size_, deep, MIA_CHECKED, false), MIA_CHECKED);
  EXPECT_EQ(attr(menu_, deep, MIA_CHECKED | MIA_DISABLED, true), MIA_CHECKED);
  EXPECT_EQ(attr(menu_, 311, MIA_CHECKED, true), MIA_CHECKED);
  EXPECT_TRUE(send(menu_, MM_ISITEMVALID, item(deep, true)));
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_ITEMPOSITIONFROMID, item(315, true))), 1u);
  EXPECT_TRUE(send(menu_, MM_SELECTITEM, item(315, true), MPFROM2SHORT(0, FALSE)));
  EXPECT_EQ(selected(size_), 315);
  // Selecting an item sets its MIA_HILITED bit, even while the menu is hidden.
  EXPECT_EQ(attr(size_, 315, MIA_HILITED, false), MIA_HILITED);

  // An item is valid only while no submenu item on its way is disabled.
  send(menu_, MM_SETITEMATTR, item(313, true), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  EXPECT_FALSE(send(menu_, MM_ISITEMVALID, item(deep, true)));
  EXPECT_TRUE(send(size_, MM_ISITEMVALID, item(deep, false)));
  EXPECT_FALSE(send(menu_, MM_ISITEMVALID, item(302, false)));  // disabled itself

  // Deleting through the root removes the item from its own submenu.
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_DELETEITEM, item(deep, true))), 1u);
  EXPECT_EQ(LONGFROMMR(send(size_, MM_QUERYITEMCOUNT)), 1u);
  EXPECT_FALSE(send(menu_, MM_QUERYITEM, item(deep, true), &mi));
}

TEST_F(MenuItemsTest, TextMessagesAlwaysSearchSubmenus) {
  char buf[64] = {};
  // The second half of mp1 is the buffer size here, not the include-submenus flag. The result
  // leaves out the final zero, so "~Large" counts 6.
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_QUERYITEMTEXT, MPFROM2SHORT(315, sizeof buf), buf)), 6u);
  EXPECT_STREQ(buf, "~Large");
  // The tilde and the tab count as characters: 1 + 5 for "~Close", 1 for the tab and 6 for
  // "Ctrl+W" make 13.
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_QUERYITEMTEXTLENGTH, MPFROMSHORT(303))), 13u);
  EXPECT_TRUE(send(menu_, MM_SETITEMTEXT, MPFROMSHORT(315), const_cast<char*>("~Huge size")));
  // A buffer of 5 has room for four characters and the terminator, hence the result 4.
  EXPECT_EQ(LONGFROMMR(send(size_, MM_QUERYITEMTEXT, MPFROM2SHORT(315, 5), buf)), 4u);
  EXPECT_STREQ(buf, "~Hug");  // cut to the buffer, terminated
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_QUERYITEMTEXT, MPFROM2SHORT(999, sizeof buf), buf)), 0u);
  EXPECT_FALSE(send(menu_, MM_SETITEMTEXT, MPFROMSHORT(999), const_cast<char*>("x")));
}

TEST_F(MenuItemsTest, InsertRemoveAndPositions) {
  // Reads one position past the end on purpose, so each expected list finishes with MIT_ERROR and
  // proves that nothing follows the last item.
  auto ids = [&](HWND m) {
    std::vector<LONG> out;
    LONG n = static_cast<LONG>(LONGFROMMR(send(m, MM_QUERYITEMCOUNT)));
    for (LONG i = 0; i <= n; ++i)
      out.push_back(static_cast<LONG>(LONGFROMMR(send(m, MM_ITEMIDFROMPOSITION, MPFROMLONG(i)))));
    return out;
  };
  // The first field is the wanted position: 0 pushes the others down and MIT_END appends. `bad`
  // asks for position 9 in a menu that holds five items by then.
  MENUITEM first{0, MIS_TEXT, 0, 400, 0, 0};
  MENUITEM last{MIT_END, MIS_TEXT, MIA_CHECKED, 401, 0, 0};
  MENUITEM bad{9, MIS_TEXT, 0, 402, 0, 0};
  EXPECT_EQ(LONGFROMMR(send(format_, MM_INSERTITEM, &first, const_cast<char*>("~First"))), 0u);
  // The result is the new item's position. Format has 311, 312 and 313 plus the item just put in
  // front, so the appended one lands at 4.
  EXPECT_EQ(LONGFROMMR(send(format_, MM_INSERTITEM, &last, const_cast<char*>("~Last"))), 4u);
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(format_, MM_INSERTITEM, &bad, nullptr))), MIT_ERROR);
  EXPECT_EQ(ids(format_), (std::vector<LONG>{400, 311, 312, 313, 401, MIT_ERROR}));
  EXPECT_EQ(attr(menu_, 401, MIA_CHECKED, true), MIA_CHECKED);

  // A menu made elsewhere becomes a submenu: owned by its new menu, found through it.
  HWND extra = WinCreateMenu(HWND_DESKTOP, const_cast<char*>("MENU\nITEM \"~Deep\" 450\nEND\n"));
  ASSERT_NE(extra, 0u);
  MENUITEM with_sub{MIT_END, MIS_TEXT | MIS_SUBMENU, 0, 410, extra, 0};
  // The root has six items at positions 0 to 5, so this one gets 6.
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_INSERTITEM, &with_sub, const_cast<char*>("~More"))), 6u);
  EXPECT_EQ(WinQueryWindow(extra, QW_OWNER), menu_);
  EXPECT_TRUE(send(menu_, MM_ISITEMVALID, item(450, true)));
  // MIS_SUBMENU without a submenu window is refused.
  MENUITEM no_sub{MIT_END, MIS_SUBMENU, 0, 411, 0, 0};
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(send(menu_, MM_INSERTITEM, &no_sub, nullptr))), MIT_ERROR);

  // MM_REMOVEITEM hands the submenu back; MM_DELETEITEM destroys it.
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_REMOVEITEM, item(410, false))), 6u);
  EXPECT_TRUE(WinIsWindow(hab_, extra));
  EXPECT_EQ(LONGFROMMR(send(menu_, MM_DELETEITEM, item(310, false))), 5u);
  EXPECT_FALSE(WinIsWindow(hab_, format_));
  // Destroying Format takes Size with it, as one menu owns the other.
  EXPECT_FALSE(WinIsWindow(hab_, size_));
  EXPECT_EQ(ids(menu_), (std::vector<LONG>{301, 302, 0, 303, 304, MIT_ERROR}));
}

TEST_F(MenuItemsTest, PopupRowsStackTopDownInsideTheMenu) {
  const USHORT order[] = {310, 301, 302, 0, 303, 304};
  // -1 stands for "no row yet", so the first row is measured but compared with nothing.
  LONG top = -1;
  LONG width = -1;
  for (USHORT id : order) {
    RECTL r = item_rect(menu_, id);
    EXPECT_GT(r.yTop, r.yBottom) << id;
    if (top >= 0) {
      // Rows leave neither gap nor overlap, so a point inside the rows belongs to exactly one of
      // them.
      EXPECT_EQ(r.yTop, top) << id;  // each row right below the one before
      EXPECT_EQ(r.xRight - r.xLeft, width) << id;
    }
    top = r.yBottom;
    width = r.xRight - r.xLeft;
  }
  // The separator row is lower than a text row, though it shares the width.
  EXPECT_LT(item_rect(menu_, 0).yTop - item_rect(menu_, 0).yBottom,
            item_rect(menu_, 301).yTop - item_rect(menu_, 301).yBottom);
  // After the loop `top` holds the bottom of the last row, which must not fall below the menu's
  // lower edge at 0.
  EXPECT_GE(top, 0);
}

// The font is the menu's own or inherited PP_FONTNAMESIZE: a popup follows its owner's.
TEST_F(MenuItemsTest, RowsFollowTheInheritedFont) {
  auto row = [&] {
    RECTL r = item_rect(menu_, 301);
    return SIZEL{r.xRight - r.xLeft, r.yTop - r.yBottom};
  };
  // Measured while the menu has no owner with a font of its own, so it is the base for the
  // comparison below.
  SIZEL plain = row();
  HWND owner = pmtest::make_window(HWND_DESKTOP, 0, 0, 10, 10);
  ASSERT_TRUE(WinSetOwner(menu_, owner));
  const char big[] = "24.Helv";
  // The size passed covers the terminating zero, since `big` is an array and not a pointer.
  ASSERT_TRUE(WinSetPresParam(owner, PP_FONTNAMESIZE, sizeof big, const_cast<char*>(big)));
  SIZEL large = row();
  // The menu gets no message about the font from this test, so the next query for a rectangle has
  // to yield sizes for the new one. The margins of 10 and 20 pixels leave the exact metrics open.
  EXPECT_GT(large.cy, plain.cy + 10);
  EXPECT_GT(large.cx, plain.cx + 20);
  // The submenus inherit it through their menu.
  RECTL sub = item_rect(size_, 314);
  EXPECT_EQ(sub.yTop - sub.yBottom, large.cy);
}

// ---- Loading ----------------------------------------------------------------

constexpr const char kGood[] =
    "MENU\n  ITEM \"~One\" 1\n  SUBMENU \"~Two\" 2\n    ITEM \"~Three\" 3\n  END\nEND\n";
// The MENU line gives a style but no id.
constexpr const char kBarRes[] = "MENU MS_ACTIONBAR\n  ITEM \"~One\" 1\nEND\n";
// Stops inside a quoted text, with two menus still open.
constexpr const char kTruncated[] =
    "MENU\n  ITEM \"~One\" 1\n  SUBMENU \"~Two\" 2\n    ITEM \"~Thr";
// A complete template followed by a zero byte and more data. Read as a C string it would parse, so
// it has to be refused by its full length.
constexpr const char kEmbeddedZero[] = "MENU\n  ITEM \"~One\" 1\nEND\n\0garbage\xff\xfe";
constexpr const char kGarbage[] = "\x89PNG\r\n\x1a\n\x01\x02\x03";

// Resource data is declared as unsigned bytes; this lets the templates stay readable string
// literals.
const uint8_t* bytes(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

// sizeof less one drops the literal's own final zero and keeps embedded ones, which strlen would
// stop at.
const pm::res::Resource kMenus[] = {
    {RT_MENU, 9001, bytes(kGood), sizeof kGood - 1, 0, 0},
    {RT_MENU, 9002, bytes(kBarRes), sizeof kBarRes - 1, 0, 0},
    {RT_MENU, 9003, bytes(kTruncated), sizeof kTruncated - 1, 0, 0},
    {RT_MENU, 9004, bytes(kEmbeddedZero), sizeof kEmbeddedZero - 1, 0, 0},
    {RT_MENU, 9005, bytes(kGarbage), sizeof kGarbage - 1, 0, 0},
};

// Runs during start-up, before any test. kMenus is filled at start-up too, since bytes() is not
// constexpr, and objects in one source file are initialised in the order they are defined. The
// table must therefore stay above this line.
const bool kRegistered = [] {
  pm::res::register_table(kMenus, std::size(kMenus));
  return true;
}();

class MenuLoadTest : public pmtest::WinTest {};

TEST_F(MenuLoadTest, PopupsAndActionBarsFromResources) {
  ASSERT_TRUE(kRegistered);
  HWND frame = pmtest::make_window(HWND_DESKTOP, 0, 0, 200, 100);
  // Both loads pass the same frame, and the template's style decides what it becomes: a hidden
  // top-level popup with the frame as owner, or a visible child of the frame.
  HWND popup = WinLoadMenu(frame, NULLHANDLE, 9001);
  ASSERT_NE(popup, 0u);
  EXPECT_EQ(WinQueryWindow(popup, QW_PARENT), HWND_DESKTOP);
  EXPECT_EQ(WinQueryWindow(popup, QW_OWNER), frame);
  // The MENU line of this template has no id, so the window takes the resource id.
  EXPECT_EQ(WinQueryWindowUShort(popup, QWS_ID), 9001);
  EXPECT_FALSE(WinIsWindowVisible(popup));
  EXPECT_TRUE(send(popup, MM_ISITEMVALID, item(3, true)));

  HWND bar = WinLoadMenu(frame, NULLHANDLE, 9002);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(WinQueryWindow(bar, QW_PARENT), frame);
  EXPECT_EQ(WinQueryWindow(bar, QW_OWNER), frame);
  EXPECT_TRUE(WinQueryWindowULong(bar, QWL_STYLE) & MS_ACTIONBAR);
  EXPECT_TRUE(WinQueryWindowULong(bar, QWL_STYLE) & WS_VISIBLE);
}

// A bar a program loads into a frame itself is the one the frame lays out.
TEST_F(MenuLoadTest, ActionBarLoadedIntoAFrameBecomesItsMenu) {
  ASSERT_TRUE(kRegistered);
  // FCF_MENU is left out, so the frame starts without a menu and the bar found below can be none
  // other than the one loaded by hand.
  ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, nullptr, "", 0, 0, 0, nullptr);
  ASSERT_NE(frame, 0u);
  HWND bar = WinLoadMenu(frame, NULLHANDLE, 9002);
  ASSERT_NE(bar, 0u);
  // The bar answers to FID_MENU and not to its resource id 9002, because that is the id by which a
  // frame finds its menu.
  EXPECT_EQ(WinWindowFromID(frame, FID_MENU), bar);
  WinSetWindowPos(frame, HWND_TOP, 10, 10, 300, 200, SWP_MOVE | SWP_SIZE);
  SWP swp{};
  ASSERT_TRUE(WinQueryWindowPos(bar, &swp));
  // The height comes from the frame's layout, so it proves that the frame has placed the bar. The
  // width check leaves up to 50 of the 300 pixels for borders.
  EXPECT_EQ(swp.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
  EXPECT_GT(swp.cx, 250);
  // A popup loaded with the frame as owner stays a popup with its own id.
  HWND popup = WinLoadMenu(frame, NULLHANDLE, 9001);
  EXPECT_EQ(WinQueryWindow(popup, QW_PARENT), HWND_DESKTOP);
  EXPECT_EQ(WinQueryWindowUShort(popup, QWS_ID), 9001);
}

TEST_F(MenuLoadTest, DamagedOrMissingTemplatesLoadNothing) {
  ASSERT_TRUE(kRegistered);
  // Menus created under the desktop are top-level windows, so a popup left over from a failed load
  // would raise this count.
  size_t before = PmTestTopLevels().size();
  // The first three ids are registered with damaged data; 9999 is not in the table at all.
  for (ULONG id : {9003u, 9004u, 9005u, 9999u})
    EXPECT_EQ(WinLoadMenu(HWND_DESKTOP, 0, id), 0u) << id;
  EXPECT_EQ(WinCreateMenu(HWND_DESKTOP, const_cast<char*>("MENU\nITEM \"x\" 1\n")), 0u);
  EXPECT_EQ(WinCreateMenu(HWND_DESKTOP, nullptr), 0u);
  // Nothing half made is left behind.
  EXPECT_EQ(PmTestTopLevels().size(), before);
}

// ---- Menu mode --------------------------------------------------------------

constexpr ULONG kPopUp = WM_USER + 1;          // to the owner: call WinPopupMenu
// mp1 points to a std::function that the receiver calls in place, so the sender must keep it alive
// until it has run.
constexpr ULONG kRun = WM_USER + 2;            // to the owner: run a function on its thread
// Goes to the log alone and is not posted to a window. Its presence tells that the blocking call
// has ended.
constexpr ULONG kReturned = WM_USER + 100;     // logged: WinPopupMenu returned (mp1 its result)
// Recorded next to the real WM_INITMENU, because visibility has to be read at that moment; by the
// time a test looks, the menu is showing.
constexpr ULONG kShownAtInit = WM_USER + 101;  // logged at WM_INITMENU: mp2 = menu visible

// The parameters of the next WinPopupMenu call. The test thread fills them in before it posts the
// message or injects the click that makes the owner read them.
struct PopupArgs {
  LONG x = 0, y = 0, item = 0;
  ULONG fs = 0;
};

// The test thread plays the user: it injects input and waits for the system to go idle, while the
// UI thread is blocked inside WinPopupMenu or runs the bar. Results come back through the message
// log and through queries sent to the menu windows.
class MenuModeTest : public pmtest::WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // Runs on the UI thread as the owner's window procedure. Returning true ends the handling with
    // the answer in `r`; WM_INITMENU and the rest return false.
    handler_ = [this](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      if (msg == kPopUp) {
        // Does not return before menu mode has ended, so the kReturned entry written after it
        // marks the end of tracking.
        BOOL ok = WinPopupMenu(HWND_DESKTOP, popup_owner_ != 0 ? popup_owner_ : h, menu_, args_.x,
                               args_.y, args_.item, args_.fs);
        msglog().record(h, kReturned, MPFROMLONG(ok), nullptr);
        *r = nullptr;
        return true;
      }
      if ((msg == WM_BUTTON1DOWN || msg == WM_BUTTON2DOWN) && press_pops_) {
        // As a program does: the menu opens at the pointer while the button is down.
        POINTL at{0, 0};
        // The position belongs to the message being handled and is in screen coordinates, as
        // WinPopupMenu wants them with the desktop as parent.
        WinQueryMsgPos(0, &at);
        BOOL ok = WinPopupMenu(HWND_DESKTOP, h, menu_, at.x, at.y, args_.item, args_.fs);
        msglog().record(h, kReturned, MPFROMLONG(ok), nullptr);
        *r = MRFROMLONG(TRUE);
        return true;
      }
      if (msg == kRun) {
        (*static_cast<std::function<void()>*>(mp1))();
        return true;
      }
      if (msg == WM_INITMENU)
        msglog().record(h, kShownAtInit, mp1, MPFROMLONG(WinIsWindowVisible(HWNDFROMMP(mp2))));
      return false;
    };
  }

  void TearDown() override {
    // The UI thread goes first, while the handler and the other members it uses still exist and
    // the base class has not begun to clean up.
    ui_.reset();
    WinTest::TearDown();
  }

  // The UI thread: an owner window with the focus and, from the template,
  // a popup menu (parent 0) or a menu inside the owner.
  void start(const char* tmpl, bool inside_owner = false) {
    // Messages missing from this list do not show up in logged(), so a test that needs another one
    // has to watch it itself.
    msglog().watch({WM_INITMENU, WM_MENUSELECT, WM_MENUEND, WM_COMMAND, WM_SYSCOMMAND, kReturned,
                    kShownAtInit});
    // owner_ and menu_ are set on the UI thread because a window belongs to the thread that
    // creates it. The asserts below read them straight away, so this relies on the constructor
    // returning after the function has run.
    ui_ = std::make_unique<pmtest::UiThread>([this, tmpl, inside_owner](HAB) {
      owner_ =
          pmtest::make_window(HWND_DESKTOP, 100, 100, 300, 200, WS_VISIBLE, 1, HWND_TOP, &handler_);
      menu_ = WinCreateMenu(inside_owner ? owner_ : HWND_DESKTOP, const_cast<char*>(tmpl));
      WinSetFocus(HWND_DESKTOP, owner_);
    });
    ASSERT_NE(owner_, 0u);
    ASSERT_NE(menu_, 0u);
  }

  // Sent and not posted: `fn` is a parameter of this call, and a posted message could be handled
  // after it is gone.
  void on_ui(std::function<void()> fn) { send(owner_, kRun, &fn); }

  // If the wait times out the test is marked as failed, but ASSERT_TRUE leaves just this function
  // and the caller carries on.
  static void idle() { ASSERT_TRUE(PmTestWaitIdle(60000)); }

  void pop(LONG x, LONG y, LONG item_id, ULONG fs) {
    args_ = PopupArgs{x, y, item_id, fs};
    // Posted, because the owner does not answer until the menu closes. Sending would block the
    // test thread, and nobody would be left to work the menu.
    WinPostMsg(owner_, kPopUp, nullptr, nullptr);
    idle();
  }

  // Aims at the middle of the item, taken from its present rectangle, so tests do not depend on
  // fonts or row heights. idle() then lets the menu react before the next step.
  static void click(HWND menu, USHORT id, bool twice = false) {
    RECTL r = item_rect(menu, id);
    PmTestClick(menu, (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2, 1, twice ? TRUE : FALSE);
    idle();
  }

  static void move_to(HWND menu, USHORT id) {
    RECTL r = item_rect(menu, id);
    PmTestMouse(menu, (r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2, PMT_MOVE, 0);
    idle();
  }

  // Either a virtual key or a character may be 0. Waiting after each press matters because one key
  // can open the submenu in which the next is to be looked up.
  static void key(USHORT vk, USHORT ch = 0) {
    PmTestKey(vk, ch, 0);
    idle();
  }

  static void type(const char* text) {
    // The cast to UCHAR keeps a byte above 127 from turning into a negative number. Each byte
    // becomes a key of its own, which suits ASCII; the test with other alphabets uses PmTestType.
    for (const char* c = text; *c != 0; ++c) key(0, static_cast<UCHAR>(*c));
  }

  // Returns copies in the order of arrival, so a test may hold them while more messages come in.
  std::vector<Logged> logged(ULONG msg) const {
    std::vector<Logged> out;
    for (const Logged& l : msglog().entries())
      if (l.msg == msg) out.push_back(l);
    return out;
  }

  // The id of every WM_COMMAND the owner got, in order.
  std::vector<ULONG> commands() const {
    std::vector<ULONG> out;
    for (const Logged& l : logged(WM_COMMAND)) out.push_back(l.mp1);
    return out;
  }

  // Looks at the log since it was last cleared, so loops that pop up the menu repeatedly clear it
  // first.
  bool returned() const { return !logged(kReturned).empty(); }

  pmtest::Handler handler_;
  std::unique_ptr<pmtest::UiThread> ui_;
  HWND owner_ = 0;
  HWND menu_ = 0;
  // 0 lets the window that receives kPopUp own the menu itself.
  HWND popup_owner_ = 0;
  bool press_pops_ = false;
  PopupArgs args_;
};

// How the menus in these tests are worked: with button 1 and the keyboard. Button 2 is left out,
// and the test of the opening button depends on that.
constexpr ULONG kWork = PU_MOUSEBUTTON1 | PU_KEYBOARD;
constexpr ULONG kProgramFlags =
    PU_POSITIONONITEM | PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD;

TEST_F(MenuModeTest, PositionOnItemPutsThatItemUnderThePoint) {
  // Fixes the numeric value of the combination, so a changed flag constant stops the build.
  static_assert(kProgramFlags == 0x247);
  start(kPopup);
  pop(400, 300, 303, kProgramFlags);
  ASSERT_TRUE(WinIsWindowVisible(menu_));
  RECTL r = on_screen(menu_, item_rect(menu_, 303));
  // Left and bottom edges belong to the row, right and top edges do not, as with window rectangles
  // in general.
  EXPECT_TRUE(r.xLeft <= 400 && 400 < r.xRight && r.yBottom <= 300 && 300 < r.yTop)
      << r.xLeft << "," << r.yBottom << " " << r.xRight << "," << r.yTop;
  EXPECT_EQ(selected(menu_), 303);
  // With the capture the menu also gets clicks outside its window, which is how it can notice them
  // and close.
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), menu_);
  key(VK_ESC);
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_TRUE(returned());
  EXPECT_TRUE(commands().empty());
}

TEST_F(MenuModeTest, ConstraintFlagsKeepTheMenuOnTheScreen) {
  start(kPopup);
  const struct {
    LONG x, y;
    ULONG flags;
    bool h_inside, v_inside;
  } cases[] = {
      {3, 3, PU_HCONSTRAIN | PU_VCONSTRAIN, true, true},
      {1020, 3, PU_HCONSTRAIN | PU_VCONSTRAIN, true, true},
      {1020, 765, PU_HCONSTRAIN | PU_VCONSTRAIN, true, true},
      {3, 765, PU_HCONSTRAIN | PU_VCONSTRAIN, true, true},
      {1020, 3, PU_HCONSTRAIN, true, false},
      {1020, 3, PU_VCONSTRAIN, false, true},
      {1020, 3, 0, false, false},
  };
  // The points lie 3 or 4 pixels from the edges of a 1024 by 768 screen, so a menu with an item
  // under the point sticks out unless it is moved. A single constrain flag corrects its own axis
  // and leaves the other sticking out.
  for (const auto& c : cases) {
    // The bottom item near the bottom edge, or the top item near the top one.
    USHORT on = c.y < 100 ? 304 : 310;
    pop(c.x, c.y, on, PU_POSITIONONITEM | kWork | c.flags);
    RECTL r = window_on_screen(menu_);
    bool h = r.xLeft >= 0 && r.xRight <= 1024;
    bool v = r.yBottom >= 0 && r.yTop <= 768;
    EXPECT_EQ(h, c.h_inside) << c.x << "," << c.y << " flags " << c.flags;
    EXPECT_EQ(v, c.v_inside) << c.x << "," << c.y << " flags " << c.flags;
    key(VK_ESC);
    // Fatal, since the next round would otherwise pop up a menu that is still open.
    ASSERT_FALSE(WinIsWindowVisible(menu_));
  }
  EXPECT_EQ(logged(kReturned).size(), std::size(cases));
}

TEST_F(MenuModeTest, InitMenuReachesTheOwnerBeforeEachMenuShows) {
  start(kPopup);
  HWND format = submenu(menu_, 310);
  pop(200, 200, 0, kWork);
  click(menu_, 310);  // opens the submenu
  EXPECT_TRUE(WinIsWindowVisible(format));
  click(format, 313);
  EXPECT_TRUE(WinIsWindowVisible(submenu(menu_, 313)));
  std::vector<Logged> init = logged(kShownAtInit);
  // One for the popup and one for each of the two submenus opened by the clicks.
  ASSERT_EQ(init.size(), 3u);
  EXPECT_EQ(init[0].mp1, 300u);
  EXPECT_EQ(init[1].mp1, 310u);
  EXPECT_EQ(init[2].mp1, 313u);
  for (const Logged& l : init) EXPECT_EQ(l.mp2, 0u) << "menu " << l.mp1 << " was already showing";
  std::vector<Logged> raw = logged(WM_INITMENU);
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0].mp2, menu_);
  EXPECT_EQ(raw[1].mp2, format);
  // Three levels are open and each Esc closes one.
  key(VK_ESC);
  key(VK_ESC);
  key(VK_ESC);
  EXPECT_TRUE(returned());
}

TEST_F(MenuModeTest, ItemsChangedInInitMenuAreWhatTheUserGets) {
  start(kPopup);
  // Copies the fixture's handler into `inner` first; calling handler_ itself from here would
  // recurse. The change applies to the root menu, id 300, and the message is passed on so that it
  // is still logged.
  handler_ = [inner = handler_](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
    if (msg == WM_INITMENU && SHORT1FROMMP(mp1) == 300)
      WinSendMsg(HWNDFROMMP(mp2), MM_SETITEMATTR, item(301, true),
                 MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    return inner(h, msg, mp1, mp2, r);
  };
  // The window was created with the earlier handler, so the new one has to be installed before the
  // menu pops up.
  pmtest::set_handler(owner_, handler_);
  pop(200, 200, 0, kWork);
  click(menu_, 301);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(WinIsWindowVisible(menu_));
  key(VK_ESC);
}

TEST_F(MenuModeTest, DisabledItemRefusesClickAndEnter) {
  start(kPopup);
  WinSetFocus(HWND_DESKTOP, owner_);
  pop(200, 200, 0, kWork);
  click(menu_, 302);
  EXPECT_EQ(selected(menu_), 302);  // selected, as any item
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(WinIsWindowVisible(menu_));
  key(VK_ENTER, '\r');
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(WinIsWindowVisible(menu_));
  // Even a request by message to choose a disabled item is turned down, and the menu stays open.
  EXPECT_FALSE(send(menu_, MM_SELECTITEM, item(302, false), MPFROM2SHORT(0, TRUE)));
  EXPECT_TRUE(WinIsWindowVisible(menu_));

  click(menu_, 301);
  ASSERT_EQ(commands(), std::vector<ULONG>{301});
  // TRUE in the second half says that the choice was made with the pointer; the next test gets
  // FALSE for a choice by message.
  EXPECT_EQ(logged(WM_COMMAND)[0].mp2, LONGFROMMP(MPFROM2SHORT(CMDSRC_MENU, TRUE)));
  std::vector<Logged> chosen = logged(WM_MENUSELECT);
  ASSERT_FALSE(chosen.empty());
  // TRUE in the second half marks the item as chosen and not just highlighted. It is the last such
  // message, as nothing is selected after a choice.
  EXPECT_EQ(chosen.back().mp1, LONGFROMMP(MPFROM2SHORT(301, TRUE)));
  EXPECT_EQ(chosen.back().mp2, menu_);
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_TRUE(returned());
  // The menu took capture and focus when it opened, so both have to be given up again.
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), owner_);
}

TEST_F(MenuModeTest, SelectItemWithDismissChoosesWithoutThePointer) {
  start(kPopup);
  pop(200, 200, 0, kWork);
  EXPECT_TRUE(send(menu_, MM_SELECTITEM, item(304, false), MPFROM2SHORT(0, FALSE)));
  EXPECT_TRUE(WinIsWindowVisible(menu_));
  EXPECT_EQ(selected(menu_), 304);
  // 315 lies in a submenu that has not been opened. Choosing it through the root still sends its
  // command and closes the menu.
  EXPECT_TRUE(send(menu_, MM_SELECTITEM, item(315, true), MPFROM2SHORT(0, TRUE)));
  idle();
  ASSERT_EQ(commands(), std::vector<ULONG>{315});
  EXPECT_EQ(logged(WM_COMMAND)[0].mp2, LONGFROMMP(MPFROM2SHORT(CMDSRC_MENU, FALSE)));
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_TRUE(returned());
}

TEST_F(MenuModeTest, MnemonicsChooseCaseInsensitively) {
  start(kPopup);
  const struct {
    const char* keys;
    LONG command;  // 0: none, the menu stays open
  } cases[] = {
      {"v", 304}, {"V", 304}, {"c", 303}, {"fb", 312}, {"FsL", 315}, {"p", 0}, {"fx", 0},
  };
  for (const auto& c : cases) {
    msglog().clear();
    pop(300, 300, 0, kWork);
    type(c.keys);
    if (c.command != 0) {
      EXPECT_EQ(commands(), std::vector<ULONG>{static_cast<ULONG>(c.command)}) << c.keys;
      EXPECT_FALSE(WinIsWindowVisible(menu_)) << c.keys;
    } else {
      EXPECT_TRUE(commands().empty()) << c.keys;
      EXPECT_TRUE(WinIsWindowVisible(menu_)) << c.keys;
      // "fx" leaves two menus open, so one Esc is not enough. The limit keeps a menu that will not
      // close from hanging the test.
      for (int i = 0; i < 4 && WinIsWindowVisible(menu_); ++i) key(VK_ESC);
    }
    EXPECT_TRUE(returned()) << c.keys;
  }
}

// In UTF-8 the letters Ö and Ä start with the same byte, so a parser of single bytes would mix up
// 401 and 403. 404 makes sure that a plain O is not taken for Ö.
constexpr const char* kNames = R"(MENU 400
  ITEM "~Öffnen" 401
  ITEM "~Жук" 402
  ITEM "~Ärger" 403
  ITEM "~Open" 404
END
)";

TEST_F(MenuModeTest, MnemonicsAreWholeCharactersInEitherCase) {
  start(kNames);
  const struct {
    const char* typed;  // UTF-8
    LONG command;       // 0: none, the menu stays open
  } cases[] = {
      {"ö", 401},
      {"Ö", 401},
      {"ж", 402},
      {"Ж", 402},
      {"ä", 403},
      {"O", 404},
      // The first byte of Ö alone is another character.
      {"\xC3", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    msglog().clear();
    pop(300, 300, 0, kWork);
    // Passes the whole text at once, so a character of two bytes arrives as one.
    PmTestType(c.typed);
    idle();
    if (c.command != 0) {
      EXPECT_EQ(commands(), std::vector<ULONG>{static_cast<ULONG>(c.command)});
    } else {
      EXPECT_TRUE(commands().empty());
      for (int i = 0; i < 4 && WinIsWindowVisible(menu_); ++i) key(VK_ESC);
    }
    EXPECT_TRUE(returned());
  }
}

TEST_F(MenuModeTest, ArrowsSkipSeparatorsAndWrapEscClosesOneLevel) {
  start(kPopup);
  HWND format = submenu(menu_, 310);
  pop(300, 300, 0, kWork);
  // No item was asked for when the menu opened, so nothing is selected yet.
  EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
  const struct {
    USHORT vk;
    USHORT want;
  } steps[] = {{VK_DOWN, 310}, {VK_UP, 304},   {VK_UP, 303},  {VK_UP, 302},
               {VK_DOWN, 303}, {VK_DOWN, 304}, {VK_DOWN, 310}};
  // Down from no selection takes the first item and Up from there wraps to the last. Between 303
  // and 302 the separator is passed over in both directions, while the disabled 302 can be
  // selected.
  for (const auto& s : steps) {
    key(s.vk);
    EXPECT_EQ(selected(menu_), s.want);
  }
  EXPECT_EQ(logged(WM_MENUSELECT).size(), std::size(steps));  // one per change of selection
  key(VK_RIGHT);
  EXPECT_TRUE(WinIsWindowVisible(format));
  // Opening a submenu with the keyboard selects its first item at once.
  EXPECT_EQ(selected(format), 311);
  key(VK_DOWN);
  key(VK_DOWN);
  key(VK_DOWN);
  EXPECT_EQ(selected(format), 311);  // wrapped
  key(VK_ESC);
  EXPECT_FALSE(WinIsWindowVisible(format));
  EXPECT_TRUE(WinIsWindowVisible(menu_));
  // Closing the submenu leaves the parent's selection where it was.
  EXPECT_EQ(selected(menu_), 310);
  key(VK_ESC);
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_TRUE(returned());
  EXPECT_TRUE(commands().empty());
}

// The button that opened the menu is still down when it shows: releasing
// a button the menu is not worked with chooses nothing, while a drag with
// the one it is worked with chooses where it ends.
TEST_F(MenuModeTest, ReleaseOfTheOpeningButton) {
  start(kPopup);
  // From here on a button press in the owner opens the menu from inside the handler, so the button
  // is still down when tracking starts.
  press_pops_ = true;
  msglog().watch({WM_COMMAND, WM_CONTEXTMENU, kReturned});
  // The position stays 0, since the handler for the press takes the pointer's place instead.
  args_ = PopupArgs{0, 0, 303, kProgramFlags};
  PmTestMouse(owner_, 150, 100, PMT_MOVE, 0);
  PmTestMouse(owner_, 150, 100, PMT_BUTTON2DOWN, 0);
  idle();
  ASSERT_TRUE(WinIsWindowVisible(menu_));
  RECTL under = on_screen(menu_, item_rect(menu_, 303));
  // The owner stands at 100,100 on the screen, so the press at 150,100 inside it is 250,200 there,
  // and item 303 must be under that point.
  EXPECT_TRUE(under.xLeft <= 250 && 250 < under.xRight && under.yBottom <= 200 && 200 < under.yTop);
  PmTestMouse(owner_, 150, 100, PMT_BUTTON2UP, 0);
  idle();
  // kProgramFlags names button 1 for working the menu, so the release of button 2 has no effect on
  // it.
  EXPECT_TRUE(WinIsWindowVisible(menu_));
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(logged(WM_CONTEXTMENU).empty());  // the release's context menu request stays inside
  click(menu_, 303);
  EXPECT_EQ(commands(), std::vector<ULONG>{303});

  msglog().clear();
  // PU_MOUSEBUTTON1DOWN tells the menu to start as if button 1 had been pressed on it, so the
  // coming release counts as a choice.
  args_ = PopupArgs{0, 0, 301, PU_POSITIONONITEM | PU_MOUSEBUTTON1DOWN | PU_MOUSEBUTTON1};
  PmTestMouse(owner_, 150, 100, PMT_MOVE, 0);
  PmTestMouse(owner_, 150, 100, PMT_BUTTON1DOWN, 0);
  idle();
  ASSERT_TRUE(WinIsWindowVisible(menu_));
  RECTL save = item_rect(menu_, 304);
  PmTestMouse(menu_, (save.xLeft + save.xRight) / 2, (save.yBottom + save.yTop) / 2, PMT_MOVE, 0);
  idle();
  EXPECT_EQ(selected(menu_), 304);  // dragging selects
  PmTestMouse(menu_, (save.xLeft + save.xRight) / 2, (save.yBottom + save.yTop) / 2, PMT_BUTTON1UP,
              0);
  idle();
  EXPECT_EQ(commands(), std::vector<ULONG>{304});
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_EQ(logged(kReturned).size(), 1u);
}

TEST_F(MenuModeTest, ClickOutsideDismissesAndGivesEverythingBack) {
  start(kPopup);
  pop(300, 300, 301, PU_POSITIONONITEM | kWork);
  // A menu worked with the keyboard takes the focus; the owner must have it again after the click
  // outside.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), menu_);
  PmTestClick(HWND_DESKTOP, 900, 700, 1, FALSE);
  idle();
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_TRUE(returned());
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), owner_);
  ASSERT_EQ(logged(WM_MENUEND).size(), 1u);
  EXPECT_EQ(logged(WM_MENUEND)[0].mp2, menu_);
}

TEST_F(MenuModeTest, DestroyingTheOwnerEndsTracking) {
  start(kPopup);
  HWND other = 0;
  // Created on the UI thread, because that thread has to destroy it later.
  on_ui([&] { other = pmtest::make_window(HWND_DESKTOP, 600, 100, 50, 50); });
  ASSERT_NE(other, 0u);
  popup_owner_ = other;
  pop(300, 300, 0, kWork);
  ASSERT_TRUE(WinIsWindowVisible(menu_));
  // For the time of tracking the popup belongs to the window given to WinPopupMenu and not to the
  // one that made the call.
  EXPECT_EQ(WinQueryWindow(menu_, QW_OWNER), other);
  std::function<void()> destroy = [other] { WinDestroyWindow(other); };
  // Posted, so the menu's own loop has to fetch it and then notice that the owner is gone.
  // `destroy` lives in this function and is still there when idle() returns.
  WinPostMsg(owner_, kRun, &destroy, nullptr);
  idle();
  EXPECT_TRUE(returned());
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
}

// A program's own subclass that selects the item under the pointer and
// opens submenus down to their first items, using only menu messages.
PFNWP g_menu_proc = nullptr;
// The item auto_select chose last, with 0xFFFF for none. All subclassed menus share it, so moves
// within one item do not select it again and again, and a test has to reset it before use.
USHORT g_last_selected = 0xFFFF;

// Finds the item under the pointer by asking for each item's rectangle, selects it, and then walks
// down the first items as long as they open submenus. A move that selects something ends here;
// other moves and messages go to the original procedure.
MRESULT EXPENTRY auto_select(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_MOUSEMOVE) {
    POINTL p{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)};
    LONG n = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, MM_QUERYITEMCOUNT, nullptr, nullptr)));
    for (LONG i = 0; i < n; ++i) {
      auto id = static_cast<SHORT>(
          SHORT1FROMMR(WinSendMsg(hwnd, MM_ITEMIDFROMPOSITION, MPFROMLONG(i), nullptr)));
      if (id == MIT_ERROR) continue;
      RECTL r{};
      WinSendMsg(hwnd, MM_QUERYITEMRECT, item(static_cast<USHORT>(id), false), &r);
      if (!(p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop)) continue;
      MENUITEM mi{};
      WinSendMsg(hwnd, MM_QUERYITEM, item(static_cast<USHORT>(id), false), &mi);
      // The pointer is still on the same item. No further item matches, so the loop runs out and
      // the original procedure gets the move.
      if (static_cast<USHORT>(id) == g_last_selected) continue;
      WinSendMsg(hwnd, MM_SELECTITEM, item(static_cast<USHORT>(id), false), MPFROM2SHORT(0, FALSE));
      HWND sub = (mi.afStyle & MIS_SUBMENU) ? mi.hwndSubMenu : 0;
      // For 310 this selects 311 in Format and stops there, as 311 has no submenu. Had the first
      // item been a submenu, the loop would have gone on into it.
      while (sub != 0) {
        auto first = static_cast<SHORT>(
            SHORT1FROMMR(WinSendMsg(sub, MM_ITEMIDFROMPOSITION, MPFROMLONG(0), nullptr)));
        if (first == MIT_ERROR) break;
        WinSendMsg(sub, MM_SELECTITEM, item(static_cast<USHORT>(first), false),
                   MPFROM2SHORT(0, FALSE));
        MENUITEM s{};
        if (!WinSendMsg(sub, MM_QUERYITEM, item(static_cast<USHORT>(first), false), &s) ||
            !(s.afStyle & MIS_SUBMENU))
          break;
        sub = s.hwndSubMenu;
      }
      g_last_selected = static_cast<USHORT>(id);
      return nullptr;
    }
  }
  return g_menu_proc(hwnd, msg, mp1, mp2);
}

void subclass_all(HWND menu) {
  // All menus share one class procedure, so one variable can hold the old procedure for the whole
  // tree. Call this once per tree: a second call would store auto_select itself, which would then
  // call itself without end.
  g_menu_proc = WinSubclassWindow(menu, auto_select);
  LONG n = static_cast<LONG>(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, nullptr, nullptr)));
  for (LONG i = 0; i < n; ++i) {
    auto id = static_cast<USHORT>(
        SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMLONG(i), nullptr)));
    MENUITEM mi{};
    if (WinSendMsg(menu, MM_QUERYITEM, item(id, false), &mi) && (mi.afStyle & MIS_SUBMENU))
      subclass_all(mi.hwndSubMenu);
  }
}

TEST_F(MenuModeTest, SubclassedMenusAndSubmenusKeepWorking) {
  start(kPopup);
  g_last_selected = 0xFFFF;
  subclass_all(menu_);
  HWND format = submenu(menu_, 310);
  HWND size = submenu(menu_, 313);
  pop(300, 300, 0, kWork);
  move_to(menu_, 310);
  EXPECT_TRUE(WinIsWindowVisible(format));
  EXPECT_EQ(selected(format), 311);
  // Moving onto 313 opens Size with its first item selected, through the subclass alone.
  move_to(format, 313);
  EXPECT_TRUE(WinIsWindowVisible(size));
  EXPECT_EQ(selected(size), 314);
  move_to(size, 315);
  EXPECT_EQ(selected(size), 315);
  // The keyboard picks up the selection that the subclass made by message.
  key(VK_ENTER, '\r');
  EXPECT_EQ(commands(), std::vector<ULONG>{315});
  EXPECT_FALSE(WinIsWindowVisible(size));
  EXPECT_FALSE(WinIsWindowVisible(menu_));
  EXPECT_TRUE(returned());
}

// ---- Drawing ----------------------------------------------------------------

// A PNG read back, addressed in screen coordinates.
class Shot {
 public:
  // Owns the surface until destruction. For a missing or damaged file cairo returns a surface in
  // an error state and not null, so ok() has to be checked before reading pixels.
  explicit Shot(const char* path) : s_(cairo_image_surface_create_from_png(path)) {}
  ~Shot() { cairo_surface_destroy(s_); }
  bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
  // Image rows run from the top, screen y from the bottom, so the row is h - 1 - y: in a picture
  // 768 high, y 0 is row 767. The mask removes the top byte, which is no colour. x and y must lie
  // inside the image.
  LONG rgb(LONG x, LONG y) const {
    int h = cairo_image_surface_get_height(s_);
    const unsigned char* row =
        cairo_image_surface_get_data(s_) +
        static_cast<std::ptrdiff_t>(h - 1 - y) * cairo_image_surface_get_stride(s_);
    return static_cast<LONG>(reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF);
  }
  // Pixels of a screen rectangle for which `pred` holds.
  template <typename Pred>
  int count(const RECTL& r, Pred pred) const {
    int n = 0;
    // The right and top edges are left out, so the number of pixels tested is exactly width times
    // height.
    for (LONG y = r.yBottom; y < r.yTop; ++y)
      for (LONG x = r.xLeft; x < r.xRight; ++x) n += pred(rgb(x, y)) ? 1 : 0;
    return n;
  }

 private:
  cairo_surface_t* s_;
};

constexpr LONG kMenuBack = 0xDCDCC8;
constexpr LONG kDisabledBack = 0xF0D2D2;
constexpr LONG kRed = 0xFF0000;

// A range and not kRed itself, since smoothed letter edges mix with the background. kDisabledBack
// does not count, because its green and blue of 0xD2, or 210, are above the limit of 120.
bool reddish(LONG c) {
  return ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) < 120 && (c & 0xFF) < 120;
}
// Again a range, for smoothed black text and marks. kMenuBack is far too light to match.
bool dark(LONG c) {
  return ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
}

TEST_F(MenuModeTest, CheckMarksAndDisabledColoursAreDrawn) {
  start(kPopup);
  const std::pair<ULONG, LONG> colours[] = {{PP_MENUBACKGROUNDCOLOR, kMenuBack},
                                            {PP_MENUDISABLEDBGNDCOLOR, kDisabledBack},
                                            {PP_MENUDISABLEDFGNDCOLOR, kRed}};
  for (const auto& [id, value] : colours)
    ASSERT_TRUE(WinSetPresParam(menu_, id, sizeof value, const_cast<LONG*>(&value)));
  HWND format = submenu(menu_, 310);
  pop(300, 400, 0, kWork);
  // Opens Format, so that one picture shows both menus, and leaves 310 selected for the highlight
  // check.
  click(menu_, 310);
  ASSERT_TRUE(WinIsWindowVisible(format));
  ASSERT_TRUE(PmTestScreenshot(HWND_DESKTOP, "menu_popup.png"));
  Shot shot("menu_popup.png");
  ASSERT_TRUE(shot.ok());

  // The check column of the checked row holds the mark; the row below has none.
  auto check_column = [&](USHORT id) {
    RECTL r = on_screen(format, item_rect(format, id));
    // A strip 15 pixels wide at the left end of the row, kept one pixel inside the edges.
    return RECTL{r.xLeft + 1, r.yBottom + 1, r.xLeft + 16, r.yTop - 1};
  };
  EXPECT_GT(shot.count(check_column(311), dark), 6);
  // Counts any pixel that differs from the background, so a faint mark would be noticed as well.
  EXPECT_EQ(shot.count(check_column(312), [](LONG c) { return c != kMenuBack; }), 0);

  // The disabled row: red text on its own background; an enabled row has neither.
  RECTL print = on_screen(menu_, item_rect(menu_, 302));
  RECTL open = on_screen(menu_, item_rect(menu_, 301));
  // Rows with text are equally large, so this area serves as the measure for the other rows too.
  // Text covers part of a row, hence the demand for more than half.
  int area = (print.xRight - print.xLeft) * (print.yTop - print.yBottom);
  EXPECT_GT(shot.count(print, [](LONG c) { return c == kDisabledBack; }), area / 2);
  EXPECT_GT(shot.count(print, reddish), 5);
  EXPECT_EQ(shot.count(open, reddish), 0);
  EXPECT_GT(shot.count(open, [](LONG c) { return c == kMenuBack; }), area / 2);
  EXPECT_GT(shot.count(open, dark), 5);
  // The selected row carries the highlight colours.
  RECTL fmt = on_screen(menu_, item_rect(menu_, 310));
  LONG hilite = WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENUHILITEBGND, 0);
  EXPECT_GT(shot.count(fmt, [&](LONG c) { return c == hilite; }), area / 2);

  key(VK_ESC);
  key(VK_ESC);
  EXPECT_TRUE(returned());
}

// ---- Action bars and title buttons -------------------------------------------

TEST_F(MenuModeTest, ActionBarLayoutAndMouse) {
  start(kBar, true);
  // The owner is 200 high, so a bar 20 high at y 180 fills its top edge. The place is set by hand
  // because the owner is a plain window and not a frame.
  on_ui([&] { WinSetWindowPos(menu_, 0, 0, 180, 300, 20, SWP_MOVE | SWP_SIZE); });
  RECTL file = item_rect(menu_, 710), edit = item_rect(menu_, 720), help = item_rect(menu_, 790);
  EXPECT_EQ(file.xLeft, 0);
  EXPECT_EQ(edit.xLeft, file.xRight);
  // MIS_BUTTONSEPARATOR moves Help to the right end of the 300 pixel wide bar, while the others
  // line up from the left.
  EXPECT_EQ(help.xRight, 300);
  EXPECT_EQ(file.yTop - file.yBottom, 20);

  click(menu_, 730);  // no submenu: the click chooses it
  EXPECT_EQ(commands(), std::vector<ULONG>{730});
  ASSERT_FALSE(logged(kShownAtInit).empty());
  // The bar itself is announced with WM_INITMENU when it is entered, though it is visible already.
  EXPECT_EQ(logged(kShownAtInit)[0].mp1, 700u);

  HWND edit_sub = submenu(menu_, 720);
  click(menu_, 720);
  ASSERT_TRUE(WinIsWindowVisible(edit_sub));
  RECTL under = window_on_screen(edit_sub);
  RECTL item_on_screen = on_screen(menu_, edit);
  // The drop-down hangs from its item: the top edge meets the item's bottom edge and the left
  // sides line up.
  EXPECT_EQ(under.yTop, item_on_screen.yBottom);
  EXPECT_EQ(under.xLeft, item_on_screen.xLeft);
  click(edit_sub, 721);
  EXPECT_EQ(commands(), (std::vector<ULONG>{730, 721}));
  EXPECT_FALSE(WinIsWindowVisible(edit_sub));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
}

// Bitmap items, inserted at the left of a bar as a program adds picture
// buttons, and drawn from their bitmap (test bitmap 100: left half red,
// right half blue).
TEST_F(MenuModeTest, BitmapItemsInABar) {
  start(kBar, true);
  HBITMAP bm = GpiLoadBitmap(NULLHANDLE, NULLHANDLE, 100, 20, 20);
  ASSERT_NE(bm, 0u);
  on_ui([&] {
    WinSetWindowPos(menu_, 0, 0, 180, 300, 20, SWP_MOVE | SWP_SIZE);
    // Position 0 puts the item in front of File. The last field is the item's handle, which
    // carries the bitmap to draw.
    MENUITEM mi{0, MIS_BITMAP, 0, 3, 0, bm};
    EXPECT_EQ(LONGFROMMR(send(menu_, MM_INSERTITEM, &mi, nullptr)), 0u);
  });
  idle();
  RECTL b = item_rect(menu_, 3);
  EXPECT_EQ(b.xLeft, 0);
  // The 20 pixels of the bitmap and 3 on either side.
  EXPECT_EQ(b.xRight - b.xLeft, 26);
  EXPECT_EQ(item_rect(menu_, 710).xLeft, b.xRight);  // the text items move right
  ASSERT_TRUE(PmTestScreenshot(menu_, "menu_bar.png"));
  Shot shot("menu_bar.png");
  ASSERT_TRUE(shot.ok());
  // The shot is of the owner's surface: bar coordinates plus the bar's place
  // in it. The bitmap spans x 3 to 23; the samples keep off the scaled edge.
  RECTL left{5, 180 + 4, 10, 180 + 16}, right{16, 180 + 4, 21, 180 + 16};
  // Each sample is 5 wide and 12 high, 10 - 5 by 16 - 4, and all 60 pixels must have the pure
  // colour.
  EXPECT_EQ(shot.count(left, [](LONG c) { return c == 0xFF0000; }), 5 * 12);
  EXPECT_EQ(shot.count(right, [](LONG c) { return c == 0x0000FF; }), 5 * 12);
  click(menu_, 3);
  EXPECT_EQ(commands(), std::vector<ULONG>{3});
  GpiDeleteBitmap(bm);
}

TEST_F(MenuModeTest, ActionBarKeyboardFromF10) {
  start(kBar, true);
  on_ui([&] {
    WinSetWindowPos(menu_, 0, 0, 180, 300, 20, SWP_MOVE | SWP_SIZE);
    // The bar has the focus itself here, so F10 reaches it directly; the frame tests cover the way
    // there from a client window.
    WinSetFocus(HWND_DESKTOP, menu_);
  });
  HWND file = submenu(menu_, 710), edit = submenu(menu_, 720);
  key(VK_F10);
  // F10 selects the first item without opening its drop-down.
  EXPECT_EQ(selected(menu_), 710);
  EXPECT_FALSE(WinIsWindowVisible(file));
  const struct {
    USHORT vk;
    USHORT bar;
  } moves[] = {{VK_RIGHT, 720}, {VK_RIGHT, 730}, {VK_RIGHT, 790}, {VK_RIGHT, 710}, {VK_LEFT, 790}};
  // Two Rights reach 730 and a third Help. From there Right wraps to File, and Left from File
  // wraps back to Help.
  for (const auto& m : moves) {
    key(m.vk);
    EXPECT_EQ(selected(menu_), m.bar);
  }
  key(VK_RIGHT);
  key(VK_DOWN);
  EXPECT_TRUE(WinIsWindowVisible(file));
  // The Right before it wrapped from Help to File, so Down opens File with its first item
  // selected.
  EXPECT_EQ(selected(file), 711);
  key(VK_RIGHT);  // along the bar with the drop-down following
  EXPECT_EQ(selected(menu_), 720);
  EXPECT_FALSE(WinIsWindowVisible(file));
  EXPECT_TRUE(WinIsWindowVisible(edit));
  key(VK_LEFT);
  EXPECT_TRUE(WinIsWindowVisible(file));
  key(VK_ESC);  // closes the drop-down only
  EXPECT_FALSE(WinIsWindowVisible(file));
  EXPECT_EQ(selected(menu_), 710);
  // Enter opens the drop-down with 711 selected, so the single Down after it arrives at 712.
  key(VK_ENTER, '\r');
  key(VK_DOWN);
  EXPECT_EQ(selected(file), 712);
  key(VK_ENTER, '\r');
  EXPECT_EQ(commands(), std::vector<ULONG>{712});
  EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
  // Leaving keyboard mode returns the focus to whoever had it before F10, here the bar itself.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), menu_);
  // F10 again, then F10 to leave without a choice.
  key(VK_F10);
  EXPECT_EQ(selected(menu_), 710);
  key(VK_F10);
  EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
  EXPECT_EQ(commands().size(), 1u);
}

// ---- Leaving a frame's action bar -------------------------------------------

constexpr ULONG kBoxClosed = WM_USER + 102;  // logged: the client's message box returned (mp1)
constexpr USHORT kLater = 999;               // a command from elsewhere, as a worker's "done"

// The bar as a frame's menu, F10 reaching it from the client as a user
// presses it. Every command the client gets opens a message box that the
// client owns, as a program's commands often do.
class FrameBarTest : public MenuModeTest {
 protected:
  // Used in place of start(). owner_ becomes the client window, so the inherited helpers read and
  // post to the client.
  void start_frame() {
    msglog().watch({WM_COMMAND, WM_MENUEND, WM_BUTTON1DOWN, kBoxClosed});
    client_handler_ = [this](HWND h, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      if (msg == WM_COMMAND) {
        // Runs the box's own message loop and returns after the user has closed it. The command is
        // in the log while the box is still up, and kBoxClosed follows later.
        ULONG got = WinMessageBox(HWND_DESKTOP, h, "Done", "Box", 0, MB_OK);
        msglog().record(h, kBoxClosed, MPFROMLONG(got), nullptr);
        *r = nullptr;
        return true;
      }
      // Looked up through `this` on each message, so a test can put its own handler in place of
      // the fixture's.
      return handler_(h, msg, mp1, mp2, r);
    };
    ui_ = std::make_unique<pmtest::UiThread>([this](HAB) {
      ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
      HWND client = 0;
      frame_ =
          WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, pmtest::kLogClass, "Bar", 0, 0, 0, &client);
      pmtest::set_handler(client, client_handler_);
      menu_ = WinCreateMenu(frame_, const_cast<char*>(kBar));
      // Tells the frame to take in the bar that was added after its creation. The frame then gives
      // it the id FID_MENU, although the template says 700.
      WinSendMsg(frame_, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), nullptr);
      WinSetWindowPos(frame_, HWND_TOP, 100, 100, 400, 300,
                      SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
      WinSetFocus(HWND_DESKTOP, client);
      owner_ = client;
    });
    ASSERT_NE(frame_, 0u);
    ASSERT_NE(owner_, 0u);
    ASSERT_EQ(WinWindowFromID(frame_, FID_MENU), menu_);
    idle();
  }

  // The visible message box, 0 when none.
  static HWND box() { return dlgtest::find_frame("Box"); }

  std::vector<ULONG> box_results() const {
    std::vector<ULONG> out;
    for (const Logged& l : logged(kBoxClosed)) out.push_back(l.mp1);
    return out;
  }

  // Counts the entries for the bar itself; drop-downs are left out by comparing the menu window in
  // mp2.
  size_t bar_ends() const {
    size_t n = 0;
    for (const Logged& l : logged(WM_MENUEND)) n += l.mp2 == menu_ ? 1 : 0;
    return n;
  }

  pmtest::Handler client_handler_;
  HWND frame_ = 0;
};

struct Key {
  USHORT vk;
  USHORT ch;
};

// However keyboard mode ends, and also when a box opens while it still
// runs, the mouse is free again: a click works the box, and then a click
// on the client reaches the client.
TEST_F(FrameBarTest, EveryWayOutOfKeyboardModeLeavesTheMouseFree) {
  const struct {
    const char* path;
    std::vector<Key> keys;  // after F10
    bool later;             // then a command from elsewhere comes in
    ULONG command;          // the command that opened a box; 0: none
  } paths[] = {
      {"Down on an item without submenu", {{VK_RIGHT, 0}, {VK_RIGHT, 0}, {VK_DOWN, 0}}, false, 730},
      {"Enter on it", {{VK_RIGHT, 0}, {VK_RIGHT, 0}, {VK_NEWLINE, '\r'}}, false, 730},
      {"its mnemonic", {{0, 'r'}}, false, 730},
      {"Enter in a drop-down", {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_NEWLINE, '\r'}}, false, 712},
      {"Esc", {{VK_ESC, 0}}, false, 0},
      {"F10 again", {{VK_F10, 0}}, false, 0},
      {"Esc from a drop-down, then Esc", {{VK_DOWN, 0}, {VK_ESC, 0}, {VK_ESC, 0}}, false, 0},
      {"a box opens while the bar is in keyboard mode", {}, true, kLater},
      {"a box opens while a drop-down is open", {{VK_DOWN, 0}}, true, kLater},
  };
  // All paths share one frame, so each has to leave the bar, focus and capture as the next expects
  // to find them.
  start_frame();
  HWND file = submenu(menu_, 710);
  LONG x = 0;
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    x += 40;  // away from the last click, which would make this one a double click
    msglog().clear();
    key(VK_F10);
    ASSERT_EQ(selected(menu_), 710);
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), menu_);
    // In keyboard mode the bar holds both focus and capture. The capture is what would keep clicks
    // from other windows if it were not released.
    ASSERT_EQ(WinQueryCapture(HWND_DESKTOP), menu_);
    for (const Key& k : p.keys) key(k.vk, k.ch);
    if (p.later) {
      // Goes straight to the client and not through the menu, so the box opens while the bar is
      // still in its mode.
      WinPostMsg(owner_, WM_COMMAND, MPFROMSHORT(kLater), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      idle();
    }
    if (p.command != 0) {
      EXPECT_EQ(commands(), std::vector<ULONG>{p.command});
      HWND b = box();
      ASSERT_NE(b, 0u);
      // Checked while the box is still open, since the user must be able to click it.
      EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
      EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
      EXPECT_FALSE(WinIsWindowVisible(file));
      HWND ok = WinWindowFromID(b, MBID_OK);
      ASSERT_NE(ok, 0u);
      RECTL r{};
      WinQueryWindowRect(ok, &r);
      // The rectangle of a window in its own coordinates starts at 0,0, so half of the right and
      // top values is the middle of the button.
      PmTestClick(ok, r.xRight / 2, r.yTop / 2, 1, FALSE);
      idle();
      EXPECT_EQ(box(), 0u);
      EXPECT_EQ(box_results(), std::vector<ULONG>{MBID_OK});
    } else {
      EXPECT_TRUE(commands().empty());
    }
    // Exactly one end of the bar's mode, whether it ended by a choice, by a key or because a box
    // opened.
    EXPECT_EQ(bar_ends(), 1u);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
    EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), owner_);
    // x runs from 40 to 360 over the nine paths, which stays within the 400 pixel wide frame.
    PmTestClick(owner_, x, 50, 1, FALSE);
    idle();
    std::vector<Logged> clicks = logged(WM_BUTTON1DOWN);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].hwnd, owner_);
    EXPECT_EQ(commands().size(), p.command != 0 ? 1u : 0u);  // the click chose nothing
  }
}

// A box the client opens while it is told about the menu ends the mode
// there and then: its own loop runs before the menu's gets back.
TEST_F(FrameBarTest, ABoxOpenedWhenToldEndsTheModeAtOnce) {
  const struct {
    const char* path;
    ULONG told;  // the notification that opens the box
    std::vector<Key> keys;
    std::vector<ULONG> commands;
  } paths[] = {
      {"the drop-down about to open", WM_INITMENU, {{VK_DOWN, 0}}, {}},
      {"the item chosen", WM_MENUSELECT, {{VK_RIGHT, 0}, {VK_RIGHT, 0}, {VK_DOWN, 0}}, {730}},
  };
  // Atomic, because the test thread changes it between paths while the handler reads it on the UI
  // thread.
  std::atomic<ULONG> told{0};
  // Takes the place of the fixture's handler, so kRun and the other private messages are not
  // served in this test.
  handler_ = [&told](HWND h, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
    // For WM_MENUSELECT it waits for the chosen flag, so the selections made by F10 and the arrows
    // open no box. For WM_INITMENU it waits for File and ignores the bar itself.
    bool now = msg == told && ((msg == WM_INITMENU && SHORT1FROMMP(mp1) == 710) ||
                               (msg == WM_MENUSELECT && SHORT2FROMMP(mp1) == TRUE));
    if (!now) return false;
    WinMessageBox(HWND_DESKTOP, h, "Told", "Box", 0, MB_OK);
    *r = nullptr;
    return true;
  };
  start_frame();
  HWND file = submenu(menu_, 710);
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    msglog().clear();
    told = p.told;
    key(VK_F10);
    ASSERT_EQ(selected(menu_), 710);
    for (const Key& k : p.keys) key(k.vk, k.ch);
    // The box when told, then one for each command.
    for (size_t n = 0; n < 1 + p.commands.size(); ++n) {
      HWND b = box();
      ASSERT_NE(b, 0u) << "box " << n;
      EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
      EXPECT_EQ(selected(menu_), static_cast<USHORT>(MIT_NONE));
      HWND ok = WinWindowFromID(b, MBID_OK);
      RECTL r{};
      WinQueryWindowRect(ok, &r);
      PmTestClick(ok, r.xRight / 2, r.yTop / 2, 1, FALSE);
      idle();
    }
    // Switched off so that the F10 and Esc at the end of this round open no further box.
    told = 0;
    EXPECT_EQ(box(), 0u);
    EXPECT_FALSE(WinIsWindowVisible(file));
    EXPECT_EQ(commands(), p.commands);
    EXPECT_EQ(bar_ends(), 1u);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), owner_);
    key(VK_F10);  // the bar starts afresh
    EXPECT_EQ(selected(menu_), 710);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), menu_);
    key(VK_ESC);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);
  }
}

TEST_F(MenuModeTest, TitleButtonDoubleClickChoosesTheDefaultItem) {
  // The bar here is a single button with an empty text. Its submenu items carry MIS_SYSCOMMAND, so
  // a choice is reported as WM_SYSCOMMAND and not as WM_COMMAND.
  start(
      "MENU MS_TITLEBUTTON\n SUBMENU \"\" 600\n  ITEM \"~Move\" 601 MIS_SYSCOMMAND\n"
      "  ITEM \"~Close\" 602 MIS_SYSCOMMAND\n END\nEND\n",
      true);
  on_ui([&] { WinSetWindowPos(menu_, 0, 0, 180, 20, 20, SWP_MOVE | SWP_SIZE); });
  HWND sys = submenu(menu_, 600);
  EXPECT_EQ(item_rect(menu_, 600).xRight, 20);
  // The default item is a property of the submenu and not of the button.
  EXPECT_TRUE(send(sys, MM_SETDEFAULTITEMID, MPFROMSHORT(602)));
  click(menu_, 600);
  ASSERT_TRUE(WinIsWindowVisible(sys));
  click(sys, 601);
  std::vector<Logged> sc = logged(WM_SYSCOMMAND);
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0].mp1, 601u);
  EXPECT_TRUE(commands().empty());

  // A double click on the button chooses the default item 602 directly and leaves no drop-down
  // open.
  click(menu_, 600, true);
  sc = logged(WM_SYSCOMMAND);
  ASSERT_EQ(sc.size(), 2u);
  EXPECT_EQ(sc[1].mp1, 602u);
  EXPECT_EQ(sc[1].mp2, LONGFROMMP(MPFROM2SHORT(CMDSRC_MENU, TRUE)));
  EXPECT_FALSE(WinIsWindowVisible(sys));
}

}  // namespace
