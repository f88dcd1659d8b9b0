/*
 * Turns X key events into PM key input without keeping state. translate_key() looks up the virtual
 * key first, since that decides whether the character is replaced, dropped or kept, and then
 * builds the KC_* flags from the results and the modifier mask. keysym_code_point() stands apart
 * from that path: translate_key() takes its character ready-made from the input.
 */
#include "drv/x11/keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include "pm/win.h"

namespace pm::drv::x11 {
namespace {

struct VkOf {
  unsigned long keysym;
  USHORT vk;
};

// Searched from the top by virtual_key(). Several keysyms may share a virtual key, as left and
// right Shift do; function keys are computed there instead.
constexpr VkOf kKeys[] = {
    {XK_Return, VK_NEWLINE},
    {XK_KP_Enter, VK_ENTER},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_BACKTAB},
    {XK_BackSpace, VK_BACKSPACE},
    {XK_Escape, VK_ESC},
    {XK_space, VK_SPACE},
    {XK_KP_Space, VK_SPACE},
    {XK_Delete, VK_DELETE},
    {XK_KP_Delete, VK_DELETE},
    {XK_Insert, VK_INSERT},
    {XK_KP_Insert, VK_INSERT},
    {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},
    {XK_End, VK_END},
    {XK_KP_End, VK_END},
    {XK_Prior, VK_PAGEUP},
    {XK_KP_Prior, VK_PAGEUP},
    {XK_Next, VK_PAGEDOWN},
    {XK_KP_Next, VK_PAGEDOWN},
    {XK_Left, VK_LEFT},
    {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_KP_Down, VK_DOWN},
    {XK_Menu, VK_MENU},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CTRL},
    {XK_Control_R, VK_CTRL},
    {XK_Alt_L, VK_ALT},
    {XK_Alt_R, VK_ALT},
    {XK_Meta_L, VK_ALT},
    {XK_Meta_R, VK_ALT},
    {XK_ISO_Level3_Shift, VK_ALTGRAF},
    {XK_Mode_switch, VK_ALTGRAF},
    {XK_Caps_Lock, VK_CAPSLOCK},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCRLLOCK},
    {XK_Pause, VK_PAUSE},
    {XK_Break, VK_BREAK},
    {XK_Print, VK_PRINTSCRN},
    {XK_Sys_Req, VK_SYSRQ},
};

// Keys whose character PM sends along with the virtual key.
bool keeps_char(USHORT vk) {
  return vk == VK_NEWLINE || vk == VK_ENTER || vk == VK_TAB || vk == VK_BACKSPACE || vk == VK_ESC ||
         vk == VK_SPACE;
}

USHORT modifier_flag(USHORT vk) {
  // VK_ALTGRAF and the lock keys yield 0, so they neither set a flag on their own press nor count
  // as a lone key.
  switch (vk) {
    case VK_SHIFT:
      return KC_SHIFT;
    case VK_CTRL:
      return KC_CTRL;
    case VK_ALT:
      return KC_ALT;
    default:
      return 0;
  }
}

}  // namespace

USHORT virtual_key(unsigned long keysym) {
  // Relies on both sets of function keys being consecutive: XK_F3 gives VK_F1 + 2.
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<USHORT>(VK_F1 + (keysym - XK_F1));
  for (const VkOf& k : kKeys)
    if (k.keysym == keysym) return k.vk;
  return 0;
}

char32_t keysym_code_point(unsigned long keysym) {
  // Latin-1 keysyms equal their code points; the control ranges are left out.
  if ((keysym >= 0x20 && keysym < 0x7F) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<char32_t>(keysym);
  // Keysyms made from a code point carry it below this bit.
  if (keysym >= 0x010000A0 && keysym <= 0x0110FFFF)
    return static_cast<char32_t>(keysym - 0x01000000);
  return 0;
}

bool translate_key(const KeyIn& in, KeyOut& out) {
  // Cleared first, so a key that is refused leaves no old values behind.
  out = KeyOut{};
  USHORT vk = virtual_key(in.keysym);
  char32_t ch = in.ch;
  // These keys get a fixed character whatever the event carried, so Enter is a carriage return
  // even if in.ch is 0.
  if (vk == VK_NEWLINE || vk == VK_ENTER) ch = '\r';
  if (vk == VK_TAB) ch = '\t';
  if (vk == VK_BACKSPACE) ch = '\b';
  if (vk == VK_ESC) ch = 0x1B;
  if (vk == VK_SPACE) ch = ' ';
  // Other virtual keys, such as arrows and function keys, go out without a character.
  if (vk != 0 && !keeps_char(vk)) ch = 0;
  // Control characters are no characters to PM, C1 ones included.
  if (vk == 0 &&
      (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)))
    ch = 0;
  // A key with neither would give the program nothing to act on.
  if (vk == 0 && ch == 0) return false;

  USHORT fs = KC_SCANCODE;
  if (ch != 0) fs |= KC_CHAR;
  if (vk != 0) fs |= KC_VIRTUALKEY;
  // On the release of Shift the mask still holds Shift, so KC_SHIFT is set there too.
  if (in.state & ShiftMask) fs |= KC_SHIFT;
  if (in.state & ControlMask) fs |= KC_CTRL;
  if (in.state & Mod1Mask) fs |= KC_ALT;
  // The state is from before the event: a modifier counts for its own press.
  if (!in.release) fs |= modifier_flag(vk);
  // A key being released was down before, hence both flags; a repeated press gets only
  // KC_PREVDOWN.
  if (in.release) fs |= KC_KEYUP | KC_PREVDOWN;
  if (in.repeat) fs |= KC_PREVDOWN;
  // The lone mark counts only for Shift, Ctrl and Alt, and only on release.
  if (in.release && in.lone && modifier_flag(vk) != 0) fs |= KC_LONEKEY;

  out.fs = fs;
  out.ch = ch;
  out.vk = vk;
  // X keycodes start at 8, so keycode 36 gives scan code 28. Anything that would not fit a byte
  // after the shift becomes 0.
  out.scan = static_cast<UCHAR>(in.keycode >= 8 && in.keycode < 8 + 256 ? in.keycode - 8 : 0);
  return true;
}

}  // namespace pm::drv::x11
