// The title bar (WC_TITLEBAR): shows the frame's title, active or
// inactive, and moves the frame when dragged.
#include "ctl/builtin.h"
#include "ctl/control_pointer.h"
#include "ctl/draw3d.h"
#include "ctl/frame_track.h"
#include "pm/ctl_frame.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::ctl {
namespace {

// Paints a caption strip whose colours depend on a single highlight flag, and turns mouse input
// into requests to the parent frame. The flag lives in a heap record in the window's pointer slot,
// from WM_CREATE to WM_DESTROY, and changes through TBM_SETHILITE. The bar never moves or resizes
// the frame itself: a button press sends the frame a tracking message, and a double click posts it
// a system command.
constexpr LONG kTextInset = 4;

struct TitleBar {
  bool hilite = false;
};

TitleBar* bar_of(HWND hwnd) {
  return static_cast<TitleBar*>(WinQueryWindowPtr(hwnd, 0));
}

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (hps == 0) return;
  draw3d::rgb_mode(hps);
  TitleBar* t = bar_of(hwnd);
  // A window without its record paints as inactive.
  bool on = t != nullptr && t->hilite;
  LONG back =
      on ? draw3d::pp_color(hwnd, PP_ACTIVECOLOR, PP_ACTIVECOLORINDEX, SYSCLR_ACTIVETITLE)
         : draw3d::pp_color(hwnd, PP_INACTIVECOLOR, PP_INACTIVECOLORINDEX, SYSCLR_INACTIVETITLE);
  LONG fore = on ? draw3d::pp_color(hwnd, PP_ACTIVETEXTFGNDCOLOR, PP_ACTIVETEXTFGNDCOLORINDEX,
                                    SYSCLR_ACTIVETITLETEXT)
                 : draw3d::pp_color(hwnd, PP_INACTIVETEXTFGNDCOLOR, PP_INACTIVETEXTFGNDCOLORINDEX,
                                    SYSCLR_INACTIVETITLETEXT);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  draw3d::fill(hps, rc, back);
  draw3d::raised(hps, rc, 1);
  // Titles longer than 511 bytes are cut, as the last byte holds the terminator.
  char text[512];
  WinQueryWindowText(hwnd, sizeof text, text);
  // The one-unit margin above and below keeps the text off the raised edge.
  RECTL box{rc.xLeft + kTextInset, rc.yBottom + 1, rc.xRight - kTextInset, rc.yTop - 1};
  // Centred while it fits; a longer title keeps its beginning in view.
  RECTL extent = box;
  WinDrawText(hps, -1, text, &extent, fore, back, DT_CENTER | DT_VCENTER | DT_QUERYEXTENT);
  // A bar 200 wide leaves 192 for the text: a title of 192 is still centred, one of 193 starts at
  // the left.
  ULONG align = extent.xRight - extent.xLeft > box.xRight - box.xLeft ? DT_LEFT : DT_CENTER;
  WinDrawText(hps, -1, text, &box, fore, back, align | DT_VCENTER);
  WinEndPaint(hps);
}

void set_pointer(HWND hwnd) {
  set_control_pointer(hwnd, SPTR_ARROW);
}

// A double click maximises a frame that has a maximise button, or restores it.
void toggle_maximize(HWND hwnd) {
  HWND frame = WinQueryWindow(hwnd, QW_PARENT);
  ULONG style = WinQueryWindowULong(frame, QWL_STYLE);
  HWND mm = WinWindowFromID(frame, FID_MINMAX);
  if (mm == 0 || (WinQueryWindowULong(mm, QWL_STYLE) & kMinMaxHasMax) == 0) return;
  // A minimised frame is restored too, so a double click maximises only from the normal state.
  USHORT cmd = (style & (WS_MAXIMIZED | WS_MINIMIZED)) ? SC_RESTORE : SC_MAXIMIZE;
  // Posted, not sent, so the frame changes size after this mouse message has been handled. TRUE
  // marks the command as coming from the pointer.
  WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
}

MRESULT EXPENTRY titlebar_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      WinSetWindowPtr(hwnd, 0, new TitleBar);
      return nullptr;
    case WM_DESTROY:
      delete bar_of(hwnd);
      WinSetWindowPtr(hwnd, 0, nullptr);
      return nullptr;
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_SETWINDOWPARAMS: {
      // The new title has to be stored before the repaint reads it back.
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_PRESPARAMCHANGED:
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case TBM_SETHILITE:
      // The argument is reduced to a bool before comparing, so 5 sent to a highlighted bar counts
      // as no change and causes no repaint.
      if (TitleBar* t = bar_of(hwnd); t != nullptr && t->hilite != (LONGFROMMP(mp1) != FALSE)) {
        t->hilite = LONGFROMMP(mp1) != FALSE;
        WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return MRFROMLONG(TRUE);
    case TBM_QUERYHILITE:
      return MRFROMLONG(bar_of(hwnd) != nullptr && bar_of(hwnd)->hilite ? TRUE : FALSE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
      // Either button can drag; the second value tells the frame which one went down. The send
      // returns only once the frame has processed the message.
      WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), WM_TRACKFRAME,
                 MPFROM2SHORT(TF_MOVE, msg == WM_BUTTON1DOWN ? 1 : 2), nullptr);
      return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK:
      toggle_maximize(hwnd);
      return MRFROMLONG(TRUE);
    case WM_MOUSEMOVE:
      set_pointer(hwnd);
      return MRFROMLONG(TRUE);
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(FALSE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_titlebar_class(HAB hab) {
  // The extra window bytes give bar_of its pointer slot.
  WinRegisterClass(hab, WC_TITLEBAR, titlebar_proc, 0, sizeof(void*));
}

}  // namespace pm::ctl
