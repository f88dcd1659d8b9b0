/*
 * Tells playlist answers from audio by headers, address and first bytes, and pulls the stream
 * address out of a .pls or .m3u body. Both entry points work on views into the caller's text and
 * share the byte-order-mark and address tests. The address found is copied into a string of its
 * own, so it outlives the body.
 */
#include "q/playlist.h"

#include <charconv>
#include <climits>

#include "q/text.h"

namespace q::playlist {

namespace {

bool is_stream_address(std::string_view s) {
  return text::istarts_with(s, "http://") || text::istarts_with(s, "https://");
}

std::string_view strip_bom(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  return s;
}

// Hands the trimmed lines to fn until fn returns false. The last line needs no newline, and
// trimming removes the CR of a CRLF ending.
template <typename Fn>
void each_line(std::string_view body, Fn fn) {
  while (!body.empty()) {
    size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    if (!fn(text::trim(line))) return;
    if (nl == std::string_view::npos) return;
    body.remove_prefix(nl + 1);
  }
}

bool ends_with_ext(std::string_view url, std::string_view ext) {
  // Cutting the query and fragment first lets /live.m3u?id=7 match .m3u.
  url = url.substr(0, url.find_first_of("?#"));
  return url.size() >= ext.size() && text::iequals(url.substr(url.size() - ext.size()), ext);
}

}  // namespace

bool is_playlist(const icy::Headers& headers, std::string_view url, std::string_view body_start) {
  std::string_view type =
      text::trim(std::string_view(headers.content_type)
                     .substr(0, std::string_view(headers.content_type).find(';')));
  for (std::string_view t :
       {"audio/x-scpls", "audio/scpls", "application/pls+xml", "audio/x-mpegurl", "audio/mpegurl",
        "application/x-mpegurl", "application/vnd.apple.mpegurl"}) {
    if (text::iequals(type, t)) return true;
  }
  // The playlist types must be tested before this line, since audio/x-mpegurl also begins with
  // audio/.
  if (headers.metaint != 0 || text::istarts_with(type, "audio/") ||
      text::iequals(type, "application/ogg")) {
    return false;
  }
  if (ends_with_ext(url, ".pls") || ends_with_ext(url, ".m3u") || ends_with_ext(url, ".m3u8")) {
    return true;
  }
  std::string_view start = text::trim(strip_bom(body_start));
  return text::istarts_with(start, "[playlist]") || text::istarts_with(start, "#EXTM3U") ||
         is_stream_address(start);
}

std::optional<std::string> first_stream(std::string_view body) {
  body = strip_bom(body);
  std::optional<std::string> pls;
  long pls_index = LONG_MAX;
  std::optional<std::string> m3u;
  each_line(body, [&](std::string_view line) {
    if (text::istarts_with(line, "file")) {
      size_t eq = line.find('=');
      std::string_view num = line.substr(4, eq == std::string_view::npos ? 0 : eq - 4);
      long n = 0;
      auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
      std::string_view value = eq == std::string_view::npos ? "" : text::trim(line.substr(eq + 1));
      // The number must fill the text between File and the equals sign, so File2x=... is skipped.
      // File3 listed before File1 still yields File1, and a repeated number keeps its first
      // address.
      if (ec == std::errc{} && end == num.data() + num.size() && is_stream_address(value) &&
          n < pls_index) {
        pls_index = n;
        pls = std::string(value);
      }
    } else if (!m3u && !line.starts_with('#') && is_stream_address(line)) {
      m3u = std::string(line);
    }
    return true;
  });
  return pls ? pls : m3u;
}

}  // namespace q::playlist
