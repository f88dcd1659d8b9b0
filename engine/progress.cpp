#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/display.h"
#include "app/helpers.h"
#include "app/ids.h"
#include "app/popup_items.h"
#include "app/state.h"
#include "engine/engine.h"
#include "engine/play.h"
#include "engine/play_threads.h"
#include "engine/record.h"
#include "pm/win.h"

void FormatElapsed(unsigned seconds, char (&out)[kTimeTextSize]) {
  std::snprintf(out, sizeof out, "%02u:%02u", seconds / 60, seconds % 60);
}

long TimeNumber(PCSZ time_text) {
  char digits[kTimeTextSize];
  std::snprintf(digits, sizeof digits, "%s", time_text != nullptr ? time_text : "");
  RemoveChars(digits, ":");
  return std::strtol(digits, nullptr, 10);
}

bool IsNewTitle(PCSZ reply, PCSZ shown) {
  for (size_t i = 0;; ++i) {
    const auto a = static_cast<unsigned char>(reply[i]);
    const auto b = static_cast<unsigned char>(shown[i]);
    if (std::tolower(a) != std::tolower(b)) return true;
    if (a == '\0') return false;
  }
}

void ElapsedTimerTick() {
  // The count is unsigned: it runs on past any total it never meets.
  const auto seconds = static_cast<unsigned>(++g_app.elapsed_seconds);
  char elapsed[kTimeTextSize];
  FormatElapsed(seconds, elapsed);
  StoreSharedText(g_app.elapsed_text, elapsed);
  WinSetWindowText(g_app.status_field[kElapsedField], elapsed);

  char total[kTimeTextSize];
  LoadSharedText(g_app.total_time_text, total);
  // Only the numbers count, so "3:25" is reached at "03:25" as well.
  if (TimeNumber(total) != TimeNumber(elapsed)) return;
  ResetDisplay();
  if (g_app.no_advance == 0)
    WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kPlayNextItem), MPVOID);
}

void TitlePollTick() {
  if (g_app.stream == 0) return;
  char reply[kReplySize];
  AskEngine(kCmdId3Track, reply);
  // What is kept of a long title is what is compared, or a long title
  // would count as new on every poll.
  reply[Utf8FitLength(reply, kTextSize - 1)] = '\0';

  char shown[kTextSize];
  LoadSharedText(g_app.current_title, shown);
  if (!IsNewTitle(reply, shown)) return;
  StoreSharedText(g_app.current_title, reply);
  WinSetWindowText(g_app.status_field[kTitleField], reply);
  UpdateSwitchTitle(reply);
  // Each title goes to a file of its own.
  if (PopupItemChecked(kSaveStreamItem)) StartRecording(g_app.client);
}
