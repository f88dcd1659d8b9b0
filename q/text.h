// Small text helpers shared by the engine's parsers.
#pragma once

#include <string>
#include <string_view>

namespace q::text {

// Without leading and trailing blanks, tabs, CR and LF.
std::string_view trim(std::string_view s);

// ASCII case-insensitive equality and prefix test.
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);

// At most `max` bytes of s, cut so that no UTF-8 sequence is split.
std::string_view cut_utf8(std::string_view s, size_t max);

}  // namespace q::text
