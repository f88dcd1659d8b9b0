// A screenshot read back for its pixels, addressed in the coordinates of the
// window it was taken of (origin lower left, as everywhere in PM).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "pm/os2def.h"
#include "pm/test.h"

class Shot {
 public:
  // Of a top-level's whole surface, or of the screen for HWND_DESKTOP.
  Shot(HWND hwnd, const std::string& path) {
    if (PmTestScreenshot(hwnd, path.c_str())) s_ = cairo_image_surface_create_from_png(path.c_str());
  }
  ~Shot() {
    if (s_ != nullptr) cairo_surface_destroy(s_);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  bool ok() const { return s_ != nullptr && cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
  LONG width() const { return cairo_image_surface_get_width(s_); }
  LONG height() const { return cairo_image_surface_get_height(s_); }
  // 0xRRGGBB; -1 outside the picture.
  LONG rgb(LONG x, LONG y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return -1;
    const unsigned char* row =
        cairo_image_surface_get_data(s_) + (height() - 1 - y) * cairo_image_surface_get_stride(s_);
    return static_cast<LONG>(reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF);
  }
  // Pixels of a rectangle (xRight and yTop exclusive) equal to colour.
  int count(const RECTL& r, LONG colour) const {
    int n = 0;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
      for (LONG x = r.xLeft; x < r.xRight; ++x) n += rgb(x, y) == colour ? 1 : 0;
    return n;
  }

 private:
  cairo_surface_t* s_ = nullptr;
};
