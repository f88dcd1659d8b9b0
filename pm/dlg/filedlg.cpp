// The standard file dialog: a dialog built in code with the standard control
// ids, WinDefFileDlgProc as the default behind the caller's procedure, and
// the decisions of filedlg_model over the file system of filedlg_fs.
//
// The dialog's own state lives in a table by window handle rather than in a
// window word: QWL_USER carries the FILEDLG, where dialog procedures look
// for it.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dlg/dialog.h"
#include "dlg/filedlg_fs.h"
#include "dlg/filedlg_model.h"
#include "pm/ctl_combo.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/filedlg.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::dlg {
namespace {

using filedlg::Decision;
using filedlg::DirItem;
using filedlg::Kind;
using filedlg::Place;

// State of one dialog. WinFileDlg makes it, t_starting holds it until WM_INITDLG, then g_dialogs
// owns it until WM_DESTROY. The helpers take it by reference, and such a reference holds only
// while the map keeps the entry.
struct FileDialog {
  // The caller's structure, not owned. finish writes the result into it, so for a modeless dialog
  // it must outlive the call of WinFileDlg.
  PFILEDLG fd = nullptr;
  filedlg::FileSystem* fs = nullptr;
  bool save = false;
  bool modeless = false;
  Place place;
  std::string pattern = "*";
  // Item i of the directory list goes to dir_items[i].place, so fill_lists rebuilds both together.
  std::vector<DirItem> dir_items;
  std::vector<char> drives;  // the drive list's items, in order
  bool filling = false;      // our own changes to the lists, not the user's
};

// Guards the map, not the states in it. It is never held while a message is sent, since the
// handler would come back through dialog_of and lock it again.
std::mutex g_mu;
std::map<HWND, std::unique_ptr<FileDialog>> g_dialogs;
// Made by WinFileDlg, taken over by WM_INITDLG once the window exists.
thread_local std::unique_ptr<FileDialog> t_starting;

// The map keeps ownership. Null means the window is no file dialog, has not had its WM_INITDLG
// yet, or is already gone.
FileDialog* dialog_of(HWND hwnd) {
  std::lock_guard lk(g_mu);
  auto it = g_dialogs.find(hwnd);
  return it == g_dialogs.end() ? nullptr : it->second.get();
}

// The result is signed so that the negative answer for "no selection" reaches the callers' tests
// for i < 0.
LONG send_long(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}

// Going through ULONG keeps the bit pattern of negative values such as LIT_END.
MPARAM lp(LONG v) {
  return MPFROMLONG(static_cast<ULONG>(v));
}

HWND item(HWND dlg, ULONG id) {
  return WinWindowFromID(dlg, id);
}

std::string field_text(HWND dlg) {
  // Zeroed first, so a query that copies nothing gives an empty string, which decide takes as
  // Kind::nothing.
  char buf[CCHMAXPATH * 2] = {};
  WinQueryWindowText(item(dlg, DID_FILENAME_ED), sizeof buf, buf);
  return buf;
}

void set_field(HWND dlg, const std::string& text) {
  HWND ed = item(dlg, DID_FILENAME_ED);
  WinSetWindowText(ed, text.c_str());
  // Selects the whole text, so the next character typed replaces it.
  WinSendMsg(ed, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), nullptr);
}

// ---- The layout -------------------------------------------------------------------

constexpr LONG kWidth = 440;
// Window coordinates count up from the bottom edge: the buttons at y 12 are lowest and the name
// label at y 270 is at the top.
constexpr LONG kHeight = 330;

ControlDef control(const char* cls, const char* text, ULONG id, LONG x, LONG y, LONG cx, LONG cy,
                   ULONG style) {
  ControlDef c;
  c.cls = cls;
  c.text = text;
  c.id = id;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  c.style = style | WS_VISIBLE;
  return c;
}

