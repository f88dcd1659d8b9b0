// The clipboard: text shared with other programs through the display.
//
// One thread of the process has the clipboard open at a time. WinOpenClipbrd
// from another thread waits until the holder closes it, answering messages
// sent to its own windows meanwhile (so a holder that sends to a waiting
// thread cannot deadlock). A thread that ends with the clipboard open closes
// it. Opening again on the holding thread nests: the clipboard closes at the
// matching WinCloseClipbrd.
//
// Data set while open reaches the display when the clipboard closes. An
// emptied clipboard, or one holding empty text, has no text.
#pragma once

#include <cstdint>

#include "pm/os2def.h"

inline constexpr ULONG CF_TEXT = 1;    // zero-terminated text in the system code page
inline constexpr ULONG CF_BITMAP = 2;  // not supported: setting it fails, nothing is there

inline constexpr ULONG CFI_HANDLE = 0x0200;
inline constexpr ULONG CFI_POINTER = 0x0400;

BOOL WinOpenClipbrd(HAB hab);
BOOL WinCloseClipbrd(HAB hab);
// The calls below need the clipboard open on the calling thread; FALSE or 0 otherwise.
BOOL WinEmptyClipbrd(HAB hab);
// CF_TEXT with CFI_POINTER: ulData points to zero-terminated text, which is copied.
BOOL WinSetClipbrdData(HAB hab, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo);
// CF_TEXT: a pointer to the clipboard's text, valid until the clipboard is set,
// emptied or closed; 0 when there is none.
uintptr_t WinQueryClipbrdData(HAB hab, ULONG fmt);
// TRUE and *prgfFmtInfo = CFI_POINTER when text is there.
BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo);
