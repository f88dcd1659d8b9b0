// Menus (WC_MENU): popup menus, action bars and title-bar buttons, their
// items and messages, and the functions that load, create and pop them up.
//
// A menu is a window; every submenu is a menu window of its own (a hidden
// child of HWND_DESKTOP owned by the menu that holds it, with the id of
// the item that carries it). Notifications go to the first window up the
// owner chain that is not a menu: WM_INITMENU (mp1 = menu id, mp2 = menu)
// before a menu or submenu shows, WM_MENUSELECT (mp1 = MPFROM2SHORT(id,
// fChosen), mp2 = menu) as items are selected and chosen, WM_MENUEND when a
// menu closes, and, posted on a choice, WM_COMMAND (mp1 = id, mp2 =
// MPFROM2SHORT(CMDSRC_MENU, fPointer)), WM_SYSCOMMAND for MIS_SYSCOMMAND
// items or WM_HELP for MIS_HELP items.
//
// The text template format of WinCreateMenu and of RT_MENU resources is
// described in docs/menu-format.md.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

inline constexpr const char* WC_MENU = "#4";

// ---- Menu styles (low word of the window style) -----------------------------
inline constexpr ULONG MS_ACTIONBAR = 0x0001;     // items in a row; submenus drop down
inline constexpr ULONG MS_TITLEBUTTON = 0x0002;   // items drawn as buttons filling the window
inline constexpr ULONG MS_VERTICALFLIP = 0x0004;  // accepted; drop-downs open downwards anyway

// ---- Item styles -----------------------------------------------------------
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_BITMAP = 0x0002;  // hItem is an HBITMAP
inline constexpr USHORT MIS_SEPARATOR = 0x0004;
inline constexpr USHORT MIS_OWNERDRAW = 0x0008;   // accepted; drawn as its text
inline constexpr USHORT MIS_SUBMENU = 0x0010;     // hwndSubMenu is a menu window
inline constexpr USHORT MIS_MULTMENU = 0x0020;    // accepted, no effect
inline constexpr USHORT MIS_SYSCOMMAND = 0x0040;  // chosen: WM_SYSCOMMAND instead of WM_COMMAND
inline constexpr USHORT MIS_HELP = 0x0080;        // chosen: WM_HELP instead of WM_COMMAND
inline constexpr USHORT MIS_STATIC = 0x0100;      // shown, never selected
inline constexpr USHORT MIS_BUTTONSEPARATOR = 0x0200;  // placed at the right end of an action bar
inline constexpr USHORT MIS_BREAK = 0x0400;            // starts a new column (row in a bar)
inline constexpr USHORT MIS_BREAKSEPARATOR = 0x0800;   // the same with a line between
inline constexpr USHORT MIS_GROUP = 0x1000;            // accepted, no effect
inline constexpr USHORT MIS_SINGLE = 0x2000;           // accepted, no effect

// ---- Item attributes --------------------------------------------------------
inline constexpr USHORT MIA_NODISMISS = 0x0020;  // choosing it leaves the menu open
inline constexpr USHORT MIA_FRAMED = 0x1000;
inline constexpr USHORT MIA_CHECKED = 0x2000;
inline constexpr USHORT MIA_DISABLED = 0x4000;  // can be selected, never chosen
inline constexpr USHORT MIA_HILITED = 0x8000;   // the selected item

// ---- Item positions and results ---------------------------------------------
inline constexpr SHORT MIT_END = -1;
inline constexpr SHORT MIT_NONE = -1;
inline constexpr SHORT MIT_ERROR = -1;
inline constexpr SHORT MIT_MEMERROR = -1;
inline constexpr SHORT MIT_FIRST = -2;
inline constexpr SHORT MIT_LAST = -3;

struct MENUITEM {
  SHORT iPosition;
  USHORT afStyle;
  USHORT afAttribute;
  USHORT id;
  HWND hwndSubMenu;
  ULONG hItem;
};
using PMENUITEM = MENUITEM*;

