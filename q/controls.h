// What the command pipe asks of the engine. Every call returns at once: the
// engine's threads do the slow work and keep the answers ready.
#pragma once

#include <string>
#include <string_view>

namespace q {

class Controls {
 public:
  virtual ~Controls() = default;

  // Stops what plays (and any recording) and starts a local file (DOS or
  // native path) or an http:// / https:// stream.
  virtual void play(std::string_view target) = 0;
  // Stops playing and recording.
  virtual void stop() = 0;

  // "MM:SS" of the current file once it has started; "" otherwise.
  virtual std::string playtime() = 0;
  // A short description of what plays; "" before any audio was decoded.
  virtual std::string status() = 0;
  // The current title and artist: of the file's tag, or of the stream.
  virtual std::string title() = 0;
  virtual std::string artist() = 0;

  // Closes any file being written and, for a non-empty path, writes the
  // stream's audio from the next byte on to it.
  virtual void record(std::string_view path) = 0;
};

}  // namespace q
