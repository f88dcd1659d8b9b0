// Reading the desktop's settings property: both byte orders, the records
// that are skipped, and damaged contents from another client.
#include <gtest/gtest.h>

#include <string>

#include "drv/x11/xsettings.h"

namespace {

using pm::drv::x11::xsettings_integers;

// Builds property contents; `msb` picks the byte order.
class Prop {
 public:
  // Writes the 12-byte header: byte order, three bytes of padding, serial and record count. The
  // count is taken as given and never matched against the records added later, which lets the
  // damage cases misstate it.
  explicit Prop(bool msb, uint32_t count) : msb_(msb) {
    s_ += static_cast<char>(msb ? 1 : 0);
    s_.append(3, '\0');
    card(4, 7);  // serial
    card(4, count);
  }
  Prop& card(int width, uint32_t v) {
    for (int i = 0; i < width; ++i) {
      // For a 4-byte value the first shift is 24 with MSB first and 0 with LSB first.
      int shift = msb_ ? (width - 1 - i) * 8 : i * 8;
      s_ += static_cast<char>((v >> shift) & 0xFF);
    }
    return *this;
  }
  Prop& padded(const std::string& t) {
    s_ += t;
    // Seven bytes get one null; the outer remainder makes eight bytes get none instead of four.
    s_.append((4 - t.size() % 4) % 4, '\0');
    return *this;
  }
  // The stored length excludes the padding. The caller must append the value that belongs to
  // `type`.
  Prop& head(int type, const std::string& name) {
    s_ += static_cast<char>(type);
    s_ += '\0';
    card(2, static_cast<uint32_t>(name.size()));
    padded(name);
    return card(4, 3);  // last change
  }
  Prop& integer(const std::string& name, int32_t v) {
    return head(0, name).card(4, static_cast<uint32_t>(v));
  }
  Prop& string(const std::string& name, const std::string& v) {
    head(1, name).card(4, static_cast<uint32_t>(v.size()));
    return padded(v);
  }
  Prop& color(const std::string& name) {
    return head(2, name).card(2, 1).card(2, 2).card(2, 3).card(2, 4);
  }
  const std::string& str() const { return s_; }

 private:
  bool msb_;
  std::string s_;
};

TEST(XSettings, IntegersInEitherByteOrderPastStringsAndColours) {
  for (bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "MSB first" : "LSB first");
    Prop p(msb, 4);
    // Integers follow a string and a colour, so a wrong skip over either would lose or garble
    // them.
    p.string("Net/ThemeName", "Adwaita")
        .integer("Net/DoubleClickTime", 250)
        .color("Gtk/Colour")
        .integer("Net/DoubleClickDistance", -3);
    auto got = xsettings_integers(p.str());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got["Net/DoubleClickTime"], 250);
    EXPECT_EQ(got["Net/DoubleClickDistance"], -3);
  }
}

TEST(XSettings, DamagedContentsYieldWhatCameBeforeTheDamage) {
  Prop whole(false, 2);
  whole.integer("Net/DoubleClickTime", 300).integer("Net/DndDragThreshold", 8);
  const std::string& s = whole.str();
  struct Case {
    const char* what;
    std::string data;
    size_t expected;
  };
  Prop huge_count(false, 0xFFFFFFFF);
  huge_count.integer("Net/DoubleClickTime", 300);
  Prop long_name(false, 1);
  // Written by hand because head() would store the true length; here 65535 is claimed and no name
  // follows.
  long_name.card(1, 0).card(1, 0).card(2, 0xFFFF);
  Prop long_string(false, 2);
  // This length is so near the 32-bit limit that adding an offset in 32 bits would wrap to a small
  // number.
  long_string.head(1, "A").card(4, 0xFFFFFFF0).padded("xy");
  Prop unknown_type(false, 2);
  unknown_type.head(9, "Odd").card(4, 1);
  // Six bytes end inside the serial. Cutting two bytes off the end breaks only the last value, so
  // the first record still counts.
  const Case cases[] = {
      {"empty", "", 0},
      {"header only, cut", s.substr(0, 6), 0},
      {"second record cut", s.substr(0, s.size() - 2), 1},
      {"count larger than the records", huge_count.str(), 1},
      {"name longer than the data", long_name.str(), 0},
      {"string longer than the data", long_string.str(), 0},
      {"unknown type", unknown_type.str(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xsettings_integers(c.data).size(), c.expected);
  }
}

}  // namespace
