// The message box icons, drawn as figures so they look right at any size: a red disc with a cross
// for errors, a yellow triangle with "!" for warnings, a blue disc with "i" for information and
// with "?" for questions.
#include "dlg/msgbox_icons.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "ctl/draw3d.h"
#include "pm/dlg.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::dlg {
namespace {

constexpr LONG kRed = 0xCC1C1C;
constexpr LONG kDarkRed = 0x730A0A;
constexpr LONG kYellow = 0xFAC70C;
constexpr LONG kDarkYellow = 0x805E00;
constexpr LONG kBlue = 0x2861C7;
constexpr LONG kDarkBlue = 0x11337A;
constexpr LONG kWhite = 0xFFFFFF;
constexpr LONG kBlack = 0x191919;

// The figures are laid out in fractions of a pel: world units are 1/65536
// pel, x to the right and y down.
constexpr LONG kUnit = 65536;

LONG u(double pels) {
  return static_cast<LONG>(std::lround(pels * kUnit));
}

FIXED fx(double v) {
  return static_cast<FIXED>(std::lround(v * 65536));
}

// A point x, y from the box's top left corner. World points name pels, so
// the corner is half a pel left of and above the first pel's centre.
POINTL at(double x, double y) {
  return POINTL{u(x - 0.5), u(y + 0.5)};
}

void width(HPS hps, double pels) {
  GpiSetLineWidthGeom(hps, u(pels));
}

// A disc filling the s x s box, with a darker rim.
void disc(HPS hps, double s, LONG face, LONG rim) {
  const POINTL c = at(s / 2, s / 2);
  GpiMove(hps, &c);
  GpiSetColor(hps, face);
  GpiFullArc(hps, DRO_FILL, fx(s / 2 - 1));
  GpiSetColor(hps, rim);
  width(hps, std::max(1.0, s / 24));
  GpiBeginPath(hps, 1);
  GpiFullArc(hps, DRO_OUTLINE, fx(s / 2 - 1));
  GpiEndPath(hps);
  GpiStrokePath(hps, 1, 0);
}

void line(HPS hps, POINTL a, POINTL b, double pels) {
  width(hps, pels);
  GpiBeginPath(hps, 1);
  GpiMove(hps, &a);
  GpiLine(hps, &b);
  GpiEndPath(hps);
  GpiStrokePath(hps, 1, 0);
}

void dot(HPS hps, POINTL centre, double radius) {
  GpiMove(hps, &centre);
  GpiFullArc(hps, DRO_FILL, fx(radius));
}

// The warning's triangle as a path, to be filled or stroked.
void triangle(HPS hps, double s) {
  const POINTL top = at(s / 2, s * 0.06);
  const POINTL rest[2] = {at(s * 0.97, s * 0.92), at(s * 0.03, s * 0.92)};
  GpiBeginPath(hps, 1);
  GpiMove(hps, &top);
  GpiPolyLine(hps, 2, rest);
  GpiCloseFigure(hps);
  GpiEndPath(hps);
}

void figure(HPS hps, ULONG icon, double s) {
  const double c = s / 2;
  GpiSetLineEnd(hps, LINEEND_ROUND);
  GpiSetLineJoin(hps, LINEJOIN_ROUND);
  switch (icon) {
    case MB_ICONHAND: {
      disc(hps, s, kRed, kDarkRed);
      GpiSetColor(hps, kWhite);
      const double d = s * 0.2;
      line(hps, at(c - d, c - d), at(c + d, c + d), s * 0.12);
      line(hps, at(c - d, c + d), at(c + d, c - d), s * 0.12);
      break;
    }
    case MB_ICONEXCLAMATION:
      triangle(hps, s);
      GpiSetColor(hps, kYellow);
      GpiFillPath(hps, 1, FPATH_WINDING);
      triangle(hps, s);
      GpiSetColor(hps, kDarkYellow);
      width(hps, std::max(1.0, s / 24));
      GpiStrokePath(hps, 1, 0);
      GpiSetColor(hps, kBlack);
      line(hps, at(c, s * 0.36), at(c, s * 0.62), s * 0.11);
      dot(hps, at(c, s * 0.77), s * 0.065);
      break;
    case MB_ICONASTERISK:
      disc(hps, s, kBlue, kDarkBlue);
      GpiSetColor(hps, kWhite);
      dot(hps, at(c, s * 0.27), s * 0.075);
      GpiSetLineEnd(hps, LINEEND_FLAT);
      line(hps, at(c, s * 0.40), at(c, s * 0.78), s * 0.13);
      break;
    case MB_ICONQUESTION: {
      disc(hps, s, kBlue, kDarkBlue);
      GpiSetColor(hps, kWhite);
      width(hps, s * 0.11);
      // The hook: from the left round over the top, down the right, back to the middle.
      const double radius = s * 0.14;
      const POINTL centre = at(c, s * 0.37), start = at(c - radius, s * 0.37);
      const POINTL stem[2] = {at(c, s * 0.58), at(c, s * 0.63)};
      GpiBeginPath(hps, 1);
      GpiMove(hps, &start);
      GpiPartialArc(hps, &centre, fx(radius), MAKEFIXED(180, 0), MAKEFIXED(240, 0));
      GpiPolyLine(hps, 2, stem);
      GpiEndPath(hps);
      GpiStrokePath(hps, 1, 0);
      dot(hps, at(c, s * 0.78), s * 0.065);
      break;
    }
    default:
      break;
  }
}

// What the figures change in a PS, put back afterwards.
class Saved {
 public:
  explicit Saved(HPS hps) : hps_(hps) {
    GpiQueryModelTransformMatrix(hps, 9, &matrix_);
    GpiQueryArcParams(hps, &arc_);
    color_ = GpiQueryColor(hps);
    mix_ = GpiQueryMix(hps);
    width_ = GpiQueryLineWidthGeom(hps);
    end_ = GpiQueryLineEnd(hps);
    join_ = GpiQueryLineJoin(hps);
  }
  ~Saved() {
    GpiSetModelTransformMatrix(hps_, 9, &matrix_, TRANSFORM_REPLACE);
    GpiSetArcParams(hps_, &arc_);
    GpiSetColor(hps_, color_);
    GpiSetMix(hps_, mix_);
    GpiSetLineWidthGeom(hps_, width_);
    GpiSetLineEnd(hps_, end_);
    GpiSetLineJoin(hps_, join_);
  }
  Saved(const Saved&) = delete;
  Saved& operator=(const Saved&) = delete;

