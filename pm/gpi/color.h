// Colour indices to RGB, shared by presentation spaces and presentation
// parameters.
#pragma once

#include <vector>

#include "pm/gpi.h"

namespace pm::gpi {

// The default logical colour table, indexed by CLR_BLACK .. CLR_PALEGRAY.
inline constexpr int kPaletteSize = CLR_PALEGRAY + 1;
const std::vector<LONG>& default_palette();

// 0xRRGGBB of a CLR_* or SYSCLR_* index (default table); -1 for any other.
LONG index_to_rgb(LONG index);

// As index_to_rgb with a PS's own table for the non-negative indices.
LONG index_to_rgb(LONG index, const std::vector<LONG>& table);

}  // namespace pm::gpi
