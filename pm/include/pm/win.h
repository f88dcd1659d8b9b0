// Window services: anchor blocks, queues, classes, windows, messages, timers,
// painting, focus, capture, presentation parameters, the switch list and
// pointers.
#pragma once

#include "pm/os2def.h"

// ---- Special window handles -------------------------------------------------
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
// HWND_TOP and HWND_BOTTOM are places in the z-order for an insert-behind argument. They share the
// type of real handles but name no window that could receive a message.
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// ---- Messages ---------------------------------------------------------------
inline constexpr ULONG WM_NULL = 0x0000;
// Arrives while WinCreateWindow is still running, so the creator does not have the handle yet. A
// window procedure that answers TRUE here stops the creation.
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_ADJUSTWINDOWPOS = 0x0008;
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000A;
inline constexpr ULONG WM_QUERYWINDOWPARAMS = 0x000B;
inline constexpr ULONG WM_HITTEST = 0x000C;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_HELP = 0x0022;
// Stays pending as long as the window has an invalid area, so a handler that paints nothing must
// still validate the area or the message keeps coming back.
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_PRESPARAMCHANGED = 0x002F;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_VSCROLL = 0x0031;
inline constexpr ULONG WM_HSCROLL = 0x0032;
inline constexpr ULONG WM_INITMENU = 0x0033;
inline constexpr ULONG WM_MENUSELECT = 0x0034;
inline constexpr ULONG WM_MENUEND = 0x0035;
inline constexpr ULONG WM_DRAWITEM = 0x0036;
inline constexpr ULONG WM_MEASUREITEM = 0x0037;
inline constexpr ULONG WM_CONTROLPOINTER = 0x0038;
inline constexpr ULONG WM_QUERYDLGCODE = 0x003A;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_MATCHMNEMONIC = 0x003D;
inline constexpr ULONG WM_QUERYTRACKINFO = 0x004B;
inline constexpr ULONG WM_ERASEBACKGROUND = 0x004F;
inline constexpr ULONG WM_WINDOWPOSCHANGED = 0x0055;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG WM_BUTTON2DBLCLK = 0x0076;
inline constexpr ULONG WM_BUTTON3DOWN = 0x0077;
inline constexpr ULONG WM_BUTTON3UP = 0x0078;
inline constexpr ULONG WM_BUTTON3DBLCLK = 0x0079;
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_CONTEXTMENU = 0x0405;
inline constexpr ULONG WM_BEGINDRAG = 0x0420;
inline constexpr ULONG WM_ENDDRAG = 0x0421;
// Private messages of a program start here. The platform's own numbers in these headers stay below
// it, the highest being WM_MEDIAREQUEST at 0x0440, so WM_USER + n does not collide with them.
inline constexpr ULONG WM_USER = 0x1000;

// WM_COMMAND mp2 low word: where the command came from.
inline constexpr USHORT CMDSRC_OTHER = 0;
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;
inline constexpr USHORT CMDSRC_ACCELERATOR = 3;

// ---- Class and window styles ------------------------------------------------
inline constexpr ULONG CS_MOVENOTIFY = 0x00000001;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004;
inline constexpr ULONG CS_HITTEST = 0x00000008;
inline constexpr ULONG CS_PUBLIC = 0x00000010;
inline constexpr ULONG CS_FRAME = 0x00000020;
// From here to CS_SYNCPAINT the class bits have the same values as the WS_ flags of the same
// names. The low class bits, such as CS_SIZEREDRAW, have no such twin and would be read as control
// styles if put into a window style.
inline constexpr ULONG CS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG CS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG CS_PARENTCLIP = 0x08000000;
inline constexpr ULONG CS_SAVEBITS = 0x04000000;
inline constexpr ULONG CS_SYNCPAINT = 0x02000000;

// The general window styles use only the upper 16 bits, down to WS_GROUP at 0x00010000. The lower
// 16 belong to each window class, which is why MCLBS_EXTENDEDSEL can be 0x8000 without touching
// any of these.
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_MINIMIZED = 0x01000000;
inline constexpr ULONG WS_MAXIMIZED = 0x00800000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

