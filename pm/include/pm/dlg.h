// Dialogs and message boxes.
//
// A dialog is a frame window (WC_FRAME with FS_DLGBORDER) built from a
// dialog template (an RT_DIALOG resource, see docs/dialog-format.md) with
// its controls as children. The template's order is the Tab order and,
// group boxes apart (they go below the controls they frame), the z-order
// from the top down. The dialog procedure is the frame's window procedure;
// WinDefDlgProc passes on to the frame's own.
//
// Keyboard in a dialog (WinDefDlgProc, for keys the focus control passes
// on): Tab / Shift+Tab move among WS_TABSTOP controls, the arrow keys
// within a WS_GROUP, Enter presses the focused push button or else the
// BS_DEFAULT one, Esc posts WM_COMMAND DID_CANCEL, and Alt+letter (or the
// plain letter while no entry field has the focus) acts on the control
// whose text marks that letter with '~'. WM_COMMAND DID_OK / DID_CANCEL and
// WM_CLOSE end a modal dialog (WM_CLOSE as DID_CANCEL).
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

// ---- Dialog results ----------------------------------------------------------
inline constexpr ULONG DID_OK = 1;
inline constexpr ULONG DID_CANCEL = 2;
inline constexpr ULONG DID_ERROR = 0xFFFF;

// ---- WM_QUERYDLGCODE answers -------------------------------------------------
// What a control is to the dialog manager. A control that answers 0 is
// judged by its class.
inline constexpr ULONG DLGC_ENTRYFIELD = 0x0001;
inline constexpr ULONG DLGC_BUTTON = 0x0002;
inline constexpr ULONG DLGC_RADIOBUTTON = 0x0004;
inline constexpr ULONG DLGC_STATIC = 0x0008;
inline constexpr ULONG DLGC_DEFAULT = 0x0010;  // a push button with BS_DEFAULT
inline constexpr ULONG DLGC_PUSHBUTTON = 0x0020;
inline constexpr ULONG DLGC_CHECKBOX = 0x0040;
inline constexpr ULONG DLGC_SCROLLBAR = 0x0080;
inline constexpr ULONG DLGC_MENU = 0x0100;
inline constexpr ULONG DLGC_TABONCLICK = 0x0200;
inline constexpr ULONG DLGC_MLE = 0x0400;

// ---- WinEnumDlgItem codes ----------------------------------------------------
// Tab and group walks skip controls that are hidden or disabled and wrap
// around; FIRSTGROUPITEM and LASTGROUPITEM name the group's bounds as laid out.
inline constexpr ULONG EDI_FIRSTTABITEM = 0;
inline constexpr ULONG EDI_LASTTABITEM = 1;
inline constexpr ULONG EDI_NEXTTABITEM = 2;
inline constexpr ULONG EDI_PREVTABITEM = 3;
inline constexpr ULONG EDI_FIRSTGROUPITEM = 4;
inline constexpr ULONG EDI_LASTGROUPITEM = 5;
inline constexpr ULONG EDI_NEXTGROUPITEM = 6;
inline constexpr ULONG EDI_PREVGROUPITEM = 7;

// ---- Dialogs -----------------------------------------------------------------
// Creates dialog idDlg from the program's resources (hmod is accepted and
// ignored: there is one resource table) with pfnDlgProc as its procedure,
// sends WM_INITDLG (mp1 = the control proposed for the focus, mp2 =
// pCreateParams) once every control exists, and gives the proposed control
// the focus unless WM_INITDLG answered TRUE. The dialog is shown only when
// its template says WS_VISIBLE. 0 when the template is missing or invalid
// or a control cannot be made.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
// Shows the dialog, disables its owner and reads and dispatches the calling
// thread's messages until WinDismissDlg; the owner is enabled again before
// it returns the dismiss result. DID_ERROR for a window that is no dialog,
// or when the dialog is destroyed or WM_QUIT arrives first (WM_QUIT is then
// posted again for the caller's own loop).
ULONG WinProcessDlg(HWND hwndDlg);
// WinLoadDlg, WinProcessDlg, WinDestroyWindow.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
// Hides the dialog, enables its owner, gives the focus back and ends
// WinProcessDlg with usResult. FALSE when hwnd is no dialog.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Dialog items ------------------------------------------------------------
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
// The control the code names, seen from hwnd (a control of the dialog or
// a window inside one; 0 starts from the dialog itself). 0 when none.
HWND WinEnumDlgItem(HWND hwndDlg, HWND hwnd, ULONG code);

