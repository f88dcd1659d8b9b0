// One pel of a window as its presentation space reads it back, 0xRRGGBB.
#pragma once

#include "pm/gpi.h"
#include "pm/win.h"

inline LONG pel(HWND hwnd, LONG x, LONG y) {
  HPS hps = WinGetPS(hwnd);
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  POINTL p{x, y};
  LONG c = GpiQueryPel(hps, &p);
  WinReleasePS(hps);
  return c;
}
