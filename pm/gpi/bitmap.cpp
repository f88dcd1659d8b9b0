// Bitmaps: loaded from the program's PNG resources, held as cairo images
// behind checked handles, drawn into presentation spaces.
#include <cairo.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "drv/driver.h"
#include "gpi/png.h"
#include "gpi/ps.h"
#include "win/pointer.h"
#include "win/resource.h"

namespace pm::gpi {
namespace {

// Turns PNG resources and pointer pictures into cairo images held in one process-wide table, and
// paints them into presentation spaces by handle. Decoding and scaling run outside gpi_lock(), and
// the finished image then gets a fresh handle under it. The draw calls hold the lock from lookup
// to the end of the paint, so a delete on another thread can't free an image in use. Pointer
// pictures share the table, are found again by resource id, and are refused by GpiDeleteBitmap.
// Rectangles count rows from the bottom and cairo from the top, so drawing flips y.
struct Bitmap {
  cairo_surface_t* image = nullptr;
  int width = 0;
  int height = 0;
  bool of_pointer = false;  // a pointer's picture: never deleted
  ~Bitmap() {
    if (image != nullptr) cairo_surface_destroy(image);
  }
};

// Each handle in pointers is also a key of map. Handles come from the rising counter, so a deleted
// handle isn't handed out again for the next bitmap.
struct Bitmaps {
  std::unordered_map<HBITMAP, std::unique_ptr<Bitmap>> map;
  std::unordered_map<ULONG, HBITMAP> pointers;  // by resource id: their pictures never change
  HBITMAP next = 0x60000001;
};

// Guarded by gpi_lock().
Bitmaps& bitmaps() {
  static Bitmaps b;
  return b;
}

// The words are copied unchanged, so argb must hold at least w * h premultiplied pixels, top row
// first, as CAIRO_FORMAT_ARGB32 expects. The caller owns the returned surface; null means cairo
// couldn't create it.
cairo_surface_t* image_from(const std::vector<uint32_t>& argb, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards. Rows
  // are copied one at a time because the stride may be wider than w * 4 bytes.
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    std::memcpy(dst + static_cast<size_t>(y) * stride, argb.data() + static_cast<size_t>(y) * w,
                static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// Returns a new surface that the caller owns; src stays the caller's to destroy. Going from 32 to
// 16 pels wide gives a factor of 0.5.
cairo_surface_t* scaled(cairo_surface_t* src, int w, int h, int cx, int cy) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, static_cast<double>(cx) / w, static_cast<double>(cy) / h);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_t* p = cairo_get_source(cr);
  // Pad so the edges keep their colour instead of fading out.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

}  // namespace
}  // namespace pm::gpi

using namespace pm::gpi;

// There is one resource table, the program's own, whatever module is named.
HBITMAP GpiLoadBitmap(HPS hps, HMODULE, ULONG idBitmap, LONG cx, LONG cy) {
  // 0, 0 asks for the picture's own size. A single zero such as 32, 0 is refused, so cx > 0
  // further down implies cy > 0 as well.
  if (cx < 0 || cy < 0 || (cx == 0) != (cy == 0)) return 0;
  // A null hps is accepted; any other must name an existing PS. The lock is dropped again before
  // the slow decoding.
  if (hps != 0) {
    std::lock_guard lk(gpi_lock());
    if (find_ps_locked(hps) == nullptr) return 0;
  }
  const pm::res::Resource* r = pm::res::find(RT_BITMAP, idBitmap);
  if (r == nullptr) return 0;
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  if (!decode_png(r->data, r->size, w, h, argb) || w <= 0 || h <= 0) return 0;
  auto bm = std::make_unique<Bitmap>();
  bm->image = image_from(argb, w, h);
  if (bm->image == nullptr) return 0;
  bm->width = w;
  bm->height = h;
  if (cx > 0 && (cx != w || cy != h)) {
    cairo_surface_t* s = scaled(bm->image, w, h, cx, cy);
    // The original can go only now, since scaled() has just painted from it.
    cairo_surface_destroy(bm->image);
    bm->image = s;
    bm->width = cx;
    bm->height = cy;
  }
  std::lock_guard lk(gpi_lock());
  Bitmaps& t = bitmaps();
  HBITMAP hbm = t.next++;
  t.map.emplace(hbm, std::move(bm));
  return hbm;
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
  std::unique_ptr<Bitmap> gone;  // freed after the lock is released
  std::lock_guard lk(gpi_lock());
  Bitmaps& t = bitmaps();
  auto it = t.map.find(hbm);
  // A pointer's picture must stay, because the pointers index goes on handing out its handle.
  if (it == t.map.end() || it->second->of_pointer) return FALSE;
  gone = std::move(it->second);
  t.map.erase(it);
  return TRUE;
}

BOOL GpiQueryBitmapSize(HBITMAP hbm, SIZEL* psizl) {
  if (psizl == nullptr) return FALSE;
  std::lock_guard lk(gpi_lock());
  Bitmaps& t = bitmaps();
  auto it = t.map.find(hbm);
  if (it == t.map.end()) return FALSE;
  *psizl = SIZEL{it->second->width, it->second->height};
  return TRUE;
}

BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const POINTL* pptlDst, LONG, LONG,
                   ULONG fl) {
  if (pptlDst == nullptr) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hpsDst);
  Bitmaps& t = bitmaps();
  auto it = t.map.find(hbm);
  if (ps == nullptr || it == t.map.end()) return FALSE;
  const Bitmap& bm = *it->second;
  // A source reaching past the bitmap is cut to it: columns 10 to 50 of a 32 pel wide bitmap
  // become 10 to 32, so sw is 22.
  RECTL src = pwrcSrc != nullptr ? pm::rect_intersect(*pwrcSrc, RECTL{0, 0, bm.width, bm.height})
                                 : RECTL{0, 0, bm.width, bm.height};
  if (pm::rect_empty(src)) return TRUE;
  LONG sw = src.xRight - src.xLeft, sh = src.yTop - src.yBottom;
  // With DBM_STRETCH the caller must pass the address of a whole RECTL, not of a single point; the
  // cut source then fills all of it.
  RECTL dst = (fl & DBM_STRETCH) ? *reinterpret_cast<const RECTL*>(pptlDst)
                                 : RECTL{pptlDst->x, pptlDst->y, pptlDst->x + sw, pptlDst->y + sh};
  if (pm::rect_empty(dst) || ps->cr == nullptr) return TRUE;

  cairo_t* cr = ps->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  add_rect(*ps, dst);
  cairo_clip(cr);
  // Map the source rectangle (rows counted from the bottom) onto dst.
  double sx = static_cast<double>(dst.xRight - dst.xLeft) / sw;
  double sy = static_cast<double>(dst.yTop - dst.yBottom) / sh;
  cairo_translate(cr, ps->dev_x(dst.xLeft), ps->dev_y(dst.yTop));
  cairo_scale(cr, sx, sy);
  // For a bitmap 32 high and source rows 0 to 8 from the bottom, the y offset is -(32 - 8) = -24,
  // which puts image row 24 at the top edge of dst.
  cairo_set_source_surface(cr, bm.image, -src.xLeft, -(bm.height - src.yTop));
  cairo_pattern_t* p = cairo_get_source(cr);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  // An unscaled copy takes pels exactly; any other scale is smoothed.
  cairo_pattern_set_filter(p, sx == 1 && sy == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  if (fl & DBM_HALFTONE)
    cairo_paint_with_alpha(cr, 0.5);
  else
    cairo_paint(cr);
  if (fl & DBM_INVERT) {
    // The difference from white is 1 - c per channel, so 0x30 becomes 0xCF. It covers the whole
    // clipped dst, including places where the bitmap is transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  // The clip, transform and operator must not leak into the next drawing call, which shares this
  // context.
  cairo_restore(cr);
  mark_dirty(*ps, dst);
  return TRUE;
}

// Points 0 and 1 are the target's corners in world coordinates, points 2 and 3 the source's in
// bitmap pels.
LONG GpiWCBitBlt(HPS hpsTarget, HBITMAP hbmSource, LONG lCount, const POINTL* aptlPoints, LONG lRop,
                 ULONG flOptions) {
  if (lCount != 4 || aptlPoints == nullptr || lRop != ROP_SRCCOPY) return GPI_ERROR;
  if (flOptions != static_cast<ULONG>(BBO_OR) && flOptions != static_cast<ULONG>(BBO_AND) &&
      flOptions != static_cast<ULONG>(BBO_IGNORE))
    return GPI_ERROR;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hpsTarget);
  Bitmaps& t = bitmaps();
  auto it = t.map.find(hbmSource);
  if (ps == nullptr || it == t.map.end()) return GPI_ERROR;
  const Bitmap& bm = *it->second;
  const RECTL src{aptlPoints[2].x, aptlPoints[2].y, aptlPoints[3].x, aptlPoints[3].y};
  // Unlike WinDrawBitmap, a source outside the bitmap is an error here and isn't cut to fit.
  if (src.xLeft < 0 || src.yBottom < 0 || src.xRight > bm.width || src.yTop > bm.height)
    return GPI_ERROR;
  const POINTL lower = world_to_pel(*ps, aptlPoints[0]);
  const POINTL upper = world_to_pel(*ps, aptlPoints[1]);
  const RECTL dst{lower.x, lower.y, upper.x, upper.y};
  if (pm::rect_empty(src) || pm::rect_empty(dst) || ps->cr == nullptr) return GPI_OK;
  const LONG sw = src.xRight - src.xLeft, sh = src.yTop - src.yBottom;
  const LONG cx = dst.xRight - dst.xLeft, cy = dst.yTop - dst.yBottom;

  cairo_t* cr = ps->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  add_rect(*ps, dst);
  cairo_clip(cr);
  cairo_translate(cr, ps->dev_x(dst.xLeft), ps->dev_y(dst.yTop));
  cairo_scale(cr, static_cast<double>(cx) / sw, static_cast<double>(cy) / sh);
  cairo_set_source_surface(cr, bm.image, -src.xLeft, -(bm.height - src.yTop));
  // Whole-number enlargements keep their pels sharp; the default extend
  // lets a filtered picture's edges fade, as an icon's outline should.
  const bool whole = cx % sw == 0 && cy % sh == 0;
  // Going from 32 to 64 pels leaves no remainder and stays sharp; 32 to 48 leaves 16 and is
  // filtered. A reduction always leaves a remainder, so it is filtered too.
  cairo_pattern_set_filter(cairo_get_source(cr), whole ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  mark_dirty(*ps, dst);
  return GPI_OK;
}

// Only pointers with a resource id succeed, as that id is the cache key. The hot spot is flipped
// to count from the bottom: hot_y 0 in a picture 32 high becomes 31.
BOOL WinQueryPointerInfo(HPOINTER hptr, PPOINTERINFO pPointerInfo) {
  if (pPointerInfo == nullptr) return FALSE;
  LONG sptr = 0;
  ULONG resource = 0;
  if (!pm::win::describe_pointer(hptr, sptr, resource) || resource == 0) return FALSE;
  pm::drv::PointerImage img;
  // image_from() reads width * height words, so the pixel count has to agree with the size first.
  if (!pm::win::pointer_image(hptr, img) || img.width <= 0 || img.height <= 0 ||
      img.argb.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height))
    return FALSE;
  *pPointerInfo = POINTERINFO{TRUE, img.hot_x, img.height - 1 - img.hot_y, 0, 0, 0, 0};
  {
    std::lock_guard lk(gpi_lock());
    Bitmaps& t = bitmaps();
    auto it = t.pointers.find(resource);
    if (it != t.pointers.end()) {
      pPointerInfo->hbmColor = it->second;
      return TRUE;
    }
  }
  auto bm = std::make_unique<Bitmap>();
  bm->image = image_from(img.argb, img.width, img.height);
  if (bm->image == nullptr) return FALSE;
  bm->width = img.width;
  bm->height = img.height;
  bm->of_pointer = true;
  std::lock_guard lk(gpi_lock());
  Bitmaps& t = bitmaps();
  // Another thread may have made it meanwhile; its copy is the one kept.
  auto [it, fresh] = t.pointers.emplace(resource, 0);
  // When the entry already exists, the image built here is dropped; bm was declared before the
  // lock, so it is freed after the unlock. A fresh entry holds 0 until its handle is set, all
  // under one lock.
  if (fresh) {
    it->second = t.next++;
    t.map.emplace(it->second, std::move(bm));
  }
  pPointerInfo->hbmColor = it->second;
  return TRUE;
}
