// PNG images through cairo's own decoder.
#include "gpi/png.h"

#include <cairo.h>

#include <cstring>

namespace pm::gpi {
namespace {

// The bytes belong to the caller and are only borrowed. The offset never passes the size, so
// subtracting the two cannot wrap.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

// Cairo wants exactly the length it asked for, so a short remainder is a read error and not a
// partial read. With 10 bytes left, a request for 12 fails and copies nothing.
cairo_status_t read(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->size - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool decode_png(const uint8_t* data, size_t size, int& w, int& h, std::vector<uint32_t>& argb) {
  if (data == nullptr || size == 0) return false;
  Reader reader{data, size};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(read, &reader);
  bool ok = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    // Whatever format the file had, hand out ARGB32.
    int pw = cairo_image_surface_get_width(png);
    int ph = cairo_image_surface_get_height(png);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(img);
    // SOURCE replaces the target's pixels, alpha included, instead of blending with them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(img);
    ok = cairo_surface_status(img) == CAIRO_STATUS_SUCCESS;
    if (ok) {
      // The outputs are written only once both surfaces are good, so a failed decode leaves the
      // caller's values alone.
      w = pw;
      h = ph;
      argb.resize(static_cast<size_t>(pw) * ph);
      const unsigned char* src = cairo_image_surface_get_data(img);
      int stride = cairo_image_surface_get_stride(img);
      // Cairo may pad its rows, so they are copied one by one into a buffer without gaps.
      for (int y = 0; y < ph; ++y)
        std::memcpy(argb.data() + static_cast<size_t>(y) * pw,
                    src + static_cast<size_t>(y) * stride, static_cast<size_t>(pw) * 4);
    }
    cairo_surface_destroy(img);
  }
  cairo_surface_destroy(png);
  return ok;
}

}  // namespace pm::gpi
