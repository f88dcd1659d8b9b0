// The 3-D text control (class "3DT"): a static text inside a one-pixel
// sunken or raised border. The static does the text, its colours and font;
// this window draws the border, passes text requests down to the static and
// notifications up to its owner, and lets the mouse fall through.
#include <cstring>
#include <new>

#include "controls/controls.h"
#include "pm/ctl_frame.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace {

constexpr LONG kWhite = 0xFFFFFF;
constexpr char kDefaultFont[] = "8.Helv";
constexpr ULONG kColourQuery =
    QPF_NOINHERIT | QPF_ID1COLORINDEX | QPF_ID2COLORINDEX | QPF_PURERGBCOLOR;

struct Text3D {
  HWND inner;
  HWND owner;
  POINTL path[5];  // P0 to P4: up the left, along the top, down the right, back along the bottom
  LONG left_top;
  LONG right_bottom;
  ULONG raised;
  LONG text;
  LONG background;
  LONG border;
};

Text3D* text_of(HWND hwnd) {
  return static_cast<Text3D*>(WinQueryWindowPtr(hwnd, kInstanceWord));
}

// A colour the control itself was given (either id of the pair), else the
// system colour.
LONG lookup(HWND hwnd, ULONG id1, ULONG id2, LONG sysclr) {
  LONG rgb = 0;
  if (WinQueryPresParam(hwnd, id1, id2, nullptr, sizeof rgb, &rgb, kColourQuery) != 0) return rgb;
  return WinQuerySysColor(HWND_DESKTOP, sysclr, 0);
}

void read_text(HWND hwnd, Text3D& t, LONG sysclr) {
  t.text = lookup(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, sysclr);
}
void read_background(HWND hwnd, Text3D& t, LONG sysclr) {
  t.background = lookup(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, sysclr);
}
void read_border(HWND hwnd, Text3D& t) {
  t.border = lookup(hwnd, PP_BORDERCOLOR, PP_BORDERCOLORINDEX, SYSCLR_BUTTONDARK);
}

void read_at_creation(HWND hwnd, Text3D& t) {
  read_text(hwnd, t, SYSCLR_OUTPUTTEXT);
  read_background(hwnd, t, SYSCLR_FIELDBACKGROUND);
  read_border(hwnd, t);
}

void give_inner(const Text3D& t, ULONG id, LONG rgb) {
  WinSetPresParam(t.inner, id, sizeof rgb, &rgb);
}

// The shaded side follows the border colour; the lit side stays white.
void border_to_lines(HWND hwnd, Text3D& t) {
  if (t.raised != 0) {
    t.right_bottom = t.border;
  } else {
    t.left_top = t.border;
  }
  WinInvalidateRect(hwnd, nullptr, TRUE);
}

void layout(Text3D& t, const RECTL& r) {
  t.path[0] = POINTL{r.xLeft, r.yBottom};
  t.path[1] = POINTL{r.xLeft, r.yTop - 1};
  t.path[2] = POINTL{r.xRight - 1, r.yTop - 1};
  t.path[3] = POINTL{r.xRight - 1, r.yBottom};
  t.path[4] = POINTL{r.xLeft, r.yBottom};
  // A field squeezed below its border keeps an empty static, never a
  // negative size.
  LONG cx = r.xRight - r.xLeft - 4;
  LONG cy = r.yTop - r.yBottom - 2;
  WinSetWindowPos(t.inner, HWND_BOTTOM, r.xLeft + 2, r.yBottom + 1, cx > 0 ? cx : 0,
                  cy > 0 ? cy : 0, SWP_SHOW | SWP_MOVE | SWP_SIZE);
}

