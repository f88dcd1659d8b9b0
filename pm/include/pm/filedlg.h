// The standard file dialog: choose a file to open or a name to save as.
//
// The dialog shows a file name field, a drive list of the drives that
// exist, the directory list (the chain from the root to the current
// directory, then its subdirectories) and the file list (the current
// directory's files that match the pattern, sorted without regard to
// case). In the name field a pattern ("*.lst", "q.*") filters the file
// list, a directory name (also "..", "\", "D:" or a path) goes there, and a
// file name, relative or a full path, is the choice. The choice is written
// to szFullFile as a full DOS path and lReturn becomes DID_OK, and its
// drive and directory become the process's current ones; Esc and Cancel
// give DID_CANCEL.
//
// pfnDlgProc, when given, is the dialog's procedure: it sees every message
// first, WM_INITDLG included (mp2 = the FILEDLG, also kept in the dialog's
// QWL_USER), and passes what it does not handle to WinDefFileDlgProc, which
// passes on to WinDefDlgProc.
#pragma once

#include "pm/dlg.h"
#include "pm/dosfile.h"
#include "pm/os2def.h"
#include "pm/win.h"

// ---- Flags (FILEDLG fl) --------------------------------------------------------
inline constexpr ULONG FDS_CENTER = 0x00000001;           // centred on the parent
inline constexpr ULONG FDS_CUSTOM = 0x00000002;           // the dialog template usDlgId
inline constexpr ULONG FDS_FILTERUNION = 0x00000004;      // accepted, no effect
inline constexpr ULONG FDS_HELPBUTTON = 0x00000008;       // a Help button (WM_HELP)
inline constexpr ULONG FDS_APPLYBUTTON = 0x00000010;      // accepted, no effect
inline constexpr ULONG FDS_PRELOAD_VOLINFO = 0x00000020;  // accepted, no effect
inline constexpr ULONG FDS_MODELESS = 0x00000040;         // WinFileDlg returns the shown dialog
inline constexpr ULONG FDS_INCLUDE_EAS = 0x00000080;      // accepted, no effect
inline constexpr ULONG FDS_OPEN_DIALOG = 0x00000100;      // the file must exist
inline constexpr ULONG FDS_SAVEAS_DIALOG = 0x00000200;    // any name in an existing directory
inline constexpr ULONG FDS_MULTIPLESEL = 0x00000400;      // accepted; one file is chosen
inline constexpr ULONG FDS_ENABLEFILELB = 0x00000800;     // a save dialog's file list works too

// ---- Control ids ---------------------------------------------------------------
inline constexpr ULONG DID_FILE_DIALOG = 256;
inline constexpr ULONG DID_FILENAME_TXT = 257;
inline constexpr ULONG DID_FILENAME_ED = 258;
inline constexpr ULONG DID_DRIVE_TXT = 259;
inline constexpr ULONG DID_DRIVE_CB = 260;
inline constexpr ULONG DID_FILTER_TXT = 261;
inline constexpr ULONG DID_FILTER_CB = 262;
inline constexpr ULONG DID_DIRECTORY_TXT = 263;
inline constexpr ULONG DID_DIRECTORY_LB = 264;
inline constexpr ULONG DID_FILES_TXT = 265;
inline constexpr ULONG DID_FILES_LB = 266;
inline constexpr ULONG DID_HELP_PB = 267;
inline constexpr ULONG DID_APPLY_PB = 268;
inline constexpr ULONG DID_OK_PB = DID_OK;
inline constexpr ULONG DID_CANCEL_PB = DID_CANCEL;

// ---- Messages to the dialog procedure ------------------------------------------
// FDM_FILTER    mp1 PCSZ file name (no path), mp2 PCSZ type (always null here)
//               -> TRUE to list the file. The default lists every file.
// FDM_VALIDATE  mp1 PCSZ the full path chosen, mp2 MPFROM2SHORT(DID_FILENAME_ED, 0)
//               -> TRUE to accept it and end the dialog, FALSE to stay.
// FDM_ERROR     mp1 MPFROMSHORT(FDS_ERR_ code) -> 0 shows the dialog's own message
//               box; any other value skips it.
inline constexpr ULONG FDM_FILTER = WM_USER + 40;
inline constexpr ULONG FDM_VALIDATE = WM_USER + 41;
inline constexpr ULONG FDM_ERROR = WM_USER + 42;

inline constexpr USHORT FDS_ERR_DRIVE = 1;           // no such drive
inline constexpr USHORT FDS_ERR_PATH = 2;            // a directory on the way does not exist
inline constexpr USHORT FDS_ERR_FILE_NOT_FOUND = 3;  // an open dialog's file does not exist
inline constexpr USHORT FDS_ERR_INVALID_NAME = 4;
inline constexpr USHORT FDS_ERR_TOO_LONG = 5;  // past CCHMAXPATH - 1 characters
inline constexpr USHORT FDS_ERR_DIALOG = 6;    // lSRC: the dialog could not be made

// ---- The record ----------------------------------------------------------------
using PAPSZ = PSZ*;  // a null-terminated array of texts

struct FILEDLG {
  ULONG cbSize;  // sizeof(FILEDLG); 328 is accepted too
  ULONG fl;      // FDS_ flags
  ULONG ulUser;
  LONG lReturn;      // out: DID_OK or DID_CANCEL
  LONG lSRC;         // out: 0, or FDS_ERR_DIALOG when the dialog could not be made
  PSZ pszTitle;      // null: "Open" or "Save As"
  PSZ pszOKButton;   // null: "OK"
  PFNWP pfnDlgProc;  // null: WinDefFileDlgProc alone
  PSZ pszIType;
  PAPSZ papszITypeList;
  PSZ pszIDrive;
  PAPSZ papszIDriveList;
  HMODULE hMod;
  CHAR szFullFile[CCHMAXPATH];  // in: a name, a pattern or a path; out: the full path
  PAPSZ papszFQFilename;
  ULONG ulFQFCount;
  USHORT usDlgId;  // FDS_CUSTOM: the program's dialog template with the same control ids
  SHORT x;         // where the dialog goes without FDS_CENTER
  SHORT y;
  SHORT sEAType;
};
using PFILEDLG = FILEDLG*;

inline constexpr ULONG FILEDLG_CB_ORIGINAL = 328;

// A modal dialog: non-zero once it ran (see lReturn), 0 when it could not be
// shown. With FDS_MODELESS: the shown dialog; OK and Cancel hide it and set
// lReturn, and the caller destroys it.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);
MRESULT WinDefFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
