#include "app/commands.h"

#include <cstdint>
#include <cstring>

#include "app/about.h"
#include "app/desktop.h"
#include "app/display.h"
#include "app/find_window.h"
#include "app/helpers.h"
#include "app/ids.h"
#include "app/popup_items.h"
#include "app/random.h"
#include "app/state.h"
#include "engine/engine.h"
#include "engine/play.h"
#include "engine/record.h"
#include "finder/find_songs.h"
#include "playlist/playlist.h"
#include "playlist/playlist_files.h"
#include "playlist/recall.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/dos.h"
#include "pm/win.h"

namespace {

constexpr ULONG kPopupFlags =
    PU_POSITIONONITEM | PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_KEYBOARD;
static_assert(kPopupFlags == 0x247);
constexpr ULONG kRefusedPauseMs = 1000;

void Enable(USHORT item, bool on) {
  SetPopupItemAttr(item, MIA_DISABLED, !on);
}

LONG SelectedEntry() {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(
      g_app.playlist_box, LM_QUERYSELECTION, MPFROMLONG(static_cast<ULONG>(LIT_FIRST)), nullptr)));
}

void Stop() {
  g_app.no_advance = 1;
  char reply[kReplySize] = "";
  EngineCommand(kCmdStop, reply);
  g_app.busy = 0;
  g_app.remove_enable = 1;
  ResetDisplay();
  WinSendMsg(g_app.popup_menu, MM_SETITEMTEXT, MPFROMSHORT(kSaveStreamItem),
             MPFROMP(kSaveStreamText));
  SetPopupItemAttr(kSaveStreamItem, MIA_CHECKED, false);
}

// The next entry of a run, in order or at random. A run in order ends
// when the counter passes the last entry; one at random after n + 1 songs,
// the last of them played with no advance after it.
void PlayNext(HWND client) {
  const LONG n = EntryCount();
  g_app.no_advance = 0;
  int64_t i = g_app.play_counter;
  if (PopupItemChecked(kRandomItem)) {
    // In 64 bits: n * 32767 overflows 32 for lists above 65,537 entries.
    i = static_cast<int64_t>(n) * DrawRandom() / 32767;
    if (i == n) i = n - 1;
  }
  if (g_app.play_counter >= n) {
    g_app.no_advance = 1;
    g_app.play_counter = 0;
  } else {
    g_app.play_counter = g_app.play_counter + 1;
  }
  if (i < 0 || i >= n) return;
  const auto index = static_cast<LONG>(i);
  g_app.item_text[0] = '\0';
  WinSendMsg(g_app.path_list, LM_QUERYITEMTEXT,
             MPFROM2LONG(static_cast<ULONG>(index), sizeof g_app.item_text),
             MPFROMP(g_app.item_text));
  PlayRequest(client, g_app.item_text, index);
}

void ListReady(HWND client) {
  g_app.remove_enable = 1;
  // Before the engine runs the song could not play; start-up asks again
  // once it has finished.
  if (g_app.startup_finished == 0) return;
  if (g_app.pending_song[0] == '\0') return;
  PlayRequest(client, g_app.pending_song, LIT_NONE);
  std::memset(g_app.pending_song, 0, sizeof g_app.pending_song);
}

void ToggleCheck(USHORT item) {
  SetPopupItemAttr(item, MIA_CHECKED, !PopupItemChecked(item));
}

// Enter or a double click: that entry alone, unless something is starting
// or recording, which the busy pointer answers.
void PlayChosen(HWND client) {
  const LONG selected = SelectedEntry();
  if (g_app.busy == 1 || PopupItemChecked(kSaveStreamItem)) {
    WinSetPointer(HWND_DESKTOP, g_app.ptr_busy);
    DosSleep(kRefusedPauseMs);
    return;
  }
  char* path = EntryPath(selected);
  if (path == nullptr) return;
  g_app.no_advance = 1;
  ResetDisplay();
  PlayRequest(client, path, selected);
  ReportingRelease(path);
}

}  // namespace

MRESULT PopupMenu(HWND client) {
  const LONG selected = SelectedEntry();
  UpdateRecallStates();

  if (PopupItemChecked(kSaveStreamItem) || g_app.busy == 1) {
    Enable(kStopItem, true);
    for (USHORT item : {kPlayNextItem, kSaveItem, kSetupItem, kLoadItem, kRecallItem})
      Enable(item, false);
  } else {
    for (USHORT item : {kSetupItem, kLoadItem, kRecallItem}) Enable(item, true);
    const bool entries = EntryCount() > 0;
    Enable(kPlayNextItem, entries);
    Enable(kSaveItem, entries);
    Enable(kRemoveItem, selected != LIT_NONE && g_app.remove_enable != 0);
    Enable(kSaveStreamItem, g_app.stream != 0);
  }

  POINTL pos{};
  WinQueryMsgPos(g_app.hab, &pos);
  WinPopupMenu(HWND_DESKTOP, client, g_app.popup_menu, pos.x, pos.y, kLoadItem, kPopupFlags);
  return MRFROMLONG(TRUE);
}

MRESULT MainCommand(HWND client, MPARAM mp1, MPARAM mp2) {
  const USHORT id = SHORT1FROMMP(mp1);
  if (id >= kRecallFirstItem && id <= kRecallLastItem) {
    PlayRecallItem(g_app.popup_menu, id);
    return 0;
  }
  switch (id) {
    case kVolumeItem:
      OpenVolumeObject(client);
      return 0;
    case kStopItem:
      Stop();
      return 0;
    case kProgramIconItem:
      OfferProgramObject(g_app.program_path, "Lirvan");
      return 0;
    case kTagInfoItem:
    case kRandomItem:
      ToggleCheck(id);
      return 0;
    case kPlayNextItem:
      PlayNext(client);
      return 0;
    case kRemoveItem:
      RemoveSelectedEntries();
      return 0;
    case kSaveItem:
      SavePlaylist(client);
      return 0;
    case kLoadItem:
      // No Remove while the tag scan that follows the load may run.
      g_app.remove_enable = PopupItemChecked(kTagInfoItem) ? 0 : 1;
      LoadPlaylist(client);
      return 0;
    case kFindSongsItem:
      // A Find Songs window already open is only brought forward, with a beep.
      if (!FindProgramWindow(kFindSongsClass, kMainClass, FALSE)) OpenFindSongs(client);
      return 0;
    case kNewMp3Item:
      OpenNewMp3Folder(client);
      return 0;
    case kInfoItem:
      ShowAbout(client);
      return 0;
    case kListReadyCommand:
      ListReady(client);
      return 0;
    case kSaveStreamItem:
      SaveStreamCommand(client);
      return 0;
    default:
      return WinDefWindowProc(client, WM_COMMAND, mp1, mp2);
  }
}

MRESULT MainControl(HWND client, MPARAM mp1, MPARAM /*mp2*/) {
  if (SHORT1FROMMP(mp1) == kPlaylistBoxId && SHORT2FROMMP(mp1) == LN_ENTER) PlayChosen(client);
  return 0;
}
