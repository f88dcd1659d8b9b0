// Presentation spaces: the handle table, getting and releasing them, paint
// brackets and the colour state.
#include "gpi/ps.h"

#include <cairo.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "gpi/color.h"
#include "pm/ctl_frame.h"
#include "win/internal.h"

namespace pm::gpi {
namespace {

// Owns the live presentation spaces, guarded by gpi_lock. Erasing an entry destroys the PS, and
// its destructor gives back the cairo objects.
struct Table {
  std::unordered_map<HPS, std::unique_ptr<PS>> ps;
  HPS next = 0x50000001;
};

Table& table() {
  static Table t;
  return t;
}

// A new PS over the window's surface clipped to its visible part; null for
// a window that cannot be drawn in.
std::unique_ptr<PS> make_ps(HWND hwnd) {
  auto ps = std::make_unique<PS>();
  ps->hwnd = hwnd;
  ps->table = default_palette();
  ps->font = window_font(hwnd);
  // A desktop PS has no surface and no cairo context. It still has a font and colours, so text can
  // be measured with it while drawing does nothing.
  if (hwnd == HWND_DESKTOP) return ps;
  win::PaintTarget t;
  if (!win::paint_target(hwnd, t)) return nullptr;
  ps->surface = t.surface.cairo_reference();  // the reference is ours now
  ps->top_cy = t.top_cy;
  ps->origin = t.origin;
  ps->visible = std::move(t.visible);
  if (ps->surface != nullptr) {
    ps->cr = cairo_create(ps->surface);
    // Lines and boxes are whole pixels; only text is smoothed.
    cairo_set_antialias(ps->cr, CAIRO_ANTIALIAS_NONE);
    ps->set_clip(ps->visible);
  }
  return ps;
}

HPS add_locked(std::unique_ptr<PS> ps) {
  Table& t = table();
  HPS h = t.next++;
  // Zero means failure to the callers of WinGetPS and WinBeginPaint, so the counter skips it when
  // it wraps.
  if (t.next == 0) t.next = 1;
  ps->hps = h;
  t.ps.emplace(h, std::move(ps));
  return h;
}

// Carries what a PS drew out of the locked section. It holds copies, so it stays usable after the
// PS is gone.
struct Damage {
  HWND hwnd = 0;
  RECTL rect{0, 0, 0, 0};
  void send() const {
    if (hwnd != 0 && !rect_empty(rect)) win::damage(hwnd, rect);
  }
};

// Takes the PS out of the table (lock held); what it drew is presented by
// the caller after the lock is released.
bool remove_locked(HPS hps, Damage& d) {
  Table& t = table();
  auto it = t.ps.find(hps);
  if (it == t.ps.end()) return false;
  d.hwnd = it->second->hwnd;
  d.rect = it->second->dirty;
  t.ps.erase(it);
  return true;
}

}  // namespace

bool window_font_name(HWND hwnd, std::string& name) {
  if (hwnd == HWND_DESKTOP) return false;
  char buf[128] = {};
  ULONG found = 0;
  // One byte of the buffer is held back from the query so the terminator written at buf[n] below
  // still fits.
  ULONG n = WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, &found, sizeof buf - 1, buf, 0);
  if (n == 0 || found != PP_FONTNAMESIZE) return false;
  buf[n] = '\0';
  if (buf[0] == '\0') return false;
  name = buf;
  return true;
}

// Falls back to the default font both when the window names none and when the name it gives
// matches no font.
FontRef window_font(HWND hwnd) {
  std::string name;
  if (window_font_name(hwnd, name))
    if (FontRef f = font_by_name(name)) return f;
  return default_font();
}

PS::~PS() {
  if (cr != nullptr) cairo_destroy(cr);
  if (surface != nullptr) cairo_surface_destroy(surface);
}

