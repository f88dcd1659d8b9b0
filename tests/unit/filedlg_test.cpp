// The standard file dialog over the real DOS services, on a directory made
// for each test: the name field filters, changes directory and chooses;
// OK gives the full DOS path, Esc cancels; the dialog procedure hears every
// message before the default one; the controls have their standard ids.
//
// WinFileDlg runs its modal loop on the test thread; a driver thread waits
// for the dialog, types and reads the controls through sent messages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/builtin.h"
#include "dos/drives.h"
#include "dos/path.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_listbox.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/dosfile.h"
#include "pm/filedlg.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;

// A message sent to another thread's window returns only when that thread has handled it, so a
// call from the driver thread relies on the dialog's loop still running.
LONG send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}

std::string text_of(HWND hwnd) {
  // Zeroed first, so a query that writes nothing gives an empty string.
  char buf[CCHMAXPATH] = {};
  WinQueryWindowText(hwnd, sizeof buf, buf);
  return buf;
}

// Serves any window that answers the LM_ messages. The buffer is cleared for each item, so a
// failed query shows up as an empty string and not as the text of the item before it.
std::vector<std::string> items(HWND lb) {
  std::vector<std::string> v;
  LONG n = send(lb, LM_QUERYITEMCOUNT);
  for (LONG i = 0; i < n; ++i) {
    char buf[CCHMAXPATH] = {};
    send(lb, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof buf), buf);
    v.push_back(buf);
  }
  return v;
}

// The system's own classes come back as a number sign and digits: the tests expect "#6" for the
// name field and "#2" for the drive box.
std::string class_of(HWND hwnd) {
  char buf[16] = {};
  WinQueryClassName(hwnd, sizeof buf, buf);
  return buf;
}

// ASSERT_GE leaves only this function, which must return void for it; the caller goes on after a
// failure.
void touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// What the dialog procedure of a test saw and does.
struct Hook {
  // Guards `msgs` alone.
  std::mutex mu;
  std::vector<ULONG> msgs;
  // Set by the dialog's thread and polled by the driver thread, hence atomic. Zero means that no
  // dialog has been announced yet.
  std::atomic<HWND> dlg{0};
  // At WM_INITDLG, before the default procedure ran.
  std::string field_class_at_init;
  std::string field_text_at_init;
  PVOID user_at_init = reinterpret_cast<PVOID>(1);
  PVOID mp2_at_init = nullptr;
  // Returning true ends the message with the value left in the result; returning false, or leaving
  // this empty, passes the message on to the default procedure. It runs on the dialog's thread,
  // not on the driver's.
  std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT*)> answer;
};
// A dialog procedure gets no pointer to the fixture, so it finds its hook here. SetUp sets it
// before any dialog can open, and there is room for one fixture at a time.
Hook* g_hook = nullptr;

MRESULT EXPENTRY hook_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Hook& h = *g_hook;
  {
    // Held for the push only. The default procedure can send further messages that come back into
    // hook_proc on the same thread, and a std::mutex locked twice by one thread is undefined
    // behaviour.
    std::lock_guard lk(h.mu);
    h.msgs.push_back(msg);
  }
  if (msg == WM_INITDLG) {
    HWND ed = WinWindowFromID(hwnd, DID_FILENAME_ED);
    h.field_class_at_init = class_of(ed);
    h.field_text_at_init = text_of(ed);
    h.user_at_init = WinQueryWindowPtr(hwnd, QWL_USER);
    h.mp2_at_init = mp2;
    // Stored last, so whoever sees a handle here can rely on the values recorded above it.
    h.dlg = hwnd;
  }
  // An answer that returns true without setting a result gives a null one, as the refused OK in
  // TheHookHearsEverythingFirst does.
  MRESULT r = nullptr;
  if (h.answer && h.answer(hwnd, msg, mp1, mp2, &r)) return r;
  return WinDefFileDlgProc(hwnd, msg, mp1, mp2);
}

