// The file dialog hook on real file dialogs: the title bar is grabbed, the
// file name field opens its edit popup on mouse button 2 and on the menu
// key, the popup's five commands work on the field through the clipboard,
// and the dialog otherwise behaves as it does without the hook.
//
// The dialogs run on one thread for the whole program, as they all run on
// the main thread in the program, so the edit popup that the first dialog
// loads is the one every later dialog shows. The test thread drives them
// with input and sent messages.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "controls/controls.h"
#include "controls/filedlg_hook.h"
#include "dos/path.h"
#include "pm/clipboard.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dos.h"
#include "pm/filedlg.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

constexpr ULONG kOpen = WM_USER + 1;  // to the owner: run WinFileDlg on mp1
constexpr ULONG kRun = WM_USER + 2;   // to the owner: run a function on its thread
constexpr char kOwnerClass[] = "FdHookOwner";

// One dialog, run on the dialog thread; the test reads fd once done is set.
struct DialogRun {
  FILEDLG fd{};
  std::atomic<bool> done{false};
};

MRESULT EXPENTRY owner_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == kRun) {
    (*static_cast<std::function<void()>*>(mp1))();
    return nullptr;
  }
  if (msg == kOpen) {
    auto* run = static_cast<DialogRun*>(mp1);
    WinFileDlg(HWND_DESKTOP, hwnd, &run->fd);
    run->done = true;
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return WinSendMsg(hwnd, msg, mp1, mp2);
}

void idle() {
  ASSERT_TRUE(PmTestWaitIdle(60000));
}

std::string text_of(HWND hwnd) {
  char buf[CCHMAXPATH] = {};
  WinQueryWindowText(hwnd, sizeof buf, buf);
  return buf;
}

PFNWP proc_of(HWND hwnd) {
  return reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWP_PFNWP));
}

// The pointer resource a pointer handle was loaded from, found by showing it.
ULONG resource_of(HPOINTER hptr) {
  HPOINTER before = WinQueryPointer(HWND_DESKTOP);
  WinSetPointer(HWND_DESKTOP, hptr);
  ULONG id = PmTestPointer().resource;
  WinSetPointer(HWND_DESKTOP, before);
  return id;
}

// The visible top-level window that passes the test, else 0.
HWND shown_top_level(const std::function<bool(HWND, const PMTESTWINDOW&)>& fits) {
  for (HWND h : PmTestTopLevels()) {
    PMTESTWINDOW info;
    if (PmTestQueryWindow(h, &info) && info.visible && fits(h, info)) return h;
  }
  return 0;
}

HWND shown_edit_popup() {
  return shown_top_level([](HWND, const PMTESTWINDOW& w) {
    return w.className == WC_MENU && w.id == kEditPopupMenuId;
  });
}

std::string selection_of(HWND field) {
  MRESULT r = send(field, EM_QUERYSEL);
  return std::to_string(SHORT1FROMMR(r)) + ".." + std::to_string(SHORT2FROMMR(r));
}

bool disabled(HWND menu, USHORT id) {
  return SHORT1FROMMR(
             send(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_DISABLED))) != 0;
}

POINTL centre_of_item(HWND menu, USHORT id) {
  RECTL r{};
  send(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), &r);
  return POINTL{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
}

enum class Open { button2, menu_key };
enum class Choose { click, mnemonic };

class FileDlgHookTest : public pmtest::WinTest {
 protected:
  static void SetUpTestSuite() {
    ui_ = new pmtest::UiThread([](HAB hab) {
      WinRegisterClass(hab, kOwnerClass, owner_proc, 0, 0);
      owner_ = WinCreateWindow(HWND_DESKTOP, kOwnerClass, "", WS_VISIBLE, 20, 20, 200, 100, 0,
                               HWND_TOP, 1, nullptr, nullptr);
    });
  }

  static void TearDownTestSuite() {
    delete ui_;
    ui_ = nullptr;
  }

