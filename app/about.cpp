#include "app/about.h"

#include "app/ids.h"
#include "app/state.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/win.h"

namespace {

constexpr ULONG kSplashMs = 2000;

void InitAbout(HWND dlg) {
  // A fixed little box: it can only be moved and closed.
  HWND sysmenu = WinWindowFromID(dlg, FID_SYSMENU);
  for (USHORT item : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_HIDE})
    WinSendMsg(sysmenu, MM_DELETEITEM, MPFROM2SHORT(item, TRUE), nullptr);

  SWP swp;
  WinQueryWindowPos(dlg, &swp);
  WinSetWindowPos(dlg, NULLHANDLE, (g_app.screen_width - swp.cx) / 2,
                  (g_app.screen_height - swp.cy) / 2, 0, 0, SWP_MOVE);

  // The splash closes itself: the command below waits out the two seconds.
  if (g_app.startup_finished == 0) WinPostMsg(dlg, WM_COMMAND, nullptr, nullptr);
}

MRESULT Close(HWND dlg) {
  WinSetFocus(HWND_DESKTOP, dlg);
  if (g_app.startup_finished == 0) DosSleep(kSplashMs);
  WinDismissDlg(dlg, TRUE);
  return 0;
}

MRESULT EXPENTRY AboutDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      InitAbout(dlg);
      return MRFROMLONG(FALSE);
    case WM_CHAR:
      // Releases come as WM_CHAR too: the release of the key that chose
      // "P ~Info" must not close the box it opened.
      if ((SHORT1FROMMP(mp1) & KC_KEYUP) != 0) return WinDefDlgProc(dlg, msg, mp1, mp2);
      return Close(dlg);
    case WM_COMMAND:
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
      return Close(dlg);
    default:
      return WinDefDlgProc(dlg, msg, mp1, mp2);
  }
}

}  // namespace

void ShowAbout(HWND owner) {
  WinDlgBox(HWND_DESKTOP, owner, AboutDlgProc, NULLHANDLE, kAboutDialogId, nullptr);
}