class FileDlgTest : public WinTest {
 protected:
  void SetUp() override {
    // Must come first: the registrations below use the `hab_` of the base fixture.
    WinTest::SetUp();
    // Named here so the controls are linked in whatever the platform's
    // start-up registers by itself.
    pm::ctl::register_frame_classes(hab_);
    pm::ctl::register_static_class(hab_);
    pm::ctl::register_button_class(hab_);
    pm::ctl::register_entryfield_class(hab_);
    pm::ctl::register_combobox_class(hab_);
    g_hook = &hook_;
    // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer,
    // and `tmpl` holds the real path afterwards.
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/pm-filedlg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    native_ = tmpl;
    for (const char* f : {"Q.EXE", "q.txt", "list.LST", "other.mp3", "notes.TXT", "qq.exe"})
      touch(native_ + "/" + f);
    ASSERT_EQ(mkdir((native_ + "/Lists").c_str(), 0755), 0);
    touch(native_ + "/Lists/a.lst");
    // The same directory under two names: `native_` is for making and removing files, `dos_` for
    // what goes into the dialog and what is expected back.
    dos_ = pm::dos::to_dos(native_);
    owner_ = make_window(HWND_DESKTOP, 50, 50, 300, 200);
    fd_ = FILEDLG{};
    // WinFileDlg turns down a record with a wrong size, as ABadRecordShowsNothing checks, so this
    // has to be set again whenever the record is cleared.
    fd_.cbSize = sizeof(FILEDLG);
    fd_.fl = FDS_OPEN_DIALOG | FDS_CENTER;
    fd_.pfnDlgProc = hook_proc;
  }

  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so the rest of the teardown runs even if the
    // removal fails.
    std::filesystem::remove_all(native_, ec);
    g_hook = nullptr;
    WinTest::TearDown();
  }

  void set_initial(const std::string& s) {
    // Cuts an overlong text to the field and still ends it with a null.
    std::snprintf(fd_.szFullFile, sizeof fd_.szFullFile, "%s", s.c_str());
  }

  // Runs the dialog; `script` runs on a driver thread once the dialog shows.
  HWND run(std::function<void(HWND)> script) {
    std::atomic<bool> done{false};
    std::thread driver([this, script, &done] {
      // Waits 10 seconds at most (2000 times 5 ms). The handle alone is not enough, as the hook
      // stores it during WM_INITDLG, before the default procedure has filled the controls.
      for (int i = 0; i < 2000 && (hook_.dlg == 0 || !WinIsWindowVisible(hook_.dlg)); ++i)
        DosSleep(5);
      PmTestWaitIdle(5000);
      HWND dlg = hook_.dlg;
      // If no dialog came up, the script is skipped; its results keep their starting values and
      // the test's own checks then fail.
      if (dlg != 0) script(dlg);
      // Whatever the script did, the dialog must end for the test to end:
      // Esc cancels it, Enter closes a message box that a failure opened.
      for (int i = 0; i < 20 && WinIsWindow(0, dlg) && WinIsWindowVisible(dlg); ++i) {
        // Even rounds send Esc and odd ones Enter, 20 keys at most. A dialog that the script has
        // already closed gets none, so its result stands; one left open ends as DID_CANCEL.
        PmTestKey(i % 2 == 0 ? VK_ESC : VK_NEWLINE, 0, 0);
        PmTestWaitIdle(2000);
      }
      done = true;
    });
    HWND r = WinFileDlg(HWND_DESKTOP, owner_, &fd_);
    // The script's last input may still be on its way once the dialog has
    // ended; routing it asks this thread's windows, which must answer.
    pmtest::pump_until(
        hab_, [&] { return done.load(); }, std::chrono::seconds(120));
    // The driver holds a reference to `done`, a local of this function, so it must have finished
    // before run() returns. It also means that the variables a script filled can be read without a
    // lock afterwards.
    driver.join();
    return r;
  }

  static void type(HWND dlg, const char* text) {
    HWND ed = WinWindowFromID(dlg, DID_FILENAME_ED);
    WinSetFocus(HWND_DESKTOP, ed);
    // Selects the whole text, so that typing replaces it. Otherwise "q.exe" would be added to the
    // "q.*" already in the field.
    WinSendMsg(ed, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), nullptr);
    PmTestType(text);
    PmTestWaitIdle(5000);
  }

  static void key(USHORT vk, ULONG keys = 0) {
    PmTestKey(vk, 0, keys);
    // Waits until the key has been dealt with, so the script can read the controls straight after
    // the call.
    PmTestWaitIdle(5000);
  }

  static std::vector<std::string> files(HWND dlg) {
    return items(WinWindowFromID(dlg, DID_FILES_LB));
  }

  std::string current_dir() {
    ULONG disk = 0, map = 0;
    DosQueryCurrentDisk(&disk, &map);
    BYTE buf[CCHMAXPATH] = {};
    ULONG cb = sizeof buf;
    DosQueryCurrentDir(0, buf, &cb);
    // Disks count from 1, so 3 gives 'A' + 2 = 'C'. DosQueryCurrentDir leaves out the drive and
    // the first backslash, so both are put in front; in a root the buffer is empty and the result
    // is "C:\".
    return std::string{static_cast<char>('A' + disk - 1), ':', '\\'} + reinterpret_cast<char*>(buf);
  }

  Hook hook_;
  std::string native_, dos_;
  HWND owner_ = 0;
  // Both input and output: WinFileDlg leaves its outcome in `lReturn` and `szFullFile`, which the
  // tests read after run().
  FILEDLG fd_{};
};

