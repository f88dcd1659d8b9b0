// List boxes and scroll bars: class names, styles, messages, notifications
// and the owner-draw record.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

// ---- Classes ----------------------------------------------------------------
inline constexpr const char* WC_LISTBOX = "#7";
inline constexpr const char* WC_SCROLLBAR = "#8";

// ---- List box styles --------------------------------------------------------
inline constexpr ULONG LS_MULTIPLESEL = 0x0001;  // a click toggles its item
inline constexpr ULONG LS_OWNERDRAW = 0x0002;    // the owner draws the items (WM_DRAWITEM)
inline constexpr ULONG LS_NOADJUSTPOS = 0x0004;  // keep the height given, not whole rows
inline constexpr ULONG LS_HORZSCROLL = 0x0008;   // a horizontal scroll bar when items are wider
inline constexpr ULONG LS_EXTENDEDSEL = 0x0010;  // click one, Ctrl toggles, Shift extends

// ---- List box messages ------------------------------------------------------
// Indices and counts are full 32-bit LONGs, in and out; LIT_ values are
// negative. A message that needs a second value beside an index packs both
// with MPFROM2LONG (the first read back by LONGFROMMP, the second by
// LONG2FROMMP). Item texts are UTF-8; LM_QUERYITEMTEXTLENGTH and the buffer
// size of LM_QUERYITEMTEXT count bytes, not characters, as callers allocate
// by them.
//
// LM_QUERYITEMCOUNT        -> count
// LM_INSERTITEM            mp1 index | LIT_END | LIT_SORTASCENDING | LIT_SORTDESCENDING,
//                          mp2 text -> index, LIT_ERROR or LIT_MEMERROR
// LM_SETTOPINDEX           mp1 index -> TRUE; the list scrolls no further than its last page
// LM_DELETEITEM            mp1 index -> the remaining count
// LM_SELECTITEM            mp1 index | LIT_NONE (all), mp2 TRUE/FALSE -> TRUE or FALSE
// LM_QUERYSELECTION        mp1 LIT_FIRST | index | LIT_CURSOR -> the next selected
//                          index after it, or LIT_NONE
// LM_SETITEMTEXT           mp1 index, mp2 text -> TRUE or FALSE
// LM_QUERYITEMTEXTLENGTH   mp1 index -> length or LIT_ERROR
// LM_QUERYITEMTEXT         mp1 MPFROM2LONG(index, buffer size), mp2 buffer -> length
//                          copied, always zero-terminated
// LM_SETITEMHANDLE         mp1 index, mp2 handle -> TRUE or FALSE
// LM_QUERYITEMHANDLE       mp1 index -> handle, 0 for no such item
// LM_SEARCHSTRING          mp1 MPFROM2LONG(LSS_ flags, start index | LIT_FIRST), mp2 text ->
//                          index or LIT_NONE; starts after the start index and wraps
// LM_SETITEMHEIGHT         mp1 height in pixels -> TRUE or FALSE
// LM_QUERYTOPINDEX         -> index of the top row, LIT_NONE when empty
// LM_DELETEALL             -> TRUE
// LM_INSERTMULTITEMS       mp1 PLBOXINFO, mp2 array of texts -> how many were inserted
inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;
inline constexpr ULONG LM_SETTOPINDEX = 0x0162;
inline constexpr ULONG LM_DELETEITEM = 0x0163;
inline constexpr ULONG LM_SELECTITEM = 0x0164;
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;
inline constexpr ULONG LM_SETITEMTEXT = 0x0166;
inline constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
inline constexpr ULONG LM_QUERYITEMTEXT = 0x0168;
inline constexpr ULONG LM_SETITEMHANDLE = 0x0169;
inline constexpr ULONG LM_QUERYITEMHANDLE = 0x016A;
inline constexpr ULONG LM_SEARCHSTRING = 0x016B;
inline constexpr ULONG LM_SETITEMHEIGHT = 0x016C;
inline constexpr ULONG LM_QUERYTOPINDEX = 0x016D;
inline constexpr ULONG LM_DELETEALL = 0x016E;
inline constexpr ULONG LM_INSERTMULTITEMS = 0x016F;

inline constexpr LONG LIT_CURSOR = -4;
inline constexpr LONG LIT_ERROR = -3;
inline constexpr LONG LIT_MEMERROR = -2;
inline constexpr LONG LIT_NONE = -1;
inline constexpr LONG LIT_FIRST = -1;
inline constexpr LONG LIT_END = -1;
inline constexpr LONG LIT_SORTASCENDING = -2;  // by text, ignoring case
inline constexpr LONG LIT_SORTDESCENDING = -3;

