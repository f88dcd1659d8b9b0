// The desktop's media controls: the program on the session bus, while the
// main window exists.
#pragma once

#include "pm/win.h"

void StartMediaControls(HWND client);
void StopMediaControls();
