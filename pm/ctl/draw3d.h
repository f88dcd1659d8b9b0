// Drawing helpers the standard controls share: colours from presentation
// parameters, the grey 3-D bevels and etched lines, icons, and mnemonics.
// Every helper takes a PS that was switched to RGB mode (rgb_mode) and
// takes colours as 0xRRGGBB.
#pragma once

#include "pm/gpi.h"
#include "pm/os2def.h"

namespace pm::ctl::draw3d {

// Switches a PS to RGB colours.
void rgb_mode(HPS hps);

// The colour of a presentation parameter pair (the RGB id and its index
// id), inherited; the system colour sysclr when neither is set.
LONG pp_color(HWND hwnd, ULONG pp_rgb, ULONG pp_index, LONG sysclr);

// The system colour, 0xRRGGBB.
LONG sys(LONG sysclr);

void fill(HPS hps, const RECTL& r, LONG rgb);
// A one-pixel outline just inside r.
void outline(HPS hps, const RECTL& r, LONG rgb);
// `width` pixels of bevel just inside r: top and left in `light`, bottom and
// right in `dark`.
void bevel(HPS hps, const RECTL& r, LONG light, LONG dark, int width);
// Button-style bevels in SYSCLR_BUTTONLIGHT / SYSCLR_BUTTONDARK.
void raised(HPS hps, const RECTL& r, int width);
void sunken(HPS hps, const RECTL& r, int width);
// A groove: a shadow outline with a white one a pixel down and right.
void etched(HPS hps, const RECTL& r);

// Draws a pointer or icon stretched into r. Pointers loaded from
// resources show their image; the system icons (SPTR_APPICON, the message
// box icons) are drawn as simple figures. False when there is nothing to draw.
bool draw_pointer(HPS hps, HPOINTER hptr, const RECTL& r);

// The "#123" form of a resource name; 0 when text is not one.
ULONG resource_id(const char* text);

// The mnemonic of a text (the character after '~', a whole UTF-8
// character), case-folded; 0 for none.
char32_t mnemonic(const char* text);
// Whether a WM_MATCHMNEMONIC code point matches the text's mnemonic.
bool matches_mnemonic(const char* text, ULONG cp);

}  // namespace pm::ctl::draw3d
