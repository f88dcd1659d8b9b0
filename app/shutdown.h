// The end of a run, when the main window is closed.
#pragma once

#include "pm/os2def.h"

// Closes an open Find Songs window, saves the settings, stops the engine,
// stores the window position and ends the message loop. Always 0.
MRESULT CloseMainWindow();
