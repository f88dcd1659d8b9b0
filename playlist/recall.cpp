#include "playlist/recall.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/popup_items.h"
#include "app/state.h"
#include "engine/play.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/win.h"

namespace {

constexpr LONG kRecallEntries = 9;
// A song text of up to 260 characters and the zero.
constexpr ULONG kSongSize = 261;
// "~9. " and a whole song text.
constexpr ULONG kItemTextSize = kSongSize + 8;
// "~1. " and nothing after it.
constexpr size_t kNumberPartLength = 4;

// Two play threads may start songs at nearly the same moment; their
// updates must not interleave or a song could be listed twice. Only the
// settings load calls from the main thread, before any play thread exists.
std::mutex& UpdateLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void RecallUpdate(PCSZ song) {
  std::lock_guard<std::mutex> hold(UpdateLock());
  for (LONG i = 0; i < kRecallEntries; ++i) {
    const LONG found = LONGFROMMR(WinSendMsg(g_app.recall_list, LM_SEARCHSTRING,
                                             MPFROM2LONG(LSS_CASESENSITIVE, static_cast<ULONG>(i)),
                                             MPFROMP(song)));
    if (found == LIT_NONE) continue;
    WinSendMsg(g_app.recall_list, LM_DELETEITEM, MPFROMLONG(static_cast<ULONG>(found)), nullptr);
  }
  WinSendMsg(g_app.recall_list, LM_INSERTITEM, MPFROMLONG(0), MPFROMP(song));
  for (LONG i = 0; i < kRecallEntries; ++i) {
    char text[kSongSize] = "";
    WinSendMsg(g_app.recall_list, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof text),
               MPFROMP(text));
    char item[kItemTextSize];
    std::snprintf(item, sizeof item, "~%u. %s", static_cast<unsigned>(i + 1), text);
    WinSendMsg(g_app.popup_menu, MM_SETITEMTEXT,
               MPFROMSHORT(static_cast<USHORT>(kRecallFirstItem + i)), MPFROMP(item));
  }
  WinSendMsg(g_app.recall_list, LM_DELETEITEM, MPFROMLONG(kRecallEntries), nullptr);
}

BOOL RecallSong(USHORT item, char* out, size_t size) {
  if (size == 0) return FALSE;
  out[0] = '\0';
  char text[kItemTextSize] = "";
  WinSendMsg(g_app.popup_menu, MM_QUERYITEMTEXT, MPFROM2SHORT(item, sizeof text), MPFROMP(text));
  if (std::strlen(text) <= kNumberPartLength) return FALSE;
  const char* blank = std::strchr(text, ' ');
  if (blank == nullptr) return FALSE;
  const size_t len = std::strlen(blank + 1);
  // A cut song text would name another file.
  if (len >= size) return FALSE;
  std::memcpy(out, blank + 1, len + 1);
  return TRUE;
}

void PlayRecallItem(HWND owner, USHORT item) {
  char song[kSongSize];
  if (!RecallSong(item, song, sizeof song)) return;
  if (IsAvailable(song)) PlayRequest(owner, song, LIT_NONE);
}

void UpdateRecallStates() {
  for (USHORT item = kRecallFirstItem; item <= kRecallLastItem; ++item) {
    char song[kSongSize];
    if (!RecallSong(item, song, sizeof song)) break;
    SetPopupItemAttr(item, MIA_DISABLED, !IsAvailable(song));
  }
}
