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
  POINTL pos{0, 0};
  FontRef font;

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
// Adds an exclusive rectangle (window coordinates) to the current path.
void add_rect(PS& ps, const RECTL& r);
// Adds the cells x0..x1, y0..y1 (inclusive, any order) to the current path.
void add_cells(PS& ps, LONG x0, LONG y0, LONG x1, LONG y1);
// Records that a window rectangle was drawn.
void mark_dirty(PS& ps, const RECTL& r);
// Fills an exclusive rectangle with an RGB colour.
void fill_rect(PS& ps, const RECTL& r, LONG rgb);

}  // namespace pm::gpi
