// The Find Songs window: its creation, its menus and their item states, the
// drive items, the window procedure and the change of directory that the
// search and Save rely on.
#include "finder/find_songs.h"

#include <cstdio>
#include <cstring>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/look.h"
#include "app/state.h"
#include "controls/controls.h"
#include "finder/find_actions.h"
#include "finder/find_search.h"
#include "finder/find_state.h"
#include "finder/id3v1.h"
#include "finder/row_drag.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/dosfile.h"
#include "pm/gpi.h"
#include "pm/mclb.h"
#include "pm/win.h"

// Shared by the window procedure, the menu actions and the search thread, which lowers
// search_threads in it when it ends. StartSearch copies the handles the thread needs into the
// thread's own record.
FindState g_find;

namespace {

constexpr ULONG kFindFrameFlags =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MAXBUTTON;
// The literal is split where a title begins with a hexadecimal digit: in one piece, "\x02Artist"
// would read the A as part of the escape and lose the separator. Album and Comment need the same.
constexpr char kColumnTitles[] =
    "Song\x02Location\x02Size\x02Title\x02"
    "Artist\x02"
    "Album\x02Year\x02Genre\x02"
    "Comment";
// One width for each title, in the same order: Song 20, Location 20, Size 8 and so on to Comment
// 2. The assert checks the count against the widths only, so a new column needs its title added by
// hand.
constexpr ULONG kColumnWidths[] = {20, 20, 8, 10, 10, 5, 5, 5, 2};
constexpr USHORT kColumnCount = 9;
static_assert(sizeof kColumnWidths / sizeof kColumnWidths[0] == kColumnCount);

// The drive buttons of the last window; freed when it goes.
HBITMAP g_drive_bitmaps[kLastDriveNumber + 1];

// Each part must stay within 0 to 255, or it spills into its neighbour. For example 50, 50, 255
// gives 0x3232FF.
ULONG Rgb(ULONG red, ULONG green, ULONG blue) {
  return (red << 16) | (green << 8) | blue;
}

void SetRgb(HWND hwnd, ULONG pp, ULONG red, ULONG green, ULONG blue) {
  ULONG rgb = Rgb(red, green, blue);
  WinSetPresParam(hwnd, pp, sizeof rgb, &rgb);
}

void ShowBusy() {
  WinSetPointer(HWND_DESKTOP, g_app.ptr_busy);
  DosBeep(1750, 100);
}

void ErrorBox(HWND parent, HWND owner, PCSZ text) {
  WinMessageBox(parent, owner, text, "Error", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

// TRUE in the second half of the first parameter makes the menu look through its submenus as well,
// so nested items are found too.
bool ItemChecked(HWND menu, USHORT item) {
  MRESULT r =
      WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE), MPFROMSHORT(MIA_CHECKED));
  return (SHORT1FROMMR(r) & MIA_CHECKED) != 0;
}

// The first half of the last parameter is the mask and the second the new value, so only the bits
// in attr change and the item's other attributes stay.
void SetItemAttr(HWND menu, USHORT item, USHORT attr, bool on) {
  WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(item, TRUE), MPFROM2SHORT(attr, on ? attr : 0));
}

HWND CreateResultsList(HWND client) {
  MCLBINFO info;
  std::memset(&info, 0, sizeof info);
  info.cb = MCLBINFO_SIZE;
  info.pszTitles = kColumnTitles;
  info.clrTitleBack = Rgb(255, 255, 0);
  info.clrTitleFore = Rgb(0, 0, 0);
  info.clrListBack = Rgb(0, 0, 0);
  info.clrListFore = Rgb(0, 255, 0);
  info.pulWidths = kColumnWidths;
  info.cColumns = kColumnCount;
  info.chSeparator = static_cast<UCHAR>(kColumnSeparator);
  // The size of 100 by 100 is only a start: WM_SIZE fits the list to the client area.
  return MCLBCreateWindow(client, client, WS_VISIBLE | LS_HORZSCROLL | MCLBS_EXTENDEDSEL, 0, 0, 100,
                          100, HWND_TOP, kResultsListId, &info);
}

