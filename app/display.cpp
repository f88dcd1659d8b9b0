#include "app/display.h"

#include <cstring>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/state.h"
#include "pm/win.h"

namespace {

constexpr char kIdleTitle[] = "Lirvan";
constexpr char kIdleTime[] = "00:00";

// The window list shows at most this many bytes of a title.
constexpr size_t kSwitchTitleMax = 63;

}  // namespace

void ResetDisplay() {
  WinStopTimer(g_app.hab, g_app.client, kElapsedTimer);
  StoreSharedText(g_app.elapsed_text, kIdleTime);
  WinSetWindowText(g_app.status_field[kElapsedField], kIdleTime);
  StoreSharedText(g_app.total_time_text, kIdleTime);
  WinSetWindowText(g_app.status_field[kTotalField], kIdleTime);
  WinSetWindowText(g_app.frame, kIdleTitle);
  WinSetWindowText(g_app.status_field[kStatusWordField], "");
  WinSetWindowText(g_app.status_field[kTitleField], "");
  UpdateSwitchTitle("");
  g_app.stream = 0;
}

void UpdateSwitchTitle(PCSZ text) {
  if (text == nullptr) text = "";
  // The entry is read and written back whole; play threads and the main
  // thread both come here, so the shared copy changes only under the lock.
  HSWITCH handle = WinQuerySwitchHandle(g_app.frame, 0);
  SWCNTRL entry{};
  if (handle != NULLHANDLE) WinQuerySwitchEntry(handle, &entry);

  char name[kPathSize];
  PCSZ title = text;
  if (IsMp3Name(text) && PathName(text, name, sizeof name)) title = name;
  const size_t len = Utf8FitLength(title, kSwitchTitleMax);
  static_assert(sizeof entry.szSwtitle > kSwitchTitleMax);
  std::memcpy(entry.szSwtitle, title, len);
  entry.szSwtitle[len] = '\0';

  if (handle != NULLHANDLE) WinChangeSwitchEntry(handle, &entry);
  std::lock_guard<std::mutex> hold(SharedTextLock());
  g_app.switch_handle = handle;
  g_app.switch_entry = entry;
}