// ---- Window words -----------------------------------------------------------
// Offsets >= 0 address the class's window words in 4-byte slots; every slot
// holds a full pointer, so WinSetWindowPtr works at any 4-byte offset.
// QWL_USER is one extra pointer-sized word that every window has.
inline constexpr LONG QWL_USER = -4;
inline constexpr LONG QWS_ID = -1;
inline constexpr LONG QWL_STYLE = -2;
// Holds a function pointer, so use the WinSetWindowPtr and WinQueryWindowPtr calls with it. A
// ULONG carries only 32 of its 64 bits.
inline constexpr LONG QWP_PFNWP = -3;
inline constexpr LONG QWL_HMQ = -5;

// ---- Creation and window parameters -----------------------------------------
struct CREATESTRUCT {
  // The fields run in exactly the reverse order of WinCreateWindow's parameters, from pPresParams
  // back to hwndParent, with cy before cx and y before x. Access them by name; a positional
  // initialiser in call order would put the values in the wrong fields.
  PVOID pPresParams;
  // The record has no length for this block, so the creator and the window class must agree on its
  // layout. A size field at the start of the block, like cb in MCLBINFO, lets the class check it.
  PVOID pCtlData;
  ULONG id;
  HWND hwndInsertBehind;
  HWND hwndOwner;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  ULONG flStyle;
  PCSZ pszText;
  PCSZ pszClass;
  HWND hwndParent;
};
using PCREATESTRUCT = CREATESTRUCT*;

// These bits go into WNDPARAMS.fsStatus and say which fields the sender wants set or filled in;
// the others carry no meaning. WPM_CCHTEXT asks for the text length alone, so a caller can size
// its buffer before it asks for WPM_TEXT.
inline constexpr ULONG WPM_TEXT = 0x0001;
inline constexpr ULONG WPM_CTLDATA = 0x0002;
inline constexpr ULONG WPM_PRESPARAMS = 0x0004;
inline constexpr ULONG WPM_CCHTEXT = 0x0008;
inline constexpr ULONG WPM_CBCTLDATA = 0x0010;
inline constexpr ULONG WPM_CBPRESPARAMS = 0x0020;

// cchText counts bytes of the text, not characters.
struct WNDPARAMS {
  ULONG fsStatus;
  ULONG cchText;
  PSZ pszText;
  ULONG cbPresParams;
  PVOID pPresParams;
  ULONG cbCtlData;
  PVOID pCtlData;
};
using PWNDPARAMS = WNDPARAMS*;

// ---- Window positions -------------------------------------------------------
inline constexpr ULONG SWP_SIZE = 0x0001;
// Each of SWP_SIZE, SWP_MOVE and SWP_ZORDER makes its own arguments count: cx and cy, x and y, or
// hwndInsertBehind. Without the bit those arguments are ignored, so moving a window needs no
// knowledge of its size. SWP_SIZE, SWP_MOVE and SWP_SHOW together are 0x000B.
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_NOADJUST = 0x0040;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_MAXIMIZE = 0x0800;
inline constexpr ULONG SWP_RESTORE = 0x1000;

// The pairs are stored as cy, cx and y, x, the opposite of the argument order of WinSetWindowPos.
// A positional initialiser written like that call would swap width with height and x with y.
struct SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
  ULONG ulReserved1;
  ULONG ulReserved2;
};
using PSWP = SWP*;

// ---- Queue messages ---------------------------------------------------------
struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  // The pointer position that belongs to the message, in screen coordinates, while the mouse
  // messages carry window coordinates in mp1. Use WinMapWindowPoints from HWND_DESKTOP before
  // comparing the two.
  POINTL ptl;
  ULONG reserved;
};
using PQMSG = QMSG*;

inline constexpr ULONG PM_REMOVE = 0x0001;
inline constexpr ULONG PM_NOREMOVE = 0x0000;