// Puts one button per drive on the action bar and the same item in the popup menu's drive submenu.
// Both menus must be loaded already. The drive number n serves as the item's id and as the
// bitmap's resource id, and Command later turns the id back into the drive.
void AddDriveItems(HWND owner, LONG menu_height) {
  MENUITEM drive_menu{};
  WinSendMsg(g_find.popup_menu, MM_QUERYITEM, MPFROM2SHORT(kFindDriveItem, TRUE), &drive_menu);
  ULONG disk = 0, map = 0;
  DosQueryCurrentDisk(&disk, &map);
  SHORT position = 0;
  // Bit n - 1 of the map stands for drive n: C: is 3, so its mask is 4. Position counts only the
  // drives added, so skipped ones leave no gap in the bar.
  for (USHORT n = kFirstDriveNumber; n <= kLastDriveNumber; ++n) {
    // Floppy drives are never searched.
    if ((map & (1UL << (n - 1))) == 0 || n == 1 || n == 2) continue;
    HPS hps = WinGetPS(owner);
    HBITMAP bitmap = GpiLoadBitmap(hps, NULLHANDLE, n, menu_height, menu_height);
    WinReleasePS(hps);
    // A bitmap left in this slot by an earlier fill is deleted before its handle is overwritten,
    // or it would leak.
    if (g_drive_bitmaps[n] != 0) GpiDeleteBitmap(g_drive_bitmaps[n]);
    g_drive_bitmaps[n] = bitmap;
    MENUITEM item{};
    item.iPosition = position++;
    item.afStyle = MIS_BITMAP;
    item.id = n;
    item.hItem = bitmap;
    WinSendMsg(g_find.action_bar, MM_INSERTITEM, &item, nullptr);
    item.iPosition = MIT_END;
    WinSendMsg(drive_menu.hwndSubMenu, MM_INSERTITEM, &item, nullptr);
  }
}

void ReleaseDriveBitmaps() {
  // Zeroing each slot keeps a second call, or the next AddDriveItems, from deleting the same
  // bitmap twice.
  for (HBITMAP& b : g_drive_bitmaps) {
    if (b != 0) GpiDeleteBitmap(b);
    b = 0;
  }
}

void ToggleTagdata() {
  // The two items are read as one state and then both set to its opposite, so they agree
  // afterwards even if they differed before.
  const bool set = TagdataChecked();
  SetFindItemAttr(kFindTagdataItem, kFindBarTagdataItem, MIA_CHECKED, !set);
  WinSendMsg(g_find.popup_menu, MM_SETITEMTEXT, MPFROMSHORT(kFindTagdataItem),
             const_cast<char*>("~Tagdata"));
  WinSendMsg(g_find.action_bar, MM_SETITEMTEXT, MPFROMSHORT(kFindBarTagdataItem),
             const_cast<char*>("~Tagdata"));
}

void DriveCommand(HWND client, USHORT id) {
  WinSetPointer(HWND_DESKTOP, g_app.ptr_scan);
  RECTL bar;
  WinQueryWindowRect(g_find.action_bar, &bar);
  WinInvalidateRect(g_find.action_bar, &bar, FALSE);
  // The item id is the drive number: 3 gives 'A' + 3 - 1 = 'C', and the root becomes "C:\", which
  // with its terminator just fills the four bytes.
  const char letter = static_cast<char>('A' + id - 1);
  char root[4];
  std::snprintf(root, sizeof root, "%c:\\", letter);
  // SaveResults builds its proposed file name from this letter.
  std::snprintf(g_find.drive_letter, sizeof g_find.drive_letter, "%c", letter);
  // A drive without its medium: nothing at all.
  if (!Exists(root)) return;
  if (DosSetDefaultDisk(id) != NO_ERROR) {
    ErrorBox(HWND_DESKTOP, client, "ERROR_INVALID_DRIVE");
    return;
  }
  StartSearch(client, root);
}

