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

// Adds the pels of a line, both ends included, as runs of cells.
void add_line(PS& ps, POINTL a, POINTL b) {
  LONG dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  if (dx == 0 || dy == 0) {
    add_cells(ps, a.x, a.y, b.x, b.y);
    return;
  }
  LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  LONG err = dx - dy;
  LONG x = a.x, y = a.y;
  LONG run_x = x, run_y = y;
  bool horizontal = dx >= dy;
  for (;;) {
    LONG e2 = 2 * err;
    bool last = x == b.x && y == b.y;
    LONG nx = x, ny = y;
    if (!last) {
      if (e2 > -dy) {
        err -= dy;
        nx += sx;
      }
      if (e2 < dx) {
        err += dx;
        ny += sy;
      }
    }
    // A run ends where the minor coordinate steps, or at the end.
    if (last || (horizontal ? ny != y : nx != x)) {
      add_cells(ps, run_x, run_y, x, y);
      run_x = nx;
      run_y = ny;
    }
    if (last) break;
    x = nx;
    y = ny;
  }
}

RECTL line_bounds(POINTL a, POINTL b) {
  return RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
               std::max(a.y, b.y) + 1};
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