// ---- Input ------------------------------------------------------------------
// WM_CHAR mp1: flags (low 16 bits), repeat count (byte 3), scan code (byte 4);
// mp2: character (low 16 bits), virtual key (bits 16 to 31), and in bits 32
// to 63 the character's Unicode code point. A typed character beyond ASCII
// comes as one WM_CHAR per character: its code point in the high half (read
// it with CODEPOINTFROMMP), and the low 16 bits hold the code point too when
// it is below 0x10000, else 0xFFFD. Controls insert the character as the
// UTF-8 bytes of its code point; a message made with MPFROM2SHORT alone has
// code point 0, and then the low 16 bits are the character.
static_assert(sizeof(MPARAM) == 8, "WM_CHAR keeps the code point in the upper half of mp2");
// For U+00E9 without a virtual key the result is 0x000000E9000000E9. U+1F600 does not fit in 16
// bits, so its low word becomes 0xFFFD and the result is 0x0001F6000000FFFD. The virtual key in
// bits 16 to 31 is the same either way, so SHORT2FROMMP still finds it.
inline MPARAM MPFROMCHARVK(ULONG codepoint, USHORT vk) {
  const USHORT low = codepoint < 0x10000 ? static_cast<USHORT>(codepoint) : USHORT{0xFFFD};
  return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(low) | (static_cast<uintptr_t>(vk) << 16) |
                                  (static_cast<uintptr_t>(codepoint) << 32));
}
// Prefers the upper half and falls back to the low word when that is 0. For U+1F600 this gives
// 0x1F600 where SHORT1FROMMP would give 0xFFFD; for MPFROM2SHORT('A', 0) it gives 0x41. The answer
// is 0 when the key has no character at all.
inline ULONG CODEPOINTFROMMP(MPARAM mp2) {
  const auto bits = reinterpret_cast<uintptr_t>(mp2);
  const auto cp = static_cast<ULONG>(bits >> 32);
  return cp != 0 ? cp : static_cast<ULONG>(bits & 0xFFFF);
}
inline constexpr USHORT KC_NONE = 0x0000;
// The flags combine, and KC_CHAR and KC_VIRTUALKEY tell which parts of mp2 are valid. Test them
// before reading the character or the key code. Ctrl with Shift, for example, is 0x0018.
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
// A release also arrives as WM_CHAR. A handler that acts on key presses has to leave out messages
// with this bit, or it acts twice for each stroke.
inline constexpr USHORT KC_KEYUP = 0x0040;
// The key was already down before this message, so a press that carries this bit is a repeat from
// a held key.
inline constexpr USHORT KC_PREVDOWN = 0x0080;
inline constexpr USHORT KC_LONEKEY = 0x0100;

inline constexpr USHORT VK_BUTTON1 = 0x01;
inline constexpr USHORT VK_BUTTON2 = 0x02;
inline constexpr USHORT VK_BUTTON3 = 0x03;
inline constexpr USHORT VK_BREAK = 0x04;
inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_BACKTAB = 0x07;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_SHIFT = 0x09;
inline constexpr USHORT VK_CTRL = 0x0A;
inline constexpr USHORT VK_ALT = 0x0B;
inline constexpr USHORT VK_ALTGRAF = 0x0C;
inline constexpr USHORT VK_PAUSE = 0x0D;
inline constexpr USHORT VK_CAPSLOCK = 0x0E;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_SPACE = 0x10;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_PRINTSCRN = 0x19;
inline constexpr USHORT VK_INSERT = 0x1A;
inline constexpr USHORT VK_DELETE = 0x1B;
inline constexpr USHORT VK_SCRLLOCK = 0x1C;
inline constexpr USHORT VK_NUMLOCK = 0x1D;
inline constexpr USHORT VK_ENTER = 0x1E;
inline constexpr USHORT VK_SYSRQ = 0x1F;
// The function keys are consecutive, so Fn is VK_F1 + n - 1. F10 is 0x20 + 9 = 0x29, and F11,
// which has no name here, is 0x2A.
inline constexpr USHORT VK_F1 = 0x20;
inline constexpr USHORT VK_F10 = 0x29;
inline constexpr USHORT VK_F12 = 0x2B;
inline constexpr USHORT VK_MENU = 0x2C;  // the context menu key

// Mouse message parameters: mp1 = x (low), y (high) in window coordinates;
// mp2 = hit-test result (low), KC_ flags (high).
inline constexpr LONG HT_NORMAL = 0;
// Lets the window below get the mouse event. The negative answers go through MRFROMLONG as large
// unsigned numbers, -1 as 0xFFFFFFFF, so cast LONGFROMMR's result to LONG before comparing it with
// an HT_ value.
inline constexpr LONG HT_TRANSPARENT = -1;
inline constexpr LONG HT_DISCARD = -2;
inline constexpr LONG HT_ERROR = -3;

