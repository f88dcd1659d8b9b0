/*
 * Converts text between the bytes programs use and the forms X properties carry. Both writers walk
 * the input with utf8::next and read a byte that is not valid UTF-8 through cp1252, so mixed input
 * still yields one character per step. Only compound text has modes: the writer enters and leaves
 * UTF-8 with a pair of escapes, and the reader follows that pair as well as character set choices
 * for either half. All state lives in locals, so no call depends on an earlier one.
 */
#include "drv/x11/text.h"

#include "dos/utf8.h"

namespace pm::drv::x11 {

namespace utf8 = pm::dos::utf8;

namespace {

constexpr char kEsc = 0x1B;
constexpr std::string_view kUtf8Begin = "\x1B%G";
constexpr std::string_view kUtf8End = "\x1B%@";

// Characters a compound text may hold as Latin-1 bytes: no C1 controls,
// and of the C0 ones only tab and new line.
bool plain_in_compound(char32_t cp) {
  return (cp >= 0x20 && cp < 0x7F) || cp >= 0xA0 || cp == '\t' || cp == '\n';
}

}  // namespace

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) utf8::append(out, c);
  return out;
}

std::optional<std::string> latin1_of(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    utf8::Char c = utf8::next(text, i);
    char32_t cp = c.valid ? c.cp : utf8::cp1252(static_cast<unsigned char>(text[i]));
    // One character past 0xFF rejects the whole text; no partial result is returned.
    if (cp > 0xFF) return std::nullopt;
    out += static_cast<char>(cp);
    i += c.len;
  }
  return out;
}

std::string compound_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_utf8 = false;
  for (size_t i = 0; i < text.size();) {
    utf8::Char c = utf8::next(text, i);
    char32_t cp = c.valid ? c.cp : utf8::cp1252(static_cast<unsigned char>(text[i]));
    i += c.len;
    bool plain = cp <= 0xFF && plain_in_compound(cp);
    // Escapes are written only where the mode changes: 'a', U+0142, 'b' becomes a, ESC % G, two
    // UTF-8 bytes, ESC % @, b.
    if (plain && in_utf8) out += kUtf8End;
    if (!plain && !in_utf8) out += kUtf8Begin;
    in_utf8 = !plain;
    if (plain)
      out += static_cast<char>(cp);
    else
      utf8::append(out, cp);
  }
  if (in_utf8) out += kUtf8End;
  return out;
}

std::string compound_to_utf8(std::string_view ct) {
  std::string out;
  out.reserve(ct.size());
  // The starting state: ASCII on the left half, ISO-8859-1 on the right.
  bool gl_ascii = true, gr_latin1 = true, in_utf8 = false;
  for (size_t i = 0; i < ct.size();) {
    if (ct[i] == kEsc) {
      std::string_view seq = ct.substr(i, 3);
      if (seq == kUtf8Begin || seq == kUtf8End) {
        in_utf8 = seq == kUtf8Begin;
        i += 3;
        continue;
      }
      // Any other escape: intermediate bytes (0x20-0x2F), then a final byte.
      size_t k = i + 1;
      while (k < ct.size() && ct[k] >= 0x20 && ct[k] <= 0x2F) ++k;
      std::string_view inter = ct.substr(i + 1, k - i - 1);
      char final = k < ct.size() ? ct[k] : 0;
      // The latest choice for each half counts: ESC ( B brings ASCII back on the left, while ESC (
      // J or a $ form turns later left-half bytes into '?'.
      if (inter == "(" || inter == "$(" || inter == "$") gl_ascii = inter == "(" && final == 'B';
      if (inter == "-" || inter == ")" || inter == "$)") gr_latin1 = inter == "-" && final == 'A';
      i = k < ct.size() ? k + 1 : k;
      continue;
    }
    if (in_utf8) {
      utf8::Char c = utf8::next(ct, i);
      if (c.valid)
        out.append(ct.substr(i, c.len));
      else
        out += '?';
      i += c.len;
      continue;
    }
    auto b = static_cast<unsigned char>(ct[i++]);
    if (b < 0x20 || (b >= 0x80 && b < 0xA0)) {
      if (b == '\t' || b == '\n') out += static_cast<char>(b);
      continue;  // no other control belongs in a compound text
    }
    if (b < 0x80 ? gl_ascii : gr_latin1)
      utf8::append(out, b);
    else
      out += '?';
  }
  return out;
}

}  // namespace pm::drv::x11
