// Text of the system code page (UTF-8): what it shows as, where a caret may
// stand in it, how wide it is and how a line of it is laid out. Shaping is
// Pango's, so combining marks, right-to-left runs and characters the face
// lacks (drawn from a fallback face) come out right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace pm::gpi {

struct Font;

// The characters a byte string shows as, in UTF-8: valid UTF-8 as it is,
// every byte of an invalid run as its Windows-1252 character (legacy tags),
// tabs as blanks and other control characters as nothing. With `index`,
// index[i] is where byte i of bytes lands in the result (size + 1 entries).
std::string display_text(std::string_view bytes, std::vector<size_t>* index = nullptr);

// The code point the character starting at byte i shows as (an invalid
// byte's Windows-1252 one); 0 past the end.
uint32_t char_at(std::string_view bytes, size_t i);

// stops[i] is true where a caret may stand, for i = 0 .. size: between
// whole characters (grapheme clusters), never inside a UTF-8 sequence.
std::vector<bool> cursor_stops(std::string_view bytes);

// x[i]: pixels from the start of the text to byte offset i, for i = 0 ..
// size, in reading order; a byte inside a character has the x of the
// character's start.
std::vector<double> caret_offsets(const Font& font, std::string_view bytes);

// Width of text as drawn on one line, whole pixels; with mnemonics every '~'
// takes the next character literally and no room itself.
double text_width(std::string_view text, const Font& font, bool mnemonic);

// Where a line's ink lies, pixels from its start on the baseline, y down;
// the mnemonic's underline included.
struct Ink {
  double left = 0, top = 0, right = 0, bottom = 0;
};
// A line's width (as text_width) and its ink, from one lookup.
struct Extent {
  double width = 0;
  Ink ink;
};
Extent line_extent(std::string_view text, const Font& font, bool mnemonic);

// Draws one line with its baseline at device point (x, y) in the cairo
// context's current source; with mnemonics the character after the first
// '~' is underlined on the row below the baseline. Returns the width.
double draw_line(cairo_t* cr, const Font& font, std::string_view text, double x, double y,
                 bool mnemonic);

struct Line {
  size_t count = 0;  // bytes processed: what WinDrawText answers
  size_t shown = 0;  // of those, the ones drawn (no trailing blanks or line break)
};

// Measures a piece of a line, in pixels.
using Measure = std::function<double(std::string_view)>;

// One line of text: up to the first line break, and with word breaking only
// the whole words that fit in width (at least one word, so callers that
// loop always make progress).
Line fit_line(std::string_view text, const Measure& width_of, double width, bool wordbreak);

}  // namespace pm::gpi
