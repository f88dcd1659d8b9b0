// Frame windows and their frame controls (title bar, system menu, min/max
// buttons, action bar, client), static controls and buttons.
//
// A frame is a window of class WC_FRAME whose frame controls are child
// windows with the FID_ ids. WinCreateStdWindow makes a frame with the
// controls its FCF_ flags ask for and a client window of the given class.
// WinSetWindowText / WinQueryWindowText on a frame write and read the text
// of its title bar. WM_CLOSE sent to a frame goes to its client when it has
// one. WM_SYSCOMMAND (mp1 = SC_ id) carries the system commands: SC_CLOSE
// posts WM_CLOSE to the client (or to the frame without a client, where the
// default procedure posts WM_QUIT).
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

using PHWND = HWND*;

// ---- Classes ----------------------------------------------------------------
inline constexpr const char* WC_FRAME = "#1";
inline constexpr const char* WC_BUTTON = "#3";
inline constexpr const char* WC_STATIC = "#5";
inline constexpr const char* WC_TITLEBAR = "#9";

// ---- Frame creation flags ---------------------------------------------------
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;  // action bar: menu resource idResources
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_MINMAX = 0x00000030;
inline constexpr ULONG FCF_VERTSCROLL = 0x00000040;
inline constexpr ULONG FCF_HORZSCROLL = 0x00000080;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_SHELLPOSITION = 0x00000400;    // a cascaded default position and size
inline constexpr ULONG FCF_TASKLIST = 0x00000800;         // accepted; the program adds its entry
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;      // accepted, no effect
inline constexpr ULONG FCF_NOMOVEWITHOWNER = 0x00002000;  // accepted, no effect
inline constexpr ULONG FCF_ICON = 0x00004000;         // frame icon: pointer resource idResources
inline constexpr ULONG FCF_ACCELTABLE = 0x00008000;   // accepted, no effect
inline constexpr ULONG FCF_SYSMODAL = 0x00010000;     // accepted, no effect
inline constexpr ULONG FCF_SCREENALIGN = 0x00020000;  // accepted, no effect
inline constexpr ULONG FCF_MOUSEALIGN = 0x00040000;   // accepted, no effect
inline constexpr ULONG FCF_AUTOICON = 0x40000000;     // accepted, no effect
inline constexpr ULONG FCF_STANDARD = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER |
                                      FCF_MINMAX | FCF_ICON | FCF_ACCELTABLE | FCF_SHELLPOSITION |
                                      FCF_TASKLIST;
static_assert((FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_ICON) == 0x401B);

// ---- Frame styles (low word of a frame's window style) ----------------------
inline constexpr ULONG FS_ICON = 0x00000001;
inline constexpr ULONG FS_ACCELTABLE = 0x00000002;
inline constexpr ULONG FS_SHELLPOSITION = 0x00000004;
inline constexpr ULONG FS_TASKLIST = 0x00000008;
inline constexpr ULONG FS_NOBYTEALIGN = 0x00000010;
inline constexpr ULONG FS_NOMOVEWITHOWNER = 0x00000020;
inline constexpr ULONG FS_SYSMODAL = 0x00000040;
inline constexpr ULONG FS_DLGBORDER = 0x00000080;  // SV_CXDLGFRAME wide, not sizeable
inline constexpr ULONG FS_BORDER = 0x00000100;     // SV_CXBORDER wide, not sizeable
inline constexpr ULONG FS_SCREENALIGN = 0x00000200;
inline constexpr ULONG FS_MOUSEALIGN = 0x00000400;
inline constexpr ULONG FS_SIZEBORDER = 0x00000800;  // SV_CXSIZEBORDER wide, sized by dragging
inline constexpr ULONG FS_AUTOICON = 0x00001000;

// Creation data of a WC_FRAME window (WinCreateWindow pCtlData): the frame
// makes the frame controls flCreateFlags asks for in its WM_CREATE.
struct FRAMECDATA {
  USHORT cb;  // sizeof(FRAMECDATA)
  ULONG flCreateFlags;
  HMODULE hmodResources;
  ULONG idResources;
};
using PFRAMECDATA = FRAMECDATA*;

// ---- Frame control ids ------------------------------------------------------
inline constexpr ULONG FID_SYSMENU = 0x8002;
inline constexpr ULONG FID_TITLEBAR = 0x8003;
inline constexpr ULONG FID_MINMAX = 0x8004;
inline constexpr ULONG FID_MENU = 0x8005;
inline constexpr ULONG FID_VERTSCROLL = 0x8006;
inline constexpr ULONG FID_HORZSCROLL = 0x8007;
inline constexpr ULONG FID_CLIENT = 0x8008;

