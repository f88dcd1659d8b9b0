// The main client window: class "Lirvan", the owner of the Playlist box, the
// hidden lists and the popup menu.
#pragma once

#include "pm/os2def.h"

inline constexpr char kMainClass[] = "Lirvan";

// Child window ids.
inline constexpr ULONG kPlaylistBoxId = 701;
inline constexpr ULONG kRecallListId = 702;
inline constexpr ULONG kPathListId = 703;
inline constexpr ULONG kDisplayListId = 704;

// Popup menu items whose marks are settings.
inline constexpr USHORT kRandomItem = 506;
inline constexpr USHORT kTagInfoItem = 505;

// The timer that asks a playing stream for its title, every second.
inline constexpr ULONG kTitlePollTimer = 32765;

MRESULT EXPENTRY MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
