// System values: metrics and timings. All fixed except the screen size and
// the double-click limits, which the display driver reports (the desktop's
// settings), so layouts and tests are stable.
#include "drv/driver.h"
#include "pm/win.h"

namespace {

constexpr LONG kTitleBar = 20;

}  // namespace

// 0 for a value we do not define.
LONG WinQuerySysValue(HWND, LONG iSysValue) {
  switch (iSysValue) {
    case SV_CXSCREEN:
    case SV_CXFULLSCREEN:
      return pm::drv::current().screen_size().cx;
    case SV_CYSCREEN:
      return pm::drv::current().screen_size().cy;
    case SV_CYFULLSCREEN:
      return pm::drv::current().screen_size().cy - kTitleBar;
    case SV_CYMENU:
    case SV_CYTITLEBAR:
    case SV_CXMINMAXBUTTON:
    case SV_CYMINMAXBUTTON:
      return kTitleBar;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
      return 4;
    case SV_CXBORDER:
    case SV_CYBORDER:
      return 1;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME:
      return 3;
    case SV_CXVSCROLL:
    case SV_CYHSCROLL:
    case SV_CYVSCROLLARROW:
    case SV_CXHSCROLLARROW:
    case SV_CYVSLIDER:
    case SV_CXHSLIDER:
      return 16;
    case SV_CXICON:
    case SV_CYICON:
    case SV_CXPOINTER:
    case SV_CYPOINTER:
      return 32;
    case SV_DBLCLKTIME:
      if (LONG ms = pm::drv::current().double_click_ms(); ms > 0) return ms;
      return 500;
    case SV_CURSORRATE:
      return 500;
    case SV_CXDBLCLK:
    case SV_CYDBLCLK:
      if (LONG d = pm::drv::current().double_click_distance(); d > 0) return d;
      return 4;
    case SV_CXMOTIONSTART:
    case SV_CYMOTIONSTART:
      return 4;
    case SV_FIRSTSCROLLRATE:
      return 200;
    case SV_SCROLLRATE:
      return 50;
    case SV_CMOUSEBUTTONS:
      return 3;
    case SV_SWAPBUTTON:
      return 0;
    case SV_ALARM:
      return 1;
    default:
      return 0;
  }
}
