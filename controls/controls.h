// The program's own window classes and the behaviour it adds to standard
// windows: the 3-D frame and text controls of the status strip, auto-select
// menus and the title-bar grab.
#pragma once

#include "pm/os2def.h"

inline constexpr char kFrame3DClass[] = "3DF";
inline constexpr char kText3DClass[] = "3DT";
// Style bit of a 3DT control: raised instead of sunken.
inline constexpr ULONG kText3DRaised = 0x40;

// Registers "3DF", then "3DT". FALSE when either fails.
BOOL RegisterControls(HAB hab);

// Turns on auto-select for the third set (the edit popup's), every call
// after the first doing nothing.
void AutoMenu3On(HWND menu);

// Exported by name from the program, for other programs as well.
extern "C" {
void AUTOMENUON(HWND menu);
void AUTOMENUOFF(HWND menu);
void AUTOMENU1ON(HWND menu);
void AUTOMENU1OFF(HWND menu);
PFNWP GRAB(HWND title_bar);
}