// Controls in Tab order; the labels sit just before what they name, so a
// label's mnemonic leads to its control.
DialogDef file_dialog_def() {
  DialogDef d;
  d.id = DID_FILE_DIALOG;
  d.cx = kWidth;
  d.cy = kHeight;
  d.fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  d.style = FS_DLGBORDER;
  constexpr ULONG text = SS_TEXT | DT_LEFT | DT_VCENTER | DT_MNEMONIC;
  // The combo box's height includes its drop-down list: from y 70 it reaches 220, just under its
  // label at 222, and the dropped list overlaps the file list.
  d.controls = {
      control(WC_STATIC, "File ~name:", DID_FILENAME_TXT, 12, 270, 200, 16, text),
      control(WC_ENTRYFIELD, "", DID_FILENAME_ED, 12, 248, 414, 20,
              ES_MARGIN | ES_AUTOSCROLL | WS_TABSTOP | WS_GROUP),
      control(WC_STATIC, "Dri~ve:", DID_DRIVE_TXT, 12, 222, 150, 16, text),
      control(WC_COMBOBOX, "", DID_DRIVE_CB, 12, 70, 150, 150,
              CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP),
      control(WC_STATIC, "~File:", DID_FILES_TXT, 12, 174, 200, 16, text),
      control(WC_LISTBOX, "", DID_FILES_LB, 12, 52, 200, 120, WS_TABSTOP | WS_GROUP),
      control(WC_STATIC, "~Directory:", DID_DIRECTORY_TXT, 226, 174, 200, 16, text),
      control(WC_LISTBOX, "", DID_DIRECTORY_LB, 226, 52, 200, 120, WS_TABSTOP | WS_GROUP),
      control(WC_BUTTON, "OK", DID_OK_PB, 12, 12, 86, 28,
              BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP),
      control(WC_BUTTON, "Cancel", DID_CANCEL_PB, 106, 12, 86, 28, BS_PUSHBUTTON | WS_TABSTOP),
      control(WC_BUTTON, "Help", DID_HELP_PB, 340, 12, 86, 28,
              BS_PUSHBUTTON | BS_HELP | BS_NOPOINTERFOCUS | WS_TABSTOP),
  };
  // Index 1 is the name field, so this must follow any change of order above. The limit leaves one
  // byte for the terminating zero.
  d.controls[1].limit = static_cast<USHORT>(CCHMAXPATH - 1);
  return d;
}

// ---- Filling the lists ------------------------------------------------------------

std::string indent(int depth) {
  return std::string(static_cast<size_t>(depth) * 2, ' ');
}

void fill_drives(HWND dlg, FileDialog& st) {
  HWND cb = item(dlg, DID_DRIVE_CB);
  st.filling = true;
  WinSendMsg(cb, LM_DELETEALL, nullptr, nullptr);
  st.drives.clear();
  ULONG map = st.fs->drives();
  // Item numbers count only the drives that exist. With bits 0, 2 and 3 set, the items are A:, C:
  // and D:, and item 2 leads to 'D' through st.drives.
  for (int i = 0; i < 26; ++i) {
    if (!(map & (1u << i))) continue;
    char d = static_cast<char>('A' + i);
    char text[3] = {d, ':', 0};
    WinSendMsg(cb, LM_INSERTITEM, lp(LIT_END), text);
    st.drives.push_back(d);
  }
  st.filling = false;
}

void show_drive(HWND dlg, FileDialog& st) {
  auto it = std::find(st.drives.begin(), st.drives.end(), st.place.drive);
  if (it == st.drives.end()) return;
  // Selecting an item from code can notify the dialog as a user's choice does; the flag makes
  // control_message ignore it.
  st.filling = true;
  WinSendMsg(item(dlg, DID_DRIVE_CB), LM_SELECTITEM, lp(static_cast<LONG>(it - st.drives.begin())),
             MPFROMLONG(TRUE));
  st.filling = false;
}

