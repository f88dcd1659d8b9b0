// The entry field (WC_ENTRYFIELD): a single line of editable text with a
// caret, a selection and the clipboard commands.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

inline constexpr const char* WC_ENTRYFIELD = "#6";

// ---- Styles -----------------------------------------------------------------
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_CENTER = 0x0001;      // text that fits is centred
inline constexpr ULONG ES_RIGHT = 0x0002;       // text that fits is right-aligned
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;  // scroll by the least that shows the caret
inline constexpr ULONG ES_MARGIN = 0x0008;      // a sunken border and margin inside the window
inline constexpr ULONG ES_AUTOTAB = 0x0010;     // typing the field full moves on as Tab does
inline constexpr ULONG ES_READONLY = 0x0020;
inline constexpr ULONG ES_COMMAND = 0x0040;     // accepted, no behaviour of its own
inline constexpr ULONG ES_UNREADABLE = 0x0080;  // shown as asterisks, never copied
inline constexpr ULONG ES_AUTOSIZE = 0x0200;    // height from the font at creation

// ---- Messages ---------------------------------------------------------------
// Character positions are 0-based byte offsets into the UTF-8 text; the
// caret and the selection only stand between whole characters, and a
// position inside one means its start.
//
// EM_QUERYCHANGED    -> TRUE when the text changed since the last query (and clears that)
// EM_QUERYSEL        -> MRFROM2SHORT(first selected, one past the last selected)
// EM_SETSEL          mp1 MPFROM2SHORT(anchor, end); positions past the text mean its end;
//                    the caret goes to end -> TRUE
// EM_SETTEXTLIMIT    mp1 limit in bytes (default 32); text already longer is kept, and a
//                    character that does not fit whole is refused -> TRUE
// EM_CUT             copy the selection to the clipboard and delete it -> TRUE when done
// EM_COPY            copy the selection to the clipboard -> TRUE when done
// EM_CLEAR           delete the selection -> TRUE when done
// EM_PASTE           replace the selection with the clipboard's text (its first line)
//                    -> TRUE when done
// EM_QUERYFIRSTCHAR  -> the first character shown
// EM_SETFIRSTCHAR    mp1 position -> TRUE
// EM_QUERYREADONLY   -> TRUE or FALSE
// EM_SETREADONLY     mp1 TRUE/FALSE -> the previous state
// EM_SETINSERTMODE   mp1 TRUE insert, FALSE overwrite -> the previous mode (TRUE = insert)
inline constexpr ULONG EM_QUERYCHANGED = 0x0140;
inline constexpr ULONG EM_QUERYSEL = 0x0141;
inline constexpr ULONG EM_SETSEL = 0x0142;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
inline constexpr ULONG EM_CUT = 0x0144;
inline constexpr ULONG EM_COPY = 0x0145;
inline constexpr ULONG EM_CLEAR = 0x0146;
inline constexpr ULONG EM_PASTE = 0x0147;
inline constexpr ULONG EM_QUERYFIRSTCHAR = 0x0148;
inline constexpr ULONG EM_SETFIRSTCHAR = 0x0149;
inline constexpr ULONG EM_QUERYREADONLY = 0x014A;
inline constexpr ULONG EM_SETREADONLY = 0x014B;
inline constexpr ULONG EM_SETINSERTMODE = 0x014C;

// ---- Notifications ------------------------------------------------------------
// WM_CONTROL to the owner: mp1 MPFROM2SHORT(id, code), mp2 the field.
// EN_OVERFLOW: an edit would pass the text limit and was refused; an owner
// that raises the limit and answers TRUE gets the edit tried once more.
inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;
inline constexpr USHORT EN_SCROLL = 0x0008;
inline constexpr USHORT EN_MEMERROR = 0x0010;
inline constexpr USHORT EN_OVERFLOW = 0x0020;
inline constexpr USHORT EN_INSERTMODETOGGLE = 0x0040;

// ---- Control data -------------------------------------------------------------
struct ENTRYFDATA {
  USHORT cb;  // sizeof(ENTRYFDATA)
  USHORT cchEditLimit;
  USHORT ichMinSel;
  USHORT ichMaxSel;
};
using PENTRYFDATA = ENTRYFDATA*;