// The bounds are kept even without a cairo context. With one, each rectangle is turned over,
// because window y grows upwards and surface y downwards: with top_cy 100 and origin.y 10, a yTop
// of 30 lands on surface row 60, and the height runs down from there.
void PS::set_clip(const Region& area) {
  clip = area.bounds();
  if (cr == nullptr) return;
  // Cairo can only narrow a clip, so the old one has to be dropped before a new area is set.
  cairo_reset_clip(cr);
  cairo_new_path(cr);
  for (const RECTL& r : area.rects())
    cairo_rectangle(cr, dev_x(r.xLeft), dev_y(r.yTop), r.xRight - r.xLeft, r.yTop - r.yBottom);
  // An empty path clips everything away, which is what an empty area means.
  cairo_clip(cr);
}

std::mutex& gpi_lock() {
  static std::mutex m;
  return m;
}

// The pointer holds only while the lock is held; once it is released another thread may erase the
// PS. Code that lets go of the lock must look the handle up again.
PS* find_ps_locked(HPS hps) {
  Table& t = table();
  auto it = t.ps.find(hps);
  return it != t.ps.end() ? it->second.get() : nullptr;
}

// In RGB mode a value from 0 to 0xFFFFFF is the colour itself and a larger one is refused.
// Negative values go through index_to_rgb in either mode.
LONG resolve_color(const PS& ps, LONG value) {
  if (ps.rgb && value >= 0) return value <= 0xFFFFFF ? value : -1;
  return index_to_rgb(value, ps.table);
}

