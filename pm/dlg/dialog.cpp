// The dialog manager: dialogs from templates, the modal loop, dismissal,
// the default dialog procedure with its keyboard interface, and the
// dialog item helpers.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dlg/dialog.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/win.h"
#include "win/resource.h"

namespace pm::dlg {
namespace {

// What the dialog manager keeps for a dialog. Kept by handle rather than
// in a window word so that a dialog procedure that swallows WM_DESTROY
// costs no more than one stale entry, dropped at the next creation.
struct Dialog {
  PFNWP frame_proc = nullptr;  // the frame's procedure, below the dialog procedure
  HWND proposal = 0;           // focus for WinProcessDlg when WM_INITDLG left it to us
  HWND focus_before = 0;       // given the focus back at dismissal
  HWND disabled_owner = 0;     // disabled by WinProcessDlg, enabled at dismissal
  bool dismissed = false;
  ULONG result = DID_ERROR;
  std::vector<HWND> order;  // the template's controls in template order
};

std::mutex g_mu;
std::unordered_map<HWND, Dialog> g_dialogs;

template <typename F>
bool with_dialog(HWND hwnd, F&& f) {
  std::lock_guard lk(g_mu);
  auto it = g_dialogs.find(hwnd);
  if (it == g_dialogs.end()) return false;
  f(it->second);
  return true;
}

void add_dialog(HWND hwnd, PFNWP frame_proc) {
  std::lock_guard lk(g_mu);
  // Handles are never reused, so an entry whose window is gone is dead.
  for (auto it = g_dialogs.begin(); it != g_dialogs.end();)
    it = WinIsWindow(0, it->first) ? std::next(it) : g_dialogs.erase(it);
  Dialog d;
  d.frame_proc = frame_proc;
  g_dialogs[hwnd] = d;
}

void forget_dialog(HWND hwnd) {
  std::lock_guard lk(g_mu);
  g_dialogs.erase(hwnd);
}

ULONG style_of(HWND hwnd) {
  return WinQueryWindowULong(hwnd, QWL_STYLE);
}

bool is_frame_control(ULONG id) {
  return id >= FID_SYSMENU && id <= FID_CLIENT;
}

// The dialog's items: its children other than the frame controls, those
// of the template in template order (which is not quite the z-order, see
// create_dialog), then any others in z-order.
std::vector<HWND> items_of(HWND dlg) {
  std::vector<HWND> children;
  HENUM e = WinBeginEnumWindows(dlg);
  if (e == 0) return children;
  for (HWND w = WinGetNextWindow(e); w != 0; w = WinGetNextWindow(e))
    if (!is_frame_control(WinQueryWindowUShort(w, QWS_ID))) children.push_back(w);
  WinEndEnumWindows(e);
  std::vector<HWND> order;
  with_dialog(dlg, [&](Dialog& d) { order = d.order; });
  std::vector<HWND> out;
  for (HWND w : order)
    if (std::find(children.begin(), children.end(), w) != children.end()) out.push_back(w);
  for (HWND w : children)
    if (std::find(order.begin(), order.end(), w) == order.end()) out.push_back(w);
  return out;
}

// The item of dlg that is or holds hwnd; 0 when hwnd is outside the items.
HWND item_holding(HWND dlg, HWND hwnd) {
  if (hwnd == 0 || hwnd == dlg) return 0;
  for (HWND w = hwnd; w != 0 && w != HWND_DESKTOP; w = WinQueryWindow(w, QW_PARENT)) {
    if (WinQueryWindow(w, QW_PARENT) == dlg)
      return is_frame_control(WinQueryWindowUShort(w, QWS_ID)) ? 0 : w;
  }
  return 0;
}

// Reachable from the keyboard: shown and enabled (by its own style, so a
// dialog that is not shown yet can pick its first control).
bool reachable(HWND hwnd) {
  ULONG s = style_of(hwnd);
  return (s & WS_VISIBLE) != 0 && (s & WS_DISABLED) == 0;
}

bool is_class(HWND hwnd, std::string_view cls) {
  char buf[32] = {};
  WinQueryClassName(hwnd, sizeof buf, buf);
  return cls == buf;
}

bool focus_inside(HWND dlg) {
  HWND f = WinQueryFocus(HWND_DESKTOP);
  return f != 0 && (f == dlg || WinIsChild(f, dlg));
}

// ---- Keyboard ----------------------------------------------------------------

// Where the focus goes when the keyboard picks a control: into a radio
// group at its checked button, and an entry field reached by Tab shows
// its whole text selected.
void focus_item(HWND dlg, HWND item, bool by_tab) {
  ULONG code = dialog_code(item);
  if (by_tab && (code & DLGC_RADIOBUTTON)) {
    HWND first = WinEnumDlgItem(dlg, item, EDI_FIRSTGROUPITEM);
    HWND last = WinEnumDlgItem(dlg, item, EDI_LASTGROUPITEM);
    std::vector<HWND> items = items_of(dlg);
    auto a = std::find(items.begin(), items.end(), first);
    auto b = std::find(items.begin(), items.end(), last);
    if (a != items.end() && b != items.end())
      for (auto it = a; it <= b; ++it)
        if (reachable(*it) && (dialog_code(*it) & DLGC_RADIOBUTTON) &&
            LONGFROMMR(WinSendMsg(*it, BM_QUERYCHECK, nullptr, nullptr)) != 0) {
          item = *it;
          break;
        }
  }
  if (by_tab && (code & DLGC_ENTRYFIELD))
    WinSendMsg(item, EM_SETSEL, MPFROM2SHORT(0, 0x7FFF), nullptr);
  WinSetFocus(HWND_DESKTOP, item);
}

void move_tab(HWND dlg, HWND item, bool forward) {
  HWND to = item != 0 ? WinEnumDlgItem(dlg, item, forward ? EDI_NEXTTABITEM : EDI_PREVTABITEM)
                      : WinEnumDlgItem(dlg, 0, forward ? EDI_FIRSTTABITEM : EDI_LASTTABITEM);
  if (to != 0 && to != item) focus_item(dlg, to, true);
}

// Arrows walk the group, past labels and group boxes; landing on a radio
// button chooses it.
void move_group(HWND dlg, HWND item, bool forward) {
  if (item == 0) return;
  HWND to = item;
  for (size_t n = items_of(dlg).size(); n > 0; --n) {
    to = WinEnumDlgItem(dlg, to, forward ? EDI_NEXTGROUPITEM : EDI_PREVGROUPITEM);
    if (to == 0 || to == item || (dialog_code(to) & DLGC_STATIC) == 0) break;
  }
  if (to == 0 || to == item || (dialog_code(to) & DLGC_STATIC)) return;
  focus_item(dlg, to, false);
  if (dialog_code(to) & DLGC_RADIOBUTTON) WinSendMsg(to, BM_CLICK, MPFROMLONG(FALSE), nullptr);
}

void press(HWND button) {
  WinSendMsg(button, BM_CLICK, MPFROMLONG(FALSE), nullptr);
}

// Enter: the focused push button, else the default one.
void press_default(HWND dlg, HWND item) {
  if (item != 0 && (dialog_code(item) & DLGC_PUSHBUTTON) && WinIsWindowEnabled(item)) {
    press(item);
    return;
  }
  for (HWND w : items_of(dlg))
    if ((dialog_code(w) & DLGC_DEFAULT) && WinIsWindowEnabled(w)) {
      press(w);
      return;
    }
}

// The control whose text marks cp as its mnemonic acts as if chosen: a
// push button is pressed, a check box or radio button takes the focus and
// is clicked, a static label hands the focus to the control after it.
bool mnemonic(HWND dlg, ULONG cp) {
  std::vector<HWND> items = items_of(dlg);
  for (size_t i = 0; i < items.size(); ++i) {
    HWND w = items[i];
    if (!reachable(w) || !WinSendMsg(w, WM_MATCHMNEMONIC, MPFROMLONG(cp), nullptr)) continue;
    ULONG code = dialog_code(w);
    if (code & DLGC_PUSHBUTTON) {
      press(w);
    } else if (code & (DLGC_CHECKBOX | DLGC_RADIOBUTTON)) {
      WinSetFocus(HWND_DESKTOP, w);
      press(w);
    } else if (code & DLGC_STATIC) {
      for (size_t j = i + 1; j < items.size(); ++j)
        if (reachable(items[j]) && (dialog_code(items[j]) & DLGC_STATIC) == 0) {
          focus_item(dlg, items[j], true);
          break;
        }
    } else {
      WinSetFocus(HWND_DESKTOP, w);
    }
    return true;
  }
  return false;
}

bool dialog_key(HWND dlg, MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  if (fs & KC_KEYUP) return false;
  USHORT vk = SHORT2FROMMP(mp2);
  USHORT mods = fs & (KC_SHIFT | KC_CTRL | KC_ALT);
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  HWND item = item_holding(dlg, focus);
  if (fs & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_TAB:
        if (mods & (KC_CTRL | KC_ALT)) break;
        move_tab(dlg, item, (mods & KC_SHIFT) == 0);
        return true;
      case VK_BACKTAB:
        if (mods & (KC_CTRL | KC_ALT)) break;
        move_tab(dlg, item, false);
        return true;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (mods != 0) break;
        move_group(dlg, item, vk == VK_RIGHT || vk == VK_DOWN);
        return true;
      case VK_ENTER:
      case VK_NEWLINE:
        if (mods & (KC_CTRL | KC_ALT)) break;
        press_default(dlg, item);
        return true;
      case VK_ESC:
        if (mods != 0) break;
        WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return true;
      default:
        break;
    }
  }
  // Any printable character may be a mnemonic, Ö as well as O.
  const ULONG cp = CODEPOINTFROMMP(mp2);
  if ((fs & KC_CHAR) && cp > ' ' && (cp < 0x7F || cp >= 0xA0) && (mods & KC_CTRL) == 0) {
    bool typing = (dialog_code(focus) & (DLGC_ENTRYFIELD | DLGC_MLE)) != 0;
    if (((mods & KC_ALT) || !typing) && mnemonic(dlg, cp)) return true;
  }
  return false;
}

// Keys the frame itself acts on (system menu, Alt+F4 and the like); every
// other key stops at the dialog instead of reaching a disabled owner.
bool frame_key(MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  USHORT vk = SHORT2FROMMP(mp2);
  if ((fs & KC_VIRTUALKEY) == 0) return false;
  return (fs & KC_ALT) != 0 || vk == VK_F10 || vk == VK_MENU ||
         (vk == VK_ESC && (fs & KC_SHIFT) != 0);
}

HWND step(const std::vector<HWND>& items, size_t from, size_t lo, size_t hi, bool forward,
          bool tabstops) {
  size_t n = hi - lo;
  for (size_t k = 1; k <= n; ++k) {
    size_t i = forward ? lo + (from - lo + k) % n : lo + (from - lo + n - k % n) % n;
    HWND w = items[i];
    if (!reachable(w)) continue;
    if (tabstops && (style_of(w) & WS_TABSTOP) == 0) continue;
    return w;
  }
  return 0;
}

}  // namespace

