// World coordinates, arcs and paths. A path is kept as steps in window
// coordinates and handed to cairo only when it is filled or stroked, so the
// other calls that draw meanwhile never disturb it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "gpi/ps.h"

namespace pm::gpi {
namespace {

constexpr double kPi = std::numbers::pi;
// A path that grows without end is refused, not kept.
constexpr size_t kMaxPathOps = size_t{1} << 18;
// Far outside any screen, yet inside cairo's fixed-point range.
constexpr double kFar = 1 << 22;
// The widest a pen gets, in pels: round ends and joins cost one vertex per
// pel or so of a pen's edge.
constexpr double kWidestPen = 16384;
// Two points this close on the surface are one for cairo, whose grid is 1/256 pel.
constexpr double kSamePoint = 1.0 / 512;

double fixed_value(FIXED f) {
  return f / 65536.0;
}

FIXED to_fixed(double v) {
  return static_cast<FIXED>(std::clamp(std::lround(v * 65536.0), -0x7FFFFFFFL, 0x7FFFFFFFL));
}

LONG to_long(double v) {
  return static_cast<LONG>(std::clamp(std::floor(v + 0.5), -1073741824.0, 1073741823.0));
}

// g after f.
Xform compose(const Xform& f, const Xform& g) {
  Xform r;
  r.m11 = g.m11 * f.m11 + g.m21 * f.m12;
  r.m21 = g.m11 * f.m21 + g.m21 * f.m22;
  r.m31 = g.m11 * f.m31 + g.m21 * f.m32 + g.m31;
  r.m12 = g.m12 * f.m11 + g.m22 * f.m12;
  r.m22 = g.m12 * f.m21 + g.m22 * f.m22;
  r.m32 = g.m12 * f.m31 + g.m22 * f.m32 + g.m32;
  return r;
}

PathOp point_op(const PS& ps, PathOp::Kind kind, POINTL world) {
  PathOp op;
  op.kind = kind;
  op.x = ps.xform.x(world.x, world.y);
  op.y = ps.xform.y(world.x, world.y);
  return op;
}

// An arc of the PS's ellipse scaled by mult around a world centre.
PathOp arc_op(const PS& ps, POINTL centre, double mult, double t0, double t1) {
  PathOp op = point_op(ps, PathOp::kArc, centre);
  const Xform& m = ps.xform;
  const double p = ps.arc.lP * mult, q = ps.arc.lQ * mult;
  const double r = ps.arc.lR * mult, s = ps.arc.lS * mult;
  // World (p, s) per cos t and (r, q) per sin t, through the linear part.
  op.a = m.m11 * p + m.m21 * s;
  op.b = m.m12 * p + m.m22 * s;
  op.c = m.m11 * r + m.m21 * q;
  op.d = m.m12 * r + m.m22 * q;
  op.t0 = t0;
  op.t1 = t1;
  return op;
}

void arc_point(const PathOp& op, double t, double& x, double& y) {
  x = op.x + op.a * std::cos(t) + op.c * std::sin(t);
  y = op.y + op.b * std::cos(t) + op.d * std::sin(t);
}

// The world point an arc ends on, where the current position moves.
POINTL arc_end_world(const PS& ps, POINTL centre, double mult, double t) {
  const double p = ps.arc.lP * mult, q = ps.arc.lQ * mult;
  const double r = ps.arc.lR * mult, s = ps.arc.lS * mult;
  return POINTL{to_long(centre.x + p * std::cos(t) + r * std::sin(t)),
                to_long(centre.y + s * std::cos(t) + q * std::sin(t))};
}

// Room for n more steps, and one to close the figure after them.
bool room_for(const PS& ps, size_t n) {
  return ps.path.size() + n + 1 <= kMaxPathOps;
}

// Surface coordinates of a window point of a path: a whole number names a
// pel, as for lines and boxes, so it lands on the pel's centre.
double sx_of(const PS& ps, double x) {
  return std::clamp(ps.dev_x(x + 0.5), -kFar, kFar);
}
double sy_of(const PS& ps, double y) {
  return std::clamp(ps.dev_y(y + 0.5), -kFar, kFar);
}

void add_arc(PS& ps, const PathOp& op) {
  cairo_t* cr = ps.cr;
  if (op.fresh) cairo_new_sub_path(cr);
  const double x = sx_of(ps, op.x), y = sy_of(ps, op.y);
  // Window to surface turns y over. An ellipse reaching past kFar is shrunk
  // to it: on the screen it looks the same, and cairo need not cut a curve
  // of that size into pieces.
  const double reach = std::max(std::abs(op.a) + std::abs(op.c), std::abs(op.b) + std::abs(op.d));
  const double k = reach > kFar ? kFar / reach : 1;
  const double xx = op.a * k, yx = -op.b * k, xy = op.c * k, yy = -op.d * k;
  const bool forward = op.t1 >= op.t0;
  if (xx == yy && yx == 0 && xy == 0 && xx > 0) {
    // A circle: the radius straight, as cairo draws circles best.
    if (forward)
      cairo_arc(cr, x, y, xx, op.t0, op.t1);
    else
      cairo_arc_negative(cr, x, y, xx, op.t0, op.t1);
    return;
  }
  if (std::abs(xx * yy - xy * yx) < 1e-12) {
    // Flat: the ellipse is a line, and the arc runs along it.
    double px = 0, py = 0;
    arc_point(op, op.t0, px, py);
    cairo_line_to(cr, sx_of(ps, px), sy_of(ps, py));
    arc_point(op, op.t1, px, py);
    cairo_line_to(cr, sx_of(ps, px), sy_of(ps, py));
    return;
  }
  cairo_matrix_t m;
  cairo_matrix_init(&m, xx, yx, xy, yy, x, y);
  cairo_save(cr);
  cairo_transform(cr, &m);
  if (forward)
    cairo_arc(cr, 0, 0, 1, op.t0, op.t1);
  else
    cairo_arc_negative(cr, 0, 0, 1, op.t0, op.t1);
  cairo_restore(cr);
}

void replay(PS& ps, const std::vector<PathOp>& ops) {
  cairo_t* cr = ps.cr;
  cairo_new_path(cr);
  for (const PathOp& op : ops) {
    switch (op.kind) {
      case PathOp::kMove:
        cairo_move_to(cr, sx_of(ps, op.x), sy_of(ps, op.y));
        break;
      case PathOp::kLine:
        cairo_line_to(cr, sx_of(ps, op.x), sy_of(ps, op.y));
        break;
      case PathOp::kArc:
        add_arc(ps, op);
        break;
      case PathOp::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

// Marks the surface box x0, y0 .. x1, y1 as drawn.
void mark_device(PS& ps, double x0, double y0, double x1, double y1) {
  const double left = std::floor(x0) - ps.origin.x, right = std::ceil(x1) - ps.origin.x;
  const double top = ps.top_cy - ps.origin.y - std::floor(y0);
  const double bottom = ps.top_cy - ps.origin.y - std::ceil(y1);
  if (!(left < right && bottom < top)) return;
  auto clamp = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  mark_dirty(ps, RECTL{clamp(left), clamp(bottom), clamp(right), clamp(top)});
}

cairo_line_cap_t cap_of(LONG end) {
  switch (end) {
    case LINEEND_SQUARE:
      return CAIRO_LINE_CAP_SQUARE;
    case LINEEND_ROUND:
      return CAIRO_LINE_CAP_ROUND;
    default:
      return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t join_of(LONG join) {
  switch (join) {
    case LINEJOIN_ROUND:
      return CAIRO_LINE_JOIN_ROUND;
    case LINEJOIN_MITRE:
      return CAIRO_LINE_JOIN_MITER;
    default:
      return CAIRO_LINE_JOIN_BEVEL;
  }
}

void fill_ops(PS& ps, const std::vector<PathOp>& ops, cairo_fill_rule_t rule) {
  if (!begin_ink(ps)) return;
  replay(ps, ops);
  cairo_set_fill_rule(ps.cr, rule);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_fill_extents(ps.cr, &x0, &y0, &x1, &y1);
  cairo_fill(ps.cr);
  cairo_set_fill_rule(ps.cr, CAIRO_FILL_RULE_WINDING);
  end_ink(ps);
  mark_device(ps, x0, y0, x1, y1);
}

// geometric: the PS's width, ends and joins; else one pel wide.
void stroke_ops(PS& ps, const std::vector<PathOp>& ops, bool geometric) {
  if (!begin_ink(ps)) return;
  cairo_t* cr = ps.cr;
  replay(ps, ops);
  cairo_save(cr);
  if (geometric) {
    const Xform& m = ps.xform;
    // World units to surface pels; surface y runs down.
    const double xx = m.m11, yx = -m.m12, xy = m.m21, yy = -m.m22;
    const double k2 = xx * xx + yx * yx;
    if (k2 == xy * xy + yy * yy && xx * xy + yx * yy == 0) {
      // The same scale every way: the width in pels, as plain as can be.
      cairo_set_line_width(cr, std::min(ps.line_width * std::sqrt(k2), kWidestPen));
    } else if (std::abs(xx * yy - xy * yx) > 1e-12) {
      cairo_matrix_t pen;
      cairo_matrix_init(&pen, xx, yx, xy, yy, 0, 0);
      cairo_set_matrix(cr, &pen);
      const double stretch = std::max(std::abs(xx) + std::abs(xy), std::abs(yx) + std::abs(yy));
      cairo_set_line_width(cr, std::min<double>(ps.line_width, kWidestPen / stretch));
    } else {
      cairo_set_line_width(cr, 0);
    }
    cairo_set_line_cap(cr, cap_of(ps.line_end));
    cairo_set_line_join(cr, join_of(ps.line_join));
  } else {
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  }
  double ux0 = 0, uy0 = 0, ux1 = 0, uy1 = 0;
  cairo_stroke_extents(cr, &ux0, &uy0, &ux1, &uy1);
  double xs[4] = {ux0, ux1, ux0, ux1}, ys[4] = {uy0, uy0, uy1, uy1};
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
  cairo_stroke(cr);
  cairo_restore(cr);
  end_ink(ps);
  mark_device(ps, *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
              *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
}

}  // namespace

POINTL world_to_pel(const PS& ps, POINTL world) {
  if (ps.xform.identity()) return world;
  return POINTL{to_long(ps.xform.x(world.x, world.y)), to_long(ps.xform.y(world.x, world.y))};
}

bool path_line(PS& ps, POINTL to) {
  if (!room_for(ps, 2)) return false;
  if (!ps.figure_open) {
    ps.path.push_back(point_op(ps, PathOp::kMove, ps.pos));
    ps.figure_start = ps.pos;
    ps.figure_open = true;
  }
  ps.path.push_back(point_op(ps, PathOp::kLine, to));
  ps.pos = to;
  return true;
}

}  // namespace pm::gpi

using namespace pm::gpi;

// ---- World coordinates ------------------------------------------------------------

BOOL GpiSetModelTransformMatrix(HPS hps, LONG lCount, const MATRIXLF* pmatlf, LONG lOptions) {
  if (lCount < 0 || lCount > 9 || (lCount > 0 && pmatlf == nullptr)) return FALSE;
  if (lOptions != TRANSFORM_REPLACE && lOptions != TRANSFORM_ADD && lOptions != TRANSFORM_PREEMPT)
    return FALSE;
  LONG e[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 1};
  static_assert(sizeof(MATRIXLF) == sizeof e);
  if (lCount > 0) std::memcpy(e, pmatlf, static_cast<size_t>(lCount) * sizeof(LONG));
  // No perspective: the third column stays 0, 0, 1.
  if (e[2] != 0 || e[5] != 0 || e[8] != 1) return FALSE;
  Xform given;
  given.m11 = fixed_value(e[0]);
  given.m12 = fixed_value(e[1]);
  given.m21 = fixed_value(e[3]);
  given.m22 = fixed_value(e[4]);
  given.m31 = e[6];
  given.m32 = e[7];
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  if (lOptions == TRANSFORM_REPLACE)
    ps->xform = given;
  else if (lOptions == TRANSFORM_ADD)
    ps->xform = compose(ps->xform, given);
  else
    ps->xform = compose(given, ps->xform);
  return TRUE;
}

BOOL GpiQueryModelTransformMatrix(HPS hps, LONG lCount, PMATRIXLF pmatlf) {
  if (lCount < 0 || lCount > 9 || (lCount > 0 && pmatlf == nullptr)) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  const Xform& m = ps->xform;
  const LONG e[9] = {to_fixed(m.m11), to_fixed(m.m12), 0, to_fixed(m.m21), to_fixed(m.m22), 0,
                     to_long(m.m31),  to_long(m.m32),  1};
  if (lCount > 0) std::memcpy(pmatlf, e, static_cast<size_t>(lCount) * sizeof(LONG));
  return TRUE;
}

// ---- Arcs ---------------------------------------------------------------------------

BOOL GpiSetArcParams(HPS hps, const ARCPARAMS* parcpArcParams) {
  if (parcpArcParams == nullptr) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  ps->arc = *parcpArcParams;
  return TRUE;
}

BOOL GpiQueryArcParams(HPS hps, PARCPARAMS parcpArcParams) {
  if (parcpArcParams == nullptr) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  *parcpArcParams = ps->arc;
  return TRUE;
}

LONG GpiFullArc(HPS hps, LONG lControl, FIXED fxMultiplier) {
  if (lControl != DRO_FILL && lControl != DRO_OUTLINE && lControl != DRO_OUTLINEFILL)
    return GPI_ERROR;
  if (fxMultiplier < 0) return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return GPI_ERROR;
  PathOp arc = arc_op(*ps, ps->pos, fixed_value(fxMultiplier), 0, 2 * kPi);
  arc.fresh = true;
  PathOp close;
  close.kind = PathOp::kClose;
  if (building_path(*ps)) {
    if (!room_for(*ps, 2)) return GPI_ERROR;
    ps->path.push_back(arc);
    ps->path.push_back(close);
    ps->figure_open = false;
    return GPI_OK;
  }
  if (ps->cr == nullptr) return GPI_OK;
  const std::vector<PathOp> ops{arc, close};
  if (lControl != DRO_OUTLINE) fill_ops(*ps, ops, CAIRO_FILL_RULE_WINDING);
  if (lControl != DRO_FILL) stroke_ops(*ps, ops, false);
  return GPI_OK;
}

LONG GpiPartialArc(HPS hps, const POINTL* pptlCenter, FIXED fxMultiplier, FIXED fxStartAngle,
                   FIXED fxSweepAngle) {
  if (pptlCenter == nullptr || fxMultiplier < 0) return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return GPI_ERROR;
  const double mult = fixed_value(fxMultiplier);
  const double t0 = fixed_value(fxStartAngle) * kPi / 180;
  const double t1 = t0 + fixed_value(fxSweepAngle) * kPi / 180;
  PathOp arc = arc_op(*ps, *pptlCenter, mult, t0, t1);
  double sx = 0, sy = 0;
  arc_point(arc, t0, sx, sy);
  const PathOp from = point_op(*ps, PathOp::kMove, ps->pos);
  const bool at_start = std::abs(from.x - sx) < kSamePoint && std::abs(from.y - sy) < kSamePoint;
  const POINTL end = arc_end_world(*ps, *pptlCenter, mult, t1);
  std::vector<PathOp> ops;
  const bool open = building_path(*ps) && ps->figure_open;
  // A line of no length would leave a stray dot where the arc begins.
  if (!open) {
    if (at_start)
      arc.fresh = true;
    else
      ops.push_back(from);
  }
  ops.push_back(arc);
  if (building_path(*ps)) {
    if (!room_for(*ps, ops.size())) return GPI_ERROR;
    if (!ps->figure_open) ps->figure_start = ps->pos;
    ps->path.insert(ps->path.end(), ops.begin(), ops.end());
    ps->figure_open = true;
  } else if (ps->cr != nullptr) {
    stroke_ops(*ps, ops, false);
  }
  ps->pos = end;
  return GPI_OK;
}

// ---- Paths ----------------------------------------------------------------------------

BOOL GpiBeginPath(HPS hps, LONG idPath) {
  if (idPath != 1) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || building_path(*ps)) return FALSE;
  ps->path.clear();
  ps->path_state = PS::PathState::kBuilding;
  ps->figure_open = false;
  return TRUE;
}

BOOL GpiEndPath(HPS hps) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || !building_path(*ps)) return FALSE;
  ps->path_state = PS::PathState::kDone;
  ps->figure_open = false;
  return TRUE;
}

BOOL GpiCloseFigure(HPS hps) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || !building_path(*ps)) return FALSE;
  if (!ps->figure_open) return TRUE;
  PathOp close;
  close.kind = PathOp::kClose;
  ps->path.push_back(close);
  ps->figure_open = false;
  ps->pos = ps->figure_start;
  return TRUE;
}

namespace {

// The finished path of a PS, taken out of it; false when there is none.
bool take_path(HPS hps, LONG idPath, PS*& ps, std::vector<PathOp>& ops) {
  if (idPath != 1) return false;
  ps = find_ps_locked(hps);
  if (ps == nullptr || ps->path_state != PS::PathState::kDone) return false;
  ops.swap(ps->path);
  ps->path_state = PS::PathState::kNone;
  return true;
}

}  // namespace

LONG GpiFillPath(HPS hps, LONG idPath, LONG lOptions) {
  if (lOptions != FPATH_ALTERNATE && lOptions != FPATH_WINDING) return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = nullptr;
  std::vector<PathOp> ops;
  if (!take_path(hps, idPath, ps, ops)) return GPI_ERROR;
  if (ps->cr != nullptr && !ops.empty())
    fill_ops(*ps, ops,
             lOptions == FPATH_WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  return GPI_OK;
}

LONG GpiStrokePath(HPS hps, LONG idPath, ULONG flOptions) {
  if (flOptions != 0) return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = nullptr;
  std::vector<PathOp> ops;
  if (!take_path(hps, idPath, ps, ops)) return GPI_ERROR;
  if (ps->cr != nullptr && !ops.empty()) stroke_ops(*ps, ops, true);
  return GPI_OK;
}

// ---- Geometric lines ---------------------------------------------------------------------

namespace {

BOOL set_line_attr(HPS hps, LONG value, LONG PS::*field) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  ps->*field = value;
  return TRUE;
}

LONG query_line_attr(HPS hps, LONG PS::*field) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  return ps != nullptr ? ps->*field : GPI_ALTERROR;
}

}  // namespace

BOOL GpiSetLineWidthGeom(HPS hps, LONG lLineWidth) {
  if (lLineWidth < 0) return FALSE;
  return set_line_attr(hps, lLineWidth, &PS::line_width);
}

LONG GpiQueryLineWidthGeom(HPS hps) {
  return query_line_attr(hps, &PS::line_width);
}

BOOL GpiSetLineEnd(HPS hps, LONG lLineEnd) {
  if (lLineEnd < LINEEND_DEFAULT || lLineEnd > LINEEND_ROUND) return FALSE;
  return set_line_attr(hps, lLineEnd, &PS::line_end);
}

LONG GpiQueryLineEnd(HPS hps) {
  return query_line_attr(hps, &PS::line_end);
}

BOOL GpiSetLineJoin(HPS hps, LONG lLineJoin) {
  if (lLineJoin < LINEJOIN_DEFAULT || lLineJoin > LINEJOIN_MITRE) return FALSE;
  return set_line_attr(hps, lLineJoin, &PS::line_join);
}

LONG GpiQueryLineJoin(HPS hps) {
  return query_line_attr(hps, &PS::line_join);
}
