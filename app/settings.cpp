#include "app/settings.h"

#include <cstring>

#include "app/ids.h"
#include "app/popup_items.h"
#include "app/state.h"
#include "playlist/recall.h"
#include "pm/shell.h"

namespace {

constexpr int kRecallEntries = 9;
// A Recall text or a stored path: up to 260 characters and the zero.
constexpr ULONG kValueSize = 261;

constexpr char kRandomKey[] = "Random";
constexpr char kTagInfoKey[] = "Tagdata";
constexpr char kEngineKey[] = "Qapp";
constexpr char kPlaylistKey[] = "Mp3List";

// The Recall positions are stored under their own digit.
void RecallKey(int position, char key[2]) {
  key[0] = static_cast<char>('0' + position);
  key[1] = '\0';
}

}  // namespace

void LoadSettings(HWND window, PCSZ profile_path, PCSZ app_name) {
  HINI ini = PrfOpenProfile(WinQueryAnchorBlock(window), profile_path);
  if (ini == NULLHANDLE) return;

  // Oldest first, each on top, so that "0" ends as the newest. A missing
  // key still takes its place, as an empty text.
  for (int i = kRecallEntries - 1; i >= 0; --i) {
    char key[2];
    RecallKey(i, key);
    char text[kValueSize];
    PrfQueryProfileString(ini, app_name, key, "", text, sizeof text);
    RecallUpdate(text);
  }

  // Only an exact 1 counts: anything else is left to what start-up set.
  if (PrfQueryProfileInt(ini, app_name, kRandomKey, 0) == 1)
    SetPopupItemAttr(kRandomItem, MIA_CHECKED, true);
  if (PrfQueryProfileInt(ini, app_name, kTagInfoKey, 0) == 1)
    SetPopupItemAttr(kTagInfoItem, MIA_CHECKED, true);

  static_assert(sizeof g_app.engine_path == kValueSize);
  static_assert(sizeof g_app.last_playlist_path == kValueSize);
  PrfQueryProfileString(ini, app_name, kEngineKey, "", g_app.engine_path, kValueSize);
  PrfQueryProfileString(ini, app_name, kPlaylistKey, "", g_app.last_playlist_path, kValueSize);

  PrfCloseProfile(ini);
}

void SaveSettings(HWND window, PCSZ profile_path, PCSZ app_name) {
  HINI ini = PrfOpenProfile(WinQueryAnchorBlock(window), profile_path);
  if (ini == NULLHANDLE) return;

  const LONG count = LONGFROMMR(WinSendMsg(g_app.recall_list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  for (int i = 0; i < kRecallEntries; ++i) {
    char key[2];
    RecallKey(i, key);
    char text[kValueSize] = "";
    if (i < count)
      WinSendMsg(g_app.recall_list, LM_QUERYITEMTEXT,
                 MPFROM2LONG(static_cast<ULONG>(i), sizeof text), MPFROMP(text));
    PrfWriteProfileString(ini, app_name, key, text);
  }

  PrfWriteProfileString(ini, app_name, kRandomKey, PopupItemChecked(kRandomItem) ? "1" : "0");
  PrfWriteProfileString(ini, app_name, kTagInfoKey, PopupItemChecked(kTagInfoItem) ? "1" : "0");
  // An empty path is stored as an empty text rather than dropped.
  PrfWriteProfileString(ini, app_name, kEngineKey, g_app.engine_path);
  PrfWriteProfileString(ini, app_name, kPlaylistKey, g_app.last_playlist_path);

  PrfCloseProfile(ini);
}