ULONG dialog_code(HWND hwnd) {
  if (hwnd == 0) return 0;
  ULONG code = LONGFROMMR(WinSendMsg(hwnd, WM_QUERYDLGCODE, nullptr, nullptr));
  if (code != 0) return code;
  ULONG style = style_of(hwnd);
  if (is_class(hwnd, WC_BUTTON)) {
    switch (style & BS_PRIMARYSTYLES) {
      case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_PUSHBUTTON | ((style & BS_DEFAULT) ? DLGC_DEFAULT : 0);
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        return DLGC_BUTTON | DLGC_CHECKBOX;
      default:
        return DLGC_BUTTON;
    }
  }
  if (is_class(hwnd, WC_STATIC)) return DLGC_STATIC;
  if (is_class(hwnd, WC_ENTRYFIELD)) return DLGC_ENTRYFIELD;
  if (is_class(hwnd, WC_SCROLLBAR)) return DLGC_SCROLLBAR;
  if (is_class(hwnd, WC_MENU)) return DLGC_MENU;
  return 0;
}

HWND create_dialog(const DialogDef& def, HWND parent, HWND owner, PFNWP proc, PVOID params) {
  if (proc == nullptr) proc = WinDefDlgProc;
  ULONG style = def.style & ~WS_VISIBLE;
  // Without a border of its own choosing a dialog has the dialog border.
  constexpr ULONG kBorderFcf = FCF_SIZEBORDER | FCF_BORDER | FCF_DLGBORDER;
  constexpr ULONG kBorderFs = FS_SIZEBORDER | FS_BORDER | FS_DLGBORDER;
  if ((def.fcf & kBorderFcf) == 0 && (style & kBorderFs) == 0) style |= FS_DLGBORDER;
  FRAMECDATA fcd{sizeof(FRAMECDATA), def.fcf, 0, def.id};
  std::vector<BYTE> pres = presparam_block(def.presparams);
  HWND dlg =
      WinCreateWindow(parent, WC_FRAME, def.title.c_str(), style, def.x, def.y, def.cx, def.cy,
                      owner, HWND_TOP, def.id, &fcd, pres.empty() ? nullptr : pres.data());
  if (dlg == 0) return 0;
  WinSendMsg(dlg, WM_UPDATEFRAME, MPFROMLONG(def.fcf), nullptr);
  PFNWP frame_proc = WinSubclassWindow(dlg, proc);
  add_dialog(dlg, frame_proc);
  // A window hides every lower sibling it overlaps, so a group box goes
  // below the controls it frames, whatever its place in the template; the
  // others keep the template's order from the top down.
  std::vector<HWND> order;
  HWND last = HWND_TOP;
  for (const ControlDef& c : def.controls) {
    ENTRYFDATA efd{sizeof(ENTRYFDATA), 0, 0, 0};
    if (c.limit) efd.cchEditLimit = *c.limit;
    std::vector<BYTE> cpres = presparam_block(c.presparams);
    bool behind_all = c.cls == WC_STATIC && (c.style & 0x3F) == SS_GROUPBOX;
    HWND w = WinCreateWindow(dlg, c.cls.c_str(), c.text.c_str(), c.style, c.x, c.y, c.cx, c.cy, dlg,
                             behind_all ? HWND_BOTTOM : last, c.id, c.limit ? &efd : nullptr,
                             cpres.empty() ? nullptr : cpres.data());
    if (w == 0) {
      WinDestroyWindow(dlg);
      forget_dialog(dlg);
      return 0;
    }
    if (!behind_all) last = w;
    order.push_back(w);
    with_dialog(dlg, [&](Dialog& d) { d.order = order; });
  }
  HWND proposal = WinEnumDlgItem(dlg, 0, EDI_FIRSTTABITEM);
  with_dialog(dlg, [&](Dialog& d) { d.proposal = proposal; });
  MRESULT took_focus = WinSendMsg(dlg, WM_INITDLG, MPFROMHWND(proposal), params);
  if (!WinIsWindow(0, dlg)) return 0;
  bool dismissed = false;
  with_dialog(dlg, [&](Dialog& d) {
    if (took_focus) d.proposal = 0;
    proposal = d.proposal;
    dismissed = d.dismissed;
  });
  if ((def.style & WS_VISIBLE) && !dismissed) {
    WinShowWindow(dlg, TRUE);
    if (!took_focus) WinSetFocus(HWND_DESKTOP, proposal != 0 ? proposal : dlg);
  }
  return dlg;
}

