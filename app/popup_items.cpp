/*
 * Sets and reads item attributes by messages to the popup menu, which itself holds them.
 */
#include "app/popup_items.h"

#include "app/state.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"

void SetPopupItemAttr(USHORT item, USHORT attr, bool on) {
  // The first attr selects the bit to change; the second value sets or clears it.
  WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(item, TRUE),
             MPFROM2SHORT(attr, on ? attr : 0));
}

bool PopupItemChecked(USHORT item) {
  MRESULT attr = WinSendMsg(g_app.popup_menu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE),
                            MPFROMSHORT(MIA_CHECKED));
  return (SHORT1FROMMR(attr) & MIA_CHECKED) != 0;
}
