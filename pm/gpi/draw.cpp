// Lines, boxes, pels and filled rectangles, all on whole pixels: every shape
// is turned into pixel-aligned rectangles, so the result is exact.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gpi/ps.h"

namespace pm::gpi {
namespace {

// Lines reaching further than this are cut to it first: far past any
// screen, and small enough for the sums below.
constexpr int64_t kLineReach = int64_t{1} << 28;

// The part of a-b inside the square of kLineReach, its ends rounded to
// pels; false when it misses the square.
bool cut_far(POINTL& a, POINTL& b) {
  auto near = [](POINTL p) {
    return std::abs(int64_t{p.x}) <= kLineReach && std::abs(int64_t{p.y}) <= kLineReach;
  };
  if (near(a) && near(b)) return true;
  const double x0 = a.x, y0 = a.y, dx = static_cast<double>(b.x) - a.x,
               dy = static_cast<double>(b.y) - a.y;
  const auto r = static_cast<double>(kLineReach);
  double t0 = 0, t1 = 1;
  // Liang and Barsky: each edge of the square as p t <= q.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 + r, r - x0, y0 + r, r - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  a = POINTL{static_cast<LONG>(std::lround(x0 + t0 * dx)),
             static_cast<LONG>(std::lround(y0 + t0 * dy))};
  b = POINTL{static_cast<LONG>(std::lround(x0 + t1 * dx)),
             static_cast<LONG>(std::lround(y0 + t1 * dy))};
  return true;
}

int64_t ceil_div(int64_t p, int64_t q) {
  return p >= 0 ? (p + q - 1) / q : -((-p) / q);
}

// Adds the pels of a line, both ends included, as runs of cells: those
// Bresenham's walk visits, worked out for the rows (or columns) the clip
// shows only, so a line of any length costs what its visible part does.
void add_line(PS& ps, POINTL a, POINTL b) {
  if (!cut_far(a, b)) return;
  const int64_t dx = std::abs(int64_t{b.x} - a.x), dy = std::abs(int64_t{b.y} - a.y);
  if (dx == 0 || dy == 0) {
    add_cells(ps, a.x, a.y, b.x, b.y);
    return;
  }
  const bool horizontal = dx >= dy;
  // Along the major axis the walk steps every time; across it, after i
  // steps along, it has stepped floor((2 i small + big - 1) / (2 big)) times.
  const int64_t big = horizontal ? dx : dy, small = horizontal ? dy : dx;
  const int64_t along0 = horizontal ? a.x : a.y, across0 = horizontal ? a.y : a.x;
  const int64_t s_along = (horizontal ? b.x > a.x : b.y > a.y) ? 1 : -1;
  const int64_t s_across = (horizontal ? b.y > a.y : b.x > a.x) ? 1 : -1;
  const RECTL& c = ps.clip;
  const int64_t along_lo = horizontal ? c.xLeft : c.yBottom;
  const int64_t along_hi = (horizontal ? c.xRight : c.yTop) - int64_t{1};
  const int64_t across_lo = horizontal ? c.yBottom : c.xLeft;
  const int64_t across_hi = (horizontal ? c.yTop : c.xRight) - int64_t{1};
  // The first step along of run m, the run at m steps across.
  auto first = [&](int64_t m) { return m <= 0 ? 0 : ceil_div(2 * big * m - big + 1, 2 * small); };
  int64_t m0 = s_across > 0 ? across_lo - across0 : across0 - across_hi;
  int64_t m1 = s_across > 0 ? across_hi - across0 : across0 - across_lo;
  m0 = std::max<int64_t>(m0, 0);
  m1 = std::min(m1, small);
  for (int64_t m = m0; m <= m1; ++m) {
    const int64_t i0 = first(m), i1 = std::min(first(m + 1) - 1, big);
    int64_t p0 = along0 + s_along * i0, p1 = along0 + s_along * i1;
    if (p0 > p1) std::swap(p0, p1);
    p0 = std::max(p0, along_lo);
    p1 = std::min(p1, along_hi);
    if (p0 > p1) continue;
    const auto across = static_cast<LONG>(across0 + s_across * m);
    const auto q0 = static_cast<LONG>(p0), q1 = static_cast<LONG>(p1);
    if (horizontal)
      add_cells(ps, q0, across, q1, across);
    else
      add_cells(ps, across, q0, across, q1);
  }
}

RECTL line_bounds(POINTL a, POINTL b) {
  auto edge = [](int64_t v) { return static_cast<LONG>(std::min<int64_t>(v, 0x7FFFFFFF)); };
  return RECTL{std::min(a.x, b.x), std::min(a.y, b.y), edge(int64_t{std::max(a.x, b.x)} + 1),
               edge(int64_t{std::max(a.y, b.y)} + 1)};
}

// The first and last cell of row i (from the bottom) of a box w x h whose
// corners are rounded by ellipses with half axes rx, ry.
std::pair<LONG, LONG> box_row(LONG x0, LONG x1, int64_t h, double rx, double ry, int64_t i) {
  if (rx < 1 || ry < 1) return {x0, x1};
  // Distance of the row's centre from the nearer horizontal edge.
  double d = static_cast<double>(std::min(i, h - 1 - i)) + 0.5;
  if (d >= ry) return {x0, x1};
  double t = (ry - d) / ry;
  auto inset = static_cast<LONG>(std::lround(rx - rx * std::sqrt(std::max(0.0, 1 - t * t))));
  return {x0 + inset, x1 - inset};
}

}  // namespace
}  // namespace pm::gpi