void propose_focus(HWND dlg, HWND control) {
  with_dialog(dlg, [&](Dialog& d) { d.proposal = control; });
}

ULONG process_dialog(HWND hwnd, bool modal) {
  bool early = false;
  ULONG result = DID_ERROR;
  HWND proposal = 0;
  bool known = with_dialog(hwnd, [&](Dialog& d) {
    early = d.dismissed;
    result = d.result;
    d.dismissed = false;
    proposal = d.proposal;
  });
  if (!known) return DID_ERROR;
  // Dismissed before the loop began (in WM_INITDLG, say): nothing to run.
  if (early) return result;

  HWND focus = WinQueryFocus(HWND_DESKTOP);
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  // An owner that holds the dialog would take the dialog's input with it.
  bool disable = modal && owner != 0 && owner != HWND_DESKTOP && WinIsWindow(0, owner) &&
                 !WinIsChild(hwnd, owner) && WinIsWindowEnabled(owner);
  with_dialog(hwnd, [&](Dialog& d) {
    d.focus_before = focus != 0 && !focus_inside(hwnd) ? focus : 0;
    d.disabled_owner = disable ? owner : 0;
  });
  if (disable) WinEnableWindow(owner, FALSE);

  if (!WinIsWindowVisible(hwnd))
    WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
  // Activation may leave the focus on the frame itself; a control is better.
  if (item_holding(hwnd, WinQueryFocus(HWND_DESKTOP)) == 0) {
    if (proposal != 0 && WinIsChild(proposal, hwnd))
      WinSetFocus(HWND_DESKTOP, proposal);
    else if (!focus_inside(hwnd))
      WinSetFocus(HWND_DESKTOP, hwnd);
  }
  // Drawn before the first posted message, so a dialog that works (or
  // sleeps) in its first message is seen meanwhile.
  WinUpdateWindow(hwnd);

  HAB hab = WinQueryAnchorBlock(hwnd);
  QMSG qmsg{};
  bool quit = false;
  for (;;) {
    bool done = true;
    with_dialog(hwnd, [&](Dialog& d) {
      done = d.dismissed;
      result = d.result;
    });
    if (done || !WinIsWindow(0, hwnd)) break;
    if (!WinGetMsg(hab, &qmsg, 0, 0, 0)) {
      quit = true;
      break;
    }
    WinDispatchMsg(hab, &qmsg);
  }
  HWND still_disabled = 0;
  bool dismissed = false;
  with_dialog(hwnd, [&](Dialog& d) {
    dismissed = d.dismissed;
    d.dismissed = false;
    still_disabled = d.disabled_owner;
    d.disabled_owner = 0;
  });
  if (still_disabled != 0) WinEnableWindow(still_disabled, TRUE);
  if (quit) {
    // The caller's own loop must see it too.
    WinPostMsg(0, WM_QUIT, qmsg.mp1, qmsg.mp2);
    return DID_ERROR;
  }
  return dismissed ? result : DID_ERROR;
}

}  // namespace pm::dlg

