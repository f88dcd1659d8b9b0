// libmpg123 behind a small RAII handle: local files, fed streams, the
// facts the engine reports about them. Player thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct mpg123_handle_struct;

namespace q {

struct Tags {
  std::string title;
  std::string artist;
};

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool ok() const { return mh_ != nullptr; }
  // A file, scanned to the end so that its length is exact for VBR too.
  bool open_file(const std::string& native_path);
  bool open_feed();
  bool feed(const uint8_t* data, size_t bytes);

  enum class Result { kAudio, kNewFormat, kNeedMore, kDone, kError };
  // Decodes into out; `bytes` is what it produced (kAudio and kNewFormat may
  // both bring bytes).
  Result read(uint8_t* out, size_t max, size_t& bytes);
  size_t block_size() const;

  bool format(long& rate, int& channels) const;
  // Whole seconds, rounded; -1 when unknown.
  long seconds() const;
  Tags tags() const;
  // "MPEG 1 Layer III, 128 kbit/s, 44100 Hz, Joint Stereo" of the current frame.
  std::string describe() const;

 private:
  void restrict_formats();
  mpg123_handle_struct* mh_ = nullptr;
  std::FILE* file_ = nullptr;  // of open_file, read by the decoder
};

// "MM:SS", the minutes as wide as they need.
std::string format_playtime(long seconds);

}  // namespace q
