// PNG decoding for bitmaps and pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pm::gpi {

// Decodes a PNG into premultiplied 0xAARRGGBB pixels, top row first.
bool decode_png(const uint8_t* data, size_t size, int& w, int& h, std::vector<uint32_t>& argb);

}  // namespace pm::gpi