// ---- System commands (WM_SYSCOMMAND mp1; system menu item ids) --------------
inline constexpr USHORT SC_SIZE = 0x8000;
inline constexpr USHORT SC_MOVE = 0x8001;
inline constexpr USHORT SC_MINIMIZE = 0x8002;
inline constexpr USHORT SC_MAXIMIZE = 0x8003;
inline constexpr USHORT SC_CLOSE = 0x8004;
inline constexpr USHORT SC_NEXT = 0x8005;
inline constexpr USHORT SC_APPMENU = 0x8006;
inline constexpr USHORT SC_SYSMENU = 0x8007;
inline constexpr USHORT SC_RESTORE = 0x8008;
inline constexpr USHORT SC_NEXTFRAME = 0x8009;
inline constexpr USHORT SC_NEXTWINDOW = 0x8010;
inline constexpr USHORT SC_TASKMANAGER = 0x8011;
inline constexpr USHORT SC_HELPKEYS = 0x8012;
inline constexpr USHORT SC_HELPINDEX = 0x8013;
inline constexpr USHORT SC_HELPEXTENDED = 0x8014;
inline constexpr USHORT SC_SWITCHPANELIDS = 0x8015;
inline constexpr USHORT SC_DBE_FIRST = 0x8018;
inline constexpr USHORT SC_DBE_LAST = 0x801F;
inline constexpr USHORT SC_BEGINDRAG = 0x8020;
inline constexpr USHORT SC_ENDDRAG = 0x8021;
inline constexpr USHORT SC_SELECT = 0x8022;
inline constexpr USHORT SC_OPEN = 0x8023;
inline constexpr USHORT SC_CONTEXTMENU = 0x8024;
inline constexpr USHORT SC_CONTEXTHELP = 0x8025;
inline constexpr USHORT SC_TEXTEDIT = 0x8026;
inline constexpr USHORT SC_BEGINSELECT = 0x8027;
inline constexpr USHORT SC_ENDSELECT = 0x8028;
inline constexpr USHORT SC_WINDOW = 0x8029;
inline constexpr USHORT SC_HIDE = 0x802a;

// ---- Frame messages ---------------------------------------------------------
// mp1 PSWP (room for WM_QUERYFRAMECTLCOUNT records) or null, mp2 PRECTL that
// receives the client rectangle (may be null) -> records filled. The frame
// lays its controls out with this on every size change, so a subclass may
// change the layout here.
inline constexpr ULONG WM_FORMATFRAME = 0x0041;
// mp1 FCF_ flags of frame controls added or removed -> TRUE; lays out again.
inline constexpr ULONG WM_UPDATEFRAME = 0x0042;
// mp1 cx, mp2 cy of the border -> TRUE.
inline constexpr ULONG WM_SETBORDERSIZE = 0x0044;
// mp1 MPFROM2SHORT(TF_ flags, mouse button 1..3 or 0 for the keyboard) ->
// TRUE when tracking began. The frame follows the pointer until the button
// is released (or, for 0, clicked); it asks WM_QUERYTRACKINFO first.
inline constexpr ULONG WM_TRACKFRAME = 0x0045;
// Sent to a frame as it is minimised, maximised or restored: mp1 PSWP of
// the new state -> 0. The default hides the frame controls and the client
// of a minimised frame (which then shows its icon; a double click restores
// it) and shows them again afterwards.
inline constexpr ULONG WM_MINMAXFRAME = 0x0046;
// mp1 HPOINTER -> TRUE.
inline constexpr ULONG WM_SETICON = 0x0047;
// -> HPOINTER, 0 for none.
inline constexpr ULONG WM_QUERYICON = 0x0048;
// -> number of frame controls and client present.
inline constexpr ULONG WM_QUERYFRAMECTLCOUNT = 0x0059;
// mp1 PPOINTL receiving the border's cx and cy -> TRUE.
inline constexpr ULONG WM_QUERYBORDERSIZE = 0x0066;

// Tracking flags (TRACKINFO fs, WM_QUERYTRACKINFO mp1, WM_TRACKFRAME).
inline constexpr ULONG TF_LEFT = 0x0001;
inline constexpr ULONG TF_TOP = 0x0002;
inline constexpr ULONG TF_RIGHT = 0x0004;
inline constexpr ULONG TF_BOTTOM = 0x0008;
inline constexpr ULONG TF_MOVE = 0x000F;
inline constexpr ULONG TF_SETPOINTERPOS = 0x0010;
inline constexpr ULONG TF_GRID = 0x0020;
inline constexpr ULONG TF_STANDARD = 0x0040;
inline constexpr ULONG TF_ALLINBOUNDARY = 0x0080;
inline constexpr ULONG TF_VALIDATETRACKRECT = 0x0100;
inline constexpr ULONG TF_PARTINBOUNDARY = 0x0200;

// Title bar: mp1 TRUE draws it active, FALSE inactive -> TRUE. The frame
// sends it on activation.
inline constexpr ULONG TBM_SETHILITE = 0x01E0;
inline constexpr ULONG TBM_QUERYHILITE = 0x01E1;

// ---- Functions --------------------------------------------------------------
// A frame with the frame controls *pflCreateFlags asks for and, when
// pszClientClass names a class, a visible client window of that class
// (id FID_CLIENT, parent and owner the frame; its WM_CREATE runs inside this
// call). The frame is shown and activated only when flStyle has WS_VISIBLE.
// hmod and idResources name the icon (FCF_ICON) and action bar (FCF_MENU).
// 0 when the frame or the client cannot be made.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient);

