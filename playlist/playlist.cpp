#include "playlist/playlist.h"

#include <cstdio>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/state.h"
#include "pm/ctl_listbox.h"
#include "pm/gpi.h"

namespace {

// What the display line reads an entry path into: longer than any path the
// lists hold, so a path is never cut before the existence test.
constexpr ULONG kLinePathSize = 270;
// A display text: 259 characters and the zero.
constexpr ULONG kDisplayTextSize = 260;

LONG Count(HWND list) {
  return LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr));
}

void Insert(HWND list, LONG index, PCSZ text) {
  WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(index)), MPFROMP(text));
}

void Delete(HWND list, LONG index) {
  WinSendMsg(list, LM_DELETEITEM, MPFROMLONG(static_cast<ULONG>(index)), nullptr);
}

void QueryText(HWND list, LONG index, char* out, ULONG size) {
  out[0] = '\0';
  WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(index), size), MPFROMP(out));
}

LONG FirstSelected() {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(
      g_app.playlist_box, LM_QUERYSELECTION, MPFROMLONG(static_cast<ULONG>(LIT_FIRST)), nullptr)));
}

}  // namespace

void ClearPlaylist() {
  WinSendMsg(g_app.playlist_box, LM_DELETEALL, nullptr, nullptr);
  WinSendMsg(g_app.path_list, LM_DELETEALL, nullptr, nullptr);
  WinSendMsg(g_app.display_list, LM_DELETEALL, nullptr, nullptr);
}

void AppendEntry(PCSZ path, PCSZ display_text) {
  Insert(g_app.path_list, LIT_END, path);
  Insert(g_app.display_list, LIT_END, display_text);
  Insert(g_app.playlist_box, LIT_END, "");
}

char* EntryPath(LONG index) {
  const LONG len = static_cast<LONG>(LONGFROMMR(WinSendMsg(
      g_app.path_list, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(static_cast<ULONG>(index)), nullptr)));
  if (len < 0) return nullptr;
  auto* path = static_cast<char*>(ReportingAlloc(static_cast<size_t>(len) + 1));
  if (path == nullptr) return nullptr;
  QueryText(g_app.path_list, index, path, static_cast<ULONG>(len) + 1);
  return path;
}

LONG EntryCount() {
  return Count(g_app.playlist_box);
}

void ReplaceDisplayText(LONG index, PCSZ text) {
  // In place: a delete and an insert would move every later item twice,
  // which a tag scan of a long list pays for each entry.
  WinSendMsg(g_app.display_list, LM_SETITEMTEXT, MPFROMLONG(static_cast<ULONG>(index)),
             MPFROMP(text));
}

void RemoveSelectedEntries() {
  // Bounded by the count: a list that kept reporting a selection it cannot
  // delete must not hang the main window.
  for (LONG left = EntryCount(); left >= 0; --left) {
    const LONG selected = FirstSelected();
    if (selected == LIT_NONE) break;
    Delete(g_app.path_list, selected);
    Delete(g_app.display_list, selected);
    Delete(g_app.playlist_box, selected);
  }
  WinInvalidateRect(g_app.client, nullptr, TRUE);
  char count[kGroupedDigitsSize];
  GroupDigits(EntryCount(), count, sizeof count);
  WinSetWindowText(g_app.status_field[kCountField], count);
}

BOOL DisplayLine(LONG index, char* line, size_t size) {
  char path[kLinePathSize];
  char display[kDisplayTextSize];
  QueryText(g_app.path_list, index, path, sizeof path);
  QueryText(g_app.display_list, index, display, sizeof display);
  // Streams and tag texts are always there; a file name only while its
  // file is.
  const BOOL available = !IsMp3Name(display) || Exists(path);
  std::snprintf(line, size, "%ld. %s", static_cast<long>(index) + 1, display);
  return available;
}

MRESULT DrawPlaylistItem(MPARAM mp2) {
  auto* item = static_cast<POWNERITEM>(PVOIDFROMMP(mp2));
  if (item == nullptr) return MRFROMLONG(FALSE);
  const LONG back = item->fsState != 0 ? CLR_BLUE : CLR_BLACK;
  item->fsState = 0;
  // The number and a whole display text always fit.
  char line[kDisplayTextSize + 16];
  const LONG fore = DisplayLine(item->idItem, line, sizeof line) ? CLR_GREEN : CLR_RED;
  // Left-aligned (DT_LEFT is 0), centred in the row, on its background.
  WinDrawText(item->hps, -1, line, &item->rclItem, fore, back, DT_VCENTER | DT_ERASERECT);
  item->fsStateOld = 0;
  return MRFROMLONG(TRUE);
}

void ShowEntry(LONG index) {
  WinSendMsg(g_app.playlist_box, LM_SETTOPINDEX, MPFROMLONG(static_cast<ULONG>(index)), nullptr);
  WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(index)),
             MPFROMLONG(TRUE));
}

void DeselectAll() {
  // The last round deselects LIT_NONE, which is every item.
  for (LONG left = EntryCount() + 1; left >= 0; --left) {
    const LONG selected = FirstSelected();
    WinSendMsg(g_app.playlist_box, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(selected)),
               MPFROMLONG(FALSE));
    if (selected == LIT_NONE) break;
  }
}