TEST_F(FileDlgTest, PatternFiltersAndAChosenFileComesBackAsItsFullPath) {
  // One string sets both the starting directory and the filter: the part behind the last backslash
  // is the pattern.
  set_initial(dos_ + "\\q.*");
  std::vector<std::string> first;
  std::string field;
  HWND r = run([&](HWND dlg) {
    first = files(dlg);
    field = text_of(WinWindowFromID(dlg, DID_FILENAME_ED));
    type(dlg, "q.exe");
    key(VK_NEWLINE);
  });
  EXPECT_NE(r, 0u);
  EXPECT_EQ(first, (std::vector<std::string>{"Q.EXE", "q.txt"}));
  EXPECT_EQ(field, "q.*");
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_OK));
  // The name as the disk has it, behind the full DOS path.
  EXPECT_STREQ(fd_.szFullFile, (dos_ + "\\Q.EXE").c_str());
  // Choosing a file also leaves the process in that file's directory.
  EXPECT_EQ(current_dir(), dos_);
}

TEST_F(FileDlgTest, TypedPatternsFilterWithoutCaseAndEscCancels) {
  set_initial(dos_ + "\\*.lst");
  std::vector<std::string> lst, txt;
  std::string field;
  bool still_open = false;
  run([&](HWND dlg) {
    lst = files(dlg);
    type(dlg, "*.TXT");
    key(VK_NEWLINE);
    txt = files(dlg);
    field = text_of(WinWindowFromID(dlg, DID_FILENAME_ED));
    // Enter on a pattern only filters the list; the dialog must not take it as a choice and close.
    still_open = WinIsWindowVisible(dlg) != FALSE;
    key(VK_ESC);
  });
  EXPECT_EQ(lst, std::vector<std::string>{"list.LST"});
  EXPECT_EQ(txt, (std::vector<std::string>{"notes.TXT", "q.txt"}));
  EXPECT_EQ(field, "*.TXT");
  EXPECT_TRUE(still_open);
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_CANCEL));
  // After a cancel the record still holds the text it came with, not the "*.TXT" typed in between.
  EXPECT_STREQ(fd_.szFullFile, (dos_ + "\\*.lst").c_str());
}

