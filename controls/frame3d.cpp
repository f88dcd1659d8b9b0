// The 3-D frame control (class "3DF"): an etched rectangle around the
// status fields, a white box with a shadow box one pixel up and left of it.
// It takes no mouse input, so a click on it reaches the window beneath.
#include <new>

#include "controls/controls.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace {

struct Frame3D {
  POINTL light_start;
  POINTL light_end;
  POINTL shadow_start;
  POINTL shadow_end;
  RECTL rect;
};

Frame3D* frame_of(HWND hwnd) {
  return static_cast<Frame3D*>(WinQueryWindowPtr(hwnd, kInstanceWord));
}

void compute_boxes(Frame3D& f, const RECTL& r) {
  f.rect = r;
  f.light_start = POINTL{r.xLeft + 1, r.yBottom};
  f.light_end = POINTL{r.xRight - 1, r.yTop - 2};
  f.shadow_start = POINTL{r.xLeft, r.yBottom + 1};
  f.shadow_end = POINTL{r.xRight - 2, r.yTop - 1};
}

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  const Frame3D* f = frame_of(hwnd);
  if (f != nullptr) {
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(hps, 0xFFFFFF);
    GpiMove(hps, &f->light_start);
    GpiBox(hps, DRO_OUTLINE, &f->light_end, 0, 0);
    GpiSetColor(hps, WinQuerySysColor(HWND_DESKTOP, SYSCLR_SHADOW, 0));
    GpiMove(hps, &f->shadow_start);
    GpiBox(hps, DRO_OUTLINE, &f->shadow_end, 0, 0);
  }
  WinEndPaint(hps);
}

// A frame has neither text nor control data to report.
MRESULT query_params(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  auto* wp = static_cast<WNDPARAMS*>(PVOIDFROMMP(mp1));
  if (wp != nullptr && wp->fsStatus == WPM_CCHTEXT) {
    wp->cchText = 0;
    return nullptr;
  }
  if (wp != nullptr && wp->fsStatus == WPM_CBCTLDATA) {
    wp->cbCtlData = 0;
    return nullptr;
  }
  return WinDefWindowProc(hwnd, WM_QUERYWINDOWPARAMS, mp1, mp2);
}

}  // namespace

MRESULT EXPENTRY Frame3DProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = static_cast<const CREATESTRUCT*>(PVOIDFROMMP(mp2));
      auto* f = static_cast<Frame3D*>(AllocInstance(hwnd));
      if (f != nullptr && cs != nullptr) {
        new (f) Frame3D{};
        compute_boxes(*f, RECTL{0, 0, cs->cx, cs->cy});
      }
      return nullptr;
    }
    case WM_DESTROY:
      FreeInstance(hwnd);
      return nullptr;
    case WM_SIZE:
      if (Frame3D* f = frame_of(hwnd)) {
        RECTL r{};
        WinQueryWindowRect(hwnd, &r);
        compute_boxes(*f, r);
      }
      return nullptr;
    case WM_QUERYWINDOWPARAMS:
      return query_params(hwnd, mp1, mp2);
    case WM_HITTEST:
      return MRFROMLONG(static_cast<ULONG>(HT_TRANSPARENT));
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
