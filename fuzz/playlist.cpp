// The station playlist parsers (.pls and .m3u): whatever the body, the
// stream found is an http or https address on one line.
#include "q/playlist.h"
#include "fuzz/fuzz.h"
#include "q/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::text(data, size);
  q::icy::Headers headers;
  headers.content_type = std::string(fuzz::take(rest, '\n'));
  std::string_view url = fuzz::take(rest, '\n');
  (void)q::playlist::is_playlist(headers, url, rest);
  if (auto stream = q::playlist::first_stream(rest)) {
    FUZZ_CHECK(q::text::istarts_with(*stream, "http://") ||
               q::text::istarts_with(*stream, "https://"));
    FUZZ_CHECK(stream->find('\n') == std::string::npos);
    FUZZ_CHECK(rest.find(*stream) != std::string_view::npos);
  }
  return 0;
}
