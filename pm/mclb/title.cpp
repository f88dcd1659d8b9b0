// A column title (MCLBFrm): the column's name on a raised face, in the
// list's title colours and the title font (its own PP_FONTNAMESIZE, else
// the list window's).
#include <string>

#include "mclb/list.h"
#include "pm/gpi.h"
#include "pm/mclb.h"

namespace pm::mclb {
namespace {

LONG sys(LONG clr) {
  return WinQuerySysColor(HWND_DESKTOP, clr, 0);
}

void paint_title(HWND hwnd) {
  RECTL upd;
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
  if (hps == NULLHANDLE) return;
  // WinQuerySysColor returns RGB values; without RGB mode the drawing calls would take them for
  // colour indices.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  const List* l = list_of(WinQueryWindow(hwnd, QW_PARENT));
  bool system = l == nullptr || l->title_system;
  LONG back = system ? sys(SYSCLR_BUTTONMIDDLE) : l->title_back;
  LONG fore = system ? sys(SYSCLR_WINDOWTEXT) : l->title_fore;
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  WinFillRect(hps, &rc, back);
  // y grows upward and a rectangle excludes its top and right edges, so the top line starts at
  // yTop - 1. The dark bottom line is filled last and takes the corner it shares with the left
  // one.
  RECTL top{rc.xLeft, rc.yTop - 1, rc.xRight, rc.yTop};
  RECTL left{rc.xLeft, rc.yBottom, rc.xLeft + 1, rc.yTop};
  RECTL bottom{rc.xLeft, rc.yBottom, rc.xRight, rc.yBottom + 1};
  WinFillRect(hps, &top, sys(SYSCLR_BUTTONLIGHT));
  WinFillRect(hps, &left, sys(SYSCLR_BUTTONLIGHT));
  WinFillRect(hps, &bottom, sys(SYSCLR_BUTTONDARK));
  LONG n = WinQueryWindowTextLength(hwnd);
  if (n > 0) {
    // One byte more for the terminating NUL, which the returned count leaves out.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    n = WinQueryWindowText(hwnd, n + 1, text.data());
    RECTL r{rc.xLeft + 3, rc.yBottom + 1, rc.xRight - 3, rc.yTop - 1};
    // A title 6 pixels wide or less has nothing left between the insets, so only its face is
    // drawn.
    if (r.xRight > r.xLeft)
      WinDrawText(hps, n, text.data(), &r, fore, back, DT_CENTER | DT_VCENTER);
  }
  WinEndPaint(hps);
}

MRESULT EXPENTRY title_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT:
      paint_title(hwnd);
      return nullptr;
    case WM_PRESPARAMCHANGED:
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

bool register_title_class(HAB hab) {
  // CS_SIZEREDRAW repaints the whole title on a resize; the centred text and the edge lines depend
  // on its size.
  return WinRegisterClass(hab, WC_MCLBCOLUMN, title_proc, CS_SIZEREDRAW, 0) != FALSE;
}

}  // namespace pm::mclb
