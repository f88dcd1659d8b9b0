// UTF-8, the system code page. Texts are byte strings and stay as they are;
// these read them. A byte that starts no valid sequence (an old ID3v1 tag, a
// file name from a Latin-1 system) is a character of its own: its
// Windows-1252 reading wherever a character must be shown or sent on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pm::dos::utf8 {

struct Char {
  char32_t cp = 0;  // the code point, or the byte itself when !valid
  size_t len = 0;   // bytes taken, 1 when !valid
  bool valid = false;
};

// The character at s[i] (i < s.size()). Overlong forms, surrogates and
// values beyond U+10FFFF are no valid sequence.
Char next(std::string_view s, size_t i);

bool valid(std::string_view s);

// The code point Windows-1252 gives a byte; its five unassigned bytes keep
// their own value, as C1 controls.
char32_t cp1252(unsigned char b);

// Appends the UTF-8 bytes of cp; a surrogate or a value beyond U+10FFFF as U+FFFD.
void append(std::string& out, char32_t cp);

// What a text shows: valid sequences as they are, every other byte as its
// Windows-1252 character. Always valid UTF-8; valid input comes back unchanged.
std::string shown(std::string_view s);

// Simple case folding (to small letters) of ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic; other code points are their own fold.
char32_t fold(char32_t cp);

// The text with each valid character folded; bytes that are no UTF-8 stay.
std::string folded(std::string_view s);

// The longest prefix of at most max_bytes bytes that ends between characters.
size_t fit(std::string_view s, size_t max_bytes);

}  // namespace pm::dos::utf8