  void SetUp() override {
    WinTest::SetUp();
    ASSERT_NE(owner_, 0u);
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/fdhook-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    native_ = tmpl;
    dos_ = pm::dos::to_dos(native_);
    put_clipboard(nullptr);
  }

  void TearDown() override {
    if (run_ != nullptr) finish();
    std::error_code ec;
    std::filesystem::remove_all(native_, ec);
    WinTest::TearDown();
  }

  static void on_ui(std::function<void()> fn) { send(owner_, kRun, &fn); }

  // Opens a file dialog with the hook on the dialog thread and returns it
  // once it shows.
  HWND open(ULONG fl = FDS_SAVEAS_DIALOG | FDS_CENTER) {
    run_ = std::make_unique<DialogRun>();
    run_->fd.cbSize = sizeof(FILEDLG);
    run_->fd.fl = fl;
    run_->fd.pfnDlgProc = FileDlgHookProc;
    std::snprintf(run_->fd.szFullFile, sizeof run_->fd.szFullFile, "%s\\*.lst", dos_.c_str());
    WinPostMsg(owner_, kOpen, run_.get(), nullptr);
    auto is_dialog = [](HWND h, const PMTESTWINDOW&) {
      return WinWindowFromID(h, DID_FILENAME_ED) != 0;
    };
    HWND dlg = 0;
    for (int i = 0; i < 2000 && (dlg = shown_top_level(is_dialog)) == 0; ++i) DosSleep(5);
    PmTestWaitIdle(60000);
    return dlg;
  }

  // Ends the dialog if it is still up (Esc) and waits for WinFileDlg to return.
  void finish() {
    for (int i = 0; i < 20 && !run_->done; ++i) {
      PmTestKey(VK_ESC, 0, 0);
      PmTestWaitIdle(60000);
    }
    ASSERT_TRUE(run_->done.load());
  }

  void put_clipboard(const char* text) {
    ASSERT_TRUE(WinOpenClipbrd(hab_));
    WinEmptyClipbrd(hab_);
    if (text != nullptr) {
      EXPECT_TRUE(WinSetClipbrdData(hab_, reinterpret_cast<uintptr_t>(text), CF_TEXT, CFI_POINTER));
    }
    WinCloseClipbrd(hab_);
  }

  std::string clipboard() {
    if (!WinOpenClipbrd(hab_)) return "<not opened>";
    uintptr_t p = WinQueryClipbrdData(hab_, CF_TEXT);
    std::string s = p != 0 ? reinterpret_cast<const char*>(p) : "<none>";
    WinCloseClipbrd(hab_);
    return s;
  }

  // A point of the field a good way from the one given last, so that two
  // presses in a row never make a double click.
  static POINTL press_point(HWND field) {
    static int turn = 0;
    RECTL r{};
    WinQueryWindowRect(field, &r);
    turn = turn % 4 + 1;
    return POINTL{r.xRight * turn / 5, r.yTop / 2};
  }

  // Opens the edit popup of the field and returns it.
  static HWND pop_up(HWND field, Open how) {
    if (how == Open::button2) {
      POINTL at = press_point(field);
      EXPECT_TRUE(PmTestClick(field, at.x, at.y, 2, FALSE));
    } else {
      WinSetFocus(HWND_DESKTOP, field);
      idle();
      EXPECT_TRUE(PmTestKey(VK_MENU, 0, 0));
    }
    idle();
    return shown_edit_popup();
  }

