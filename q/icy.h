// ICY (SHOUTcast) metadata: the response headers that announce it, the
// demultiplexer that takes it out of the audio, and the parser of its text.
// Nothing here does I/O, so all of it is tested on plain strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace q::icy {

// What the headers of one response say. Redirects deliver several responses,
// so every status line starts a new one.
struct Headers {
  size_t metaint = 0;  // audio bytes between metadata blocks; 0: none
  std::string name;    // icy-name, the station, as shown_text makes it
  std::string content_type;
};

// Feeds one header line as the transfer delivers it (CR LF included or not).
void header_line(std::string_view line, Headers& headers);

// Splits a body into audio and metadata blocks. After every `metaint` audio
// bytes comes one length byte L and L * 16 bytes of text; L = 0 is an empty
// block and reported as nothing. Chunks may end anywhere, blocks included.
class Demux {
 public:
  using AudioFn = std::function<void(std::span<const uint8_t>)>;
  using MetaFn = std::function<void(std::string_view)>;

  explicit Demux(size_t metaint = 0) : metaint_(metaint), left_(metaint) {}

  // Calls `audio` for every run of audio bytes and `meta` for every complete,
  // non-empty block (its text with the NUL padding removed), in stream order.
  void feed(std::span<const uint8_t> chunk, const AudioFn& audio, const MetaFn& meta);

 private:
  enum class State { kAudio, kLength, kText };
  size_t metaint_;
  State state_ = State::kAudio;
  size_t left_;  // bytes left in the current audio run or text block
  std::string text_;
};

// The fields of one metadata block that the engine uses. A field that the
// block does not carry is nullopt; one carried empty is "".
struct Metadata {
  std::optional<std::string> title;  // StreamTitle
  std::optional<std::string> url;    // StreamUrl
};

// Parses Key='value'; pairs. Titles hold unescaped apostrophes, so a value
// ends at "';" (or at the last apostrophe when the final ';' is missing).
// Values come back as UTF-8 (see to_utf8); the title as shown_text makes it.
Metadata parse(std::string_view text);

// The text as UTF-8: kept when it already is valid UTF-8, else read as
// Windows-1252, the encoding stations use when they do not say.
std::string to_utf8(std::string_view text);

// A text a station sends for display (title, station name): UTF-8 as
// to_utf8 makes it, with every C0 control character and DEL a blank, so that
// no terminal escape or line break reaches a title bar or a file name.
std::string shown_text(std::string_view text);

// "Artist - Title" → "Artist"; nullopt without the separator or with an
// empty artist part.
std::optional<std::string> artist_of(std::string_view title);

}  // namespace q::icy