// Splits 0xRRGGBB into cairo's 0 to 1 range: 0x804020 gives 128/255, 64/255 and 32/255.
void set_source(PS& ps, LONG rgb) {
  cairo_set_source_rgb(ps.cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

// Also returns false without a cairo context or when the colour does not resolve. After true the
// caller must call end_ink, or an inverting operator would stay set for later drawing.
bool begin_ink(PS& ps) {
  if (ps.cr == nullptr || ps.mix == FM_LEAVEALONE) return false;
  if (ps.mix == FM_INVERT) {
    // White minus the pel: its opposite, whatever the colour.
    cairo_set_operator(ps.cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(ps.cr, 1, 1, 1);
    return true;
  }
  // The colour is resolved at each use, so a colour table changed after GpiSetColor takes effect
  // on the next drawing.
  LONG rgb = resolve_color(ps, ps.color);
  if (rgb < 0) return false;
  set_source(ps, rgb);
  return true;
}

void end_ink(PS& ps) {
  cairo_set_operator(ps.cr, CAIRO_OPERATOR_OVER);
}

void add_rect(PS& ps, const RECTL& r) {
  // Nothing outside the clip shows, and cairo's coordinates only reach
  // some millions of pels.
  const RECTL c = rect_intersect(r, ps.clip);
  if (rect_empty(c)) return;
  cairo_rectangle(ps.cr, ps.dev_x(c.xLeft), ps.dev_y(c.yTop), c.xRight - c.xLeft,
                  c.yTop - c.yBottom);
}

// Cells are inclusive and rectangles exclusive, hence the added one: x from 5 to 3 is swapped to 3
// to 5 and becomes xLeft 3, xRight 6, three pels wide.
void add_cells(PS& ps, LONG x0, LONG y0, LONG x1, LONG y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  add_rect(ps, RECTL{x0, y0, x1 + 1, y1 + 1});
}

void mark_dirty(PS& ps, const RECTL& r) {
  RECTL c = rect_intersect(r, ps.clip);
  if (rect_empty(c)) return;
  // The first rectangle replaces the empty record; later ones grow it. The result is a single
  // bounding box, which may cover pels nobody drew.
  ps.dirty = rect_empty(ps.dirty) ? c : rect_union(ps.dirty, c);
}

// Leaves the line colour and mix of the PS untouched, but changes cairo's source, so a caller must
// set its own source again before drawing more.
void fill_rect(PS& ps, const RECTL& r, LONG rgb) {
  if (ps.cr == nullptr || rect_empty(r)) return;
  set_source(ps, rgb);
  cairo_new_path(ps.cr);
  add_rect(ps, r);
  cairo_fill(ps.cr);
  mark_dirty(ps, r);
}

}  // namespace pm::gpi

using namespace pm::gpi;

HPS WinGetPS(HWND hwnd) {
  std::unique_ptr<PS> ps = make_ps(hwnd);
  if (ps == nullptr) return 0;
  std::lock_guard lk(gpi_lock());
  return add_locked(std::move(ps));
}

BOOL WinReleasePS(HPS hps) {
  Damage d;
  {
    std::lock_guard lk(gpi_lock());
    if (!remove_locked(hps, d)) return FALSE;
  }
  // Sent after the block above has released the lock, which is not recursive.
  d.send();
  return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint) {
  if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return 0;
  if (hps != 0) {
    // A stale PS must not cost the window its update region.
    std::lock_guard lk(gpi_lock());
    if (find_ps_locked(hps) == nullptr) return 0;
  }
  pm::Region update;
  if (!pm::win::take_update(hwnd, update)) return 0;
  std::unique_ptr<PS> fresh = make_ps(hwnd);
  if (fresh == nullptr) return 0;
  pm::Region area = fresh->visible;
  area.intersect(update);
  RECTL bounds = update.bounds();
  // The caller gets the bounds of the whole update region, while drawing is clipped to the part of
  // it that is visible.
  if (prclPaint != nullptr) *prclPaint = bounds;
  Damage before;
  {
    std::lock_guard lk(gpi_lock());
    if (hps == 0) {
      fresh->paint = true;
      fresh->set_clip(area);
      hps = add_locked(std::move(fresh));
    } else {
      // The caller's PS keeps its attributes and draws into this window now.
      PS* ps = find_ps_locked(hps);
      if (ps == nullptr) return 0;
      // What the PS drew so far belongs to its former window, so it is saved with that window's
      // handle before both are replaced.
      before = Damage{ps->hwnd, ps->dirty};
      ps->dirty = RECTL{0, 0, 0, 0};
      // The swap leaves the old surface and context in fresh, whose destructor releases them.
      std::swap(ps->surface, fresh->surface);
      std::swap(ps->cr, fresh->cr);
      ps->hwnd = hwnd;
      ps->top_cy = fresh->top_cy;
      ps->origin = fresh->origin;
      ps->visible = std::move(fresh->visible);
      // Must follow the new context, top_cy and origin, since set_clip converts its rectangles
      // with them.
      ps->set_clip(area);
    }
  }
  before.send();
  // Top-level windows and a frame's client are asked to erase; a control
  // is not, so its TRUE never paints over the parent it leaves showing.
  const bool asks_erase = WinQueryWindow(hwnd, QW_PARENT) == HWND_DESKTOP ||
                          WinQueryWindowUShort(hwnd, QWS_ID) == FID_CLIENT;
  // The message goes out without the lock, because the window procedure may draw with this PS and
  // those calls take the lock themselves. A nonzero answer asks for the default fill here.
  if (!pm::rect_empty(bounds) && asks_erase &&
      LONGFROMMR(WinSendMsg(hwnd, WM_ERASEBACKGROUND, MPFROMLONG(hps), MPFROMP(&bounds)))) {
    std::lock_guard lk(gpi_lock());
    // The window procedure may have released the PS meanwhile, so the earlier pointer cannot be
    // used again.
    PS* ps = find_ps_locked(hps);
    LONG rgb = WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOW, 0);
    if (ps != nullptr && ps->cr != nullptr) {
      // The clip is the update area, so filling its bounds fills exactly it.
      fill_rect(*ps, ps->clip, rgb);
    }
  }
  return hps;
}

BOOL WinEndPaint(HPS hps) {
  Damage d;
  {
    std::lock_guard lk(gpi_lock());
    PS* ps = find_ps_locked(hps);
    if (ps == nullptr) return FALSE;
    // A PS made by WinBeginPaint ends here and its handle goes stale; d receives its window and
    // damage before it is destroyed.
    if (ps->paint) {
      remove_locked(hps, d);
    } else {
      // A PS handed to WinBeginPaint lives on with the whole visible area.
      d.hwnd = ps->hwnd;
      d.rect = ps->dirty;
      ps->dirty = RECTL{0, 0, 0, 0};
      ps->set_clip(ps->visible);
    }
  }
  d.send();
  return TRUE;
}

// ---- Colours ------------------------------------------------------------------

BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            const LONG* alTable) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || lCount < 0 || (lCount > 0 && alTable == nullptr)) return FALSE;
  if (flOptions & LCOL_RESET) {
    ps->table = default_palette();
    ps->rgb = false;
  }
  switch (lFormat) {
    case LCOLF_DEFAULT:
      ps->table = default_palette();
      ps->rgb = false;
      return TRUE;
    // The table is kept but not consulted for values of zero and up, which now are colours
    // themselves.
    case LCOLF_RGB:
      ps->rgb = true;
      return TRUE;
    case LCOLF_CONSECRGB: {
      // Subtracting from the limit avoids overflow in the sum. A start of 10 with 3 colours fills
      // entries 10 to 12 and grows the table to at least 13.
      if (lStart < 0 || lStart > 0xFFFF - lCount) return FALSE;
      const auto end = static_cast<size_t>(lStart) + static_cast<size_t>(lCount);
      if (ps->table.size() < end) ps->table.resize(end);
      for (LONG i = 0; i < lCount; ++i) ps->table[lStart + i] = alTable[i] & 0xFFFFFF;
      ps->rgb = false;
      return TRUE;
    }
    case LCOLF_INDRGB: {
      // The array holds pairs of index and colour, so an odd count is refused.
      if (lCount % 2 != 0) return FALSE;
      // All indices are checked before the first entry is written, so a bad one cannot leave the
      // pairs half applied.
      for (LONG i = 0; i < lCount; i += 2)
        if (alTable[i] < 0 || alTable[i] > 0xFFFF) return FALSE;
      for (LONG i = 0; i < lCount; i += 2) {
        auto index = static_cast<size_t>(alTable[i]);
        // Entries between the old end and the new index become 0, which is black.
        if (ps->table.size() <= index) ps->table.resize(index + 1);
        ps->table[index] = alTable[i + 1] & 0xFFFFFF;
      }
      ps->rgb = false;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

namespace {

// Shared by the foreground and background setters, with the member pointer choosing the field. A
// value that does not resolve in the current mode is refused and the old one stays; what is stored
// is the value as given, not its RGB.
BOOL set_colour(HPS hps, LONG value, LONG PS::*field) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || resolve_color(*ps, value) < 0) return FALSE;
  ps->*field = value;
  return TRUE;
}

// The caller supplies the error value, as colours and mixes report a stale handle differently.
LONG query(HPS hps, LONG PS::*field, LONG error) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  return ps != nullptr ? ps->*field : error;
}

}  // namespace