 private:
  HPS hps_;
  MATRIXLF matrix_{};
  ARCPARAMS arc_{};
  LONG color_, mix_, width_, end_, join_;
};

MRESULT EXPENTRY icon_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: {
      HPS hps = WinBeginPaint(hwnd, 0, nullptr);
      if (hps == 0) return nullptr;
      ctl::draw3d::rgb_mode(hps);
      RECTL rc;
      WinQueryWindowRect(hwnd, &rc);
      ctl::draw3d::fill(hps, rc,
                        ctl::draw3d::pp_color(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX,
                                              SYSCLR_DIALOGBACKGROUND));
      LONG side = std::min(rc.xRight, rc.yTop);
      RECTL box{(rc.xRight - side) / 2, (rc.yTop - side) / 2, (rc.xRight + side) / 2,
                (rc.yTop + side) / 2};
      draw_msgbox_icon(hps, WinQueryWindowULong(hwnd, QWL_STYLE) & 0xF0, box);
      WinEndPaint(hps);
      return nullptr;
    }
    case WM_HITTEST:
      return MRFROMLONG(static_cast<ULONG>(HT_TRANSPARENT));
    case WM_PRESPARAMCHANGED:
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(FALSE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

std::atomic<bool> g_registered{false};

}  // namespace

bool register_msgbox_icon_class() {
  if (g_registered) return true;
  HAB hab = WinQueryAnchorBlock(HWND_DESKTOP);
  if (hab == 0 || !WinRegisterClass(hab, kMsgIconClass, icon_proc, CS_PARENTCLIP, 0)) return false;
  g_registered = true;
  return true;
}

void draw_msgbox_icon(HPS hps, ULONG icon, const RECTL& r) {
  const LONG cx = r.xRight - r.xLeft;
  const LONG cy = r.yTop - r.yBottom;
  if (cx <= 0 || cy <= 0) return;
  Saved saved(hps);
  const MATRIXLF down{1, 0, 0, 0, -1, 0, r.xLeft, r.yTop, 1};
  GpiSetModelTransformMatrix(hps, 9, &down, TRANSFORM_REPLACE);
  const ARCPARAMS unit{kUnit, kUnit, 0, 0};
  GpiSetArcParams(hps, &unit);
  GpiSetMix(hps, FM_OVERPAINT);
  figure(hps, icon, std::min(cx, cy));
}

}  // namespace pm::dlg
