// Line layout for WinDrawText, apart from drawing so it can be tested.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pm::gpi {

struct Line {
  size_t count = 0;  // characters processed: what WinDrawText answers
  size_t shown = 0;  // of those, the ones drawn (no trailing blanks or line break)
};

// One line of text: up to the first line break, and with word breaking only
// the whole words that fit in width (at least one word, so callers that
// loop always make progress). With mnemonics a '~' takes no room.
Line fit_line(std::string_view text, const std::array<double, 256>& advance, double width,
              bool wordbreak, bool mnemonic);

// Width of text as drawn, mnemonic markers left out when asked.
double text_width(std::string_view text, const std::array<double, 256>& advance, bool mnemonic);

}  // namespace pm::gpi
