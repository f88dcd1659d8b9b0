#include <cstring>

#include "app/helpers.h"
#include "app/state.h"
#include "engine/engine.h"
#include "pm/filedlg.h"

namespace {

// The name the engine program goes by; the file system may spell it in
// any case.
BOOL IsEngineFileName(PCSZ path) {
  char name[CCHMAXPATH];
  if (!PathNameExt(path, name, sizeof name)) return FALSE;
  const char kName[] = "Q.EXE";
  for (size_t i = 0; i < sizeof kName; ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kName[i]) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL LocateEngine(HWND owner) {
  FILEDLG fd{};
  fd.cbSize = sizeof fd;
  fd.fl = FDS_OPEN_DIALOG | FDS_CENTER;
  fd.pszTitle = const_cast<PSZ>("Locate q.exe");
  fd.pszOKButton = const_cast<PSZ>("~OK");
  std::strcpy(fd.szFullFile, "q.*");

  if (WinFileDlg(HWND_DESKTOP, owner, &fd) == 0) return FALSE;
  if (fd.lReturn != static_cast<LONG>(DID_OK)) return FALSE;
  if (!IsEngineFileName(fd.szFullFile)) return FALSE;
  // szFullFile never holds more than the engine path can.
  static_assert(sizeof fd.szFullFile <= sizeof g_app.engine_path);
  std::strcpy(g_app.engine_path, fd.szFullFile);
  return TRUE;
}
