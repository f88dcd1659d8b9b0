#include "app/shutdown.h"

#include "app/find_window.h"
#include "app/main_window.h"
#include "app/media_controls.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/state.h"
#include "engine/engine.h"
#include "pm/shell.h"
#include "pm/win.h"

MRESULT CloseMainWindow() {
  // The Find Songs window goes first; the main window disappears at once
  // so the user does not watch the rest of the shutdown.
  if (FindProgramWindow(kFindSongsClass, kMainClass, TRUE))
    WinSetWindowPos(g_app.frame, NULLHANDLE, 0, 0, 0, 0, SWP_HIDE);
  StopMediaControls();
  SaveSettings(g_app.client, g_app.profile_path, kAppName);
  StopEngineSession();
  WinStoreWindowPos(kAppName, kWindowPosKey, g_app.frame);
  WinPostMsg(g_app.client, WM_QUIT, nullptr, nullptr);
  return 0;
}
