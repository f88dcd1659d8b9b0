// The program's own window classes and the behaviour it adds to standard
// windows: the 3-D frame and text controls of the status strip, auto-select
// menus and the title-bar grab.
#pragma once

#include "pm/os2def.h"

inline constexpr char kFrame3DClass[] = "3DF";
inline constexpr char kText3DClass[] = "3DT";
// Style bit of a 3DT control: raised instead of sunken.
inline constexpr ULONG kText3DRaised = 0x40;
// Id of the static text inside every 3DT control.
inline constexpr ULONG kText3DInnerId = 17185;
// Both classes keep 16 bytes of window words; the instance record's
// pointer sits in the last four.
inline constexpr ULONG kControlWords = 16;
inline constexpr LONG kInstanceWord = 12;

// Registers "3DF", then "3DT". FALSE when either fails.
BOOL RegisterControls(HAB hab);

// The instance block of a 3DF or 3DT control: 4096 committed, zeroed bytes
// from DosAllocMem, its address kept in the window word at offset 12. Null
// when the allocation fails; the controls then draw nothing of their own.
PVOID AllocInstance(HWND hwnd);
void FreeInstance(HWND hwnd);

// The window procedures of the two classes.
MRESULT EXPENTRY Frame3DProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY Text3DProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Turns on auto-select for the third set (the edit popup's), every call
// after the first doing nothing. Its menus leave WM_CONTROLPOINTER to the
// menu's own procedure.
void AutoMenu3On(HWND menu);

// Exported by name from the program, for other programs as well.
//
// AUTOMENUON / AUTOMENU1ON switch the first / second auto-select set on for
// a menu and every submenu it has at the time: the item under the pointer
// is selected as the pointer reaches it, and an item with a submenu opens it
// with its first item selected. A set that is on stays as it is; OFF gives
// the menu and its submenus their own procedure back and does nothing for a
// set that is off. The menus of these two sets answer WM_CONTROLPOINTER with
// the list pointer (pointer resource 852), which the sets load themselves
// the first time they need it, so callers need not hand it in.
//
// GRAB gives a title bar the open-hand pointer (850) while the pointer is
// over it and the closed hand (851) when button 1 or 2 goes down on it; the
// press still reaches the title bar, which moves the window as before.
// Returns the procedure it replaced.
extern "C" {
__attribute__((visibility("default"))) void AUTOMENUON(HWND menu);
__attribute__((visibility("default"))) void AUTOMENUOFF(HWND menu);
__attribute__((visibility("default"))) void AUTOMENU1ON(HWND menu);
__attribute__((visibility("default"))) void AUTOMENU1OFF(HWND menu);
__attribute__((visibility("default"))) PFNWP GRAB(HWND title_bar);
}
