// The main frame's subclass procedure. The frame's own procedure is kept
// in the frame's QWL_USER word and sees every message.
#pragma once

#include "pm/os2def.h"

MRESULT EXPENTRY FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