TEST_F(FileDlgTest, ADirectoryNameChangesDirectoryAndKeepsThePattern) {
  set_initial(dos_ + "\\*.lst");
  std::vector<std::string> inside;
  std::string field, label;
  run([&](HWND dlg) {
    // The directory on disk is "Lists"; the label and the final path must show that spelling, not
    // the typed one.
    type(dlg, "lists");
    key(VK_NEWLINE);
    inside = files(dlg);
    field = text_of(WinWindowFromID(dlg, DID_FILENAME_ED));
    label = text_of(WinWindowFromID(dlg, DID_DIRECTORY_TXT));
    type(dlg, "A.LST");
    key(VK_NEWLINE);
  });
  EXPECT_EQ(inside, std::vector<std::string>{"a.lst"});
  // The typed directory name has been replaced by the pattern, which now filters the new
  // directory.
  EXPECT_EQ(field, "*.lst");
  EXPECT_NE(label.find(dos_ + "\\Lists"), std::string::npos) << label;
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_OK));
  EXPECT_STREQ(fd_.szFullFile, (dos_ + "\\Lists\\a.lst").c_str());
}

TEST_F(FileDlgTest, TheDirectoryListGoesUpAndTabReachesIt) {
  set_initial(dos_ + "\\Lists\\*.lst");
  std::vector<std::string> before, after;
  HWND focus_after_tabs = 0, dir_list = 0;
  run([&](HWND dlg) {
    dir_list = WinWindowFromID(dlg, DID_DIRECTORY_LB);
    before = files(dlg);
    for (int i = 0; i < 3; ++i) key(VK_TAB);  // name field, drives, files, directories
    focus_after_tabs = WinQueryFocus(HWND_DESKTOP);
    // The chain stands above the subdirectories in the list, so one step up from the current
    // directory is its parent. Enter then opens it.
    key(VK_UP);  // from "Lists" to its parent in the chain
    key(VK_NEWLINE);
    after = files(dlg);
  });
  EXPECT_EQ(before, std::vector<std::string>{"a.lst"});
  EXPECT_EQ(after, std::vector<std::string>{"list.LST"});
  ASSERT_NE(dir_list, 0u);
  EXPECT_EQ(focus_after_tabs, dir_list);
  // The script never closes the dialog, so this is the result of the Esc that run() sends at the
  // end.
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_CANCEL));
}

TEST_F(FileDlgTest, TheHookHearsEverythingFirst) {
  set_initial(dos_ + "\\q.*");
  // The hook keeps Q.EXE out of the list and refuses the first OK itself.
  int oks = 0;
  hook_.answer = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
    if (msg == FDM_FILTER && std::strcmp(static_cast<const char*>(mp1), "Q.EXE") == 0) {
      *r = MRFROMLONG(FALSE);
      return true;
    }
    // `oks++` is reached only when the message is an OK command, so other messages do not count.
    // The first OK is swallowed here; the second finds 1, falls through to the default procedure
    // and makes the final count 2.
    if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_OK && oks++ == 0) return true;
    return false;
  };
  std::vector<std::string> listed;
  bool open_after_first_ok = false;
  run([&](HWND dlg) {
    listed = files(dlg);
    type(dlg, "q.txt");
    key(VK_NEWLINE);
    open_after_first_ok = WinIsWindowVisible(dlg) != FALSE;
    key(VK_NEWLINE);
  });
  std::vector<ULONG> msgs;
  {
    std::lock_guard lk(hook_.mu);
    msgs = hook_.msgs;
  }
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.front(), WM_INITDLG);
  EXPECT_EQ(hook_.field_class_at_init, "#6");
  EXPECT_EQ(hook_.field_text_at_init, "");  // the default procedure had not run yet
  // mp2 of WM_INITDLG is the caller's own record, not a copy.
  EXPECT_EQ(hook_.mp2_at_init, &fd_);
  // "q.*" matches Q.EXE and q.txt; answering FDM_FILTER with FALSE drops the first of them.
  EXPECT_EQ(listed, std::vector<std::string>{"q.txt"});
  EXPECT_TRUE(open_after_first_ok);
  EXPECT_EQ(oks, 2);
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_OK));
  EXPECT_STREQ(fd_.szFullFile, (dos_ + "\\q.txt").c_str());
}

