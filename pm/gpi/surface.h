// The picture of a top-level window: premultiplied ARGB32 pixels, top row
// first. The window core keeps one per top-level and never sees how it is
// made; a presentation space draws into it and a driver copies from it.
#pragma once

#include <cstdint>
#include <vector>

#include "pm/os2def.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pm::gpi {

// A shared reference: copies name the same pixels, and the pixels live as
// long as any copy (a PS still drawing keeps the old picture of a window
// that has grown meanwhile). An empty Surface has no pixels at all.
class Surface {
 public:
  Surface() = default;
  Surface(const Surface& other);
  Surface(Surface&& other) noexcept;
  Surface& operator=(const Surface& other);
  Surface& operator=(Surface&& other) noexcept;
  ~Surface();

  // A picture of cx by cy pixels (at least one each way), filled with the
  // grey a window shows before it paints. Empty when memory runs out.
  static Surface create(int cx, int cy);

  explicit operator bool() const { return s_ != nullptr; }
  bool same_as(const Surface& other) const { return s_ == other.s_; }
  int width() const;
  int height() const;

  // A new picture at another size holding this one anchored at the lower
  // left, as a window in PM coordinates grows or shrinks from the top.
  // The same picture when the size is already right.
  Surface resized(int cx, int cy) const;

  // Finishes drawing still pending, so the pixels below are current.
  void flush() const;
  // Rows of width() pixels, stride() bytes apart; null when empty.
  const unsigned char* data() const;
  int stride() const;

  bool write_png(const char* path) const;

  // cairo's own reference to the pixels, for drawing; the caller releases it.
  cairo_surface_t* cairo_reference() const;

 private:
  explicit Surface(cairo_surface_t* s) : s_(s) {}
  cairo_surface_t* s_ = nullptr;
};

// A top-level on the desktop picture: where the window is on the screen. A
// picture not yet resized to the window hangs from the window's top left.
struct PlacedSurface {
  Surface surface;
  RECTL rect{0, 0, 0, 0};
};

// The desktop as the screen would show it: its background, then `tops`
// from the bottom of the stack up.
Surface compose_desktop(int cx, int cy, const std::vector<PlacedSurface>& tops);

}  // namespace pm::gpi