// ---- Query window relations -------------------------------------------------
inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
// QW_TOP and QW_BOTTOM step down to the first and last child of the given window, while QW_NEXT
// and QW_PREV stay among its siblings. To walk all children, start with QW_TOP and repeat QW_NEXT
// until the answer is NULLHANDLE.
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;
inline constexpr LONG QW_NEXTTOP = 6;
inline constexpr LONG QW_PREVTOP = 7;
inline constexpr LONG QW_FRAMEOWNER = 8;

// ---- System values ----------------------------------------------------------
inline constexpr LONG SV_SWAPBUTTON = 0;
inline constexpr LONG SV_DBLCLKTIME = 1;
inline constexpr LONG SV_CXDBLCLK = 2;
inline constexpr LONG SV_CYDBLCLK = 3;
inline constexpr LONG SV_CXSIZEBORDER = 4;
inline constexpr LONG SV_CYSIZEBORDER = 5;
inline constexpr LONG SV_ALARM = 6;
inline constexpr LONG SV_CURSORRATE = 9;
// The wait before a held scroll bar button starts to repeat; SV_SCROLLRATE is the shorter interval
// between the repeats after that.
inline constexpr LONG SV_FIRSTSCROLLRATE = 10;
inline constexpr LONG SV_SCROLLRATE = 11;
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CXVSCROLL = 22;
inline constexpr LONG SV_CYHSCROLL = 23;
inline constexpr LONG SV_CYVSCROLLARROW = 24;
inline constexpr LONG SV_CXHSCROLLARROW = 25;
inline constexpr LONG SV_CXBORDER = 26;
inline constexpr LONG SV_CYBORDER = 27;
inline constexpr LONG SV_CXDLGFRAME = 28;
inline constexpr LONG SV_CYDLGFRAME = 29;
inline constexpr LONG SV_CYTITLEBAR = 30;
inline constexpr LONG SV_CYVSLIDER = 31;
inline constexpr LONG SV_CXHSLIDER = 32;
inline constexpr LONG SV_CXMINMAXBUTTON = 33;
inline constexpr LONG SV_CYMINMAXBUTTON = 34;
inline constexpr LONG SV_CYMENU = 35;
inline constexpr LONG SV_CXFULLSCREEN = 36;
inline constexpr LONG SV_CYFULLSCREEN = 37;
inline constexpr LONG SV_CXICON = 38;
inline constexpr LONG SV_CYICON = 39;
inline constexpr LONG SV_CXPOINTER = 40;
inline constexpr LONG SV_CYPOINTER = 41;
inline constexpr LONG SV_CMOUSEBUTTONS = 43;
inline constexpr LONG SV_CXMOTIONSTART = 50;
inline constexpr LONG SV_CYMOTIONSTART = 51;
inline constexpr LONG SV_CONTEXTMENU = 52;
inline constexpr LONG SV_BEGINDRAG = 53;
inline constexpr LONG SV_ENDDRAG = 54;
// A limit for tables indexed by SV_ number, not a value to query. The indices named above end at
// 54 and have gaps, such as 7, 8, 12 to 19 and 42, so a loop up to this limit also meets unnamed
// ones.
inline constexpr LONG SV_CSYSVALUES = 64;

