// A window's look compared pixel for pixel with a PNG kept beside the
// tests. PM_WRITE_FIXTURES=1 in the environment writes the PNG instead, for
// when a look is meant to change.
#pragma once

#include <cairo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/test.h"
#include "pm/win.h"
#include "support/shot.h"

namespace pmtest {

// 0xRRGGBB of each pixel of a window, rows from the top, as the screen shows it.
struct Pixels {
  LONG cx = 0;
  LONG cy = 0;
  // The pixel at column x of row y sits at index y * cx + x: in a picture 3 wide, x 2 of row 1 is
  // at index 5.
  std::vector<uint32_t> rgb;
};

// Takes a shot of the whole top-level window above hwnd and cuts hwnd's rectangle out of it. On
// false, out may already hold a size and part of the pixels, so it must not be used.
inline bool window_pixels(HWND hwnd, Pixels& out) {
  HWND top = hwnd;
  // Climbs until the parent is the desktop. A 0 on the way means the chain of parents broke off,
  // and without the test below the loop would go on asking for the parent of no window.
  while (WinQueryWindow(top, QW_PARENT) != HWND_DESKTOP) {
    top = WinQueryWindow(top, QW_PARENT);
    if (top == 0) return false;
  }
  RECTL rc;
  if (!WinQueryWindowRect(hwnd, &rc)) return false;
  // The lower left corner of hwnd, mapped into the coordinates of the top-level window that the
  // shot covers.
  POINTL at{0, 0};
  WinMapWindowPoints(hwnd, top, &at, 1);
  // The process id in the name keeps test programs that run at the same time from overwriting each
  // other's shot.
  const std::filesystem::path tmp =
      std::filesystem::temp_directory_path() / ("pm_fixture_" + std::to_string(getpid()) + ".png");
  Shot shot(top, tmp.string());
  std::error_code ec;
  // Removed before the check of the shot, so that a failed one leaves no file behind either; ec
  // keeps a failed removal from throwing.
  std::filesystem::remove(tmp, ec);
  if (!shot.ok()) return false;
  out.cx = rc.xRight;
  out.cy = rc.yTop;
  out.rgb.assign(static_cast<size_t>(out.cx * out.cy), 0);
  for (LONG row = 0; row < out.cy; ++row)
    for (LONG x = 0; x < out.cx; ++x) {
      // PM counts y from the bottom, the rows here run from the top. With at.y 10 and a height of
      // 4, row 0 reads y 13 and row 3 reads y 10.
      LONG v = shot.rgb(at.x + x, at.y + out.cy - 1 - row);
      if (v < 0) return false;  // the window reaches outside its top-level
      out.rgb[static_cast<size_t>(row * out.cx + x)] = static_cast<uint32_t>(v);
    }
  return true;
}

// Where the pictures are kept.
inline std::filesystem::path looks_dir() {
  return std::filesystem::path(__FILE__).parent_path() / "resources" / "looks";
}

inline bool write_png(const Pixels& p, const std::filesystem::path& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.cx, p.cy);
  // Cairo wants a flush before its pixel memory is touched directly, and cairo_surface_mark_dirty
  // once it has been changed.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  // The stride counts bytes and may exceed 4 * cx, so each row is found from the byte pointer
  // before the cast to 32-bit pixels.
  const int stride = cairo_image_surface_get_stride(s);
  for (LONG y = 0; y < p.cy; ++y)
    for (LONG x = 0; x < p.cx; ++x)
      reinterpret_cast<uint32_t*>(data + y * stride)[x] =
          0xFF000000u | p.rgb[static_cast<size_t>(y * p.cx + x)];
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

inline bool read_png(const std::filesystem::path& path, Pixels& out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  // Cairo hands back an error surface rather than null, so the status tells of a failure, and the
  // surface is destroyed on both ways out. A failed read leaves out untouched.
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    out.cx = cairo_image_surface_get_width(s);
    out.cy = cairo_image_surface_get_height(s);
    out.rgb.assign(static_cast<size_t>(out.cx * out.cy), 0);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The mask drops the top byte: 0xFF102030 in memory becomes 0x102030, the form window_pixels
    // gives.
    for (LONG y = 0; y < out.cy; ++y)
      for (LONG x = 0; x < out.cx; ++x)
        out.rgb[static_cast<size_t>(y * out.cx + x)] =
            reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFFu;
  }
  cairo_surface_destroy(s);
  return ok;
}

// Whether hwnd looks exactly like the picture name.png. A mismatch leaves what was
// seen in the temporary directory as name.seen.png.
inline testing::AssertionResult looks_like(HWND hwnd, const std::string& name) {
  Pixels seen;
  if (!window_pixels(hwnd, seen)) return testing::AssertionFailure() << "no pixels of " << name;
  const std::filesystem::path path = looks_dir() / (name + ".png");
  const char* write = std::getenv("PM_WRITE_FIXTURES");
  // Only the exact value "1" switches to writing; the picture is then replaced and nothing is
  // compared.
  if (write != nullptr && std::string(write) == "1") {
    if (!write_png(seen, path)) return testing::AssertionFailure() << "cannot write " << path;
    return testing::AssertionSuccess() << "wrote " << path;
  }
  Pixels want;
  if (!read_png(path, want)) return testing::AssertionFailure() << "cannot read " << path;
  const std::filesystem::path dump = std::filesystem::temp_directory_path() / (name + ".seen.png");
  // Sizes come first, as the loop below uses one index for both pictures.
  if (want.cx != seen.cx || want.cy != seen.cy) {
    write_png(seen, dump);
    return testing::AssertionFailure() << name << ": " << seen.cx << " x " << seen.cy
                                       << ", the picture is " << want.cx << " x " << want.cy;
  }
  size_t differ = 0;
  std::ostringstream first;
  for (LONG y = 0; y < want.cy; ++y)
    for (LONG x = 0; x < want.cx; ++x) {
      const size_t i = static_cast<size_t>(y * want.cx + x);
      if (want.rgb[i] == seen.rgb[i]) continue;
      // Only the first mismatch in reading order is described; later ones are just counted.
      // std::hex stays with this stream, so the count in the final message is still decimal.
      if (differ++ == 0)
        first << " first at x " << x << ", " << y << " from the top: 0x" << std::hex << seen.rgb[i]
              << " for 0x" << want.rgb[i];
    }
  if (differ == 0) return testing::AssertionSuccess();
  write_png(seen, dump);
  return testing::AssertionFailure()
         << name << ": " << differ << " pixels differ;" << first.str() << " (seen: " << dump << ")";
}

}  // namespace pmtest
