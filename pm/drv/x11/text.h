// Texts of the platform (UTF-8, the system code page, with any bytes) and
// the encodings X properties use. No I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pm::drv::x11 {

// A STRING property (ISO-8859-1) as UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

// A text as STRING: its Latin-1 bytes when every character it shows (see
// pm::dos::utf8::shown) lies in ISO-8859-1, else nothing.
std::optional<std::string> latin1_of(std::string_view text);

// A text as COMPOUND_TEXT: ISO-8859-1 where it can, every other character in
// an extended segment of UTF-8, which Xlib reads.
std::string compound_text(std::string_view text);

// COMPOUND_TEXT as UTF-8: ASCII, ISO-8859-1 and UTF-8 segments; each byte
// in any other character set becomes '?'.
std::string compound_to_utf8(std::string_view ct);

}  // namespace pm::drv::x11
