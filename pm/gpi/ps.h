// Presentation spaces inside gpi: the PS record, its handle table and the
// mapping from window coordinates to the top-level surface.
#pragma once

#include <mutex>
#include <vector>

#include "gpi/font.h"
#include "pm/gpi.h"
#include "win/region.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pm::gpi {

// World to window coordinates: x' = m11 x + m21 y + m31, y' = m12 x + m22 y + m32.
struct Xform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, m31 = 0, m32 = 0;
  bool identity() const {
    return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && m31 == 0 && m32 == 0;
  }
  double x(double wx, double wy) const { return m11 * wx + m21 * wy + m31; }
  double y(double wx, double wy) const { return m12 * wx + m22 * wy + m32; }
};

// One step of a path being built, in window coordinates.
struct PathOp {
  enum Kind { kMove, kLine, kArc, kClose } kind = kMove;
  double x = 0, y = 0;  // the point; an arc's centre
  // An arc: the ellipse x + a cos t + c sin t, y + b cos t + d sin t for t
  // from t0 to t1 (radians); fresh: it starts a figure of its own instead of
  // continuing the one there is with a line.
  double a = 0, b = 0, c = 0, d = 0, t0 = 0, t1 = 0;
  bool fresh = false;
};

struct PS {
  HPS hps = 0;
  HWND hwnd = 0;
  bool paint = false;                  // made by WinBeginPaint: WinEndPaint frees it
  cairo_surface_t* surface = nullptr;  // our own reference; null: draws nothing
  cairo_t* cr = nullptr;
  LONG top_cy = 0;
  POINTL origin{0, 0};      // the window's lower left on the surface, PM coordinates
  Region visible;           // window coordinates
  RECTL clip{0, 0, 0, 0};   // bounds of the clip area
  RECTL dirty{0, 0, 0, 0};  // what was drawn since the PS was made

  bool rgb = false;
  std::vector<LONG> table;
  LONG color = CLR_DEFAULT;
  LONG back_color = CLR_BACKGROUND;
  LONG mix = FM_DEFAULT;
  LONG back_mix = BM_DEFAULT;
  POINTL pos{0, 0};  // world coordinates
  FontRef font;

  Xform xform;
  ARCPARAMS arc{1, 1, 0, 0};
  LONG line_width = 1;  // world units
  LONG line_end = LINEEND_DEFAULT;
  LONG line_join = LINEJOIN_DEFAULT;
  enum class PathState { kNone, kBuilding, kDone } path_state = PathState::kNone;
  std::vector<PathOp> path;
  bool figure_open = false;   // the path's last figure can be continued from pos
  POINTL figure_start{0, 0};  // world point that figure began at

  PS() = default;
  PS(const PS&) = delete;
  PS& operator=(const PS&) = delete;
  ~PS();

  // Clips drawing to a region of the window (window coordinates).
  void set_clip(const Region& area);

  // Surface coordinates of a window x, and of the edge below window row y.
  double dev_x(double x) const { return origin.x + x; }
  double dev_y(double y) const { return top_cy - origin.y - y; }
};

// One lock over every PS and bitmap. Drawing happens under it too, so two
// threads drawing into one top-level surface never write at once.
std::mutex& gpi_lock();

// The PS of a handle, null when stale. Lock held.
PS* find_ps_locked(HPS hps);

// 0xRRGGBB of a colour value as the PS reads it (its mode and table); -1 if none.
LONG resolve_color(const PS& ps, LONG value);

// The drawing helpers below expect the lock and a PS with a surface.
void set_source(PS& ps, LONG rgb);
// Readies the PS to draw in its line colour and mix; false when the mix
// leaves everything alone. end_ink puts the plain operator back.
bool begin_ink(PS& ps);
void end_ink(PS& ps);
// Adds an exclusive rectangle (window coordinates) to the current path.
void add_rect(PS& ps, const RECTL& r);
// Adds the cells x0..x1, y0..y1 (inclusive, any order) to the current path.
void add_cells(PS& ps, LONG x0, LONG y0, LONG x1, LONG y1);
// The pel a world point falls on.
POINTL world_to_pel(const PS& ps, POINTL world);
// Whether lines and arcs go into the path rather than onto the surface.
inline bool building_path(const PS& ps) {
  return ps.path_state == PS::PathState::kBuilding;
}
// Adds a line from the current position to a world point to the path and
// moves there; false when the path is full, one step short of its limit
// so a figure can still be closed.
bool path_line(PS& ps, POINTL to);
// Records that a window rectangle was drawn.
void mark_dirty(PS& ps, const RECTL& r);
// Fills an exclusive rectangle with an RGB colour.
void fill_rect(PS& ps, const RECTL& r, LONG rgb);

}  // namespace pm::gpi