using namespace pm::dlg;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg,
                PVOID pCreateParams) {
  const pm::res::Resource* r = pm::res::find(RT_DIALOG, idDlg);
  if (r == nullptr || r->data == nullptr) return 0;
  std::optional<DialogDef> def =
      parse_dialog(std::string_view(reinterpret_cast<const char*>(r->data), r->size));
  if (!def) return 0;
  return create_dialog(*def, hwndParent, hwndOwner, pfnDlgProc, pCreateParams);
}

ULONG WinProcessDlg(HWND hwndDlg) {
  return process_dialog(hwndDlg, true);
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
  HWND dlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
  if (dlg == 0) return DID_ERROR;
  ULONG result = WinProcessDlg(dlg);
  WinDestroyWindow(dlg);
  return result;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  HWND owner = 0;
  HWND back = 0;
  bool known = with_dialog(hwndDlg, [&](Dialog& d) {
    d.dismissed = true;
    d.result = usResult;
    owner = d.disabled_owner;
    d.disabled_owner = 0;
    back = d.focus_before;
  });
  if (!known) return FALSE;
  // The owner is enabled and focused before the dialog hides, so the
  // owner becomes the active window again rather than whatever lies below.
  if (owner != 0) WinEnableWindow(owner, TRUE);
  if (focus_inside(hwndDlg)) {
    HWND to = back != 0 && WinIsWindow(0, back) ? back : WinQueryWindow(hwndDlg, QW_OWNER);
    if (to != 0 && to != HWND_DESKTOP && WinIsWindow(0, to)) WinSetFocus(HWND_DESKTOP, to);
  }
  WinShowWindow(hwndDlg, FALSE);
  // Wakes the modal loop when the dismissal came from another thread.
  WinPostMsg(hwndDlg, WM_NULL, nullptr, nullptr);
  return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP frame_proc = nullptr;
  with_dialog(hwndDlg, [&](Dialog& d) { frame_proc = d.frame_proc; });
  auto below = [&] {
    return frame_proc != nullptr ? frame_proc(hwndDlg, msg, mp1, mp2)
                                 : WinDefWindowProc(hwndDlg, msg, mp1, mp2);
  };
  switch (msg) {
    case WM_INITDLG:
      return MRFROMLONG(FALSE);
    case WM_CHAR:
      if (dialog_key(hwndDlg, mp1, mp2)) return MRFROMLONG(TRUE);
      return frame_key(mp1, mp2) ? below() : MRFROMLONG(FALSE);
    case WM_COMMAND: {
      ULONG id = SHORT1FROMMP(mp1);
      if (id == DID_OK || id == DID_CANCEL) WinDismissDlg(hwndDlg, id);
      return nullptr;
    }
    case WM_CLOSE:
      WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return nullptr;
    case WM_DESTROY: {
      MRESULT r = below();
      forget_dialog(hwndDlg);
      return r;
    }
    default:
      return below();
  }
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
  if (pchBuffer == nullptr || cchBufferMax <= 0) return 0;
  HWND item = WinWindowFromID(hwndDlg, idItem);
  if (item == 0) {
    pchBuffer[0] = 0;
    return 0;
  }
  return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  return item != 0 ? WinSetWindowText(item, pszText) : FALSE;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  return item != 0 ? WinSendMsg(item, msg, mp1, mp2) : nullptr;
}