TEST_F(FileDlgTest, ControlsTitleAndPlaceFollowTheRecord) {
  set_initial(dos_ + "\\*.lst");
  fd_.pszTitle = const_cast<PSZ>("Locate q.exe");
  fd_.pszOKButton = const_cast<PSZ>("~OK");
  PMTESTWINDOW field{}, ok{}, drives{}, self{};
  PVOID user = nullptr;
  run([&](HWND dlg) {
    PmTestQueryWindow(WinWindowFromID(dlg, DID_FILENAME_ED), &field);
    PmTestQueryWindow(WinWindowFromID(dlg, DID_OK_PB), &ok);
    PmTestQueryWindow(WinWindowFromID(dlg, DID_DRIVE_CB), &drives);
    PmTestQueryWindow(dlg, &self);
    user = WinQueryWindowPtr(dlg, QWL_USER);
    PmTestScreenshot(dlg, "filedlg_open.png");
  });
  EXPECT_EQ(field.className, "#6");
  EXPECT_EQ(ok.text, "~OK");
  EXPECT_EQ(drives.className, "#2");
  EXPECT_EQ(self.text, "Locate q.exe");
  EXPECT_EQ(user, &fd_);
  // Centred on the 1024 x 768 screen.
  LONG cx = self.rect.xRight - self.rect.xLeft, cy = self.rect.yTop - self.rect.yBottom;
  // Integer division can lose half a pixel, hence the tolerance of 1: a width of 401 gives (1024 -
  // 401) / 2 = 311, not 311.5. The bottom edge is checked the same way, as y counts upwards from
  // the bottom of the screen.
  EXPECT_NEAR(self.rect.xLeft, (1024 - cx) / 2, 1);
  EXPECT_NEAR(self.rect.yBottom, (768 - cy) / 2, 1);
}

TEST_F(FileDlgTest, SaveAcceptsANewNameAndItsFileListFollowsTheFlag) {
  struct Case {
    ULONG extra;
    bool list_enabled;
  } cases[] = {{0, false}, {FDS_ENABLEFILELB, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    fd_ = FILEDLG{};
    fd_.cbSize = sizeof(FILEDLG);
    fd_.fl = FDS_SAVEAS_DIALOG | FDS_CENTER | c.extra;
    fd_.pfnDlgProc = hook_proc;
    // Forgets the dialog of the round before, so that the driver waits for the new one instead of
    // asking about a window that is gone.
    hook_.dlg = 0;
    set_initial(dos_ + "\\*.lst");
    // Starts as the opposite of what is expected, so a script that never ran cannot pass.
    bool enabled = !c.list_enabled;
    std::string title;
    run([&](HWND dlg) {
      enabled = WinIsWindowEnabled(WinWindowFromID(dlg, DID_FILES_LB)) != FALSE;
      title = text_of(dlg);
      type(dlg, "new.lst");
      key(VK_NEWLINE);
    });
    EXPECT_EQ(enabled, c.list_enabled);
    // The record's title is null here, so this is the dialog's own title for saving.
    EXPECT_EQ(title, "Save As");
    EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_OK));
    EXPECT_STREQ(fd_.szFullFile, (dos_ + "\\new.lst").c_str());
  }
}

TEST_F(FileDlgTest, AMissingFileInAnOpenDialogIsAnErrorForTheHook) {
  set_initial(dos_ + "\\*.lst");
  std::vector<USHORT> errors;
  hook_.answer = [&](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
    if (msg != FDM_ERROR) return false;
    // The low half of mp1 holds the error code. The script's two entries give one code each: a
    // missing file in a directory that exists, then a directory that does not.
    errors.push_back(SHORT1FROMMP(mp1));
    *r = MRFROMLONG(MBID_OK);  // handled: no message box
    return true;
  };
  bool still_open = false;
  run([&](HWND dlg) {
    type(dlg, "missing.lst");
    key(VK_NEWLINE);
    type(dlg, "nodir\\x.lst");
    key(VK_NEWLINE);
    still_open = WinIsWindowVisible(dlg) != FALSE;
  });
  EXPECT_EQ(errors, (std::vector<USHORT>{FDS_ERR_FILE_NOT_FOUND, FDS_ERR_PATH}));
  EXPECT_TRUE(still_open);
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_CANCEL));
}

