/*
 * Wraps one mpg123 handle that decodes either a local file or bytes fed to it, always to signed
 * 16-bit samples. The constructor makes the handle and limits its formats; one of the open calls
 * must then succeed before read() is used. read() translates the library's codes into Result,
 * while the other queries ask the handle about length, tags and the current frame. The handle and
 * the stdio file belong to the Decoder and are released together.
 */
#include "q/decoder.h"

#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "q/icy.h"

namespace q {

namespace {

// strnlen stops at a zero inside the `fill` bytes, so a counted terminator doesn't end up in the
// string.
std::string from_mpg(const mpg123_string* s) {
  if (s == nullptr || s->p == nullptr || s->fill == 0) return {};
  return std::string(s->p, strnlen(s->p, s->fill));
}

// A fixed ID3v1 field: NUL or blank padded, Latin-1 by custom.
std::string from_v1(const char* field, size_t size) {
  std::string_view s(field, strnlen(field, size));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return icy::to_utf8(s);
}

}  // namespace

// Minutes are not folded into hours: 125 seconds give "02:05", 3725 give "62:05".
std::string format_playtime(long seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld", seconds / 60, seconds % 60);
  return buf;
}

Decoder::Decoder() {
  int err = MPG123_OK;
  mh_ = mpg123_new(nullptr, &err);
  // On failure mh_ stays null, which ok() reports and both open calls check.
  if (mh_ == nullptr) return;
  mpg123_param2(mh_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  restrict_formats();
}

Decoder::~Decoder() {
  // The handle goes first because it reads through file_; the file is closed once nothing uses it
  // any more.
  if (mh_ != nullptr) {
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }
  if (file_ != nullptr) std::fclose(file_);
}

void Decoder::restrict_formats() {
  // One encoding everywhere: the output and the pacing need to know only it.
  mpg123_format_none(mh_);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) {
    mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
}

namespace {

// The file is read through stdio: one large read instead of one per frame.
mpg123_ssize_t read_file(void* handle, void* buf, size_t size) {
  auto* f = static_cast<FILE*>(handle);
  // A short read is returned as it is, and 0 means the end of the file. An error is reported only
  // when no bytes came with it.
  size_t got = std::fread(buf, 1, size, f);
  return got == 0 && std::ferror(f) ? -1 : static_cast<mpg123_ssize_t>(got);
}

off_t seek_file(void* handle, off_t offset, int whence) {
  auto* f = static_cast<FILE*>(handle);
  return fseeko(f, offset, whence) == 0 ? ftello(f) : -1;
}

}  // namespace

// The read and seek functions must be in place before the handle is opened on the file. On a
// failure after fopen the file stays in file_ for the destructor to close.
bool Decoder::open_file(const std::string& native_path) {
  if (mh_ == nullptr) return false;
  file_ = std::fopen(native_path.c_str(), "rbe");
  if (file_ == nullptr) return false;
  // The buffer has to be set before the first read; 1 << 16 is 64 KiB.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  if (mpg123_replace_reader_handle(mh_, read_file, seek_file, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh_, file_) != MPG123_OK) {
    return false;
  }
  long rate = 0;
  int channels = 0;
  // Asking for the format makes the decoder find the first frame, so a file without usable audio
  // fails here.
  if (!format(rate, channels)) return false;
  // A Xing or Info header gives the exact length; without one (a VBR file
  // guessed from its first frame would be far off) every frame is counted.
  long accurate = 0;
  double unused = 0;
  if (mpg123_getstate(mh_, MPG123_ACCURATE, &accurate, &unused) == MPG123_OK && accurate) {
    return true;
  }
  return mpg123_scan(mh_) == MPG123_OK;
}

bool Decoder::open_feed() {
  return mh_ != nullptr && mpg123_open_feed(mh_) == MPG123_OK;
}

bool Decoder::feed(const uint8_t* data, size_t bytes) {
  return mpg123_feed(mh_, data, bytes) == MPG123_OK;
}

size_t Decoder::block_size() const {
  return mpg123_outblock(mh_);
}

// `bytes` can be above zero whatever the result, so the caller should look at it as well as at the
// code.
Decoder::Result Decoder::read(uint8_t* out, size_t max, size_t& bytes) {
  bytes = 0;
  int r = mpg123_read(mh_, out, max, &bytes);
  switch (r) {
    case MPG123_OK:
      return Result::kAudio;
    case MPG123_NEW_FORMAT:
      return Result::kNewFormat;
    case MPG123_NEED_MORE:
      return Result::kNeedMore;
    case MPG123_DONE:
      return Result::kDone;
    default:
      return Result::kError;
  }
}

bool Decoder::format(long& rate, int& channels) const {
  int encoding = 0;
  return mpg123_getformat(mh_, &rate, &channels, &encoding) == MPG123_OK && rate > 0 &&
         channels > 0;
}

long Decoder::seconds() const {
  long rate = 0;
  int channels = 0;
  off_t samples = mpg123_length(mh_);
  if (samples < 0 || !format(rate, channels)) return -1;
  // Adding half the rate rounds to the nearest second: at 44100 Hz, 66150 samples give 88200 /
  // 44100 = 2, and 66149 give 1.
  return static_cast<long>((samples + rate / 2) / rate);
}

Tags Decoder::tags() const {
  Tags t;
  mpg123_id3v1* v1 = nullptr;
  mpg123_id3v2* v2 = nullptr;
  if ((mpg123_meta_check(mh_) & MPG123_ID3) == 0 || mpg123_id3(mh_, &v1, &v2) != MPG123_OK) {
    return t;
  }
  if (v2 != nullptr) {
    t.title = from_mpg(v2->title);
    t.artist = from_mpg(v2->artist);
  }
  if (v1 != nullptr) {
    // ID3v1 fills only the fields that ID3v2 left empty, each on its own, because its fixed fields
    // can cut long names short.
    if (t.title.empty()) t.title = from_v1(v1->title, sizeof v1->title);
    if (t.artist.empty()) t.artist = from_v1(v1->artist, sizeof v1->artist);
  }
  return t;
}

std::string Decoder::describe() const {
  mpg123_frameinfo2 fi{};
  if (mpg123_info2(mh_, &fi) != MPG123_OK) return {};
  static constexpr const char* kVersions[] = {"1", "2", "2.5"};
  static constexpr const char* kLayers[] = {"?", "I", "II", "III"};
  static constexpr const char* kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
  // Each index is checked against its name table first, so an unexpected value prints "?" instead
  // of reading past the array.
  const char* version = fi.version >= 0 && fi.version <= 2 ? kVersions[fi.version] : "?";
  const char* layer = fi.layer >= 1 && fi.layer <= 3 ? kLayers[fi.layer] : "?";
  const char* mode = fi.mode >= 0 && fi.mode <= 3 ? kModes[fi.mode] : "?";
  char rate[48];
  if (fi.vbr == MPG123_VBR) {
    std::snprintf(rate, sizeof rate, "VBR");
  } else if (fi.vbr == MPG123_ABR) {
    std::snprintf(rate, sizeof rate, "ABR %d kbit/s", fi.abr_rate);
  } else {
    std::snprintf(rate, sizeof rate, "%d kbit/s", fi.bitrate);
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "MPEG %s Layer %s, %s, %ld Hz, %s", version, layer, rate, fi.rate,
                mode);
  return buf;
}

}  // namespace q
