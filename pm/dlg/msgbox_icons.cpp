// The message box icons, drawn as smooth figures so they look right at any
// size: a red disc with a cross for errors, a yellow triangle with "!" for
// warnings, a blue disc with "i" for information and with "?" for questions.
#include "dlg/msgbox_icons.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <numbers>

#include "ctl/draw3d.h"
#include "gpi/ps.h"
#include "pm/dlg.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::dlg {
namespace {

constexpr double kPi = std::numbers::pi;

struct Rgb {
  double r, g, b;
};

constexpr Rgb kRed{0.80, 0.11, 0.11};
constexpr Rgb kDarkRed{0.45, 0.04, 0.04};
constexpr Rgb kYellow{0.98, 0.78, 0.05};
constexpr Rgb kDarkYellow{0.50, 0.37, 0.0};
constexpr Rgb kBlue{0.16, 0.38, 0.78};
constexpr Rgb kDarkBlue{0.07, 0.20, 0.48};
constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kBlack{0.1, 0.1, 0.1};

void source(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// A disc filling the s x s box at the origin, with a darker rim.
void disc(cairo_t* cr, double s, Rgb face, Rgb rim) {
  cairo_new_path(cr);
  cairo_arc(cr, s / 2, s / 2, s / 2 - 1, 0, 2 * kPi);
  source(cr, face);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, std::max(1.0, s / 24));
  source(cr, rim);
  cairo_stroke(cr);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_new_path(cr);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void dot(cairo_t* cr, double x, double y, double radius) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * kPi);
  cairo_fill(cr);
}

// Cairo coordinates here: origin at the top left of the box, y down.
void figure(cairo_t* cr, ULONG icon, double s) {
  double c = s / 2;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (icon) {
    case MB_ICONHAND: {
      disc(cr, s, kRed, kDarkRed);
      source(cr, kWhite);
      double d = s * 0.2;
      line(cr, c - d, c - d, c + d, c + d, s * 0.12);
      line(cr, c - d, c + d, c + d, c - d, s * 0.12);
      break;
    }
    case MB_ICONEXCLAMATION: {
      cairo_new_path(cr);
      cairo_move_to(cr, c, s * 0.06);
      cairo_line_to(cr, s * 0.97, s * 0.92);
      cairo_line_to(cr, s * 0.03, s * 0.92);
      cairo_close_path(cr);
      source(cr, kYellow);
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, std::max(1.0, s / 24));
      source(cr, kDarkYellow);
      cairo_stroke(cr);
      source(cr, kBlack);
      line(cr, c, s * 0.36, c, s * 0.62, s * 0.11);
      dot(cr, c, s * 0.77, s * 0.065);
      break;
    }
    case MB_ICONASTERISK:
      disc(cr, s, kBlue, kDarkBlue);
      source(cr, kWhite);
      dot(cr, c, s * 0.27, s * 0.075);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      line(cr, c, s * 0.40, c, s * 0.78, s * 0.13);
      break;
    case MB_ICONQUESTION:
      disc(cr, s, kBlue, kDarkBlue);
      source(cr, kWhite);
      cairo_new_path(cr);
      cairo_set_line_width(cr, s * 0.11);
      // The hook: from the left round over the top, down the right, back to the middle.
      cairo_arc(cr, c, s * 0.37, s * 0.14, kPi, 2 * kPi + kPi / 3);
      cairo_line_to(cr, c, s * 0.58);
      cairo_line_to(cr, c, s * 0.63);
      cairo_stroke(cr);
      dot(cr, c, s * 0.78, s * 0.065);
      break;
    default:
      break;
  }
}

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
  LONG cx = r.xRight - r.xLeft;
  LONG cy = r.yTop - r.yBottom;
  if (cx <= 0 || cy <= 0) return;
  std::lock_guard lk(gpi::gpi_lock());
  gpi::PS* ps = gpi::find_ps_locked(hps);
  if (ps == nullptr || ps->cr == nullptr) return;
  cairo_t* cr = ps->cr;
  cairo_save(cr);
  cairo_translate(cr, ps->dev_x(r.xLeft), ps->dev_y(r.yTop));
  double s = std::min(cx, cy);
  figure(cr, icon, s);
  cairo_restore(cr);
  gpi::mark_dirty(*ps, r);
}

}  // namespace pm::dlg