// ---- Static controls --------------------------------------------------------
// The low byte of the style is the kind; style bits 0x0100 to 0x8000 are
// the DT_ text flags of an SS_TEXT (DT_CENTER, DT_RIGHT, DT_VCENTER,
// DT_BOTTOM, DT_MNEMONIC, DT_WORDBREAK, ...). The window text names the
// image of SS_ICON / SS_BITMAP / SS_SYSICON as "#id" (pointer resource,
// bitmap resource, SPTR_ id); SM_SETHANDLE replaces it. Statics take no
// mouse input: WM_HITTEST answers HT_TRANSPARENT, so a click reaches the
// window beneath.
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;
inline constexpr ULONG SS_ICON = 0x0003;
inline constexpr ULONG SS_BITMAP = 0x0004;
inline constexpr ULONG SS_FGNDRECT = 0x0005;
inline constexpr ULONG SS_HALFTONERECT = 0x0006;
inline constexpr ULONG SS_BKGNDRECT = 0x0007;
inline constexpr ULONG SS_FGNDFRAME = 0x0008;
inline constexpr ULONG SS_HALFTONEFRAME = 0x0009;
inline constexpr ULONG SS_BKGNDFRAME = 0x000A;
inline constexpr ULONG SS_SYSICON = 0x000B;
inline constexpr ULONG SS_AUTOSIZE = 0x0040;  // sized to its text or image at creation

// mp1 HPOINTER (SS_ICON, SS_SYSICON) or HBITMAP (SS_BITMAP) -> the old
// handle, which from then on belongs to the caller.
inline constexpr ULONG SM_SETHANDLE = 0x0100;
inline constexpr ULONG SM_QUERYHANDLE = 0x0101;

// ---- Buttons ----------------------------------------------------------------
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
inline constexpr ULONG BS_RADIOBUTTON = 0x0003;
inline constexpr ULONG BS_AUTORADIOBUTTON = 0x0004;
inline constexpr ULONG BS_3STATE = 0x0005;
inline constexpr ULONG BS_AUTO3STATE = 0x0006;
inline constexpr ULONG BS_USERBUTTON = 0x0007;  // drawn by the owner on WM_CONTROL BN_PAINT
inline constexpr ULONG BS_PRIMARYSTYLES = 0x000F;
inline constexpr ULONG BS_BITMAP = 0x0040;          // push button showing bitmap resource "#id"
inline constexpr ULONG BS_ICON = 0x0080;            // push button showing pointer resource "#id"
inline constexpr ULONG BS_HELP = 0x0100;            // a push sends WM_HELP instead of WM_COMMAND
inline constexpr ULONG BS_SYSCOMMAND = 0x0200;      // a push sends WM_SYSCOMMAND
inline constexpr ULONG BS_DEFAULT = 0x0400;         // drawn with a dark border
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;  // a click does not take the focus
inline constexpr ULONG BS_NOBORDER = 0x1000;
inline constexpr ULONG BS_NOCURSORSELECT = 0x2000;  // accepted, no effect
inline constexpr ULONG BS_AUTOSIZE = 0x4000;        // sized to its text at creation

// mp1 TRUE: a press, FALSE: a whole click -> 0. Clicks the button as the
// user would (disabled buttons ignore it).
inline constexpr ULONG BM_CLICK = 0x0120;
// -> index of the checked radio button in this button's group, or -1.
inline constexpr ULONG BM_QUERYCHECKINDEX = 0x0121;
inline constexpr ULONG BM_QUERYHILITE = 0x0122;  // -> TRUE when drawn pressed
inline constexpr ULONG BM_SETHILITE = 0x0123;    // mp1 TRUE/FALSE -> the old state
inline constexpr ULONG BM_QUERYCHECK = 0x0124;   // -> 0, 1, or 2 (indeterminate)
inline constexpr ULONG BM_SETCHECK = 0x0125;     // mp1 0, 1 or 2 -> the old state
inline constexpr ULONG BM_SETDEFAULT = 0x0126;   // mp1 TRUE/FALSE: BS_DEFAULT on or off -> TRUE

// A push button posts WM_COMMAND to its owner: mp1 = id, mp2 =
// MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE for the mouse / FALSE for a key).
// Other buttons send WM_CONTROL: mp1 = MPFROM2SHORT(id, BN_ code), mp2 =
// the button (BN_PAINT: a PUSERBUTTON).
inline constexpr USHORT BN_CLICKED = 1;
inline constexpr USHORT BN_DBLCLICKED = 2;
inline constexpr USHORT BN_PAINT = 3;

inline constexpr ULONG BDS_HILITED = 0x0100;
inline constexpr ULONG BDS_DISABLED = 0x0200;
inline constexpr ULONG BDS_DEFAULT = 0x0400;

struct USERBUTTON {
  HWND hwnd;
  HPS hps;
  ULONG fsState;  // BDS_ flags now
  ULONG fsStateOld;
};
using PUSERBUTTON = USERBUTTON*;
