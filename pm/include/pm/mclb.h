// The multi-column list box kit: one list window (class MCLBCls) holding a
// column list (a WC_LISTBOX) per column under a row of column titles, with
// draggable separators between the columns and one shared vertical scroll
// bar. Programs talk to the list window with the ordinary list box messages
// (pm/ctl_listbox.h); the kit applies them to every column at the same row.
#pragma once

#include "pm/ctl_listbox.h"
#include "pm/os2def.h"
#include "pm/win.h"

// ---- Classes ----------------------------------------------------------------
inline constexpr const char* WC_MCLB = "MCLBCls";           // the list window
inline constexpr const char* WC_MCLBCOLUMN = "MCLBFrm";     // one column: title and list
inline constexpr const char* WC_MCLBSEPARATOR = "MCLBSep";  // the bar between two columns

// ---- List window styles -----------------------------------------------------
// LS_HORZSCROLL (pm/ctl_listbox.h) gives the list window a horizontal scroll
// bar: widening a column then widens the whole list instead of taking the
// width from its right neighbour.
//
// MCLBS_EXTENDEDSEL: the column lists get LS_MULTIPLESEL and LS_EXTENDEDSEL;
// a click selects the clicked row alone, Ctrl toggles it, Shift extends from
// the anchor row.
inline constexpr ULONG MCLBS_EXTENDEDSEL = 0x8000;

// ---- Creation record --------------------------------------------------------
// Colours are RGB values (0xRRGGBB). Equal title colours, or equal list
// colours, mean the system's colours for that part. Fonts are "size.Face"
// ("8.Helv"); an empty font means the default one.
struct MCLBINFO {
  ULONG cb;                // sizeof(MCLBINFO): 168
  PCSZ pszTitles;          // the column titles joined by chSeparator
  CHAR szTitleFont[36];    // font of the title row
  CHAR szListFont[36];     // font of the column lists
  ULONG clrTitleBack;      // title row background
  ULONG clrTitleFore;      // title text
  ULONG clrListBack;       // column list background
  ULONG clrListFore;       // column list text
  const ULONG* pulWidths;  // relative width of each column; nullptr: 100 each
  ULONG aulReserved[12];   // zero
  USHORT cColumns;         // number of columns, at least 1
  UCHAR chSeparator;       // joins fields in row texts and titles
};
using PMCLBINFO = MCLBINFO*;
static_assert(sizeof(MCLBINFO) == 168, "the creation record is 168 bytes");

inline constexpr ULONG MCLBINFO_SIZE = 168;

// Creates a list window with the given parent, owner, style, position and
// size, placed behind hwndInsertBehind, with the id. Registers the kit's
// classes on first use. Returns 0 when the record is unusable: a null record,
// a size other than 168, no columns, or no titles.
HWND MCLBCreateWindow(HWND hwndParent, HWND hwndOwner, ULONG flStyle, LONG x, LONG y, LONG cx,
                      LONG cy, HWND hwndInsertBehind, USHORT id, const MCLBINFO* pInfo);

// ---- Messages to the list window --------------------------------------------
// The list box messages work on whole rows, with the list box's parameters
// and answers: a row text is its fields joined by chSeparator, one per
// column (missing fields are empty, fields past the last column dropped),
// and LM_QUERYITEMTEXT gives all of them joined again. Rows are selected
// as a whole. LM_SEARCHSTRING searches the rows' first fields, with the
// list box's flags and packing (a column list's own LM_SEARCHSTRING searches
// its column); a character typed in any column selects and shows the next
// row whose first field begins with it.
//
// Besides the list box messages:
//
// MCLBM_QUERYCOLUMNCOUNT  -> number of columns
// MCLBM_QUERYCOLUMNWIDTH  mp1 column (0-based) -> its width in pixels, 0 for no such column
// MCLBM_SETCOLUMNWIDTH    mp1 column, mp2 width in pixels (at least 1) -> TRUE when the
//                         column got that width; without LS_HORZSCROLL its right
//                         neighbour (the left one for the last column) gives or takes
//                         the difference and keeps at least 8 pixels; no column
//                         gets wider than 32,000 pixels
// MCLBM_QUERYCOLUMNLIST   mp1 column -> the column's list box, 0 for no such column
inline constexpr ULONG MCLBM_QUERYCOLUMNCOUNT = 0x0290;
inline constexpr ULONG MCLBM_QUERYCOLUMNWIDTH = 0x0291;
inline constexpr ULONG MCLBM_SETCOLUMNWIDTH = 0x0292;
inline constexpr ULONG MCLBM_QUERYCOLUMNLIST = 0x0293;

// ---- Notifications ----------------------------------------------------------
// WM_CONTROL to the owner of the list window: mp1 MPFROM2SHORT(list id, code),
// mp2 the list window. The column lists' own notifications (LN_SELECT,
// LN_ENTER, LN_SCROLL, LN_SETFOCUS, LN_KILLFOCUS) arrive the same way, once
// per user action, whichever column it happened in; LN_SCROLL also when the
// rows scroll themselves (keys, typing, a drag past the edge), by then with
// every column on the new top row.
//
// MCLBN_COLUMNSIZED: the user dragged a separator; the column widths changed.
inline constexpr USHORT MCLBN_COLUMNSIZED = 0x0100;

// The column lists' id: column n (0-based) has the id MCLB_COLUMNID + n.
inline constexpr USHORT MCLB_COLUMNID = 1;

// Where the rows are: the column lists lie side by side under the titles,
// all as tall as the rows' area, so a row is at the same height in each.
// With LS_HORZSCROLL the horizontal bar lies below them, and their bottom
// edge is SV_CYHSCROLL above the list window's. Pointer positions the kit
// passes on (WM_BEGINDRAG, WM_ENDDRAG, WM_CONTEXTMENU) are in the list
// window's coordinates: map y to the first column list to find the row
// under it, LM_QUERYTOPINDEX + (that list's height - 2 - y) / row height.
// The row height is the list font's (the list window answers
// WM_MEASUREITEM with 0, or with what LM_SETITEMHEIGHT set).