// Lists the current place by the current pattern, asking the dialog
// procedure about every file.
void fill_lists(HWND dlg, FileDialog& st) {
  filedlg::Listing listing;
  // When the place cannot be read the listing comes back empty, so the dialog still shows the
  // chain of parents to leave by, and no files.
  filedlg::list_place(*st.fs, st.place, st.pattern, listing);
  st.filling = true;
  HWND dirs = item(dlg, DID_DIRECTORY_LB);
  WinEnableWindowUpdate(dirs, FALSE);
  WinSendMsg(dirs, LM_DELETEALL, nullptr, nullptr);
  st.dir_items = filedlg::directory_items(st.place, listing.dirs);
  for (const DirItem& d : st.dir_items) {
    std::string t = indent(d.depth) + d.text;
    WinSendMsg(dirs, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(t.c_str()));
  }
  // Item 0 is the root, so the current directory's index equals its depth. For C:\A\B\C it is 3,
  // and the list scrolls to item 1, keeping two parents in view above it.
  LONG here = static_cast<LONG>(st.place.dirs.size());
  WinSendMsg(dirs, LM_SELECTITEM, lp(here), MPFROMLONG(TRUE));
  WinSendMsg(dirs, LM_SETTOPINDEX, lp(std::max<LONG>(0, here - 2)), nullptr);
  WinEnableWindowUpdate(dirs, TRUE);

  HWND files = item(dlg, DID_FILES_LB);
  WinEnableWindowUpdate(files, FALSE);
  WinSendMsg(files, LM_DELETEALL, nullptr, nullptr);
  st.filling = false;
  // The names already match the pattern. FDM_FILTER goes through the window, so the caller's
  // procedure sees each one first and can leave it out by answering FALSE; WinDefFileDlgProc keeps
  // them all.
  for (const std::string& f : listing.files) {
    // The dialog procedure may do anything meanwhile; look the dialog up again.
    if (LONGFROMMR(WinSendMsg(dlg, FDM_FILTER, const_cast<char*>(f.c_str()), nullptr)) == FALSE)
      continue;
    WinSendMsg(files, LM_INSERTITEM, lp(LIT_END), const_cast<char*>(f.c_str()));
  }
  WinEnableWindowUpdate(files, TRUE);

  std::string label = "~Directory: " + filedlg::place_text(st.place);
  WinSetWindowText(item(dlg, DID_DIRECTORY_TXT), label.c_str());
  show_drive(dlg, st);
}

void go_to(HWND dlg, FileDialog& st, const Place& p) {
  st.place = p;
  fill_lists(dlg, st);
}

// ---- Choosing ---------------------------------------------------------------------

USHORT error_code(filedlg::Error e) {
  switch (e) {
    case filedlg::Error::no_drive:
      return FDS_ERR_DRIVE;
    case filedlg::Error::path_not_found:
      return FDS_ERR_PATH;
    case filedlg::Error::file_not_found:
      return FDS_ERR_FILE_NOT_FOUND;
    case filedlg::Error::too_long:
      return FDS_ERR_TOO_LONG;
    // Both leave the switch for the general code below; every other error has returned its own.
    case filedlg::Error::invalid_name:
    case filedlg::Error::none:
      break;
  }
  return FDS_ERR_INVALID_NAME;
}

const char* error_text(USHORT code) {
  switch (code) {
    case FDS_ERR_DRIVE:
      return "The drive does not exist.";
    case FDS_ERR_PATH:
      return "The path does not exist.";
    case FDS_ERR_FILE_NOT_FOUND:
      return "The file does not exist.";
    case FDS_ERR_TOO_LONG:
      return "The file name is too long.";
    default:
      return "The file name is not valid.";
  }
}