// While a search runs, each command brings the busy pointer and the beep, but only drive commands
// are dropped; the others still reach the switch. They must, because the search's own completion
// command arrives with the flag still set.
MRESULT Command(HWND client, USHORT id) {
  if (g_find.search_running != 0) {
    ShowBusy();
    if (id >= kFirstDriveNumber && id <= kLastDriveNumber) return nullptr;
  } else if (id >= kFirstDriveNumber && id <= kLastDriveNumber) {
    DriveCommand(client, id);
    return nullptr;
  }
  switch (id) {
    case kFindTagdataItem:
    case kFindBarTagdataItem:
      ToggleTagdata();
      break;
    case kFindSaveItem:
    case kFindBarSaveItem:
      // Save proposes a name without a directory, such as "C.lst", and the search has moved the
      // current directory to the drive's root, so it is brought back to the start directory first.
      ChangeDirectory(g_find.start_dir);
      SaveResults(client);
      break;
    case kFindRemoveItem:
    case kFindBarRemoveItem:
      RemoveSelectedRows(g_find.results_list);
      break;
    case kSearchCompleteCommand:
      WinMessageBox(HWND_DESKTOP, client, "Search Complete.", "Information", 0,
                    MB_OK | MB_INFORMATION | MB_MOVEABLE);
      // Cleared only after the box has been answered; until then a drive command or a close still
      // counts as coming during a search.
      g_find.search_running = 0;
      break;
    default:
      break;
  }
  return nullptr;
}