// ---- System colours (RGB values from WinQuerySysColor) ----------------------
inline constexpr LONG SYSCLR_SHADOWHILITEBGND = -50;
inline constexpr LONG SYSCLR_SHADOWHILITEFGND = -49;
inline constexpr LONG SYSCLR_SHADOWTEXT = -48;
inline constexpr LONG SYSCLR_ENTRYFIELD = -47;
inline constexpr LONG SYSCLR_MENUDISABLEDTEXT = -46;
inline constexpr LONG SYSCLR_MENUHILITE = -45;
inline constexpr LONG SYSCLR_MENUHILITEBGND = -44;
inline constexpr LONG SYSCLR_PAGEBACKGROUND = -43;
inline constexpr LONG SYSCLR_FIELDBACKGROUND = -42;
inline constexpr LONG SYSCLR_BUTTONLIGHT = -41;
inline constexpr LONG SYSCLR_BUTTONMIDDLE = -40;
inline constexpr LONG SYSCLR_BUTTONDARK = -39;
inline constexpr LONG SYSCLR_BUTTONDEFAULT = -38;
inline constexpr LONG SYSCLR_TITLEBOTTOM = -37;
inline constexpr LONG SYSCLR_SHADOW = -36;
inline constexpr LONG SYSCLR_ICONTEXT = -35;
inline constexpr LONG SYSCLR_DIALOGBACKGROUND = -34;
inline constexpr LONG SYSCLR_HILITEFOREGROUND = -33;
inline constexpr LONG SYSCLR_HILITEBACKGROUND = -32;
inline constexpr LONG SYSCLR_INACTIVETITLETEXTBGND = -31;
inline constexpr LONG SYSCLR_ACTIVETITLETEXTBGND = -30;
inline constexpr LONG SYSCLR_INACTIVETITLETEXT = -29;
inline constexpr LONG SYSCLR_ACTIVETITLETEXT = -28;
inline constexpr LONG SYSCLR_OUTPUTTEXT = -27;
inline constexpr LONG SYSCLR_WINDOWSTATICTEXT = -26;
inline constexpr LONG SYSCLR_SCROLLBAR = -25;
inline constexpr LONG SYSCLR_BACKGROUND = -24;
inline constexpr LONG SYSCLR_ACTIVETITLE = -23;
inline constexpr LONG SYSCLR_INACTIVETITLE = -22;
inline constexpr LONG SYSCLR_MENU = -21;
inline constexpr LONG SYSCLR_WINDOW = -20;
inline constexpr LONG SYSCLR_WINDOWFRAME = -19;
inline constexpr LONG SYSCLR_MENUTEXT = -18;
inline constexpr LONG SYSCLR_WINDOWTEXT = -17;
inline constexpr LONG SYSCLR_TITLETEXT = -16;
inline constexpr LONG SYSCLR_ACTIVEBORDER = -15;
inline constexpr LONG SYSCLR_INACTIVEBORDER = -14;
inline constexpr LONG SYSCLR_APPWORKSPACE = -13;
inline constexpr LONG SYSCLR_HELPBACKGROUND = -12;
inline constexpr LONG SYSCLR_HELPTEXT = -11;
inline constexpr LONG SYSCLR_HELPHILITE = -10;
// The colours run without a gap from -50 to -10, which makes 41. A table index is clr -
// SYSCLR_SHADOWHILITEBGND, so -50 gives 0 and -10 gives 40. A colour added at either end changes
// this count, and one added below -50 also moves the base.
inline constexpr LONG SYSCLR_CSYSCOLORS = 41;

// ---- Presentation parameters ------------------------------------------------
inline constexpr ULONG PP_FOREGROUNDCOLOR = 1;
// In each pair the index form is the colour's id plus 1. Odd or even does not tell the two apart:
// PP_FOREGROUNDCOLOR is 1 but PP_ACTIVECOLOR is 18, and PP_SHADOW has no index form.
inline constexpr ULONG PP_FOREGROUNDCOLORINDEX = 2;
inline constexpr ULONG PP_BACKGROUNDCOLOR = 3;
inline constexpr ULONG PP_BACKGROUNDCOLORINDEX = 4;
inline constexpr ULONG PP_HILITEFOREGROUNDCOLOR = 5;
inline constexpr ULONG PP_HILITEFOREGROUNDCOLORINDEX = 6;
inline constexpr ULONG PP_HILITEBACKGROUNDCOLOR = 7;
inline constexpr ULONG PP_HILITEBACKGROUNDCOLORINDEX = 8;
inline constexpr ULONG PP_DISABLEDFOREGROUNDCOLOR = 9;
inline constexpr ULONG PP_DISABLEDFOREGROUNDCOLORINDEX = 10;
inline constexpr ULONG PP_DISABLEDBACKGROUNDCOLOR = 11;
inline constexpr ULONG PP_DISABLEDBACKGROUNDCOLORINDEX = 12;
inline constexpr ULONG PP_BORDERCOLOR = 13;
inline constexpr ULONG PP_BORDERCOLORINDEX = 14;
// The value is text in the form "8.Helv", not a number. Its byte count includes the terminating
// zero, so that example takes 7 bytes.
inline constexpr ULONG PP_FONTNAMESIZE = 15;
inline constexpr ULONG PP_ACTIVECOLOR = 18;
inline constexpr ULONG PP_ACTIVECOLORINDEX = 19;
inline constexpr ULONG PP_INACTIVECOLOR = 20;
inline constexpr ULONG PP_INACTIVECOLORINDEX = 21;
inline constexpr ULONG PP_ACTIVETEXTFGNDCOLOR = 22;
inline constexpr ULONG PP_ACTIVETEXTFGNDCOLORINDEX = 23;
inline constexpr ULONG PP_ACTIVETEXTBGNDCOLOR = 24;
inline constexpr ULONG PP_ACTIVETEXTBGNDCOLORINDEX = 25;
inline constexpr ULONG PP_INACTIVETEXTFGNDCOLOR = 26;
inline constexpr ULONG PP_INACTIVETEXTFGNDCOLORINDEX = 27;
inline constexpr ULONG PP_INACTIVETEXTBGNDCOLOR = 28;
inline constexpr ULONG PP_INACTIVETEXTBGNDCOLORINDEX = 29;
inline constexpr ULONG PP_SHADOW = 30;
inline constexpr ULONG PP_MENUFOREGROUNDCOLOR = 31;
inline constexpr ULONG PP_MENUFOREGROUNDCOLORINDEX = 32;
inline constexpr ULONG PP_MENUBACKGROUNDCOLOR = 33;
inline constexpr ULONG PP_MENUBACKGROUNDCOLORINDEX = 34;
inline constexpr ULONG PP_MENUHILITEFGNDCOLOR = 35;
inline constexpr ULONG PP_MENUHILITEFGNDCOLORINDEX = 36;
inline constexpr ULONG PP_MENUHILITEBGNDCOLOR = 37;
inline constexpr ULONG PP_MENUHILITEBGNDCOLORINDEX = 38;
inline constexpr ULONG PP_MENUDISABLEDFGNDCOLOR = 39;
inline constexpr ULONG PP_MENUDISABLEDFGNDCOLORINDEX = 40;
inline constexpr ULONG PP_MENUDISABLEDBGNDCOLOR = 41;
inline constexpr ULONG PP_MENUDISABLEDBGNDCOLORINDEX = 42;
inline constexpr ULONG PP_USER = 0x8000;

