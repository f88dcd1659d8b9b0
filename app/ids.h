// Every menu item, control, timer, pointer and resource id of the program,
// in one place, so that no two files can disagree about a number.
#pragma once

#include "pm/os2def.h"

inline constexpr char kMainClass[] = "Lirvan";
inline constexpr char kFindSongsClass[] = "Find File";

// Resources.
inline constexpr ULONG kProgramIconId = 10;
inline constexpr ULONG kScanPointerId = 11;  // shown during the tag scan
inline constexpr ULONG kBusyPointerId = 18;
inline constexpr ULONG kOpenHandPointerId = 850;
inline constexpr ULONG kClosedHandPointerId = 851;
inline constexpr ULONG kListPointerId = 852;
inline constexpr ULONG kPopupMenuId = 500;
inline constexpr ULONG kAboutDialogId = 700;

// Children of the main client window.
inline constexpr ULONG kPlaylistBoxId = 701;
inline constexpr ULONG kRecallListId = 702;
inline constexpr ULONG kPathListId = 703;
inline constexpr ULONG kDisplayListId = 704;
inline constexpr ULONG kStatusStripId = 1024;
inline constexpr ULONG kElapsedFieldId = 800;
inline constexpr ULONG kTotalFieldId = 801;
inline constexpr ULONG kCountFieldId = 802;
inline constexpr ULONG kStatusWordFieldId = 803;
inline constexpr ULONG kTitleFieldId = 804;
// g_app.status_field[i] is field kElapsedFieldId + i.
inline constexpr int kElapsedField = 0;
inline constexpr int kTotalField = 1;
inline constexpr int kCountField = 2;
inline constexpr int kStatusWordField = 3;
inline constexpr int kTitleField = 4;

// Popup menu 500.
inline constexpr USHORT kRecallFirstItem = 100;  // 100 to 108
inline constexpr USHORT kRecallLastItem = 108;
inline constexpr USHORT kSetupItem = 501;
inline constexpr USHORT kVolumeItem = 502;
inline constexpr USHORT kStopItem = 503;
inline constexpr USHORT kProgramIconItem = 504;
inline constexpr USHORT kTagInfoItem = 505;
inline constexpr USHORT kRandomItem = 506;
inline constexpr USHORT kPlayNextItem = 507;
inline constexpr USHORT kRemoveItem = 508;
inline constexpr USHORT kSaveItem = 509;
inline constexpr USHORT kLoadItem = 510;
inline constexpr USHORT kRecallItem = 511;
inline constexpr USHORT kFindSongsItem = 512;
inline constexpr USHORT kNewMp3Item = 513;
inline constexpr USHORT kInfoItem = 514;
inline constexpr USHORT kSaveStreamItem = 1999;
// Not a menu item: sent by the tag scan when it ends.
inline constexpr USHORT kListReadyCommand = 814;

// Timers of the main client window.
inline constexpr ULONG kTitlePollTimer = 32765;
inline constexpr ULONG kElapsedTimer = 32766;
inline constexpr ULONG kTimerPeriodMs = 1000;