TEST_F(FileDlgTest, ADoubleClickInTheFileListChooses) {
  set_initial(dos_ + "\\*.TXT");
  run([&](HWND dlg) {
    HWND lb = WinWindowFromID(dlg, DID_FILES_LB);
    RECTL rc;
    WinQueryWindowRect(lb, &rc);
    // The second row: "q.txt" after "notes.TXT".
    HPS hps = WinGetPS(lb);
    POINTL box[TXTBOX_COUNT];
    // The box of a single blank is enough to learn the height of a text line in the list's font.
    GpiQueryTextBox(hps, 1, " ", TXTBOX_COUNT, box);
    WinReleasePS(hps);
    LONG h = box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
    // y counts upwards, so the rows are measured down from the top: with a height of 100 and h =
    // 16 this gives 100 - 2 - 16 - 8 = 74, the middle of a second row that reaches from 82 down to
    // 66.
    PmTestClick(lb, 20, rc.yTop - 2 - h - h / 2, 1, TRUE);
    PmTestWaitIdle(5000);
  });
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_OK));
  EXPECT_STREQ(fd_.szFullFile, (dos_ + "\\q.txt").c_str());
}

TEST_F(FileDlgTest, ChoosingADriveGoesToItsCurrentDirectory) {
  setenv("PM_DRIVES", ("M=" + native_).c_str(), 1);
  // The variable takes effect through this call, so both must come before the dialog opens and
  // fills its drive list.
  pm::dos::reload_drives();
  set_initial(dos_ + "\\Lists\\*.lst");
  std::vector<std::string> drives, before, after;
  std::string label;
  run([&](HWND dlg) {
    HWND cb = WinWindowFromID(dlg, DID_DRIVE_CB);
    for (LONG i = 0; i < send(cb, LM_QUERYITEMCOUNT); ++i) {
      char buf[8] = {};
      send(cb, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof buf), buf);
      drives.push_back(buf);
    }
    before = files(dlg);
    WinSetFocus(HWND_DESKTOP, cb);
    PmTestWaitIdle(5000);
    key(VK_DOWN, KC_ALT);  // the popup list
    // Goes to the last entry, which is M: as long as the list ends with it; the check of
    // `drives.back()` below confirms that.
    key(VK_END);
    key(VK_NEWLINE);
    after = files(dlg);
    label = text_of(WinWindowFromID(dlg, DID_DIRECTORY_TXT));
    type(dlg, "list.lst");
    key(VK_NEWLINE);
  });
  // The environment and the drive table belong to the whole process, so M: is taken away again
  // before other tests run.
  unsetenv("PM_DRIVES");
  pm::dos::reload_drives();
  EXPECT_NE(std::find(drives.begin(), drives.end(), "C:"), drives.end());
  EXPECT_EQ(drives.back(), "M:");
  EXPECT_EQ(before, std::vector<std::string>{"a.lst"});
  EXPECT_EQ(after, std::vector<std::string>{"list.LST"});
  EXPECT_NE(label.find("M:\\"), std::string::npos) << label;
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_OK));
  // M: is mapped to the test directory itself, so list.LST lies in the root of M: and its path has
  // no directory part.
  EXPECT_STREQ(fd_.szFullFile, "M:\\list.LST");
}

TEST_F(FileDlgTest, ABadRecordShowsNothing) {
  fd_.cbSize = 12;
  // Called directly and without a driver: a refused record returns 0 at once, so there is no loop
  // to end.
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner_, &fd_), 0u);
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner_, nullptr), 0u);
  fd_.cbSize = FILEDLG_CB_ORIGINAL;
  set_initial(dos_ + "\\*.lst");
  // A cancelled dialog still returns non-zero. Zero means that none could be shown, and the user's
  // choice is told by `lReturn` alone.
  EXPECT_NE(run([](HWND) {}), 0u);
  EXPECT_EQ(fd_.lReturn, static_cast<LONG>(DID_CANCEL));
}

}  // namespace
