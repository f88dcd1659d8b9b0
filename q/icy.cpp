/*
 * Turns what a station sends into audio runs and displayable text. header_line() collects the
 * block interval in the form Demux is constructed with, Demux::feed() cuts the body into audio and
 * text blocks, and parse() reads the fields of such a block. Station names and titles go through
 * shown_text(), which relies on to_utf8() for the encoding. Only Demux keeps state between calls.
 */
#include "q/icy.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "q/text.h"

namespace q::icy {

void header_line(std::string_view line, Headers& headers) {
  line = text::trim(line);
  if (line.starts_with("HTTP/") || line.starts_with("ICY ")) {
    headers = Headers{};
    return;
  }
  size_t colon = line.find(':');
  // Lines without a colon, the blank one after the headers included, change nothing.
  if (colon == std::string_view::npos) return;
  std::string_view key = text::trim(line.substr(0, colon));
  std::string_view value = text::trim(line.substr(colon + 1));
  if (text::iequals(key, "icy-metaint")) {
    size_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // A block interval the stream cannot mean is ignored rather than used to
    // chop the audio apart.
    bool sane = ec == std::errc{} && end == value.data() + value.size() && n <= (1u << 20);
    // The whole value must be a number: "16000" gives 16000, but "16000x", an empty value or one
    // above 1048576 gives 0, which turns the splitting off.
    headers.metaint = sane ? n : 0;
  } else if (text::iequals(key, "icy-name")) {
    headers.name = shown_text(value);
  } else if (text::iequals(key, "content-type")) {
    headers.content_type = std::string(value);
  }
}

// state_, left_ and text_ carry over between calls, so a chunk may end inside a block. With an
// interval of 3, the bytes a b c 1 give a three-byte audio run and then expect 16 bytes of text,
// even if those come with the next chunk. left_ is above 0 in the audio and text states, so each
// pass moves on.
void Demux::feed(std::span<const uint8_t> chunk, const AudioFn& audio, const MetaFn& meta) {
  if (metaint_ == 0) {
    if (!chunk.empty()) audio(chunk);
    return;
  }
  size_t at = 0;
  while (at < chunk.size()) {
    switch (state_) {
      case State::kAudio: {
        size_t n = std::min(left_, chunk.size() - at);
        audio(chunk.subspan(at, n));
        at += n;
        left_ -= n;
        if (left_ == 0) state_ = State::kLength;
        break;
      }
      case State::kLength: {
        size_t blocks = chunk[at++];
        if (blocks == 0) {
          state_ = State::kAudio;
          left_ = metaint_;
        } else {
          state_ = State::kText;
          left_ = blocks * 16;
          text_.clear();
        }
        break;
      }
      case State::kText: {
        size_t n = std::min(left_, chunk.size() - at);
        text_.append(reinterpret_cast<const char*>(chunk.data() + at), n);
        at += n;
        left_ -= n;
        if (left_ == 0) {
          std::string_view block(text_);
          block = block.substr(0, block.find('\0'));
          // The view points into text_, which the next text block overwrites, so meta must copy
          // what it wants to keep.
          if (!block.empty()) meta(block);
          state_ = State::kAudio;
          left_ = metaint_;
        }
        break;
      }
    }
  }
}

Metadata parse(std::string_view text) {
  Metadata out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ';' || text[at] == ' ')) ++at;
    size_t eq = text.find('=', at);
    if (eq == std::string_view::npos) break;
    std::string_view key = text::trim(text.substr(at, eq - at));
    size_t start = eq + 1;
    std::string_view value;
    if (start < text.size() && text[start] == '\'') {
      ++start;
      // Looks for both characters together: in StreamTitle='It's - Time'; the apostrophe before
      // the s does not end the value, which is "It's - Time".
      size_t end = text.find("';", start);
      if (end != std::string_view::npos) {
        value = text.substr(start, end - start);
        at = end + 2;
      } else {
        // Without a closing pair the rest of the text belongs to this value. The test against
        // start keeps the opening quote from being taken for the closing one.
        size_t last = text.rfind('\'');
        value = last != std::string_view::npos && last >= start ? text.substr(start, last - start)
                                                                : text.substr(start);
        at = text.size();
      }
    } else {
      size_t end = text.find(';', start);
      if (end == std::string_view::npos) end = text.size();
      value = text.substr(start, end - start);
      at = end;
    }
    if (text::iequals(key, "StreamTitle")) {
      out.title = shown_text(value);
    } else if (text::iequals(key, "StreamUrl")) {
      out.url = to_utf8(value);
    }
  }
  return out;
}

namespace {

// Beyond the bit patterns, rejects truncated sequences, surrogates and overlong forms: C0 80
// decodes to 0, below the 0x80 that two bytes must reach, so it fails. C3 A9 decodes to 0xE9 and
// passes.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::array<uint32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Windows-1252 0x80..0x9F; 0 where the code page leaves a hole.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, enough for code points below 0x10000; to_utf8() passes none above
// that.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Decides for the text as a whole: one invalid byte makes all of it Windows-1252. A lone E9 is
// invalid UTF-8 and becomes C3 A9. Bytes from 0xA0 up equal their code points, and holes in the
// table become '?'.
std::string to_utf8(std::string_view text) {
  if (valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    uint32_t cp = c;
    if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : '?';
    append_utf8(out, cp);
  }
  return out;
}

std::string shown_text(std::string_view text) {
  std::string out = to_utf8(text);
  // Bytes below 0x80 are never part of a longer UTF-8 sequence.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

// Splits at the first separator: "A - B - C" gives "A", while " - B" has an empty artist and gives
// nullopt.
std::optional<std::string> artist_of(std::string_view title) {
  size_t sep = title.find(" - ");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view artist = text::trim(title.substr(0, sep));
  if (artist.empty()) return std::nullopt;
  return std::string(artist);
}

}  // namespace q::icy
