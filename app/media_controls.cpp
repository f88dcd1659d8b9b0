#include "app/media_controls.h"

#include "app/mpris.h"
#include "pm/win.h"

void StartMediaControls(HWND client) {
  const HWND requests = CreateMprisWindow(client);
  if (requests == NULLHANDLE) return;
  PID pid = 0;
  TID tid = 0;
  WinQueryWindowProcess(client, &pid, &tid);
  StartMprisBus(requests, pid);
}

void StopMediaControls() {
  // The bus thread first: it posts to the window.
  StopMprisBus();
  DestroyMprisWindow();
}
