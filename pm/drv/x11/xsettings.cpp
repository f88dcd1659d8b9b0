// The format: a byte-order byte, 3 unused, a serial and a count (CARD32
// each); then per setting a type byte, 1 unused, the name length (CARD16),
// the name padded to 4, a serial (CARD32) and the value: INT32, or CARD32
// length plus the bytes padded to 4, or four CARD16 colour channels.
#include "drv/x11/xsettings.h"

#include <cstdint>

namespace pm::drv::x11 {
namespace {

class Reader {
 public:
  Reader(std::string_view data, bool msb_first) : data_(data), msb_(msb_first) {}

  bool skip(size_t n) {
    if (n > data_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  bool card(size_t width, uint32_t& out) {
    if (width > data_.size() - pos_) return false;
    out = 0;
    for (size_t i = 0; i < width; ++i) {
      uint32_t byte = static_cast<unsigned char>(data_[pos_ + (msb_ ? i : width - 1 - i)]);
      out = (out << 8) | byte;
    }
    pos_ += width;
    return true;
  }
  bool text(size_t n, std::string& out) {
    if (n > data_.size() - pos_) return false;
    out.assign(data_.substr(pos_, n));
    pos_ += n;
    return skip((4 - n % 4) % 4);
  }

 private:
  std::string_view data_;
  bool msb_;
  size_t pos_ = 0;
};

}  // namespace

std::map<std::string, long> xsettings_integers(std::string_view data) {
  std::map<std::string, long> out;
  if (data.empty()) return out;
  // Xlib's MSBFirst is 1; some managers write the letter of their order.
  char order = data[0];
  bool msb = order == 1 || order == 'B';
  Reader r(data, msb);
  uint32_t serial = 0, count = 0;
  if (!r.skip(4) || !r.card(4, serial) || !r.card(4, count)) return out;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, name_len = 0, changed = 0;
    std::string name;
    if (!r.card(1, type) || !r.skip(1) || !r.card(2, name_len) || !r.text(name_len, name) ||
        !r.card(4, changed))
      break;
    if (type == 0) {
      uint32_t v = 0;
      if (!r.card(4, v)) break;
      out[name] = static_cast<int32_t>(v);
    } else if (type == 1) {
      uint32_t len = 0;
      std::string ignored;
      if (!r.card(4, len) || !r.text(len, ignored)) break;
    } else if (type == 2) {
      if (!r.skip(8)) break;
    } else {
      break;  // an unknown type has a body of unknown length
    }
  }
  return out;
}

}  // namespace pm::drv::x11
