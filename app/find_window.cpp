/*
 * Walks the desktop's top-level windows, compares the class of each client with the wanted one and
 * acts on every match: a message for the program's own class, otherwise a close request or a beep.
 */
#include "app/find_window.h"

#include <cstring>

#include "pm/ctl_frame.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/win.h"

namespace {

// WinQueryClassName reads at most this many bytes, the zero included.
constexpr LONG kClassNameSize = 50;

}  // namespace

BOOL FindProgramWindow(PCSZ class_name, PCSZ own_class, BOOL close) {
  PCSZ wanted = class_name != nullptr ? class_name : own_class;
  // A null class_name means own_class, so foreign is false and close has no effect.
  const bool foreign = std::strcmp(wanted, own_class) != 0;

  HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
  if (henum == NULLHANDLE) return FALSE;

  BOOL found = FALSE;
  for (HWND top = WinGetNextWindow(henum); top != NULLHANDLE; top = WinGetNextWindow(henum)) {
    HWND client = WinWindowFromID(top, FID_CLIENT);
    if (client == NULLHANDLE) continue;
    char name[kClassNameSize];
    if (WinQueryClassName(client, kClassNameSize, name) == 0) continue;
    if (std::strcmp(name, wanted) != 0) continue;

    if (!foreign) {
      DosBeep(1750, 100);
      WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Another instance of Lirvan was detected.", "Error",
                    0, MB_OK | MB_ERROR | MB_MOVEABLE);
    } else if (close) {
      WinSendMsg(top, WM_CLOSE, nullptr, nullptr);
    } else {
      // It may have switched its updates off while it was busy.
      WinEnableWindowUpdate(top, TRUE);
      DosBeep(1750, 100);
    }
    // No return here: later matches are handled too, the last one is given the focus last, and the
    // enumeration is ended after the loop.
    found = TRUE;
    WinSetFocus(HWND_DESKTOP, top);
  }
  WinEndEnumWindows(henum);
  return found;
}