  static void choose(HWND menu, USHORT id, Choose how) {
    if (how == Choose::click) {
      POINTL p = centre_of_item(menu, id);
      EXPECT_TRUE(PmTestClick(menu, p.x, p.y, 1, FALSE));
    } else {
      char text[32] = {};
      send(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), text);
      const char* tilde = std::strchr(text, '~');
      ASSERT_NE(tilde, nullptr) << text;
      EXPECT_TRUE(PmTestKey(0, static_cast<USHORT>(tilde[1]), 0));
    }
    idle();
    EXPECT_FALSE(WinIsWindowVisible(menu));
  }

  static void close(HWND menu) {
    for (int i = 0; i < 3 && WinIsWindowVisible(menu); ++i) {
      PmTestKey(VK_ESC, 0, 0);
      idle();
    }
    ASSERT_FALSE(WinIsWindowVisible(menu));
  }

  static pmtest::UiThread* ui_;
  static HWND owner_;
  std::unique_ptr<DialogRun> run_;
  std::string native_, dos_;
};

pmtest::UiThread* FileDlgHookTest::ui_ = nullptr;
HWND FileDlgHookTest::owner_ = 0;

TEST_F(FileDlgHookTest, PopupHasItsItemsFontAndColours) {
  HWND dlg = open();
  ASSERT_NE(dlg, 0u);
  HWND menu = pop_up(WinWindowFromID(dlg, DID_FILENAME_ED), Open::button2);
  ASSERT_NE(menu, 0u);
  const struct {
    USHORT id;
    const char* text;
  } items[] = {{kEditCutItem, "Cu~t"},
               {kEditCopyItem, "~Copy"},
               {kEditPasteItem, "~Paste"},
               {kEditDeleteItem, "~Delete"},
               {kEditSelectAllItem, "Select ~All"}};
  ASSERT_EQ(LONGFROMMR(send(menu, MM_QUERYITEMCOUNT)), std::size(items));
  for (size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i].text);
    EXPECT_EQ(SHORT1FROMMR(send(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i))), items[i].id);
    char text[32] = {};
    send(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(items[i].id, sizeof text), text);
    EXPECT_STREQ(text, items[i].text);
    MENUITEM mi{};
    ASSERT_TRUE(send(menu, MM_QUERYITEM, MPFROM2SHORT(items[i].id, FALSE), &mi));
    EXPECT_EQ(mi.afStyle, MIS_TEXT);
    // Only the states the popup sets itself, and the selection.
    EXPECT_EQ(mi.afAttribute & ~(MIA_DISABLED | MIA_HILITED), 0);
  }
  char font[32] = {};
  ULONG found = 0;
  EXPECT_GT(WinQueryPresParam(menu, PP_FONTNAMESIZE, 0, &found, sizeof font, font, QPF_NOINHERIT),
            0u);
  EXPECT_STREQ(font, "8.Helv");
  const struct {
    ULONG id;
    BYTE blue, green, red;
  } colours[] = {{PP_MENUBACKGROUNDCOLOR, 204, 204, 204},
                 {PP_MENUDISABLEDBGNDCOLOR, 204, 204, 204},
                 {PP_MENUDISABLEDFGNDCOLOR, 0, 0, 255}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.id);
    BYTE rgb[4] = {};
    ASSERT_EQ(WinQueryPresParam(menu, c.id, 0, &found, sizeof rgb, rgb, QPF_NOINHERIT), 3u);
    EXPECT_EQ(rgb[0], c.blue);
    EXPECT_EQ(rgb[1], c.green);
    EXPECT_EQ(rgb[2], c.red);
  }
  close(menu);
}

