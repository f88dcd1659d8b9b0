// The About box (dialog 700). While start-up runs it is a splash that
// closes by itself after two seconds; afterwards it stays until clicked
// or until a key is pressed.
#pragma once

#include "pm/os2def.h"

void ShowAbout(HWND owner);
