/*
 * Keeps window pictures as cairo ARGB32 image surfaces, shared through cairo's own reference
 * count: copying a Surface adds a reference and destroying it drops one. Pixels change hands by
 * drawing: resizing paints the old picture into a new one, and the desktop is composed by painting
 * the placed pictures over a background in list order. An empty Surface answers with zero, null or
 * false.
 */
#include "gpi/surface.h"

#include <cairo.h>

#include <algorithm>
#include <utility>

namespace pm::gpi {

namespace {

// What a window shows before it paints, and the desktop behind every window.
constexpr double kWindowGrey = 0.8;
constexpr double kDesktop[3] = {0.25, 0.4, 0.5};

}  // namespace

Surface::Surface(const Surface& other) : s_(other.s_) {
  if (s_ != nullptr) cairo_surface_reference(s_);
}

Surface::Surface(Surface&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}

Surface& Surface::operator=(const Surface& other) {
  if (this != &other) {
    // The copy takes its reference first; after the swap it drops the old one as it dies.
    Surface copy(other);
    std::swap(s_, copy.s_);
  }
  return *this;
}

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this != &other) {
    // Takes over the old reference and releases it at the end of this block.
    Surface gone(std::move(*this));
    s_ = std::exchange(other.s_, nullptr);
  }
  return *this;
}

Surface::~Surface() {
  if (s_ != nullptr) cairo_surface_destroy(s_);
}

Surface Surface::create(int cx, int cy) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(cx, 1), std::max(cy, 1));
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Surface();
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, kWindowGrey, kWindowGrey, kWindowGrey);
  cairo_paint(cr);
  cairo_destroy(cr);
  return Surface(s);
}

int Surface::width() const {
  return s_ != nullptr ? cairo_image_surface_get_width(s_) : 0;
}

int Surface::height() const {
  return s_ != nullptr ? cairo_image_surface_get_height(s_) : 0;
}

Surface Surface::resized(int cx, int cy) const {
  cx = std::max(cx, 1);
  cy = std::max(cy, 1);
  if (s_ != nullptr && width() == cx && height() == cy) return *this;
  Surface out = create(cx, cy);
  if (!out || s_ == nullptr) return out;
  cairo_t* cr = cairo_create(out.s_);
  // Lines up the bottom edges. Growing from 100 to 150 rows draws the old picture at row 50 with
  // grey above; shrinking to 60 draws it at -40 and cuts the top.
  cairo_set_source_surface(cr, s_, 0, cy - height());
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

void Surface::flush() const {
  if (s_ != nullptr) cairo_surface_flush(s_);
}

const unsigned char* Surface::data() const {
  return s_ != nullptr ? cairo_image_surface_get_data(s_) : nullptr;
}

int Surface::stride() const {
  return s_ != nullptr ? cairo_image_surface_get_stride(s_) : 0;
}

bool Surface::write_png(const char* path) const {
  if (s_ == nullptr || path == nullptr) return false;
  cairo_surface_flush(s_);
  return cairo_surface_write_to_png(s_, path) == CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* Surface::cairo_reference() const {
  return s_ != nullptr ? ::cairo_surface_reference(s_) : nullptr;
}

Surface compose_desktop(int cx, int cy, const std::vector<PlacedSurface>& tops) {
  Surface out = Surface::create(cx, cy);
  if (!out) return out;
  cairo_surface_t* target = out.cairo_reference();
  cairo_t* cr = cairo_create(target);
  cairo_set_source_rgb(cr, kDesktop[0], kDesktop[1], kDesktop[2]);
  cairo_paint(cr);
  const int screen_cy = out.height();
  for (const PlacedSurface& t : tops) {
    if (!t.surface) continue;
    t.surface.flush();
    cairo_surface_t* src = t.surface.cairo_reference();
    // PM measures from the bottom of the screen: on 768 rows, a yTop of 700 starts at row 68.
    cairo_set_source_surface(cr, src, t.rect.xLeft, screen_cy - t.rect.yTop);
    cairo_paint(cr);
    cairo_surface_destroy(src);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  return out;
}

}  // namespace pm::gpi
