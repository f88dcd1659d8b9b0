// X key events as PM key input, and the text conversions of the X11 driver.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <optional>
#include <string>

#include "dos/utf8.h"
#include "drv/x11/keys.h"
#include "drv/x11/text.h"
#include "pm/win.h"

namespace {

using pm::drv::x11::KeyIn;
using pm::drv::x11::KeyOut;
using pm::drv::x11::translate_key;

// Checks table by table how X key events become PM key input and how text passes between X
// encodings and UTF-8. Key rows are built with press(), release() and repeated(), run through
// translate_key and compared by flags, character, virtual key and scan code. A row whose `wanted`
// is false expects a refusal, and its remaining fields are not compared. The later tables cover
// keysyms to code points, Latin-1 and compound text in both directions, and compound text in forms
// that other programs may send.
struct KeyCase {
  const char* what;
  KeyIn in;
  bool wanted;
  USHORT fs;
  ULONG ch;
  USHORT vk;
};

// The character is passed apart from the keysym because the two can disagree: a composed character
// may come with NoSymbol, and a keysym may come with no character, given as 0. The fixed keycode
// lets one scan code check serve all rows.
KeyIn press(unsigned long sym, char32_t ch = 0, unsigned state = 0) {
  KeyIn k;
  k.keysym = sym;
  k.ch = ch;
  k.state = state;
  k.keycode = 38;
  return k;
}

// Takes and returns a copy, so calls nest around press(). The state stays as given: X reports
// modifiers as they were just before the event, so a Ctrl release is built with ControlMask still
// set.
KeyIn release(KeyIn k, bool lone = false) {
  k.release = true;
  k.lone = lone;
  return k;
}

// A repeat is still a press, so its row expects KC_PREVDOWN without KC_KEYUP.
KeyIn repeated(KeyIn k) {
  k.repeat = true;
  return k;
}

TEST(X11KeysTest, KeysBecomeCharactersVirtualKeysAndFlags) {
  constexpr USHORT S = KC_SCANCODE, C = KC_CHAR, V = KC_VIRTUALKEY;
  // Characters follow `ch`, not the keysym: XK_EuroSign is accepted with 0x20AC and refused with
  // 0. Shift+Tab and Delete lose the character X supplies and keep only the virtual key. The
  // Shift_L row has state 0 yet expects KC_SHIFT, since X leaves a key out of the state of its own
  // press.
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
      {"beyond Latin-1 from the input method", press(XK_Cyrillic_shorti, 0x439), true, S | C, 0x439,
       0},
      {"a euro sign", press(XK_EuroSign, 0x20AC), true, S | C, 0x20AC, 0},
      {"a composed character with no keysym", press(NoSymbol, 0xF6), true, S | C, 0xF6, 0},
      {"beyond the first plane", press(NoSymbol, 0x1F3B5), true, S | C, 0x1F3B5, 0},
      {"a key with nothing for PM", press(XK_EuroSign), false, 0, 0, 0},
      {"a dead key alone", press(XK_dead_acute), false, 0, 0, 0},
      {"a control character alone", press(XK_VoidSymbol, 0x01), false, 0, 0, 0},
      {"a C1 control", press(NoSymbol, 0x85), false, 0, 0, 0},
      {"a surrogate", press(NoSymbol, 0xD800), false, 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyOut out;
    ASSERT_EQ(translate_key(c.in, out), c.wanted);
    if (!c.wanted) continue;
    EXPECT_EQ(out.fs, c.fs);
    EXPECT_EQ(out.ch, c.ch);
    EXPECT_EQ(out.vk, c.vk);
    // X keycodes start at 8, and the scan code is expected to count from 0: keycode 38 gives 30.
    EXPECT_EQ(out.scan, 38 - 8);
  }
}

TEST(X11KeysTest, KeysymsOfLatin1AndUnicodeGiveTheirCharacter) {
  using pm::drv::x11::keysym_code_point;
  // A Unicode keysym is 0x01000000 plus the code point, so 0x01000439 gives 0x439. The older
  // Cyrillic keysym gives 0 although it names a letter, as do function and dead keys.
  const struct {
    unsigned long keysym;
    char32_t cp;
  } cases[] = {
      {XK_a, 'a'},
      {XK_asciitilde, '~'},
      {XK_odiaeresis, 0xF6},
      {XK_ydiaeresis, 0xFF},
      {0x01000439, 0x439},
      {0x0101F3B5, 0x1F3B5},
      {XK_nobreakspace, 0xA0},
      {XK_Return, 0},
      {XK_dead_diaeresis, 0},
      {XK_Cyrillic_shorti, 0},
      {0x01000041, 0},  // below U+00A0 a Unicode keysym is never made
      {XK_F1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(keysym_code_point(c.keysym), c.cp) << std::hex << c.keysym;
}

TEST(X11KeysTest, TextCrossesBetweenXEncodingsAndTheSystemCodePage) {
  using pm::drv::x11::compound_text;
  using pm::drv::x11::compound_to_utf8;
  using pm::drv::x11::latin1_of;
  using pm::drv::x11::latin1_to_utf8;
  // The literals are split before "e" because a hex escape takes in all hex digits that follow,
  // and "\xDFe" would be a single escape.
  EXPECT_EQ(latin1_to_utf8("Gr\xFC\xDF"
                           "e \xFF"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xC3\xBF");

  struct Case {
    const char* what;
    std::string text;                   // the platform's bytes
    std::optional<std::string> latin1;  // as STRING
    std::string compound;               // as COMPOUND_TEXT
  };
  const std::string kanji = "\xE4\xB9\x85\xE7\x9F\xB3\xE8\xAD\xB2";  // three CJK characters
  // ESC % G opens a UTF-8 segment and ESC % @ closes it; ASCII and printable Latin-1 stay outside
  // as single bytes. In the mixed row the plain space therefore closes the first segment and the
  // dash opens another. One character outside Latin-1 makes the whole STRING form nullopt. Byte
  // 0x80 is read as the Windows-1252 euro sign, hence E2 82 AC.
  const Case cases[] = {
      {"ASCII", "Summer", "Summer", "Summer"},
      {"Latin-1 letters", "Bj\xC3\xB6rk", "Bj\xF6rk", "Bj\xF6rk"},
      {"Cyrillic", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", std::nullopt,
       "\x1B%G\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\x1B%@"},
      {"mixed runs", kanji + " \xE2\x80\x93 Bj\xC3\xB6rk", std::nullopt,
       "\x1B%G" + kanji + "\x1B%@ \x1B%G\xE2\x80\x93\x1B%@ Bj\xF6rk"},
      {"an old tag's bytes read as Windows-1252", "D\xE9j\xE0", "D\xE9j\xE0", "D\xE9j\xE0"},
      {"a Windows-1252 byte beyond Latin-1", "5 \x80", std::nullopt, "5 \x1B%G\xE2\x82\xAC\x1B%@"},
      {"a C1 control never goes as a raw byte", "a\xC2\x85", "a\x85", "a\x1B%G\xC2\x85\x1B%@"},
      {"a 4-byte character", "\xF0\x9F\x8E\xB5!", std::nullopt, "\x1B%G\xF0\x9F\x8E\xB5\x1B%@!"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(latin1_of(c.text), c.latin1);
    EXPECT_EQ(compound_text(c.text), c.compound);
    // What X holds reads back as what the platform shows.
    EXPECT_EQ(compound_to_utf8(c.compound), pm::dos::utf8::shown(c.text));
    if (c.latin1) {
      EXPECT_EQ(latin1_to_utf8(*c.latin1), pm::dos::utf8::shown(c.text));
    }
  }
}

TEST(X11KeysTest, CompoundTextOfOtherProgramsReadsAsUtf8) {
  using pm::drv::x11::compound_to_utf8;
  // Unknown sets yield one "?" per byte, not per character: 0x30, 0x21 and "!" give three. Stray
  // control bytes and a cut escape vanish without a mark. In the broken segment, 0xD0 lacks its
  // continuation byte and becomes "?", while the "!" after it survives.
  const struct {
    const char* what;
    std::string ct, utf8;
  } cases[] = {
      {"Latin-1 on the right half", "caf\xE9", "caf\xC3\xA9"},
      {"an explicit ASCII and Latin-1", "\x1B(B\x1B-Aa\xE9", "a\xC3\xA9"},
      {"another right half", "\x1B-Lx\xE9y", "x?y"},  // ISO-8859-5: unknown to us
      {"a two-byte set on the left, then ASCII again", "\x1B$(B\x30\x21!\x1B(Bok", "???ok"},
      {"a UTF-8 segment left open", "a\x1B%G\xD0\x9A", "a\xD0\x9A"},
      {"broken UTF-8 inside a segment", "\x1B%G\xD0!\x1B%@", "?!"},
      {"control bytes other than tab and new line", "a\x01\tb\x85\n", "a\tb\n"},
      {"a truncated escape", "ok\x1B(", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(compound_to_utf8(c.ct), c.utf8) << c.what;
}

}  // namespace
