/*
 * Loads the system's default pointer, offers it to the owner by message with the control's id, and
 * sets the answer; without an owner the default stands.
 */
#include "ctl/control_pointer.h"

namespace pm::ctl {

void set_control_pointer(HWND hwnd, LONG default_sptr) {
  HPOINTER def = WinQuerySysPointer(HWND_DESKTOP, default_sptr, FALSE);
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  HPOINTER p = 0;
  if (owner != 0)
    p = static_cast<HPOINTER>(
        LONGFROMMR(WinSendMsg(owner, WM_CONTROLPOINTER,
                              MPFROMSHORT(WinQueryWindowUShort(hwnd, QWS_ID)), MPFROMLONG(def))));
  WinSetPointer(HWND_DESKTOP, p != 0 ? p : def);
}

}  // namespace pm::ctl