// LM_SEARCHSTRING: neither LSS_PREFIX nor LSS_SUBSTRING means the whole
// text must be equal; without LSS_CASESENSITIVE case is ignored.
inline constexpr USHORT LSS_SUBSTRING = 0x0001;
inline constexpr USHORT LSS_PREFIX = 0x0002;
inline constexpr USHORT LSS_CASESENSITIVE = 0x0004;

struct LBOXINFO {
  LONG lItemIndex;  // where the first text goes: an index or one of the LIT_ insert values
  ULONG ulItemCount;
  ULONG reserved;
  ULONG reserved2;
};
using PLBOXINFO = LBOXINFO*;

// ---- Notifications ----------------------------------------------------------
// WM_CONTROL to the owner: mp1 MPFROM2SHORT(id, code), mp2 the list box.
inline constexpr USHORT LN_SELECT = 1;
inline constexpr USHORT LN_SETFOCUS = 2;
inline constexpr USHORT LN_KILLFOCUS = 3;
inline constexpr USHORT LN_SCROLL = 4;
inline constexpr USHORT LN_ENTER = 5;  // Enter, or a double click on an item

// ---- Owner draw -------------------------------------------------------------
// WM_MEASUREITEM to the owner: mp1 id, mp2 item index -> the item height in
// the low 16 bits (0: the font's height), the item width in the high 16
// bits (used for horizontal scrolling; 0: the list's width).
// WM_DRAWITEM to the owner: mp1 id, mp2 POWNERITEM, for each row drawn.
// fsState is the item's selection now, fsStateOld the one it was last drawn
// with. Answer TRUE when the item was drawn: the list box then highlights
// it only if fsState is still set (clear fsState and fsStateOld to draw the
// selection yourself). Answer FALSE to have the list box draw the text.
// The presentation space comes in its default colour mode and with the list
// box's font; the row is already filled with the list's background.
struct OWNERITEM {
  HWND hwnd;
  HPS hps;
  ULONG fsState;
  ULONG fsAttribute;
  ULONG fsStateOld;
  ULONG fsAttributeOld;
  RECTL rclItem;
  LONG idItem;
  ULONG hItem;
};
using POWNERITEM = OWNERITEM*;

// ---- Scroll bars ------------------------------------------------------------
// The owner hears WM_VSCROLL (SBS_VERT) or WM_HSCROLL (SBS_HORZ): mp1 the
// id, mp2 MPFROM2SHORT(position, SB_ command). Held arrows and held paging
// repeat, first after SV_FIRSTSCROLLRATE, then every SV_SCROLLRATE.
inline constexpr ULONG SBS_HORZ = 0x0000;
inline constexpr ULONG SBS_VERT = 0x0001;
inline constexpr ULONG SBS_THUMBSIZE = 0x0002;  // the creation data is an SBCDATA
inline constexpr ULONG SBS_AUTOTRACK = 0x0004;  // the thumb follows the pointer itself

// SBM_SETSCROLLBAR   mp1 position, mp2 MPFROM2SHORT(first, last) -> TRUE
// SBM_SETPOS         mp1 position (kept inside the range) -> TRUE
// SBM_QUERYPOS       -> position
// SBM_QUERYRANGE     -> MRFROM2SHORT(first, last)
// SBM_SETTHUMBSIZE   mp1 MPFROM2SHORT(visible, total) -> TRUE; the thumb's length shows
//                    visible / total of the trough
inline constexpr ULONG SBM_SETSCROLLBAR = 0x01A0;
inline constexpr ULONG SBM_SETPOS = 0x01A1;
inline constexpr ULONG SBM_QUERYPOS = 0x01A2;
inline constexpr ULONG SBM_QUERYRANGE = 0x01A3;
inline constexpr ULONG SBM_SETTHUMBSIZE = 0x01A4;

inline constexpr USHORT SB_LINEUP = 1;
inline constexpr USHORT SB_LINEDOWN = 2;
inline constexpr USHORT SB_LINELEFT = 1;
inline constexpr USHORT SB_LINERIGHT = 2;
inline constexpr USHORT SB_PAGEUP = 3;
inline constexpr USHORT SB_PAGEDOWN = 4;
inline constexpr USHORT SB_PAGELEFT = 3;
inline constexpr USHORT SB_PAGERIGHT = 4;
inline constexpr USHORT SB_SLIDERTRACK = 5;     // the thumb is being dragged to the position
inline constexpr USHORT SB_SLIDERPOSITION = 6;  // the thumb was let go at the position
inline constexpr USHORT SB_ENDSCROLL = 7;       // the button was released

struct SBCDATA {
  ULONG cb;  // sizeof(SBCDATA)
  SHORT posFirst;
  SHORT posLast;
  SHORT posThumb;
  SHORT cVisible;  // thumb size: visible of total; 0 and 0 give the square thumb
  SHORT cTotal;
};
using PSBCDATA = SBCDATA*;