// Button 2 in the empty field: the focus goes there and the popup opens
// with Select All under the pointer; only Paste can be enabled, and only
// while the clipboard holds text.
TEST_F(FileDlgHookTest, EmptyFieldDisablesAllButPasteWhichFollowsTheClipboard) {
  HWND dlg = open();
  ASSERT_NE(dlg, 0u);
  HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
  WinSetWindowText(field, "");
  const struct {
    const char* clip;
    bool paste;
  } cases[] = {{"tune.mp3", true}, {nullptr, false}, {"again.lst", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip != nullptr ? c.clip : "empty clipboard");
    put_clipboard(c.clip);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, DID_FILES_LB));
    idle();
    ASSERT_NE(WinQueryFocus(HWND_DESKTOP), field);
    POINTL at = press_point(field);
    ASSERT_TRUE(PmTestClick(field, at.x, at.y, 2, FALSE));
    idle();
    HWND menu = shown_edit_popup();
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(WinQueryWindow(menu, QW_OWNER), field);
    EXPECT_EQ(SHORT1FROMMR(send(menu, MM_QUERYSELITEMID, MPFROM2SHORT(0, FALSE))),
              kEditSelectAllItem);
    POINTL item = centre_of_item(menu, kEditSelectAllItem);
    WinMapWindowPoints(menu, HWND_DESKTOP, &item, 1);
    WinMapWindowPoints(field, HWND_DESKTOP, &at, 1);
    EXPECT_LE(std::abs(item.x - at.x), 1);
    EXPECT_LE(std::abs(item.y - at.y), 1);
    for (USHORT id : {kEditCutItem, kEditCopyItem, kEditDeleteItem, kEditSelectAllItem})
      EXPECT_TRUE(disabled(menu, id)) << id;
    EXPECT_EQ(disabled(menu, kEditPasteItem), !c.paste);
    close(menu);
    // Taken when the button went down, and back once the popup closed.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
  }
}

// Text in the field enables Select All; a selection enables Cut, Copy and
// Delete as well.
TEST_F(FileDlgHookTest, SelectionAndTextEnableTheirItems) {
  HWND dlg = open();
  ASSERT_NE(dlg, 0u);
  HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
  WinSetWindowText(field, "Road Song.mp3");
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "a selection" : "no selection");
    send(field, EM_SETSEL, MPFROM2SHORT(selected ? 2 : 4, 4));
    HWND menu = pop_up(field, Open::menu_key);
    ASSERT_NE(menu, 0u);
    for (USHORT id : {kEditCutItem, kEditCopyItem, kEditDeleteItem})
      EXPECT_EQ(disabled(menu, id), !selected) << id;
    EXPECT_FALSE(disabled(menu, kEditSelectAllItem));
    EXPECT_TRUE(disabled(menu, kEditPasteItem));
    close(menu);
  }
}

// Each command on the field, opened and chosen both ways.
TEST_F(FileDlgHookTest, CommandsEditTheFieldThroughTheClipboard) {
  // Longer than the field shows, and more bytes than characters.
  std::string long_name;
  while (long_name.size() < 200) long_name += "Ünïcödé Sóng ";
  long_name += ".mp3";
  const std::string whole = "0.." + std::to_string(long_name.size());
  struct Step {
    USHORT item;
    Open open;
    Choose choose;
    std::string selection_after;  // empty: not checked
  };
  const struct Case {
    const char* name;
    std::string text;
    USHORT from, to;
    const char* clip;
    std::vector<Step> steps;
    std::string text_after;
    std::string clip_after;
  } cases[] = {
      {"cut, then paste back",
       "Road Song.mp3",
       0,
       4,
       "old",
       {{kEditCutItem, Open::button2, Choose::click, "0..0"},
        {kEditPasteItem, Open::menu_key, Choose::mnemonic, "4..4"}},
       "Road Song.mp3",
       "Road"},
      {"cut alone",
       "Road Song.mp3",
       4,
       9,
       "old",
       {{kEditCutItem, Open::menu_key, Choose::mnemonic, "4..4"}},
       "Road.mp3",
       " Song"},
      {"copy",
       "Road Song.mp3",
       5,
       9,
       "old",
       {{kEditCopyItem, Open::menu_key, Choose::mnemonic, ""}},
       "Road Song.mp3",
       "Song"},
      {"paste over the selection",
       "Road Song.mp3",
       0,
       4,
       "Sea",
       {{kEditPasteItem, Open::button2, Choose::click, ""}},
       "Sea Song.mp3",
       "Sea"},
      {"delete leaves the clipboard",
       "Road Song.mp3",
       0,
       5,
       "keep",
       {{kEditDeleteItem, Open::button2, Choose::mnemonic, ""}},
       "Song.mp3",
       "keep"},
      {"select all, then delete",
       long_name,
       3,
       3,
       "keep",
       {{kEditSelectAllItem, Open::button2, Choose::click, whole},
        {kEditDeleteItem, Open::menu_key, Choose::click, "0..0"}},
       "",
       "keep"},
  };
  HWND dlg = open();
  ASSERT_NE(dlg, 0u);
  HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_clipboard(c.clip);
    WinSetWindowText(field, c.text.c_str());
    send(field, EM_SETSEL, MPFROM2SHORT(c.from, c.to));
    for (const Step& s : c.steps) {
      SCOPED_TRACE(testing::Message() << "item " << s.item);
      HWND menu = pop_up(field, s.open);
      ASSERT_NE(menu, 0u);
      ASSERT_FALSE(disabled(menu, s.item));
      choose(menu, s.item, s.choose);
      if (!s.selection_after.empty()) {
        EXPECT_EQ(selection_of(field), s.selection_after);
      }
    }
    EXPECT_EQ(text_of(field), c.text_after);
    EXPECT_EQ(clipboard(), c.clip_after);
    // The dialog is still there: no command reached it.
    EXPECT_TRUE(WinIsWindowVisible(dlg));
  }
}