// Without this flag a parameter missing on the window itself is looked for along its owners. Set
// it to learn what the window has of its own.
inline constexpr ULONG QPF_NOINHERIT = 0x0001;
inline constexpr ULONG QPF_ID1COLORINDEX = 0x0002;
inline constexpr ULONG QPF_ID2COLORINDEX = 0x0004;
inline constexpr ULONG QPF_PURERGBCOLOR = 0x0008;
// The four flags above joined: 1 + 2 + 4 + 8 = 0x000F. A new flag has to be added here too, or a
// check against this mask would reject it.
inline constexpr ULONG QPF_VALIDFLAGS = 0x000F;

struct PARAM {
  ULONG id;
  ULONG cb;
  // Stands for cb bytes, not one. Because of padding sizeof(PARAM) is 12, so step to the next
  // record by 8 + cb and never by sizeof. A 7-byte font name makes a 15-byte record, and the one
  // after it is then not aligned to 4 bytes.
  BYTE ab[1];
};
using PPARAM = PARAM*;

// A block of presentation parameters: cb bytes of PARAM records, each of
// 8 + its cb bytes.
struct PRESPARAMS {
  // Counts the records but not this field. A colour of 4 bytes and a font name of 7 give 12 + 15 =
  // 27 here, and the whole block takes 31 bytes.
  ULONG cb;
  PARAM aparam[1];
};
using PPRESPARAMS = PRESPARAMS*;

// ---- Frame tracking ---------------------------------------------------------
struct TRACKINFO {
  LONG cxBorder;
  LONG cyBorder;
  LONG cxGrid;
  LONG cyGrid;
  LONG cxKeyboard;
  LONG cyKeyboard;
  RECTL rclTrack;
  RECTL rclBoundary;
  // Both limits are sizes kept in a POINTL: x is the width and y the height.
  POINTL ptlMinTrackSize;
  POINTL ptlMaxTrackSize;
  ULONG fs;
};
using PTRACKINFO = TRACKINFO*;

// ---- Switch list ------------------------------------------------------------
inline constexpr ULONG MAXNAMEL = 60;
inline constexpr ULONG SWL_INVISIBLE = 0x01;
inline constexpr ULONG SWL_GRAYED = 0x02;
inline constexpr ULONG SWL_VISIBLE = 0x04;
// The jump values repeat the numbers of SWL_INVISIBLE and SWL_GRAYED. They belong in fbJump and
// the visibility values in uchVisibility; the compiler cannot notice a mix-up, since both fields
// are ULONG.
inline constexpr ULONG SWL_NOTJUMPABLE = 0x01;
inline constexpr ULONG SWL_JUMPABLE = 0x02;