// ---- Messages ---------------------------------------------------------------
// "fSub" below is the include-submenus flag: TRUE searches the submenus too,
// depth first, and the message then acts on the menu that holds the item.
// Ids come back zero-extended; MIT_ERROR / MIT_NONE come back as -1.
//
// mp1 PMENUITEM (iPosition MIT_END or 0..count), mp2 the text of a MIS_TEXT
// item -> position of the new item, or MIT_ERROR.
inline constexpr ULONG MM_INSERTITEM = 0x01B0;
// mp1 MPFROM2SHORT(id, fSub) -> items left in the menu that held it; the
// item's submenu is destroyed.
inline constexpr ULONG MM_DELETEITEM = 0x01B1;
// mp1 MPFROM2SHORT(id, fSub), mp2 PMENUITEM filled (iPosition in its menu) -> BOOL.
inline constexpr ULONG MM_QUERYITEM = 0x01B2;
// mp1 MPFROM2SHORT(0, fSub), mp2 PMENUITEM naming the item by id: style,
// attributes, submenu and handle replaced (the text stays) -> BOOL.
inline constexpr ULONG MM_SETITEM = 0x01B3;
inline constexpr ULONG MM_QUERYITEMCOUNT = 0x01B4;  // -> count
// Action bars and title buttons: mp1 MPFROM2SHORT(fShowSubmenu, fResume);
// runs menu mode and returns when it ends -> TRUE.
inline constexpr ULONG MM_STARTMENUMODE = 0x01B5;
// Ends the menu mode or popup tracking this menu belongs to -> TRUE.
inline constexpr ULONG MM_ENDMENUMODE = 0x01B6;
// As MM_DELETEITEM, but the submenu window is kept for the caller.
inline constexpr ULONG MM_REMOVEITEM = 0x01B7;
// mp1 MPFROM2SHORT(id or MIT_NONE, fSub), mp2 MPFROM2SHORT(0, fDismiss).
// Selects the item (a shown menu opens the item's submenu); with fDismiss an
// enabled item is chosen as if clicked and the menu closes -> BOOL.
inline constexpr ULONG MM_SELECTITEM = 0x01B8;
// mp1 MPFROM2SHORT(0, fSub) -> selected id (the deepest open one with fSub), or MIT_NONE.
inline constexpr ULONG MM_QUERYSELITEMID = 0x01B9;
// mp1 MPFROM2SHORT(id, cchMax), mp2 buffer -> characters copied. Always searches submenus.
inline constexpr ULONG MM_QUERYITEMTEXT = 0x01BA;
// mp1 id -> text length. Always searches submenus.
inline constexpr ULONG MM_QUERYITEMTEXTLENGTH = 0x01BB;
// mp1 id, mp2 handle (the HBITMAP of a MIS_BITMAP item) -> BOOL. Searches submenus.
inline constexpr ULONG MM_SETITEMHANDLE = 0x01BC;
// mp1 id, mp2 text -> BOOL. Always searches submenus.
inline constexpr ULONG MM_SETITEMTEXT = 0x01BD;
// mp1 MPFROM2SHORT(id, fSub) -> position in the menu that holds it, or MIT_NONE.
inline constexpr ULONG MM_ITEMPOSITIONFROMID = 0x01BE;
// mp1 position -> id, or MIT_ERROR.
inline constexpr ULONG MM_ITEMIDFROMPOSITION = 0x01BF;
// mp1 MPFROM2SHORT(id, fSub), mp2 attribute mask -> the masked attributes.
inline constexpr ULONG MM_QUERYITEMATTR = 0x01C0;
// mp1 MPFROM2SHORT(id, fSub), mp2 MPFROM2SHORT(mask, values) -> BOOL.
inline constexpr ULONG MM_SETITEMATTR = 0x01C1;
// mp1 MPFROM2SHORT(id, fSub) -> TRUE when the item exists and neither it nor
// a submenu item on the way to it is disabled.
inline constexpr ULONG MM_ISITEMVALID = 0x01C2;
// mp1 MPFROM2SHORT(id, fSub), mp2 PRECTL -> BOOL; the rectangle is in the
// coordinates of the menu window that holds the item.
inline constexpr ULONG MM_QUERYITEMRECT = 0x01C3;
// The item a double click on this menu's parent item chooses (the system
// menu's Close): MM_SETDEFAULTITEMID mp1 = id -> BOOL; MM_QUERYDEFAULTITEMID -> id or MIT_NONE.
inline constexpr ULONG MM_QUERYDEFAULTITEMID = 0x01C4;
inline constexpr ULONG MM_SETDEFAULTITEMID = 0x01C5;

// ---- WinPopupMenu flags -----------------------------------------------------
inline constexpr ULONG PU_NONE = 0x0000;
inline constexpr ULONG PU_POSITIONONITEM = 0x0001;  // idItem under (x, y), and selected
inline constexpr ULONG PU_HCONSTRAIN = 0x0002;      // kept on the screen horizontally
inline constexpr ULONG PU_VCONSTRAIN = 0x0004;      // kept on the screen vertically
// The button is already down: its release chooses.
inline constexpr ULONG PU_MOUSEBUTTON1DOWN = 0x0008;
inline constexpr ULONG PU_MOUSEBUTTON2DOWN = 0x0010;
inline constexpr ULONG PU_MOUSEBUTTON3DOWN = 0x0018;
inline constexpr ULONG PU_SELECTITEM = 0x0020;  // idItem selected
// The buttons that work the menu (button 1 when none is given).
inline constexpr ULONG PU_MOUSEBUTTON1 = 0x0040;
inline constexpr ULONG PU_MOUSEBUTTON2 = 0x0080;
inline constexpr ULONG PU_MOUSEBUTTON3 = 0x0100;
inline constexpr ULONG PU_KEYBOARD = 0x0200;  // arrows, Enter, mnemonics (Esc always works)

// ---- Functions --------------------------------------------------------------
// Menu resource idMenu of the program. A template with MS_ACTIONBAR becomes
// a visible child of hwndFrame; any other a hidden popup (a child of
// HWND_DESKTOP). Either way hwndFrame is the owner and idMenu the id, except
// that a menu inside a frame window gets FID_MENU, so the frame lays out the
// bar loaded last. 0 when the resource is missing or its template is malformed.
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
// A menu from a zero-terminated text template: a hidden popup for
// HWND_DESKTOP, else a visible child of hwndParent (and owned by it). The id
// is the number on the template's MENU line (0 without one), FID_MENU inside
// a frame. WinCreateWindow of class WC_MENU takes the same text as pCtlData.
HWND WinCreateMenu(HWND hwndParent, PVOID lpmt);
// Shows the popup menu at (x, y) of hwndParent (its lower left corner, or
// idItem's centre with PU_POSITIONONITEM), with hwndOwner as its owner, and
// tracks it until it is dismissed: the call returns after a choice, Esc, a
// click outside, or the destruction of the menu or its owner. Runs a nested
// message loop on the calling thread, which must be the menu's.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem,
                  ULONG fs);
