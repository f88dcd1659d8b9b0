/*
 * Decodes, encodes and case-folds UTF-8 in byte strings that may hold stray bytes. next() is the
 * one decoder; the loops over a string step by the length it reports, which is at least 1, so they
 * end on malformed input too. append() is its counterpart and writes one code point. No state is
 * kept between calls, and indexes and lengths count bytes, not characters.
 */
#include "dos/utf8.h"

namespace pm::dos::utf8 {

Char next(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // Length 1 even when several bytes looked like a sequence: the caller resumes at the very next
  // byte, so a good character right after a broken lead byte is not swallowed.
  const Char bad{c, 1, false};
  if (c < 0x80) return Char{c, 1, true};
  size_t n = 0;
  char32_t cp = 0;
  char32_t least = 0;
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to bad, as do lone
  // continuation bytes and F5 to FF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, least = 0x10000;
  } else {
    return bad;
  }
  // A sequence cut off by the end of the text is bad; this also keeps b(i + k) below within
  // bounds.
  if (i + n > s.size()) return bad;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return bad;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below least, and F4 90 80
  // 80 to 0x110000.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
  return Char{cp, n, true};
}

bool valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Char c = next(s, i);
    if (!c.valid) return false;
    i += c.len;
  }
  return true;
}

char32_t cp1252(unsigned char b) {
  static constexpr char16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Outside 0x80 to 0x9F the byte value is already the code point.
  return b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : b;
}

void append(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so U+FFFD goes out as three bytes.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The lead byte takes the high bits and the next one the low six: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string shown(std::string_view s) {
  std::string out;
  // Only a first guess: a stray byte 0x80 grows to the three bytes of U+20AC.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Char c = next(s, i);
    if (c.valid)
      out.append(s.substr(i, c.len));
    else
      append(out, cp1252(static_cast<unsigned char>(s[i])));
    i += c.len;
  }
  return out;
}

namespace {

// Upper and lower case alternate in pairs over [from, to]; `upper_even`
// says which of the two comes first.
bool paired(char32_t cp, char32_t from, char32_t to, bool upper_even, char32_t& out) {
  if (cp < from || cp > to) return false;
  // True when cp is the capital of its pair. With upper_even, 0x100 gives 0x101 and 0x101 stays;
  // without it, 0x139 gives 0x13A.
  if (((cp & 1) == 0) == upper_even)
    out = cp + 1;
  else
    out = cp;
  return true;
}

}  // namespace

char32_t fold(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  if (cp < 0x100) {
    if (cp == 0xB5) return 0x3BC;  // the micro sign folds to Greek mu
    return cp >= 0xC0 && cp <= 0xDE && cp != 0xD7 ? cp + 32 : cp;
  }
  char32_t out = cp;
  if (cp < 0x180) {
    // Must come before the ranges: 0x130 and 0x131 lie inside the first one and would be taken for
    // a pair.
    if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149) return cp;  // no simple fold
    if (cp == 0x178) return 0xFF;
    if (cp == 0x17F) return 's';
    if (paired(cp, 0x100, 0x137, true, out) || paired(cp, 0x139, 0x148, false, out) ||
        paired(cp, 0x14A, 0x177, true, out) || paired(cp, 0x179, 0x17E, false, out))
      return out;
    return cp;
  }
  if (cp >= 0x370 && cp < 0x400) {
    switch (cp) {
      case 0x37F:
        return 0x3F3;
      case 0x386:
        return 0x3AC;
      case 0x38C:
        return 0x3CC;
      case 0x38E:
        return 0x3CD;
      case 0x38F:
        return 0x3CE;
      case 0x3C2:
        return 0x3C3;  // final sigma
      case 0x3CF:
        return 0x3D7;
      case 0x3D0:
        return 0x3B2;
      case 0x3D1:
        return 0x3B8;
      case 0x3D5:
        return 0x3C6;
      case 0x3D6:
        return 0x3C0;
      case 0x3F0:
        return 0x3BA;
      case 0x3F1:
        return 0x3C1;
      case 0x3F4:
        return 0x3B8;
      case 0x3F5:
        return 0x3B5;
      case 0x3F7:
        return 0x3F8;
      case 0x3F9:
        return 0x3F2;
      case 0x3FA:
        return 0x3FB;
      default:
        break;
    }
    // These capitals sit at a fixed distance from their small letters: 0x388 gives 0x3AD.
    if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
    if ((cp >= 0x391 && cp <= 0x3A1) || (cp >= 0x3A3 && cp <= 0x3AB)) return cp + 32;
    // The small forms lie lower in the block: 0x3FD gives 0x37B.
    if (cp >= 0x3FD) return cp - 130;
    if (cp == 0x370 || cp == 0x372 || cp == 0x376) return cp + 1;
    if (paired(cp, 0x3D8, 0x3EF, true, out)) return out;
    return cp;
  }
  if (cp >= 0x400 && cp < 0x530) {
    // Two offsets for the two runs of capitals: 0x401 gives 0x451, while 0x410 gives 0x430.
    if (cp < 0x410) return cp + 80;
    if (cp < 0x430) return cp + 32;
    if (cp == 0x4C0) return 0x4CF;
    if (paired(cp, 0x460, 0x481, true, out) || paired(cp, 0x48A, 0x4BF, true, out) ||
        paired(cp, 0x4C1, 0x4CE, false, out) || paired(cp, 0x4D0, 0x52F, true, out))
      return out;
  }
  return cp;
}

std::string folded(std::string_view s) {
  std::string out;
  // The length can change either way in principle; U+017F, two bytes, folds to the single byte of
  // s.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Char c = next(s, i);
    if (c.valid)
      append(out, fold(c.cp));
    else
      out += s[i];
    i += c.len;
  }
  return out;
}

size_t fit(std::string_view s, size_t max_bytes) {
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    Char c = next(s, i);
    // A character that would cross the limit is left out whole: with a two-byte character first
    // and max_bytes 1 the result is 0. A stray byte counts as one character.
    if (i + c.len > max_bytes) break;
    i += c.len;
    end = i;
  }
  return end;
}

}  // namespace pm::dos::utf8