using namespace pm::gpi;

BOOL GpiMove(HPS hps, const POINTL* pptl) {
  if (pptl == nullptr) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  ps->pos = *pptl;
  ps->figure_open = false;  // a path's next line starts a new figure here
  return TRUE;
}

BOOL GpiSetCurrentPosition(HPS hps, const POINTL* pptl) {
  return GpiMove(hps, pptl);
}

BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptl) {
  if (pptl == nullptr) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  *pptl = ps->pos;
  return TRUE;
}

LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL* aptl) {
  if (lCount < 0 || (lCount > 0 && aptl == nullptr)) return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return GPI_ERROR;
  if (lCount == 0) return GPI_OK;
  if (building_path(*ps)) {
    for (LONG i = 0; i < lCount; ++i)
      if (!path_line(*ps, aptl[i])) return GPI_ERROR;
    return GPI_OK;
  }
  if (begin_ink(*ps)) {
    cairo_new_path(ps->cr);
    RECTL bounds{0, 0, 0, 0};
    POINTL from = world_to_pel(*ps, ps->pos);
    for (LONG i = 0; i < lCount; ++i) {
      POINTL to = world_to_pel(*ps, aptl[i]);
      add_line(*ps, from, to);
      RECTL b = line_bounds(from, to);
      bounds = i == 0 ? b : pm::rect_union(bounds, b);
      from = to;
    }
    cairo_fill(ps->cr);
    end_ink(*ps);
    mark_dirty(*ps, bounds);
  }
  ps->pos = aptl[lCount - 1];
  return GPI_OK;
}

LONG GpiLine(HPS hps, const POINTL* pptl) {
  return GpiPolyLine(hps, 1, pptl);
}

LONG GpiBox(HPS hps, LONG lControl, const POINTL* pptlCorner, LONG lHRound, LONG lVRound) {
  if (pptlCorner == nullptr) return GPI_ERROR;
  if (lControl != DRO_FILL && lControl != DRO_OUTLINE && lControl != DRO_OUTLINEFILL)
    return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return GPI_ERROR;
  if (building_path(*ps)) {
    // The outline as a figure of its own; corners stay square.
    const POINTL start = ps->pos;
    const POINTL corners[4] = {POINTL{pptlCorner->x, start.y}, *pptlCorner,
                               POINTL{start.x, pptlCorner->y}, start};
    ps->figure_open = false;
    bool added = true;
    for (const POINTL& c : corners) added = added && path_line(*ps, c);
    PathOp close;
    close.kind = PathOp::kClose;
    if (added) ps->path.push_back(close);
    ps->figure_open = false;
    ps->pos = start;
    return added ? GPI_OK : GPI_ERROR;
  }
  if (!begin_ink(*ps)) return GPI_OK;
  const POINTL from = world_to_pel(*ps, ps->pos), to = world_to_pel(*ps, *pptlCorner);
  if (!ps->xform.identity()) {
    auto scaled = [](LONG round, double m) {
      return static_cast<LONG>(std::min(std::abs(round * m), 1073741823.0));
    };
    lHRound = scaled(lHRound, ps->xform.m11);
    lVRound = scaled(lVRound, ps->xform.m22);
  }
  LONG x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
  LONG y0 = std::min(from.y, to.y), y1 = std::max(from.y, to.y);
  cairo_new_path(ps->cr);
  if (lHRound <= 1 || lVRound <= 1) {
    if (lControl != DRO_OUTLINE || x1 - x0 < 2 || y1 - y0 < 2) {
      add_cells(*ps, x0, y0, x1, y1);
    } else {
      add_cells(*ps, x0, y0, x1, y0);
      add_cells(*ps, x0, y1, x1, y1);
      add_cells(*ps, x0, y0 + 1, x0, y1 - 1);
      add_cells(*ps, x1, y0 + 1, x1, y1 - 1);
    }
  } else {
    const int64_t w = int64_t{x1} - x0 + 1, n = int64_t{y1} - y0 + 1;
    const double rx = std::min(std::max<LONG>(lHRound, 0) / 2.0, static_cast<double>(w) / 2.0);
    const double ry = std::min(std::max<LONG>(lVRound, 0) / 2.0, static_cast<double>(n) / 2.0);
    auto row = [&](int64_t i) { return box_row(x0, x1, n, rx, ry, i); };
    // Only the rows the clip shows: a box may be far taller than the screen.
    const int64_t first = std::max<int64_t>(0, int64_t{ps->clip.yBottom} - y0 - 1);
    const int64_t last = std::min<int64_t>(n, int64_t{ps->clip.yTop} - y0 + 1);
    for (int64_t i = first; i < last; ++i) {
      const auto y = static_cast<LONG>(y0 + i);
      auto [l, r] = row(i);
      if (lControl != DRO_OUTLINE || i == 0 || i == n - 1) {
        add_cells(*ps, l, y, r, y);
        continue;
      }
      // A cell is on the outline when a neighbour above or below is outside.
      const auto below = row(i - 1), above = row(i + 1);
      LONG in_l = std::max({l + 1, below.first, above.first});
      LONG in_r = std::min({r - 1, below.second, above.second});
      if (in_l > in_r) {
        add_cells(*ps, l, y, r, y);
      } else {
        add_cells(*ps, l, y, in_l - 1, y);
        add_cells(*ps, in_r + 1, y, r, y);
      }
    }
  }
  cairo_fill(ps->cr);
  end_ink(*ps);
  mark_dirty(*ps, RECTL{x0, y0, x1 + 1, y1 + 1});
  return GPI_OK;
}

