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

// The Find Songs window.
inline constexpr ULONG kFindPopupMenuId = 100;   // popup menu of the results list
inline constexpr ULONG kFindActionBarId = 110;   // the frame's action bar
inline constexpr USHORT kFindTagdataItem = 101;  // in the popup menu
inline constexpr USHORT kFindDriveItem = 102;    // submenu of the drive items
inline constexpr USHORT kFindSaveItem = 103;
inline constexpr USHORT kFindRemoveItem = 105;
inline constexpr USHORT kFindOptionsItem = 111;  // in the action bar
inline constexpr USHORT kFindBarTagdataItem = 112;
inline constexpr USHORT kFindBarSaveItem = 113;
inline constexpr USHORT kFindBarRemoveItem = 115;
// Drive items carry the drive number: 1 = A:, 3 = C:, 26 = Z:; bitmap n is drive n's button.
inline constexpr USHORT kFirstDriveNumber = 1;
inline constexpr USHORT kLastDriveNumber = 26;
// Not a menu item: posted by the FindFiles thread when the search ends.
inline constexpr USHORT kSearchCompleteCommand = 120;
inline constexpr USHORT kResultsListId = 1948;
// The row drag: its notifications to the list's owner, pointers and scroll timer.
inline constexpr USHORT kRowMenuNotify = 990;
inline constexpr USHORT kDropQueryNotify = 991;
inline constexpr ULONG kDropHerePointerId = 9000;
inline constexpr ULONG kNoDropPointerId = 9002;
inline constexpr ULONG kScrollUpPointerId = 9003;
inline constexpr ULONG kScrollDownPointerId = 9004;
inline constexpr ULONG kDragScrollTimer = 32766;