void report(HWND dlg, USHORT code) {
  // A nonzero answer means the caller's procedure has dealt with the error itself.
  // WinDefFileDlgProc answers 0, which brings up the message box under the dialog's own title.
  if (LONGFROMMR(WinSendMsg(dlg, FDM_ERROR, MPFROMSHORT(code), nullptr)) != 0) return;
  char title[128] = {};
  WinQueryWindowText(dlg, sizeof title, title);
  WinMessageBox(HWND_DESKTOP, dlg, error_text(code), title, 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

void finish(HWND dlg, FileDialog& st, ULONG result) {
  // Stored before the dismissal. For a modeless dialog this is where the caller's structure gets
  // its answer, as WinFileDlg has returned long before.
  st.fd->lReturn = static_cast<LONG>(result);
  WinDismissDlg(dlg, result);
}

// OK, Enter in the name field, or a file chosen in the file list.
void accept(HWND dlg, FileDialog& st, const std::string& text) {
  Decision d = filedlg::decide(*st.fs, st.place, text, st.save);
  switch (d.kind) {
    case Kind::nothing:
      return;
    case Kind::filter:
      // The pattern stays in force for later moves: after "*.TXT" is typed, choosing another
      // directory lists its *.TXT files too.
      st.pattern = d.pattern;
      go_to(dlg, st, d.dir);
      set_field(dlg, st.pattern);
      return;
    case Kind::change_dir:
      go_to(dlg, st, d.dir);
      // The typed path has been used up, so the field goes back to showing the pattern.
      set_field(dlg, st.pattern);
      return;
    case Kind::error:
      report(dlg, error_code(d.error));
      return;
    case Kind::file:
      break;
  }
  std::string full = filedlg::full_path(d.dir, d.name);
  // The caller's procedure may refuse the file with FALSE, which leaves the dialog open and
  // szFullFile untouched.
  if (LONGFROMMR(WinSendMsg(dlg, FDM_VALIDATE, const_cast<char*>(full.c_str()),
                            MPFROM2SHORT(DID_FILENAME_ED, 0))) == FALSE)
    return;
  // That procedure may also have destroyed the dialog, and st with it. Only the address of st is
  // compared here; nothing is read through it until the map confirms it.
  FileDialog* again = dialog_of(dlg);
  if (again != &st) return;
  // Copies at most CCHMAXPATH - 1 bytes, so the terminating zero always lands inside szFullFile.
  size_t n = std::min<size_t>(full.size(), CCHMAXPATH - 1);
  std::memcpy(st.fd->szFullFile, full.data(), n);
  st.fd->szFullFile[n] = 0;
  // Must come before finish, and makes this directory the place where initialise starts the next
  // dialog.
  st.fs->set_current(d.dir);
  finish(dlg, st, DID_OK);
}

// ---- Start ------------------------------------------------------------------------

void initialise(HWND dlg, FileDialog& st) {
  PFILEDLG fd = st.fd;
  const char* title = fd->pszTitle != nullptr ? fd->pszTitle : (st.save ? "Save As" : "Open");
  WinSetWindowText(dlg, title);
  // A caller's own template may lack any of these controls, hence the test of each handle.
  if (HWND ok = item(dlg, DID_OK_PB))
    WinSetWindowText(ok, fd->pszOKButton != nullptr ? fd->pszOKButton : "OK");
  if (HWND help = item(dlg, DID_HELP_PB); help != NULLHANDLE && !(fd->fl & FDS_HELPBUTTON)) {
    WinShowWindow(help, FALSE);
    WinEnableWindow(help, FALSE);
  }
  // When saving, the list is greyed and only shows which names are taken, unless the caller asks
  // for it to be enabled.
  if (HWND files = item(dlg, DID_FILES_LB);
      files != NULLHANDLE && st.save && !(fd->fl & FDS_ENABLEFILELB))
    WinEnableWindow(files, FALSE);
  if (HWND ed = item(dlg, DID_FILENAME_ED))
    WinSendMsg(ed, EM_SETTEXTLIMIT, MPFROMSHORT(CCHMAXPATH - 1), nullptr);

  st.place = st.fs->current();
  fill_drives(dlg, st);
  // The buffer comes from the caller and is read as a string next, so it is made to end within its
  // bounds.
  fd->szFullFile[CCHMAXPATH - 1] = 0;
  std::string initial = fd->szFullFile;
  std::string field;
  // Passes save as true even for an Open dialog: the starting name is only a proposal, so one that
  // does not exist yet goes into the field instead of counting as an error.
  Decision d = filedlg::decide(*st.fs, st.place, initial, true);
  switch (d.kind) {
    case Kind::filter:
      // Sets the place directly instead of calling go_to, since the lists are filled once after
      // the switch.
      st.place = d.dir;
      st.pattern = d.pattern;
      field = d.pattern;
      break;
    case Kind::change_dir:
      st.place = d.dir;
      break;
    case Kind::file:
      st.place = d.dir;
      field = d.name;
      break;
    case Kind::error:
      // An unusable starting name is shown as given, without a message, and the lists stay at the
      // current directory.
      field = initial;
      break;
    case Kind::nothing:
      break;
  }
  fill_lists(dlg, st);
  set_field(dlg, field);
  WinSetFocus(HWND_DESKTOP, item(dlg, DID_FILENAME_ED));
}

void place_dialog(HWND dlg, HWND parent, const FILEDLG& fd) {
  SWP swp{};
  WinQueryWindowPos(dlg, &swp);
  LONG x = fd.x, y = fd.y;
  if (fd.fl & FDS_CENTER) {
    // Centres on the screen unless there is a real parent. A 440 by 330 dialog on a 1024 by 768
    // screen goes to x = 292, y = 219.
    RECTL pr{0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
             WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)};
    if (parent != HWND_DESKTOP && parent != NULLHANDLE) WinQueryWindowRect(parent, &pr);
    x = (pr.xRight - pr.xLeft - swp.cx) / 2;
    y = (pr.yTop - pr.yBottom - swp.cy) / 2;
  }
  // With SWP_MOVE alone, the zero size and HWND_TOP have no effect.
  WinSetWindowPos(dlg, HWND_TOP, x, y, 0, 0, SWP_MOVE);
}

MRESULT control_message(HWND dlg, FileDialog& st, USHORT id, USHORT code) {
  // Notifications caused by filling the lists must not be taken for choices, or refilling would
  // start further moves.
  if (st.filling) return nullptr;
  switch (id) {
    case DID_FILES_LB: {
      HWND files = item(dlg, DID_FILES_LB);
      LONG i = send_long(files, LM_QUERYSELECTION, lp(LIT_FIRST));
      // Selecting a file only copies its name to the field; Enter or a double click also accepts
      // it, as OK would.
      if (i < 0 || (code != LN_SELECT && code != LN_ENTER)) break;
      char name[CCHMAXPATH] = {};
      WinSendMsg(files, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof name), name);
      set_field(dlg, name);
      if (code == LN_ENTER) accept(dlg, st, name);
      break;
    }
    case DID_DIRECTORY_LB: {
      if (code != LN_ENTER) break;
      LONG i = send_long(item(dlg, DID_DIRECTORY_LB), LM_QUERYSELECTION, lp(LIT_FIRST));
      if (i < 0 || static_cast<size_t>(i) >= st.dir_items.size()) break;
      // A copy, because go_to rebuilds dir_items and would destroy a place referred to inside it.
      Place p = st.dir_items[static_cast<size_t>(i)].place;
      go_to(dlg, st, p);
      break;
    }
    case DID_DRIVE_CB: {
      HWND cb = item(dlg, DID_DRIVE_CB);
      // A selection made while the list is showing is passed over, so moving through the open list
      // does not read each drive on the way.
      if (code != CBN_LBSELECT || send_long(cb, CBM_ISLISTSHOWING) != FALSE) break;
      LONG i = send_long(cb, LM_QUERYSELECTION, lp(LIT_FIRST));
      if (i < 0 || static_cast<size_t>(i) >= st.drives.size()) break;
      char drive = st.drives[static_cast<size_t>(i)];
      // Choosing the drive already shown keeps the directory; going on would jump to that drive's
      // current directory.
      if (drive == st.place.drive) break;
      Place p;
      if (!st.fs->current_of(drive, p)) {
        report(dlg, FDS_ERR_DRIVE);
        // The place has not changed, so the combo box is set back to its drive.
        show_drive(dlg, st);
        break;
      }
      go_to(dlg, st, p);
      break;
    }
    default:
      break;
  }
  return nullptr;
}

}  // namespace

}  // namespace pm::dlg