struct SWCNTRL {
  HWND hwnd;
  HWND hwndIcon;
  HPROGRAM hprog;
  PID idProcess;
  ULONG idSession;
  ULONG uchVisibility;
  ULONG fbJump;
  // Holds 64 bytes, so at most 63 bytes of title and the terminating zero. Cut a longer title
  // before copying it in.
  CHAR szSwtitle[MAXNAMEL + 4];
  ULONG bProgType;
};
using PSWCNTRL = SWCNTRL*;

// ---- Pointers ---------------------------------------------------------------
inline constexpr LONG SPTR_ARROW = 1;
inline constexpr LONG SPTR_TEXT = 2;
inline constexpr LONG SPTR_WAIT = 3;
inline constexpr LONG SPTR_SIZE = 4;
inline constexpr LONG SPTR_MOVE = 5;
inline constexpr LONG SPTR_SIZENWSE = 6;
inline constexpr LONG SPTR_SIZENESW = 7;
inline constexpr LONG SPTR_SIZEWE = 8;
inline constexpr LONG SPTR_SIZENS = 9;
inline constexpr LONG SPTR_APPICON = 10;
inline constexpr LONG SPTR_ICONINFORMATION = 11;
inline constexpr LONG SPTR_ICONQUESTION = 12;
inline constexpr LONG SPTR_ICONERROR = 13;
inline constexpr LONG SPTR_ICONWARNING = 14;
inline constexpr LONG SPTR_ILLEGAL = 18;
inline constexpr LONG SPTR_CPTR = 22;

// ---- Timers -----------------------------------------------------------------
inline constexpr ULONG TID_USERMAX = 0x7FFF;

// ---- Anchor blocks and queues -----------------------------------------------
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
// A thread needs its anchor block from WinInitialize first and this queue before it creates
// windows, because their messages are delivered through it. Shut down in the opposite order:
// windows, queue, anchor block.
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
HAB WinQueryAnchorBlock(HWND hwnd);

// ---- Classes and windows ----------------------------------------------------
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
// The parent decides where the window lies and what clips it; the owner receives its
// notifications, such as WM_CONTROL. The two may be different windows. The answer is NULLHANDLE
// when creation fails.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams);
// Destroys the children as well, so their handles must not be used afterwards.
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
BOOL WinIsChild(HWND hwnd, HWND hwndParent);
// Searches only the direct children of hwndParent, so an id needs to be unique only among
// siblings. A control nested deeper has to be reached one level at a time.
HWND WinWindowFromID(HWND hwndParent, ULONG id);
// The point is in the coordinates of hwnd. With fChildren FALSE only direct children are
// considered; with TRUE the search goes down to the deepest window at the point.
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren);
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCH pch);
BOOL WinQueryWindowProcess(HWND hwnd, PID* ppid, TID* ptid);
// Returns the procedure that was in place. Keep it and pass on every message the new procedure
// does not fully handle, or the window loses its class behaviour.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Position and visibility ------------------------------------------------
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinSetMultWindowPos(HAB hab, PSWP pswp, ULONG cswp);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
// Converts the points in place, so copy them first if the old values are still needed. A RECTL has
// the layout of two POINTLs and can be mapped with cwpt 2.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);
// Asks whether some part of the window can really be seen on the screen. WinIsWindowVisible looks
// only at the visible style of the window and its parents, so it is also TRUE for a window that
// others cover completely.
BOOL WinIsWindowShowing(HWND hwnd);

// ---- Window words and text --------------------------------------------------
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
// Replaces only the bits set in flMask and takes their new values from flData. With a word of
// 0x0012, flData 0x0001 and flMask 0x0003 the result is 0x0011: bit 1 is cleared, bit 0 set and
// bit 4 kept.
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
// Window texts are UTF-8; lengths and buffer sizes are in bytes.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
// Leaves out the terminating zero, so a buffer for WinQueryWindowText needs one byte more.
LONG WinQueryWindowTextLength(HWND hwnd);

