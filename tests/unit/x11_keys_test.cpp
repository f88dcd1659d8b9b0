// X key events as PM key input, and the text conversions of the X11 driver.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include "drv/x11/keys.h"
#include "drv/x11/text.h"
#include "pm/win.h"

namespace {

using pm::drv::x11::KeyIn;
using pm::drv::x11::KeyOut;
using pm::drv::x11::translate_key;

struct KeyCase {
  const char* what;
  KeyIn in;
  bool wanted;
  USHORT fs, ch, vk;
};

KeyIn press(unsigned long sym, int ch = 0, unsigned state = 0) {
  KeyIn k;
  k.keysym = sym;
  k.ch = ch;
  k.state = state;
  k.keycode = 38;
  return k;
}

KeyIn release(KeyIn k, bool lone = false) {
  k.release = true;
  k.lone = lone;
  return k;
}

KeyIn repeated(KeyIn k) {
  k.repeat = true;
  return k;
}

TEST(X11KeysTest, KeysBecomeCharactersVirtualKeysAndFlags) {
  constexpr USHORT S = KC_SCANCODE, C = KC_CHAR, V = KC_VIRTUALKEY;
  const KeyCase cases[] = {
      {"a letter", press(XK_a, 'a'), true, S | C, 'a', 0},
      {"shifted", press(XK_A, 'A', ShiftMask), true, S | C | KC_SHIFT, 'A', 0},
      {"Latin-1 from the layout", press(XK_udiaeresis, 0xFC), true, S | C, 0xFC, 0},
      {"Ctrl+A is a with KC_CTRL", press(XK_a, 'a', ControlMask), true, S | C | KC_CTRL, 'a', 0},
      {"Alt+F for mnemonics", press(XK_f, 'f', Mod1Mask), true, S | C | KC_ALT, 'f', 0},
      {"Return", press(XK_Return, '\r'), true, S | C | V, '\r', VK_NEWLINE},
      {"keypad Enter", press(XK_KP_Enter, '\r'), true, S | C | V, '\r', VK_ENTER},
      {"Tab", press(XK_Tab, '\t'), true, S | C | V, '\t', VK_TAB},
      {"Shift+Tab", press(XK_ISO_Left_Tab, '\t', ShiftMask), true, S | V | KC_SHIFT, 0, VK_BACKTAB},
      {"Backspace", press(XK_BackSpace, 8), true, S | C | V, 8, VK_BACKSPACE},
      {"Escape", press(XK_Escape, 0x1B), true, S | C | V, 0x1B, VK_ESC},
      {"space", press(XK_space, ' '), true, S | C | V, ' ', VK_SPACE},
      {"Delete carries no DEL character", press(XK_Delete, 0x7F), true, S | V, 0, VK_DELETE},
      {"keypad arrow without Num Lock", press(XK_KP_Up), true, S | V, 0, VK_UP},
      {"keypad digit with Num Lock", press(XK_KP_7, '7'), true, S | C, '7', 0},
      {"Page Down", press(XK_Next), true, S | V, 0, VK_PAGEDOWN},
      {"F1", press(XK_F1), true, S | V, 0, VK_F1},
      {"F10", press(XK_F10), true, S | V, 0, VK_F10},
      {"F12", press(XK_F12), true, S | V, 0, VK_F12},
      {"the menu key", press(XK_Menu), true, S | V, 0, VK_MENU},
      {"Shift counts for its own press", press(XK_Shift_L), true, S | V | KC_SHIFT, 0, VK_SHIFT},
      {"a lone Ctrl released", release(press(XK_Control_R, 0, ControlMask), true), true,
       S | V | KC_CTRL | KC_KEYUP | KC_PREVDOWN | KC_LONEKEY, 0, VK_CTRL},
      {"a Ctrl released after a letter", release(press(XK_Control_L, 0, ControlMask)), true,
       S | V | KC_CTRL | KC_KEYUP | KC_PREVDOWN, 0, VK_CTRL},
      {"a letter released", release(press(XK_b, 'b')), true, S | C | KC_KEYUP | KC_PREVDOWN, 'b',
       0},
      {"auto-repeat", repeated(press(XK_b, 'b')), true, S | C | KC_PREVDOWN, 'b', 0},
      {"a key with nothing for PM", press(XK_EuroSign), false, 0, 0, 0},
      {"a control character alone", press(XK_VoidSymbol, 0x01), false, 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyOut out;
    ASSERT_EQ(translate_key(c.in, out), c.wanted);
    if (!c.wanted) continue;
    EXPECT_EQ(out.fs, c.fs);
    EXPECT_EQ(out.ch, c.ch);
    EXPECT_EQ(out.vk, c.vk);
    EXPECT_EQ(out.scan, 38 - 8);
  }
}

TEST(X11KeysTest, TextCrossesBetweenLatin1AndUtf8) {
  using pm::drv::x11::latin1_to_utf8;
  using pm::drv::x11::utf8_to_latin1;
  EXPECT_EQ(latin1_to_utf8("Gr\xFC\xDF"
                           "e \xFF"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xC3\xBF");
  EXPECT_EQ(utf8_to_latin1("Gr\xC3\xBC\xC3\x9F"
                           "e"),
            "Gr\xFC\xDF"
            "e");
  // Beyond Latin-1: one '?' per character, however many bytes it takes.
  EXPECT_EQ(utf8_to_latin1("\xE2\x82\xAC 5 \xF0\x9F\x8E\xB5"), "? 5 ?");
  // Text that is no UTF-8 was Latin-1 all along.
  EXPECT_EQ(utf8_to_latin1("caf\xE9 ok"), "caf\xE9 ok");
  EXPECT_EQ(utf8_to_latin1("end\xC3"), "end\xC3");
  for (int c = 1; c < 256; ++c) {
    std::string one(1, static_cast<char>(c));
    EXPECT_EQ(utf8_to_latin1(latin1_to_utf8(one)), one) << c;
  }
}

}  // namespace
