// The file dialog hook and the edit popup of the dialog's file name field.
// The dialogs, the field and the popup all live on the main thread; the
// atomics only keep a stray read from elsewhere well defined.
#include "controls/filedlg_hook.h"

#include <atomic>

#include "app/ids.h"
#include "app/state.h"
#include "controls/controls.h"
#include "pm/clipboard.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/filedlg.h"
#include "pm/win.h"

namespace {

// Loaded the first time it is needed and kept for the program's life.
std::atomic<HWND> g_edit_popup{0};
// For the clipboard, taken from the popup the first time its items are set.
std::atomic<HAB> g_clip_hab{0};

constexpr ULONG kPopupFlags =
    PU_POSITIONONITEM | PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD;
constexpr USHORT kSelectAllEnd = 32000;

void set_colour(HWND menu, ULONG id, BYTE red, BYTE green, BYTE blue) {
  BYTE rgb[3] = {blue, green, red};
  WinSetPresParam(menu, id, sizeof rgb, rgb);
}

HWND edit_popup(HWND field) {
  HWND menu = g_edit_popup.load();
  // Gone only when its thread's queue went away; a fresh one stands in.
  if (menu == 0 || !WinIsWindow(NULLHANDLE, menu)) {
    menu = WinLoadMenu(field, NULLHANDLE, kEditPopupMenuId);
    g_edit_popup.store(menu);
  }
  return menu;
}

void show_edit_popup(HWND field, MPARAM at) {
  HWND menu = edit_popup(field);
  if (menu == 0) return;
  AutoMenu3On(menu);
  // Disabled items show in red on the same grey.
  set_colour(menu, PP_MENUBACKGROUNDCOLOR, 204, 204, 204);
  set_colour(menu, PP_MENUDISABLEDBGNDCOLOR, 204, 204, 204);
  set_colour(menu, PP_MENUDISABLEDFGNDCOLOR, 255, 0, 0);
  WinPopupMenu(field, field, menu, static_cast<SHORT>(SHORT1FROMMP(at)),
               static_cast<SHORT>(SHORT2FROMMP(at)), kEditSelectAllItem, kPopupFlags);
}

void enable(HWND menu, USHORT id, bool on) {
  WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
             MPFROM2SHORT(MIA_DISABLED, on ? 0 : MIA_DISABLED));
}

bool clipboard_has_text() {
  const HAB hab = g_clip_hab.load();
  // A clipboard we cannot look into may still hold text: leave Paste to try.
  if (!WinOpenClipbrd(hab)) return true;
  ULONG info = 0;
  const bool text = WinQueryClipbrdFmtInfo(hab, CF_TEXT, &info) != FALSE;
  WinCloseClipbrd(hab);
  return text;
}

void set_item_states(HWND field, HWND menu) {
  if (g_clip_hab.load() == 0) g_clip_hab.store(WinQueryAnchorBlock(menu));
  const MRESULT sel = WinSendMsg(field, EM_QUERYSEL, nullptr, nullptr);
  const bool selection = SHORT1FROMMR(sel) != SHORT2FROMMR(sel);
  enable(menu, kEditCutItem, selection);
  enable(menu, kEditCopyItem, selection);
  enable(menu, kEditDeleteItem, selection);
  enable(menu, kEditPasteItem, clipboard_has_text());
  enable(menu, kEditSelectAllItem, WinQueryWindowTextLength(field) != 0);
}

// What each item of the edit popup asks of the field.
constexpr struct {
  USHORT item;
  ULONG msg;
  ULONG mp1;
} kEditCommands[] = {
    {kEditCutItem, EM_CUT, 0},
    {kEditCopyItem, EM_COPY, 0},
    {kEditPasteItem, EM_PASTE, 0},
    {kEditDeleteItem, EM_CLEAR, 0},
    {kEditSelectAllItem, EM_SETSEL, static_cast<ULONG>(kSelectAllEnd) << 16},
};

void run_command(HWND field, USHORT id) {
  for (const auto& c : kEditCommands) {
    if (c.item == id) WinSendMsg(field, c.msg, MPFROMLONG(c.mp1), nullptr);
  }
}

MRESULT EXPENTRY field_edit_proc(HWND field, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Read at every message: the field keeps its own previous procedure.
  auto previous = reinterpret_cast<PFNWP>(WinQueryWindowPtr(field, QWL_USER));
  switch (msg) {
    case WM_CONTEXTMENU:
      show_edit_popup(field, mp1);
      return MRFROMLONG(TRUE);
    case WM_BUTTON2DOWN:
      WinSetFocus(HWND_DESKTOP, field);
      break;
    case WM_INITMENU:
      set_item_states(field, HWNDFROMMP(mp2));
      break;
    case WM_COMMAND:
      run_command(field, SHORT1FROMMP(mp1));
      break;
    case WM_CONTROLPOINTER:
      // No list pointer loaded: the one offered.
      return g_app.ptr_list != 0 ? MRFROMLONG(g_app.ptr_list) : mp2;
    default:
      break;
  }
  return previous != nullptr ? previous(field, msg, mp1, mp2)
                             : WinDefWindowProc(field, msg, mp1, mp2);
}

void subclass_file_name_field(HWND dlg, ULONG id) {
  HWND field = WinWindowFromID(dlg, id);
  if (field == 0) return;
  PFNWP previous = WinSubclassWindow(field, field_edit_proc);
  // Subclassed twice, the field must never pass on to itself.
  if (previous != nullptr && previous != field_edit_proc)
    WinSetWindowPtr(field, QWL_USER, reinterpret_cast<PVOID>(previous));
  // The Playlist box reads the same pointer; a new one replaces the old only
  // once it has loaded, and the old goes so that dialogs do not pile them up.
  const HPOINTER old = g_app.ptr_list;
  const HPOINTER fresh = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kListPointerId);
  if (fresh == 0) return;
  g_app.ptr_list = fresh;
  if (old != 0 && old != WinQueryPointer(HWND_DESKTOP)) WinDestroyPointer(old);
}

}  // namespace

MRESULT EXPENTRY FileDlgHookProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    GRAB(WinWindowFromID(dlg, FID_TITLEBAR));
    subclass_file_name_field(dlg, DID_FILENAME_ED);
  }
  return WinDefFileDlgProc(dlg, msg, mp1, mp2);
}