MRESULT create(HWND hwnd, const CREATESTRUCT* cs) {
  auto* t = static_cast<Text3D*>(AllocInstance(hwnd));
  if (t == nullptr || cs == nullptr) return nullptr;
  new (t) Text3D{};
  t->owner = cs->hwndOwner;
  const ULONG style = (cs->flStyle & ~kText3DRaised) | WS_VISIBLE | SS_TEXT;
  t->inner = WinCreateWindow(hwnd, WC_STATIC, cs->pszText, style, 0, 0, 0, 0, hwnd, HWND_BOTTOM,
                             kText3DInnerId, cs->pCtlData, cs->pPresParams);
  read_at_creation(hwnd, *t);
  give_inner(*t, PP_FOREGROUNDCOLOR, t->text);
  give_inner(*t, PP_BACKGROUNDCOLOR, t->background);
  char font[FACESIZE + 8];
  if (WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, QPF_NOINHERIT) == 0) {
    WinSetPresParam(hwnd, PP_FONTNAMESIZE, sizeof kDefaultFont, const_cast<char*>(kDefaultFont));
  }
  t->raised = (cs->flStyle & kText3DRaised) != 0 ? 1 : 0;
  t->left_top = t->raised != 0 ? kWhite : t->border;
  t->right_bottom = t->raised != 0 ? t->border : kWhite;
  layout(*t, RECTL{0, 0, cs->cx, cs->cy});
  return nullptr;
}

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  if (const Text3D* t = text_of(hwnd)) {
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(hps, t->left_top);
    GpiMove(hps, &t->path[0]);
    GpiPolyLine(hps, 2, &t->path[1]);
    GpiSetColor(hps, t->right_bottom);
    GpiMove(hps, &t->path[2]);
    GpiPolyLine(hps, 2, &t->path[3]);
  }
  WinEndPaint(hps);
}

// Colour changes the control sees, its own or inherited. A removed colour
// falls back to the plain window background, not the field colour the
// control was created with.
void presparam_changed(HWND hwnd, Text3D& t, ULONG id) {
  if (id == 0) {
    border_to_lines(hwnd, t);
    read_at_creation(hwnd, t);
    return;
  }
  if (id >= PP_FONTNAMESIZE) return;  // the static inherits fonts by itself
  if (id == PP_FOREGROUNDCOLOR || id == PP_FOREGROUNDCOLORINDEX) {
    read_text(hwnd, t, SYSCLR_OUTPUTTEXT);
    give_inner(t, PP_FOREGROUNDCOLOR, t.text);
  } else if (id == PP_BACKGROUNDCOLOR || id == PP_BACKGROUNDCOLORINDEX) {
    read_background(hwnd, t, SYSCLR_BACKGROUND);
    give_inner(t, PP_BACKGROUNDCOLOR, t.background);
  } else if (id == PP_BORDERCOLOR || id == PP_BORDERCOLORINDEX) {
    read_border(hwnd, t);
  }
  border_to_lines(hwnd, t);
}

}  // namespace

MRESULT EXPENTRY Text3DProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Text3D* t = msg == WM_CREATE ? nullptr : text_of(hwnd);
  switch (msg) {
    case WM_CREATE:
      return create(hwnd, static_cast<const CREATESTRUCT*>(PVOIDFROMMP(mp2)));
    case WM_DESTROY:
      if (t != nullptr) WinDestroyWindow(t->inner);
      FreeInstance(hwnd);
      return nullptr;
    case WM_SIZE:
      if (t != nullptr) {
        RECTL r{};
        WinQueryWindowRect(hwnd, &r);
        layout(*t, r);
      }
      return nullptr;
    case WM_SETWINDOWPARAMS:
    case WM_QUERYWINDOWPARAMS:
      if (t == nullptr) break;
      return WinSendMsg(t->inner, msg, mp1, mp2);
    case WM_CONTROL:
      if (t == nullptr) break;
      return WinSendMsg(t->owner, msg, mp1, mp2);
    case WM_HITTEST:
      return MRFROMLONG(static_cast<ULONG>(HT_TRANSPARENT));
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_PRESPARAMCHANGED:
      if (t != nullptr) presparam_changed(hwnd, *t, LONGFROMMP(mp1));
      return nullptr;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