BOOL GpiSetColor(HPS hps, LONG lColor) {
  return set_colour(hps, lColor, &PS::color);
}
LONG GpiQueryColor(HPS hps) {
  return query(hps, &PS::color, CLR_ERROR);
}
BOOL GpiSetBackColor(HPS hps, LONG lColor) {
  return set_colour(hps, lColor, &PS::back_color);
}
LONG GpiQueryBackColor(HPS hps) {
  return query(hps, &PS::back_color, CLR_ERROR);
}

// The mode is checked before the lock is taken, and an unsupported one leaves the current mix in
// place.
BOOL GpiSetMix(HPS hps, LONG lMixMode) {
  if (lMixMode != FM_DEFAULT && lMixMode != FM_OVERPAINT && lMixMode != FM_LEAVEALONE &&
      lMixMode != FM_INVERT)
    return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  ps->mix = lMixMode;
  return TRUE;
}

LONG GpiQueryMix(HPS hps) {
  return query(hps, &PS::mix, GPI_ALTERROR);
}

BOOL GpiSetBackMix(HPS hps, LONG lMixMode) {
  if (lMixMode != BM_DEFAULT && lMixMode != BM_OVERPAINT && lMixMode != BM_LEAVEALONE) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return FALSE;
  ps->back_mix = lMixMode;
  return TRUE;
}

LONG GpiQueryBackMix(HPS hps) {
  return query(hps, &PS::back_mix, GPI_ALTERROR);
}

// Answers with the colour that drawing would use for this value now; a stale handle and an
// unresolvable colour both give -1.
LONG GpiQueryRGBColor(HPS hps, ULONG, LONG lColor) {
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  return ps != nullptr ? resolve_color(*ps, lColor) : -1;
}