// Sets the item states just before a menu shows. Other menus, such as the system menu, are left
// alone.
void InitMenu(HWND menu, USHORT menu_id) {
  if (menu != g_find.popup_menu && menu != g_find.action_bar && menu_id != kFindOptionsItem) return;
  const bool running = g_find.search_running != 0;
  SetFindItemAttr(kFindTagdataItem, kFindBarTagdataItem, MIA_DISABLED, running);
  const LONG rows =
      LONGFROMMR(WinSendMsg(g_find.results_list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  const bool offer = rows > 0 && !running;
  SetFindItemAttr(kFindSaveItem, kFindBarSaveItem, MIA_DISABLED, !offer);
  SetFindItemAttr(kFindRemoveItem, kFindBarRemoveItem, MIA_DISABLED, !offer);
  const LONG selected = LONGFROMMR(WinSendMsg(g_find.results_list, LM_QUERYSELECTION,
                                              MPFROMLONG(static_cast<ULONG>(LIT_FIRST)), nullptr));
  // Narrows the state just set: with five rows and none selected, Save is offered but Remove is
  // not.
  if (selected == LIT_NONE || running)
    SetFindItemAttr(kFindRemoveItem, kFindBarRemoveItem, MIA_DISABLED, true);
}

MRESULT Control(HWND client, MPARAM mp1, MPARAM mp2) {
  if (SHORT1FROMMP(mp1) != kResultsListId) return nullptr;
  switch (SHORT2FROMMP(mp1)) {
    case kRowMenuNotify: {
      POINTL at{};
      // The message position is in screen coordinates, which suits the popup because its parent is
      // the desktop.
      WinQueryMsgPos(WinQueryAnchorBlock(client), &at);
      WinPopupMenu(
          HWND_DESKTOP, client, g_find.popup_menu, at.x, at.y, kFindTagdataItem,
          PU_POSITIONONITEM | PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD);
      return reinterpret_cast<MRESULT>(TRUE);
    }
    case kDropQueryNotify:
      // Rows move only within their own list.
      return reinterpret_cast<MRESULT>(HWNDFROMMP(mp2) == g_find.results_list ? 1 : 0);
    default:
      return nullptr;
  }
}

MRESULT EXPENTRY FindWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      g_find.client = hwnd;
      g_find.results_list = CreateResultsList(hwnd);
      // The list is made while the client is being created, so its handle is set before
      // WinCreateStdWindow returns to CreateFindSongs.
      if (g_find.results_list != 0) EnableRowDrag(g_find.results_list, NULLHANDLE);
      return nullptr;
    case WM_SIZE: {
      SWP swp{};
      swp.fl = SWP_MOVE | SWP_SIZE;
      swp.hwnd = g_find.results_list;
      swp.cx = SHORT1FROMMP(mp2);
      swp.cy = SHORT2FROMMP(mp2);
      // The handle is zero when the list could not be created, and then there is nothing to size.
      if (swp.hwnd != 0) WinSetMultWindowPos(WinQueryAnchorBlock(hwnd), &swp, 1);
      return nullptr;
    }
    case WM_COMMAND:
      return Command(hwnd, SHORT1FROMMP(mp1));
    case WM_INITMENU:
      InitMenu(HWNDFROMMP(mp2), SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CONTROL:
      return Control(hwnd, mp1, mp2);
    case WM_CLOSE:
      // Closing is refused during a search, because the thread still sends rows to the list and
      // text to the title bar. Otherwise the parent frame is destroyed, and the client goes with
      // it.
      if (g_find.search_running != 0) {
        ShowBusy();
      } else {
        WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
      }
      return nullptr;
    case WM_DESTROY:
      // The window's handles die with it; a stale one must fail, not reach a
      // later window that got the same number.
      g_find.frame = g_find.client = g_find.popup_menu = g_find.action_bar = 0;
      g_find.results_list = 0;
      ReleaseDriveBitmaps();
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

// One checked item of the pair is enough. StartSearch reads this once and stores it in the search
// record, so a later toggle does not affect a running search.
bool TagdataChecked() {
  return ItemChecked(g_find.popup_menu, kFindTagdataItem) ||
         ItemChecked(g_find.action_bar, kFindBarTagdataItem);
}

void SetFindItemAttr(USHORT popup_item, USHORT bar_item, USHORT attr, bool on) {
  SetItemAttr(g_find.popup_menu, popup_item, attr, on);
  SetItemAttr(g_find.action_bar, bar_item, attr, on);
}

// Builds the window in a fixed order: start directory, class and frame, menus, drive items, size
// and position, colours, and only then shows it. FALSE means that no frame was created.
BOOL CreateFindSongs(HWND owner, PCSZ title, PCSZ start_dir) {
  // The length is bounded by the buffer, so a result equal to its size means that no terminator
  // was found within it. A shorter text is copied with its terminator.
  const size_t len = strnlen(start_dir, sizeof g_find.start_dir);
  // A cut directory would be another one: none is better.
  if (len >= sizeof g_find.start_dir) {
    g_find.start_dir[0] = '\0';
  } else {
    std::memcpy(g_find.start_dir, start_dir, len + 1);
    // "C:\MP3\" is kept as "C:\MP3".
    if (len > 0 && g_find.start_dir[len - 1] == '\\') g_find.start_dir[len - 1] = '\0';
  }
  HAB hab = WinQueryAnchorBlock(owner);
  WinRegisterClass(hab, kFindSongsClass, FindWndProc, CS_SIZEREDRAW | CS_SAVEBITS, 0);
  ULONG flags = kFindFrameFlags;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kFindSongsClass, title, 0, NULLHANDLE,
                                  kFindActionBarId, &client);
  if (frame == 0) return FALSE;
  g_find.frame = frame;
  GRAB(WinWindowFromID(frame, FID_TITLEBAR));

  const LONG menu_height = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
  const LONG screen_width = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  const LONG screen_height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);

  g_find.popup_menu = WinLoadMenu(frame, NULLHANDLE, kFindPopupMenuId);
  AUTOMENU1ON(g_find.popup_menu);
  g_find.action_bar = WinLoadMenu(frame, NULLHANDLE, kFindActionBarId);
  const ULONG style = WinQueryWindowULong(g_find.action_bar, QWL_STYLE);
  WinSetWindowULong(g_find.action_bar, QWL_STYLE, style | MS_ACTIONBAR | MS_TITLEBUTTON);

  AddDriveItems(owner, menu_height);

  HWND sys_menu = WinWindowFromID(frame, FID_SYSMENU);
  WinSendMsg(sys_menu, MM_DELETEITEM, MPFROM2SHORT(SC_MINIMIZE, TRUE), nullptr);
  WinSendMsg(sys_menu, MM_DELETEITEM, MPFROM2SHORT(SC_HIDE, TRUE), nullptr);

  SWP swp{};
  swp.hwnd = frame;
  swp.fl = SWP_SIZE;
  // Two thirds of the screen: a width of 1024 gives 682.
  swp.cx = (2 * screen_width) / 3;
  swp.cy = (2 * screen_height) / 3;
  WinSetMultWindowPos(hab, &swp, 1);
  RECTL desktop;
  WinQueryWindowRect(HWND_DESKTOP, &desktop);
  swp.fl = SWP_MOVE;
  // The size fields still hold their values although this call only moves, so they serve for
  // centring: (1024 - 682) / 2 puts the left edge at 171.
  swp.x = (desktop.xRight - desktop.xLeft - swp.cx) / 2;
  swp.y = (desktop.yTop - desktop.yBottom - swp.cy) / 2;
  WinSetMultWindowPos(hab, &swp, 1);

  for (HWND menu : {g_find.popup_menu, g_find.action_bar}) {
    SetRgb(menu, PP_MENUBACKGROUNDCOLOR, 204, 204, 204);
    SetRgb(menu, PP_MENUDISABLEDBGNDCOLOR, 204, 204, 204);
  }
  for (HWND menu : {g_find.popup_menu, g_find.action_bar})
    SetRgb(menu, PP_MENUDISABLEDFGNDCOLOR, 255, 0, 0);
  SetRgb(g_find.results_list, PP_BACKGROUNDCOLOR, 0, 0, 0);
  SetRgb(g_find.results_list, PP_FOREGROUNDCOLOR, 0, 255, 0);
  SetRgb(g_find.results_list, PP_HILITEFOREGROUNDCOLOR, 255, 255, 255);
  SetRgb(g_find.results_list, PP_HILITEBACKGROUNDCOLOR, 50, 50, 255);
  ApplyProgramFont(g_find.results_list);
  ApplyProgramFont(g_find.popup_menu);

  WinShowWindow(frame, TRUE);
  WinSetFocus(HWND_DESKTOP, frame);
  return TRUE;
}

void OpenFindSongs(HWND client) {
  CreateFindSongs(client, "C:\\*.mp3", g_app.program_dir);
}

// Changes the drive as well when path names one. An empty path changes nothing and succeeds, which
// is what a start directory too long to keep leads to.
BOOL ChangeDirectory(PCSZ path) {
  if (path[0] != '\0' && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    // Drive numbers start at 1 for A, so "c:" is raised to 'C' and gives 3. The drive must change
    // first, because the directory is then passed without its letter and applies to the default
    // drive.
    if (DosSetDefaultDisk(static_cast<ULONG>(letter - 'A' + 1)) != NO_ERROR) {
      ErrorBox(HWND_DESKTOP, HWND_DESKTOP, "DosSetDefaultDisk error FFC1.");
      return FALSE;
    }
    // "C:" alone changes only the drive; "C:\MP3" goes on to set "\MP3". If that fails, the new
    // default drive stays in force.
    if (std::strlen(path) > 2 && DosSetCurrentDir(path + 2) != NO_ERROR) {
      ErrorBox(HWND_DESKTOP, HWND_DESKTOP, "DosSetCurrentDir error FFC1.");
      return FALSE;
    }
    return TRUE;
  }
  if (path[0] != '\0' && DosSetCurrentDir(path) != NO_ERROR) {
    ErrorBox(HWND_DESKTOP, HWND_DESKTOP, "DosSetCurrentDir error FFC2.");
    return FALSE;
  }
  return TRUE;
}