using namespace pm::dlg;

MRESULT WinDefFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Takes over the waiting state once per window. A caller's procedure has to pass WM_INITDLG on
  // to here, or WinFileDlg gives the dialog up.
  if (msg == WM_INITDLG && t_starting != nullptr && dialog_of(hwnd) == nullptr) {
    // Taken before the move below empties t_starting; the object stays at the same address in the
    // map.
    FileDialog* st = t_starting.get();
    {
      std::lock_guard lk(g_mu);
      g_dialogs[hwnd] = std::move(t_starting);
    }
    WinSetWindowPtr(hwnd, QWL_USER, st->fd);
    initialise(hwnd, *st);
    return MRFROMLONG(TRUE);  // the name field has the focus already
  }
  FileDialog* st = dialog_of(hwnd);
  // Before WM_INITDLG and after WM_DESTROY there is no state, and the window acts as a plain
  // dialog.
  if (st == nullptr) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK_PB:
          accept(hwnd, *st, field_text(hwnd));
          return nullptr;
        case DID_CANCEL_PB:
          finish(hwnd, *st, DID_CANCEL);
          return nullptr;
        default:
          break;
      }
      break;
    case WM_CONTROL:
      return control_message(hwnd, *st, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
    case FDM_FILTER:
    case FDM_VALIDATE:
      return MRFROMLONG(TRUE);
    case FDM_ERROR:
      return MRFROMLONG(0);
    case WM_DESTROY: {
      // The default handling runs while the state is still in the map.
      MRESULT r = WinDefDlgProc(hwnd, msg, mp1, mp2);
      // Declared outside the lock's scope, so the state is destroyed after g_mu is released.
      std::unique_ptr<FileDialog> gone;
      {
        std::lock_guard lk(g_mu);
        auto it = g_dialogs.find(hwnd);
        if (it != g_dialogs.end()) {
          gone = std::move(it->second);
          g_dialogs.erase(it);
        }
      }
      return r;
    }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Runs a modal dialog to its end, or returns a modeless one as soon as it is shown. NULLHANDLE
// means failure; Cancel is told by lReturn, not by the handle.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild) {
  if (pfild == nullptr) return NULLHANDLE;
  if (pfild->cbSize != sizeof(FILEDLG) && pfild->cbSize != FILEDLG_CB_ORIGINAL) return NULLHANDLE;
  pfild->lReturn = 0;
  pfild->lSRC = 0;

  auto st = std::make_unique<FileDialog>();
  st->fd = pfild;
  st->fs = &filedlg::dos_file_system();
  // With both flags given, FDS_OPEN_DIALOG wins.
  st->save = (pfild->fl & FDS_SAVEAS_DIALOG) != 0 && !(pfild->fl & FDS_OPEN_DIALOG);
  st->modeless = (pfild->fl & FDS_MODELESS) != 0;
  // Kept to recognise the state after its ownership has moved; until the check below it serves
  // only as an address.
  FileDialog* raw = st.get();
  // A hook may open another file dialog in its WM_INITDLG before passing it
  // on; the outer dialog's state waits for it here.
  std::unique_ptr<FileDialog> outer = std::move(t_starting);
  t_starting = std::move(st);
  PFNWP proc = pfild->pfnDlgProc != nullptr ? pfild->pfnDlgProc : WinDefFileDlgProc;
  HWND dlg = NULLHANDLE;
  if ((pfild->fl & FDS_CUSTOM) && pfild->usDlgId != 0)
    dlg = WinLoadDlg(hwndParent, hwndOwner, proc, pfild->hMod, pfild->usDlgId, pfild);
  else
    dlg = create_dialog(file_dialog_def(), hwndParent, hwndOwner, proc, pfild);
  t_starting = std::move(outer);  // ours is gone unless WM_INITDLG never came
  // A window whose state is not ours never got through WinDefFileDlgProc's start, so it is
  // destroyed and reported as FDS_ERR_DIALOG.
  if (dlg == NULLHANDLE || dialog_of(dlg) != raw) {
    if (dlg != NULLHANDLE) WinDestroyWindow(dlg);
    pfild->lSRC = FDS_ERR_DIALOG;
    return NULLHANDLE;
  }
  place_dialog(dlg, hwndParent, *pfild);
  // From here on a modeless dialog's state belongs to the map until WM_DESTROY.
  if (raw->modeless) {
    WinShowWindow(dlg, TRUE);
    return dlg;
  }
  ULONG result = WinProcessDlg(dlg);
  WinDestroyWindow(dlg);
  {
    // In case the dialog procedure kept WM_DESTROY from WinDefFileDlgProc.
    std::lock_guard lk(g_mu);
    g_dialogs.erase(dlg);
  }
  // The caller's procedure can dismiss the dialog with some other result, which counts as failure.
  if (result != DID_OK && result != DID_CANCEL) return NULLHANDLE;
  // Set again because a dismissal by the caller's procedure does not pass through finish.
  pfild->lReturn = static_cast<LONG>(result);
  // The window is already destroyed; the handle only says that lReturn holds the answer.
  return dlg;
}
