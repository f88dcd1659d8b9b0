// A separator (MCLBSep) right of a column: a raised bar the user drags with
// button 1 to make the column wider or narrower.
#include "mclb/list.h"
#include "pm/gpi.h"
#include "pm/mclb.h"

namespace pm::mclb {
namespace {

int column_of(HWND sep) {
  return static_cast<int>(WinQueryWindowUShort(sep, QWS_ID) - kSepIdBase);
}

// Where the pointer of the message being handled is, in the list window:
// the separator itself moves while it is dragged.
LONG pointer_x(HWND sep, HWND list, MPARAM mp1) {
  POINTL p{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
  if (WinQueryMsgPos(WinQueryAnchorBlock(sep), &p))
    WinMapWindowPoints(HWND_DESKTOP, list, &p, 1);
  else
    WinMapWindowPoints(sep, list, &p, 1);
  return p.x;
}

void paint_separator(HWND hwnd) {
  RECTL upd;
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
  if (hps == NULLHANDLE) return;
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  WinFillRect(hps, &rc, WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONMIDDLE, 0));
  RECTL light{rc.xLeft, rc.yBottom, rc.xLeft + 1, rc.yTop};
  RECTL dark{rc.xRight - 1, rc.yBottom, rc.xRight, rc.yTop};
  WinFillRect(hps, &light, WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONLIGHT, 0));
  WinFillRect(hps, &dark, WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONDARK, 0));
  WinEndPaint(hps);
}

MRESULT EXPENTRY separator_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND lw = WinQueryWindow(hwnd, QW_PARENT);
  List* l = list_of(lw);
  if (l != nullptr && !l->ready) l = nullptr;
  switch (msg) {
    case WM_PAINT:
      paint_separator(hwnd);
      return nullptr;
    case WM_BUTTON1DOWN: {
      int k = column_of(hwnd);
      if (l == nullptr || k < 0 || k >= l->ncols()) break;
      l->drag_sep = k;
      l->drag_x = pointer_x(hwnd, lw, mp1);
      l->drag_w = column_width(*l, k);
      l->drag_share = l->share;
      WinSetCapture(HWND_DESKTOP, hwnd);
      return MRFROMLONG(TRUE);
    }
    case WM_MOUSEMOVE:
      WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_SIZEWE, FALSE));
      if (l != nullptr && l->drag_sep == column_of(hwnd)) {
        // Each move measures from where the drag began.
        l->share = l->drag_share;
        if (!set_column_width(*l, l->drag_sep, l->drag_w + pointer_x(hwnd, lw, mp1) - l->drag_x))
          layout(*l);
      }
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
      if (l != nullptr && l->drag_sep == column_of(hwnd)) {
        l->drag_sep = -1;
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        if (l->share != l->drag_share) notify_owner(lw, MCLBN_COLUMNSIZED);
      }
      return MRFROMLONG(TRUE);
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

bool register_separator_class(HAB hab) {
  return WinRegisterClass(hab, WC_MCLBSEPARATOR, separator_proc, CS_SIZEREDRAW, 0) != FALSE;
}

}  // namespace pm::mclb
