// X key events as PM key input: virtual keys, characters and KC_* flags.
// No I/O, so it is tested on plain values.
#pragma once

#include "pm/os2def.h"

namespace pm::drv::x11 {

struct KeyIn {
  unsigned long keysym = 0;  // of the key with the event's modifiers
  char32_t ch = 0;           // code point the key types without Control, 0 when none
  unsigned state = 0;        // X modifier mask before the event
  unsigned keycode = 0;
  bool release = false;
  bool repeat = false;  // a press of a key that is already down
  bool lone = false;    // the release of a modifier pressed with no other key
};

struct KeyOut {
  USHORT fs = 0;
  ULONG ch = 0;  // the code point of the character, 0 when none
  USHORT vk = 0;
  UCHAR scan = 0;
};

// False for a key PM has no use for (no character, no virtual key).
bool translate_key(const KeyIn& in, KeyOut& out);

// The PM virtual key of an X keysym, 0 when it has none.
USHORT virtual_key(unsigned long keysym);

// The character of a Latin-1 or Unicode keysym, 0 for any other.
char32_t keysym_code_point(unsigned long keysym);

}  // namespace pm::drv::x11