// ---- Messages ---------------------------------------------------------------
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Returns before the message is handled, so its BOOL tells only whether it was queued. A pointer
// to a local variable is therefore unusable here, while WinSendMsg waits for the answer and can
// take one.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
// Gives FALSE when it takes WM_QUIT from the queue, which is what ends the usual get and dispatch
// loop. A loop that ignores the result would not stop.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinQueryMsgPos(HAB hab, PPOINTL pptl);
ULONG WinQueryMsgTime(HAB hab);
BOOL WinInSendMsg(HAB hab);

// ---- Timers -----------------------------------------------------------------
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// ---- Painting ---------------------------------------------------------------
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
// Has a pending paint done at once instead of when the queue is otherwise empty. Useful before
// long work that keeps the thread from its message loop.
BOOL WinUpdateWindow(HWND hwnd);

// ---- Focus, activation, capture ---------------------------------------------
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
// While a window has the capture it gets the mouse input wherever the pointer is. Release it by
// passing NULLHANDLE when the button goes up, or other windows stay without mouse input.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);

// ---- Enumeration ------------------------------------------------------------
HENUM WinBeginEnumWindows(HWND hwnd);
HWND WinGetNextWindow(HENUM henum);
// Needed after each WinBeginEnumWindows, also when the loop stops early, to free the enumeration.
BOOL WinEndEnumWindows(HENUM henum);

// ---- System values and colours ----------------------------------------------
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
LONG WinQuerySysColor(HWND hwndDesktop, LONG clr, LONG lReserved);

// ---- Presentation parameters ------------------------------------------------
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
// Looks for id1 and id2 and reports through pulId which one it found. The return value is the
// number of bytes put into the buffer, 0 when neither is there.
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf,
                        ULONG fs);
BOOL WinRemovePresParam(HWND hwnd, ULONG id);

// ---- Switch list ------------------------------------------------------------
HSWITCH WinAddSwitchEntry(const SWCNTRL* pswctl);
HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid);
// Unlike the BOOL calls, this one and the change and remove calls below answer 0 for success, so a
// plain truth test on the result reads backwards.
ULONG WinQuerySwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl);
ULONG WinChangeSwitchEntry(HSWITCH hswitch, const SWCNTRL* pswctl);
ULONG WinRemoveSwitchEntry(HSWITCH hswitch);

// ---- Pointers ---------------------------------------------------------------
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
// With fCopy TRUE the caller gets a pointer of its own and must destroy it with WinDestroyPointer.
// With FALSE the handle is the shared system one and must be left alone.
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQueryPointer(HWND hwndDesktop);
BOOL WinDestroyPointer(HPOINTER hptr);

// ---- Rectangle helpers ------------------------------------------------------
BOOL WinSetRect(HAB hab, PRECTL prcl, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop);
BOOL WinSetRectEmpty(HAB hab, PRECTL prcl);
BOOL WinIsRectEmpty(HAB hab, const RECTL* prcl);
// The left and bottom edges belong to the rectangle, the right and top edges do not. In one from
// (0, 0) to (10, 10) the point (0, 9) is inside and (10, 5) is outside, so rectangles that touch
// never share a point.
BOOL WinPtInRect(HAB hab, const RECTL* prcl, const POINTL* pptl);
BOOL WinIntersectRect(HAB hab, PRECTL prclDst, const RECTL* prcl1, const RECTL* prcl2);
BOOL WinUnionRect(HAB hab, PRECTL prclDst, const RECTL* prcl1, const RECTL* prcl2);
BOOL WinOffsetRect(HAB hab, PRECTL prcl, LONG cx, LONG cy);
// Moves each edge outward, so the width grows by twice cx. From 10 to 20 with cx 2 becomes 8 to
// 22, 14 wide instead of 10; negative values shrink it.
BOOL WinInflateRect(HAB hab, PRECTL prcl, LONG cx, LONG cy);
BOOL WinCopyRect(HAB hab, PRECTL prclDst, const RECTL* prclSrc);
BOOL WinEqualRect(HAB hab, const RECTL* prcl1, const RECTL* prcl2);

// ---- Resources --------------------------------------------------------------
// Resource types of the program's embedded resource table.
inline constexpr ULONG RT_POINTER = 1;
inline constexpr ULONG RT_BITMAP = 2;
inline constexpr ULONG RT_MENU = 3;
inline constexpr ULONG RT_DIALOG = 4;
inline constexpr ULONG RT_ICON = 5;
inline constexpr ULONG RT_STRING = 6;
