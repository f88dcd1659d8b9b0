// The procedure the program's file dialogs run through: it grabs the
// dialog's title bar and gives the file name field an edit popup (Cut,
// Copy, Paste, Delete, Select All) on mouse button 2 or the menu key.
// Everything else is the standard file dialog's own behaviour.
#pragma once

#include "pm/os2def.h"

// Menu resource of the edit popup, and its items.
inline constexpr ULONG kEditPopupMenuId = 1198;
inline constexpr USHORT kEditCutItem = 1196;
inline constexpr USHORT kEditCopyItem = 1195;
inline constexpr USHORT kEditPasteItem = 1194;
inline constexpr USHORT kEditDeleteItem = 1193;
inline constexpr USHORT kEditSelectAllItem = 1192;

// Give it as pfnDlgProc in a FILEDLG. Every message, WM_INITDLG included,
// ends in WinDefFileDlgProc.
MRESULT EXPENTRY FileDlgHookProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);
