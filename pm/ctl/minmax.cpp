// The frame's minimise and maximise buttons (FID_MINMAX): one window with
// a button for each its style asks for. A click posts WM_SYSCOMMAND to the
// frame; a minimised or maximised frame shows a restore button instead.
#include <vector>

#include "ctl/control_pointer.h"
#include "ctl/draw3d.h"
#include "ctl/frame_track.h"
#include "pm/ctl_frame.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::ctl {
namespace {

// Draws the frame's minimise and maximise buttons and turns a completed click into a WM_SYSCOMMAND
// posted to the parent. commands() derives the button list from the styles of the window and the
// frame at each call; painting, hit testing and clicking index that list, so no copy can go stale.
// Window word 0 owns a MinMax from WM_CREATE to WM_DESTROY. A press captures the pointer, moves
// update inside, and the release posts the command only over the button first pressed.
struct MinMax {
  int pressed = -1;     // the button held down, -1 for none
  bool inside = false;  // the pointer is still over it
};

MinMax* state_of(HWND hwnd) {
  return static_cast<MinMax*>(WinQueryWindowPtr(hwnd, 0));
}

// The commands of the buttons, left to right.
std::vector<USHORT> commands(HWND hwnd) {
  ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
  ULONG frame = WinQueryWindowULong(WinQueryWindow(hwnd, QW_PARENT), QWL_STYLE);
  std::vector<USHORT> c;
  // Restore replaces only the button of the state the frame is in: a maximised frame with both
  // buttons gives SC_MINIMIZE, SC_RESTORE.
  if (style & kMinMaxHasMin) c.push_back((frame & WS_MINIMIZED) ? SC_RESTORE : SC_MINIMIZE);
  if (style & kMinMaxHasMax) c.push_back((frame & WS_MAXIMIZED) ? SC_RESTORE : SC_MAXIMIZE);
  return c;
}

// Both edges use one formula, so neighbours meet without a gap: width 41 and two buttons give 0 to
// 20 and 20 to 41. n must not be 0; callers ensure it by looping over i < n.
RECTL button_rect(HWND hwnd, int i, int n) {
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  return RECTL{rc.xRight * i / n, 0, rc.xRight * (i + 1) / n, rc.yTop};
}

int button_at(HWND hwnd, MPARAM mp1) {
  // The casts bring back the sign. While the pointer is captured, positions left of or below the
  // window are negative.
  POINTL p{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
  auto n = static_cast<int>(commands(hwnd).size());
  for (int i = 0; i < n; ++i) {
    RECTL r = button_rect(hwnd, i, n);
    if (WinPtInRect(0, &r, &p)) return i;
  }
  return -1;
}

void glyph(HPS hps, USHORT cmd, const RECTL& r, LONG ink) {
  LONG w = r.xRight - r.xLeft;
  LONG h = r.yTop - r.yBottom;
  // Maps a 16 by 16 grid onto the button, y counting upwards. In a button 20 wide, columns 6 and
  // 10 land at 7 and 12.
  auto box = [&](int x0, int y0, int x1, int y1) {
    return RECTL{r.xLeft + w * x0 / 16, r.yBottom + h * y0 / 16, r.xLeft + w * x1 / 16,
                 r.yBottom + h * y1 / 16};
  };
  switch (cmd) {
    case SC_MINIMIZE:
      draw3d::fill(hps, box(6, 6, 10, 9), ink);
      break;
    case SC_MAXIMIZE: {
      RECTL b = box(4, 3, 12, 13);
      draw3d::outline(hps, b, ink);
      draw3d::fill(hps, RECTL{b.xLeft, b.yTop - 2, b.xRight, b.yTop}, ink);
      break;
    }
    default: {  // restore: a small window over a larger one
      RECTL back = box(6, 6, 13, 13);
      RECTL front = box(3, 3, 10, 10);
      draw3d::outline(hps, back, ink);
      draw3d::fill(hps, RECTL{back.xLeft, back.yTop - 2, back.xRight, back.yTop}, ink);
      // Filling the front window's face before outlining it hides the lines of the back window
      // that run beneath it.
      draw3d::fill(hps, front, draw3d::sys(SYSCLR_BUTTONMIDDLE));
      draw3d::outline(hps, front, ink);
      draw3d::fill(hps, RECTL{front.xLeft, front.yTop - 2, front.xRight, front.yTop}, ink);
      break;
    }
  }
}

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (hps == 0) return;
  draw3d::rgb_mode(hps);
  MinMax* s = state_of(hwnd);
  std::vector<USHORT> cmds = commands(hwnd);
  auto n = static_cast<int>(cmds.size());
  LONG ink = draw3d::sys(SYSCLR_BUTTONDEFAULT);
  for (int i = 0; i < n; ++i) {
    RECTL r = button_rect(hwnd, i, n);
    bool down = s != nullptr && s->pressed == i && s->inside;
    draw3d::fill(hps, r, draw3d::sys(SYSCLR_BUTTONMIDDLE));
    if (down)
      draw3d::sunken(hps, r, 2);
    else
      draw3d::raised(hps, r, 2);
    RECTL g = r;
    // y grows upwards, so (1, -1) moves the glyph right and down along with the sunken face.
    if (down) WinOffsetRect(0, &g, 1, -1);
    glyph(hps, cmds[static_cast<size_t>(i)], g, ink);
  }
  WinEndPaint(hps);
}

void set_pointer(HWND hwnd) {
  set_control_pointer(hwnd, SPTR_ARROW);
}

MRESULT EXPENTRY minmax_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MinMax* s = state_of(hwnd);
  switch (msg) {
    case WM_CREATE:
      WinSetWindowPtr(hwnd, 0, new MinMax);
      return nullptr;
    case WM_DESTROY:
      delete s;
      WinSetWindowPtr(hwnd, 0, nullptr);
      return nullptr;
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_BUTTON1DOWN:
    // The second press of a quick pair arrives as a double click, so it has to count as a press
    // too.
    case WM_BUTTON1DBLCLK:
      if (s != nullptr) {
        s->pressed = button_at(hwnd, mp1);
        s->inside = s->pressed >= 0;
        // Without the capture, a release outside the window would go elsewhere and pressed would
        // stay set.
        if (s->pressed >= 0) WinSetCapture(HWND_DESKTOP, hwnd);
        WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
      if (s != nullptr && s->pressed >= 0) {
        bool inside = button_at(hwnd, mp1) == s->pressed;
        if (inside != s->inside) {
          s->inside = inside;
          WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(TRUE);
      }
      set_pointer(hwnd);
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
      if (s != nullptr && s->pressed >= 0) {
        int pressed = s->pressed;
        bool hit = button_at(hwnd, mp1) == pressed;
        s->pressed = -1;
        s->inside = false;
        if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, 0);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        std::vector<USHORT> cmds = commands(hwnd);
        // The list was read again after the press, and the styles may have changed in between, so
        // the index is checked against the new size.
        if (hit && pressed < static_cast<int>(cmds.size()))
          WinPostMsg(WinQueryWindow(hwnd, QW_PARENT), WM_SYSCOMMAND,
                     MPFROMSHORT(cmds[static_cast<size_t>(pressed)]),
                     MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      }
      return MRFROMLONG(TRUE);
    case WM_ERASEBACKGROUND:
      // FALSE asks for no erasing: paint() fills each button's whole rectangle itself.
      return MRFROMLONG(FALSE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_minmax_class(HAB hab) {
  WinRegisterClass(hab, kMinMaxClass, minmax_proc, 0, sizeof(void*));
}

}  // namespace pm::ctl
