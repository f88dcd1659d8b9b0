// Latin-1, the platform's code page, and UTF-8, what X speaks. No I/O.
#pragma once

#include <string>
#include <string_view>

namespace pm::drv::x11 {

// Characters above U+00FF become '?'; bytes that are no UTF-8 are taken as
// Latin-1, so text in the platform's own code page passes unchanged.
std::string latin1_to_utf8(std::string_view latin1);
std::string utf8_to_latin1(std::string_view utf8);

}  // namespace pm::drv::x11
