#include "app/newmp3_dir.h"

#include <cstdio>

#include "app/helpers.h"
#include "app/state.h"
#include "pm/dlg.h"
#include "pm/dosfile.h"

BOOL EnsureNewMp3Dir(PCSZ path) {
  // A file of that name counts as well: it is not ours to replace.
  if (Exists(path)) return TRUE;
  if (DosCreateDir(path, nullptr) == NO_ERROR) return TRUE;
  // A long path is cut to the message buffer rather than lost.
  std::snprintf(g_app.message, sizeof g_app.message, "%c%s%c directory was not created.", 34, path,
                34);
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, g_app.message, "Error", 0,
                MB_OK | MB_ERROR | MB_MOVEABLE);
  return FALSE;
}