// ---- Message boxes -----------------------------------------------------------
// Buttons (one of).
inline constexpr ULONG MB_OK = 0x0000;
inline constexpr ULONG MB_OKCANCEL = 0x0001;
inline constexpr ULONG MB_RETRYCANCEL = 0x0002;
inline constexpr ULONG MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr ULONG MB_YESNO = 0x0004;
inline constexpr ULONG MB_YESNOCANCEL = 0x0005;
inline constexpr ULONG MB_CANCEL = 0x0006;
inline constexpr ULONG MB_ENTER = 0x0007;
inline constexpr ULONG MB_ENTERCANCEL = 0x0008;
// Icons (one of).
inline constexpr ULONG MB_NOICON = 0x0000;
inline constexpr ULONG MB_ICONQUESTION = 0x0010;
inline constexpr ULONG MB_ICONEXCLAMATION = 0x0020;
inline constexpr ULONG MB_ICONASTERISK = 0x0030;
inline constexpr ULONG MB_ICONHAND = 0x0040;
inline constexpr ULONG MB_QUERY = MB_ICONQUESTION;
inline constexpr ULONG MB_WARNING = MB_ICONEXCLAMATION;
inline constexpr ULONG MB_INFORMATION = MB_ICONASTERISK;
inline constexpr ULONG MB_CRITICAL = MB_ICONHAND;
inline constexpr ULONG MB_ERROR = MB_ICONHAND;
// The default button (one of).
inline constexpr ULONG MB_DEFBUTTON1 = 0x0000;
inline constexpr ULONG MB_DEFBUTTON2 = 0x0100;
inline constexpr ULONG MB_DEFBUTTON3 = 0x0200;
// Modality and the rest.
inline constexpr ULONG MB_APPLMODAL = 0x0000;
inline constexpr ULONG MB_SYSTEMMODAL = 0x1000;  // as MB_APPLMODAL
inline constexpr ULONG MB_HELP = 0x2000;         // a Help button: WM_HELP to the owner
inline constexpr ULONG MB_MOVEABLE = 0x4000;     // a system menu, and the title bar moves it
inline constexpr ULONG MB_NONMODAL = 0x8000;     // the owner stays enabled

inline constexpr ULONG MBID_OK = 1;
inline constexpr ULONG MBID_CANCEL = 2;
inline constexpr ULONG MBID_ABORT = 3;
inline constexpr ULONG MBID_RETRY = 4;
inline constexpr ULONG MBID_IGNORE = 5;
inline constexpr ULONG MBID_YES = 6;
inline constexpr ULONG MBID_NO = 7;
inline constexpr ULONG MBID_HELP = 8;
inline constexpr ULONG MBID_ENTER = 9;
inline constexpr ULONG MBID_ERROR = 0xFFFF;

// Shows pszText (wrapped, '\n' breaks lines) with the icon and the buttons
// flStyle asks for, titled pszCaption ("Error" when null), centred on the
// screen, modal to hwndOwner, and returns the MBID_ of the button chosen.
// Enter chooses the focused button (at first the default one); Esc and the
// system menu's Close mean Cancel, and do nothing in a box without a Cancel
// button. Works on any thread with a message queue: the box belongs to
// that thread. MBID_ERROR on a thread without a queue.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);
