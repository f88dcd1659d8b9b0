#include <cstring>

#include "engine/engine.h"
#include "pm/dlg.h"
#include "pm/session.h"

namespace {

// The id DosStartSession gave the engine; 0 while none is known. Only the
// main thread starts and stops the engine.
ULONG g_session_id = 0;

// The session manager may leave the started program's object name here.
char g_object_buffer[260];

}  // namespace

BOOL StartEngineSession(PCSZ program, PCSZ inputs) {
  STARTDATA sd{};
  sd.Length = 60;
  sd.Related = SSF_RELATED_CHILD;
  sd.FgBg = SSF_FGBG_BACK;
  sd.TraceOpt = SSF_TRACEOPT_NONE;
  sd.PgmTitle = nullptr;
  sd.PgmName = const_cast<PSZ>(program);
  sd.PgmInputs = reinterpret_cast<PBYTE>(const_cast<PSZ>(inputs));
  sd.TermQ = nullptr;
  sd.Environment = nullptr;
  sd.InheritOpt = SSF_INHERTOPT_PARENT;
  sd.SessionType = SSF_TYPE_DEFAULT;
  sd.IconFile = nullptr;
  sd.PgmHandle = 0;
  sd.PgmControl = SSF_CONTROL_INVISIBLE;
  sd.ObjectBuffer = g_object_buffer;
  sd.ObjectBuffLen = sizeof g_object_buffer;

  ULONG id = 0;
  PID pid = 0;
  if (DosStartSession(&sd, &id, &pid) != NO_ERROR) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "DosStartSession - q.exe", "Error", 0,
                  MB_OK | MB_ERROR | MB_MOVEABLE);
    return FALSE;
  }
  g_session_id = id;

  // The engine has no window; an entry in the switch list would only
  // offer the user something that cannot be shown.
  STATUSDATA status{};
  status.Length = 6;
  status.SelectInd = SET_SESSION_NON_SELECTABLE;
  status.BondInd = SET_SESSION_UNCHANGED;
  DosSetSession(g_session_id, &status);
  return TRUE;
}

BOOL StopEngineSession() {
  g_session_id = 0;
  return DosStopSession(STOP_SESSION_ALL, 0) == NO_ERROR ? TRUE : FALSE;
}
