// pmdemo: one window with a list of ten lines, drawn in the light grey 3-D
// look. Up and down move the highlight, a click selects a line, closing the
// window ends the program.
//
//   pmdemo                      runs until the window is closed
//   pmdemo --screenshot F.png   paints once, writes a PNG of the window, exits
#include <cstdio>
#include <cstring>

#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"

namespace {

constexpr const char* kClass = "PmDemo";
constexpr LONG kWidth = 320;
constexpr LONG kHeight = 260;
constexpr LONG kMargin = 12;  // grey around the list
constexpr LONG kBorder = 2;   // the sunken edge
constexpr LONG kLineHeight = 22;
constexpr int kLines = 10;

const char* const kItems[kLines] = {
    "First line", "Second line",  "Third line",  "Fourth line", "Fifth line",
    "Sixth line", "Seventh line", "Eighth line", "Ninth line",  "Tenth line",
};

int g_selected = 0;

// The white inside of the list, window coordinates.
RECTL list_inside(HWND hwnd) {
  RECTL rc{};
  WinQueryWindowRect(hwnd, &rc);
  return RECTL{rc.xLeft + kMargin + kBorder, rc.yBottom + kMargin + kBorder,
               rc.xRight - kMargin - kBorder, rc.yTop - kMargin - kBorder};
}

// Line i counts from the top.
RECTL line_rect(const RECTL& inside, int i) {
  LONG top = inside.yTop - 2 - i * kLineHeight;
  return RECTL{inside.xLeft + 2, top - kLineHeight, inside.xRight - 2, top};
}

// Returns -1 when the point is on no line.
int line_at(HWND hwnd, POINTL p) {
  RECTL inside = list_inside(hwnd);
  for (int i = 0; i < kLines; ++i) {
    RECTL r = line_rect(inside, i);
    if (p.x >= r.xLeft && p.x < r.xRight && p.y >= r.yBottom && p.y < r.yTop) return i;
  }
  return -1;
}

void fill(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, LONG color) {
  RECTL r{x0, y0, x1, y1};
  WinFillRect(hps, &r, color);
}

// Light falls from the upper left: a sunken box is dark above and left,
// light below and right, two pixels deep.
void sunken_edge(HPS hps, const RECTL& outer) {
  const LONG l = outer.xLeft, b = outer.yBottom, r = outer.xRight, t = outer.yTop;
  fill(hps, l, t - 1, r, t, SYSCLR_BUTTONDARK);
  fill(hps, l, b, l + 1, t, SYSCLR_BUTTONDARK);
  fill(hps, l, b, r, b + 1, SYSCLR_BUTTONLIGHT);
  fill(hps, r - 1, b, r, t, SYSCLR_BUTTONLIGHT);
  fill(hps, l + 1, t - 2, r - 1, t - 1, SYSCLR_WINDOWTEXT);
  fill(hps, l + 1, b + 1, l + 2, t - 1, SYSCLR_WINDOWTEXT);
  fill(hps, l + 1, b + 1, r - 1, b + 2, SYSCLR_BUTTONMIDDLE);
  fill(hps, r - 2, b + 1, r - 1, t - 1, SYSCLR_BUTTONMIDDLE);
}

void paint(HWND hwnd) {
  RECTL update{};
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
  if (hps == NULLHANDLE) return;
  RECTL all{};
  WinQueryWindowRect(hwnd, &all);
  WinFillRect(hps, &all, SYSCLR_DIALOGBACKGROUND);

  RECTL inside = list_inside(hwnd);
  RECTL outer{inside.xLeft - kBorder, inside.yBottom - kBorder, inside.xRight + kBorder,
              inside.yTop + kBorder};
  sunken_edge(hps, outer);
  WinFillRect(hps, &inside, SYSCLR_WINDOW);
  for (int i = 0; i < kLines; ++i) {
    RECTL r = line_rect(inside, i);
    bool hilite = i == g_selected;
    LONG fore = hilite ? SYSCLR_HILITEFOREGROUND : SYSCLR_WINDOWTEXT;
    LONG back = hilite ? SYSCLR_HILITEBACKGROUND : SYSCLR_WINDOW;
    WinFillRect(hps, &r, back);
    RECTL text = r;
    text.xLeft += 4;
    WinDrawText(hps, -1, kItems[i], &text, fore, back, DT_LEFT | DT_VCENTER);
  }
  WinEndPaint(hps);
}

void select(HWND hwnd, int line) {
  if (line < 0 || line >= kLines || line == g_selected) return;
  g_selected = line;
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

MRESULT EXPENTRY demo_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_BUTTON1DOWN: {
      POINTL p{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
      select(hwnd, line_at(hwnd, p));
      WinSetFocus(HWND_DESKTOP, hwnd);
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if ((fs & KC_KEYUP) != 0 || (fs & KC_VIRTUALKEY) == 0) break;
      USHORT vk = SHORT2FROMMP(mp2);
      if (vk == VK_UP) {
        select(hwnd, g_selected - 1);
        return MRFROMLONG(TRUE);
      }
      if (vk == VK_DOWN) {
        select(hwnd, g_selected + 1);
        return MRFROMLONG(TRUE);
      }
      break;
    }
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

int main(int argc, char** argv) {
  const char* screenshot = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--screenshot FILE.png]\n", argv[0]);
      return 2;
    }
  }

  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  if (hmq == NULLHANDLE || !WinRegisterClass(hab, kClass, demo_proc, CS_SIZEREDRAW, 0)) {
    std::fprintf(stderr, "pmdemo: cannot start the window system\n");
    return 1;
  }
  // Centred on the screen.
  LONG x = (WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) - kWidth) / 2;
  LONG y = (WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - kHeight) / 2;
  HWND hwnd = WinCreateWindow(HWND_DESKTOP, kClass, "pm demo", WS_VISIBLE, x, y, kWidth, kHeight,
                              NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
  if (hwnd == NULLHANDLE) {
    std::fprintf(stderr, "pmdemo: cannot create the window\n");
    return 1;
  }
  WinSetActiveWindow(HWND_DESKTOP, hwnd);
  WinSetFocus(HWND_DESKTOP, hwnd);

  int status = 0;
  QMSG q;
  if (screenshot != nullptr) {
    // Paint everything there is to paint, then take the picture.
    bool quit = false;
    do {
      while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) {
        if (q.msg == WM_QUIT) quit = true;
        WinDispatchMsg(hab, &q);
      }
    } while (!quit && !PmTestWaitIdle(100));
    if (!PmTestScreenshot(hwnd, screenshot)) {
      std::fprintf(stderr, "pmdemo: cannot write %s\n", screenshot);
      status = 1;
    }
  } else {
    while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
  }
  WinDestroyWindow(hwnd);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return status;
}