// WM_CONTEXTMENU puts Select All at the point it names and answers TRUE
// itself once the popup has closed.
TEST_F(FileDlgHookTest, ContextMenuOpensAtItsPointAndAnswersItself) {
  HWND dlg = open();
  ASSERT_NE(dlg, 0u);
  HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
  WinSetWindowText(field, "a.lst");
  const POINTL points[] = {{7, 3}, {40, 9}};
  for (const POINTL& at : points) {
    SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
    std::atomic<ULONG> answer{0xDEAD};
    std::thread asker([&] {
      answer = LONGFROMMR(send(field, WM_CONTEXTMENU,
                               MPFROM2SHORT(static_cast<USHORT>(at.x), static_cast<USHORT>(at.y)),
                               MPFROM2SHORT(0, FALSE)));
    });
    HWND menu = 0;
    for (int i = 0; i < 2000 && (menu = shown_edit_popup()) == 0; ++i) DosSleep(5);
    idle();
    ASSERT_NE(menu, 0u);
    POINTL item = centre_of_item(menu, kEditSelectAllItem);
    WinMapWindowPoints(menu, HWND_DESKTOP, &item, 1);
    POINTL want = at;
    WinMapWindowPoints(field, HWND_DESKTOP, &want, 1);
    EXPECT_LE(std::abs(item.x - want.x), 1);
    EXPECT_LE(std::abs(item.y - want.y), 1);
    close(menu);
    asker.join();
    EXPECT_EQ(answer.load(), static_cast<ULONG>(TRUE));
  }
}

TEST_F(FileDlgHookTest, TitleBarIsGrabbed) {
  HWND dlg = open();
  ASSERT_NE(dlg, 0u);
  HWND title = WinWindowFromID(dlg, FID_TITLEBAR);
  ASSERT_NE(title, 0u);
  RECTL r{};
  WinQueryWindowRect(title, &r);
  HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
  ASSERT_TRUE(PmTestMouse(field, 2, 2, PMT_MOVE, 0));
  idle();
  EXPECT_NE(PmTestPointer().resource, kOpenHandPointerId);
  ASSERT_TRUE(PmTestMouse(title, r.xRight / 2, r.yTop / 2, PMT_MOVE, 0));
  idle();
  EXPECT_EQ(PmTestPointer().resource, kOpenHandPointerId);
}

