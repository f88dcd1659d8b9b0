#include <mutex>
#include <string>

#include "app/state.h"
#include "engine/engine.h"
#include "pm/dlg.h"
#include "pm/session.h"

namespace {

// Everything about the running engine, under one lock: start-up, the exit,
// and any thread whose command found the engine dead or hung may start or
// stop it, and two of them must never both replace the same session.
struct EngineLink {
  std::mutex mu;
  ULONG session_id = 0;   // 0 while none is known
  ULONG generation = 0;   // counts the sessions started
  bool running = false;   // a session was started and not yet given up
  bool unproven = false;  // started by a restart and has not answered yet
  bool closed = false;    // stopped at exit: nothing starts again
  // The program and inputs as the first start got them, for each restart.
  std::string program;
  std::string inputs;
  bool has_inputs = false;
};

EngineLink& Link() {
  static EngineLink link;
  return link;
}

// The session manager may leave the started program's object name here.
char g_object_buffer[260];

APIRET StartLocked(EngineLink& link, PCSZ program, PCSZ inputs) {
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
  const APIRET rc = DosStartSession(&sd, &id, &pid);
  if (rc != NO_ERROR) return rc;
  link.session_id = id;
  ++link.generation;
  link.running = true;

  // The engine has no window; an entry in the switch list would only
  // offer the user something that cannot be shown.
  STATUSDATA status{};
  status.Length = 6;
  status.SelectInd = SET_SESSION_NON_SELECTABLE;
  status.BondInd = SET_SESSION_UNCHANGED;
  DosSetSession(link.session_id, &status);
  return NO_ERROR;
}

bool EndedLocked(const EngineLink& link, ULONG generation) {
  // An engine this program never started is nobody's to watch.
  if (generation == 0) return false;
  if (!link.running || generation != link.generation) return true;
  // Asking to change nothing is how the session manager tells whether a
  // session still runs: it forgets a session as soon as it has ended.
  STATUSDATA query{6, SET_SESSION_UNCHANGED, SET_SESSION_UNCHANGED};
  return DosSetSession(link.session_id, &query) == ERROR_SMG_SESSION_NOT_FOUND;
}

}  // namespace

BOOL StartEngineSession(PCSZ program, PCSZ inputs) {
  EngineLink& link = Link();
  std::unique_lock<std::mutex> hold(link.mu);
  link.closed = false;
  link.unproven = false;
  link.program = program != nullptr ? program : "";
  link.has_inputs = inputs != nullptr;
  link.inputs = inputs != nullptr ? inputs : "";
  if (StartLocked(link, program, inputs) != NO_ERROR) {
    hold.unlock();
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "DosStartSession - q.exe", "Error", 0,
                  MB_OK | MB_ERROR | MB_MOVEABLE);
    return FALSE;
  }
  return TRUE;
}

BOOL StopEngineSession() {
  EngineLink& link = Link();
  std::lock_guard<std::mutex> hold(link.mu);
  link.session_id = 0;
  link.running = false;
  link.closed = true;
  return DosStopSession(STOP_SESSION_ALL, 0) == NO_ERROR ? TRUE : FALSE;
}

ULONG EngineGeneration() {
  EngineLink& link = Link();
  std::lock_guard<std::mutex> hold(link.mu);
  return link.generation;
}

void EngineAnswered(ULONG generation) {
  EngineLink& link = Link();
  std::lock_guard<std::mutex> hold(link.mu);
  if (generation == link.generation) link.unproven = false;
}

bool EngineSessionEnded(ULONG generation) {
  EngineLink& link = Link();
  std::lock_guard<std::mutex> hold(link.mu);
  return EndedLocked(link, generation);
}

bool RestartEngine(ULONG generation) {
  EngineLink& link = Link();
  std::lock_guard<std::mutex> hold(link.mu);
  // Another thread replaced that session already: go on with its engine.
  if (generation != link.generation) return link.running;
  if (!link.running) return false;

  // A hung engine still holds the pipe's name; the new one could not serve
  // it. One that has ended is no longer known here, which is harmless.
  DosStopSession(STOP_SESSION_SPECIFIED, link.session_id);
  link.session_id = 0;
  link.running = false;
  // A restarted engine that dies or hangs before it ever answered would die
  // again: restarting it on and on would only hide that. The play request
  // tells the user instead.
  if (link.closed || link.unproven ||
      StartLocked(link, link.program.c_str(), link.has_inputs ? link.inputs.c_str() : nullptr) !=
          NO_ERROR) {
    g_app.engine_started = 0;
    return false;
  }
  link.unproven = true;
  return true;
}

BOOL EnsureEngine() {
  if (g_app.engine_started == 0) return FALSE;
  const ULONG generation = EngineGeneration();
  if (EngineSessionEnded(generation) && !RestartEngine(generation)) return FALSE;
  return TRUE;
}