LONG GpiSetPel(HPS hps, const POINTL* pptl) {
  if (pptl == nullptr) return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return GPI_ERROR;
  if (begin_ink(*ps)) {
    const POINTL p = world_to_pel(*ps, *pptl);
    const RECTL r{p.x, p.y, p.x + 1, p.y + 1};
    cairo_new_path(ps->cr);
    add_rect(*ps, r);
    cairo_fill(ps->cr);
    end_ink(*ps);
    mark_dirty(*ps, r);
  }
  return GPI_OK;
}

LONG GpiQueryPel(HPS hps, const POINTL* pptl) {
  if (pptl == nullptr) return CLR_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || ps->surface == nullptr) return CLR_ERROR;
  cairo_surface_flush(ps->surface);
  int w = cairo_image_surface_get_width(ps->surface);
  int h = cairo_image_surface_get_height(ps->surface);
  const POINTL at = world_to_pel(*ps, *pptl);
  auto dx = static_cast<int>(ps->dev_x(at.x));
  auto dy = static_cast<int>(ps->dev_y(at.y)) - 1;
  if (dx < 0 || dy < 0 || dx >= w || dy >= h) return CLR_ERROR;
  const unsigned char* data = cairo_image_surface_get_data(ps->surface);
  uint32_t px = reinterpret_cast<const uint32_t*>(
      data + static_cast<size_t>(dy) * cairo_image_surface_get_stride(ps->surface))[dx];
  uint32_t a = px >> 24;
  auto channel = [&](int shift) -> LONG {
    uint32_t c = (px >> shift) & 0xFF;
    return static_cast<LONG>(a == 0 ? 0 : a == 255 ? c : std::min<uint32_t>(255, c * 255 / a));
  };
  LONG rgb = (channel(16) << 16) | (channel(8) << 8) | channel(0);
  if (ps->rgb) return rgb;
  // Index mode answers the nearest entry of the table.
  LONG best = CLR_ERROR;
  long best_d = 0;
  for (size_t i = 0; i < ps->table.size(); ++i) {
    LONG t = ps->table[i];
    long dr = ((t >> 16) & 0xFF) - ((rgb >> 16) & 0xFF);
    long dg = ((t >> 8) & 0xFF) - ((rgb >> 8) & 0xFF);
    long db = (t & 0xFF) - (rgb & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    if (best == CLR_ERROR || d < best_d) {
      best = static_cast<LONG>(i);
      best_d = d;
    }
  }
  return best;
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor) {
  if (prcl == nullptr) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  LONG rgb = resolve_color(*ps, lColor);
  if (rgb < 0) return FALSE;
  fill_rect(*ps, *prcl, rgb);
  return TRUE;
}