// The field answers WM_CONTROLPOINTER with the list pointer; the popup's
// own auto-select procedure leaves the question to the menu, which asks its
// owner, the field.
TEST_F(FileDlgHookTest, OnlyTheFieldAnswersControlPointer) {
  HWND dlg = open();
  ASSERT_NE(dlg, 0u);
  HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
  HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  auto answer = [&](HWND hwnd) {
    return static_cast<HPOINTER>(LONGFROMMR(
        send(hwnd, WM_CONTROLPOINTER, MPFROMSHORT(kEditPopupMenuId), MPFROMLONG(arrow))));
  };
  EXPECT_EQ(resource_of(answer(field)), kListPointerId);
  HWND menu = pop_up(field, Open::button2);
  ASSERT_NE(menu, 0u);
  close(menu);
  // The popup does run through the third set...
  HWND plain = 0;
  on_ui([&] { plain = WinCreateMenu(HWND_DESKTOP, const_cast<char*>("MENU\nEND\n")); });
  ASSERT_NE(plain, 0u);
  EXPECT_NE(proc_of(menu), proc_of(plain));
  // ...which does not answer: with the field as owner the answer is the
  // field's, without an owner the pointer offered.
  EXPECT_EQ(resource_of(answer(menu)), kListPointerId);
  on_ui([&] { WinSetOwner(menu, 0); });
  EXPECT_EQ(answer(menu), arrow);
  on_ui([&] { WinDestroyWindow(plain); });
}

// Apart from the popup, the dialog is the standard one: a name typed or
// pasted over the selected field is chosen with Enter or the OK button, and
// Esc cancels. A later dialog shows the same popup with the same colours.
TEST_F(FileDlgHookTest, DialogStillChoosesAndLaterDialogsShareThePopup) {
  enum class End { enter, ok_button, esc };
  HWND first_popup = 0;
  const struct {
    const char* name;
    bool typed;  // else pasted
    End end;
    LONG result;
  } rounds[] = {{"new list.lst", false, End::enter, DID_OK},
                {"typed.lst", true, End::ok_button, DID_OK},
                {"other.lst", false, End::esc, DID_CANCEL},
                {"Ünïcödé.lst", true, End::enter, DID_OK}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.name);
    HWND dlg = open();
    ASSERT_NE(dlg, 0u);
    HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
    put_clipboard(round.name);
    HWND menu = pop_up(field, Open::button2);
    ASSERT_NE(menu, 0u);
    if (first_popup == 0) first_popup = menu;
    EXPECT_EQ(menu, first_popup);
    EXPECT_EQ(WinQueryWindow(menu, QW_OWNER), field);
    BYTE rgb[4] = {};
    ULONG found = 0;
    EXPECT_EQ(WinQueryPresParam(menu, PP_MENUDISABLEDFGNDCOLOR, 0, &found, sizeof rgb, rgb,
                                QPF_NOINHERIT),
              3u);
    EXPECT_EQ(rgb[2], 255);
    choose(menu, kEditSelectAllItem, Choose::click);
    if (round.typed) {
      ASSERT_TRUE(PmTestType(round.name));
      idle();
    } else {
      menu = pop_up(field, Open::menu_key);
      ASSERT_NE(menu, 0u);
      choose(menu, kEditPasteItem, Choose::mnemonic);
    }
    EXPECT_EQ(text_of(field), round.name);
    if (round.end == End::ok_button) {
      HWND ok = WinWindowFromID(dlg, DID_OK_PB);
      RECTL r{};
      WinQueryWindowRect(ok, &r);
      ASSERT_TRUE(PmTestClick(ok, r.xRight / 2, r.yTop / 2, 1, FALSE));
    } else {
      PmTestKey(round.end == End::enter ? VK_NEWLINE : VK_ESC, 0, 0);
    }
    idle();
    finish();
    EXPECT_EQ(run_->fd.lReturn, round.result);
    if (round.result == DID_OK) {
      EXPECT_EQ(std::string(run_->fd.szFullFile), dos_ + "\\" + round.name);
    }
  }
  // Kept after the dialogs closed.
  EXPECT_TRUE(WinIsWindow(hab_, first_popup));
}

}  // namespace
