// The dialog manager's pieces that the message box and the file dialog
// build on: making a dialog from a parsed template, and the modal loop.
#pragma once

#include "dlg/dlg_template.h"
#include "pm/os2def.h"

namespace pm::dlg {

// The dialog def describes, with proc as its dialog procedure (see
// WinLoadDlg); 0 when the frame or a control cannot be made.
HWND create_dialog(const DialogDef& def, HWND parent, HWND owner, PFNWP proc, PVOID params);

// Names the control WinProcessDlg gives the focus to, for a dialog
// procedure that answers WM_INITDLG with FALSE but wants another control
// than the first Tab stop.
void propose_focus(HWND dlg, HWND control);

// WinProcessDlg; with modal false the owner stays enabled.
ULONG process_dialog(HWND hwnd, bool modal);

// What a control answers to WM_QUERYDLGCODE, or what its class makes it
// when it answers 0.
ULONG dialog_code(HWND hwnd);

}  // namespace pm::dlg
