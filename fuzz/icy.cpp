// The radio parsers: response header lines, the metadata demultiplexer and
// the metadata text. Audio and metadata come out whole and in order, and
// every text shown to the user is UTF-8 without control bytes.
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "q/icy.h"

namespace {

bool shown(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return fuzz::valid_utf8(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::text(data, size);
  // Headers up to an empty line, then the body.
  q::icy::Headers headers;
  while (!rest.empty()) {
    std::string_view line = fuzz::take(rest, '\n');
    q::icy::header_line(line, headers);
    if (line.empty() || line == "\r") break;
  }
  FUZZ_CHECK(shown(headers.name));
  FUZZ_CHECK(headers.metaint <= (1u << 20));

  // A short interval makes the fuzzer meet blocks; chunk sizes come from the body.
  size_t metaint = headers.metaint == 0 ? 0 : headers.metaint % 64 + 1;
  q::icy::Demux demux(metaint);
  size_t audio = 0;
  std::vector<std::string> metas;
  auto on_audio = [&](std::span<const uint8_t> a) {
    FUZZ_CHECK(!a.empty());
    audio += a.size();
  };
  auto on_meta = [&](std::string_view m) {
    FUZZ_CHECK(!m.empty() && m.find('\0') == std::string_view::npos);
    metas.emplace_back(m);
  };
  const auto* body = reinterpret_cast<const uint8_t*>(rest.data());
  size_t at = 0, step = 1;
  while (at < rest.size()) {
    size_t n = std::min(step, rest.size() - at);
    demux.feed({body + at, n}, on_audio, on_meta);
    at += n;
    step = step * 3 % 17 + 1;
  }
  FUZZ_CHECK(audio <= rest.size());
  if (metaint == 0) FUZZ_CHECK(audio == rest.size());

  metas.emplace_back(rest);
  for (const std::string& m : metas) {
    q::icy::Metadata md = q::icy::parse(m);
    if (md.title) {
      FUZZ_CHECK(shown(*md.title));
      if (auto artist = q::icy::artist_of(*md.title)) FUZZ_CHECK(!artist->empty());
    }
    if (md.url) FUZZ_CHECK(fuzz::valid_utf8(*md.url));
  }
  return 0;
}