HWND WinEnumDlgItem(HWND hwndDlg, HWND hwnd, ULONG code) {
  std::vector<HWND> items = items_of(hwndDlg);
  if (items.empty()) return 0;
  HWND item = item_holding(hwndDlg, hwnd);
  auto at = std::find(items.begin(), items.end(), item);
  bool found = item != 0 && at != items.end();
  size_t i = found ? static_cast<size_t>(at - items.begin()) : 0;
  switch (code) {
    case EDI_FIRSTTABITEM:
      return step(items, items.size() - 1, 0, items.size(), true, true);
    case EDI_LASTTABITEM:
      return step(items, 0, 0, items.size(), false, true);
    case EDI_NEXTTABITEM:
      if (!found) return WinEnumDlgItem(hwndDlg, 0, EDI_FIRSTTABITEM);
      return step(items, i, 0, items.size(), true, true);
    case EDI_PREVTABITEM:
      if (!found) return WinEnumDlgItem(hwndDlg, 0, EDI_LASTTABITEM);
      return step(items, i, 0, items.size(), false, true);
    default:
      break;
  }
  if (!found) return 0;
  // A group runs from a WS_GROUP item to the next one.
  size_t lo = i;
  while (lo > 0 && (style_of(items[lo]) & WS_GROUP) == 0) --lo;
  size_t hi = i + 1;
  while (hi < items.size() && (style_of(items[hi]) & WS_GROUP) == 0) ++hi;
  switch (code) {
    case EDI_FIRSTGROUPITEM:
      return items[lo];
    case EDI_LASTGROUPITEM:
      return items[hi - 1];
    case EDI_NEXTGROUPITEM:
      return step(items, i, lo, hi, true, false);
    case EDI_PREVGROUPITEM:
      return step(items, i, lo, hi, false, false);
    default:
      return 0;
  }
}
