// The combo box (WC_COMBOBOX): a selection field with a list. CBS_DROPDOWNLIST
// shows the selected item in a field and the list in a popup below it, opened
// by its button, Alt+Down or F4 and closed by a choice (click, Enter), by Esc
// or by a click outside. CBS_DROPDOWN has an entry field in place of the
// plain field; CBS_SIMPLE shows its list all the time below the entry field.
//
// The combo box answers the list box messages (LM_*, pm/ctl_listbox.h) by
// passing them to its list. WinSetWindowText / WinQueryWindowText reach the
// entry field, or for CBS_DROPDOWNLIST the field's text (the selected item's).
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

inline constexpr const char* WC_COMBOBOX = "#2";

// ---- Styles ------------------------------------------------------------------
inline constexpr ULONG CBS_SIMPLE = 0x0001;
inline constexpr ULONG CBS_DROPDOWN = 0x0002;
inline constexpr ULONG CBS_DROPDOWNLIST = 0x0004;

// ---- Messages ----------------------------------------------------------------
// CBM_SHOWLIST       mp1 TRUE shows the popup list, FALSE hides it -> TRUE
// CBM_HILITE         mp1 TRUE draws the field selected, FALSE plain -> the old state
// CBM_ISLISTSHOWING  -> TRUE while the list can be seen
// The values stay clear of the title bar's TBM_ messages in the same range.
inline constexpr ULONG CBM_SHOWLIST = 0x01E4;
inline constexpr ULONG CBM_HILITE = 0x01E5;
inline constexpr ULONG CBM_ISLISTSHOWING = 0x01E6;

// ---- Notifications -----------------------------------------------------------
// WM_CONTROL to the owner: mp1 MPFROM2SHORT(id, code), mp2 the combo box.
inline constexpr USHORT CBN_EFCHANGE = 1;  // the entry field's text changed
inline constexpr USHORT CBN_EFSCROLL = 2;
inline constexpr USHORT CBN_MEMERROR = 3;
inline constexpr USHORT CBN_LBSELECT = 4;  // the selection changed (a popup: when it closes)
inline constexpr USHORT CBN_LBSCROLL = 5;
inline constexpr USHORT CBN_SHOWLIST = 6;  // the popup list is about to be shown
inline constexpr USHORT CBN_ENTER = 7;     // Enter in the entry field, or an item of a simple list
