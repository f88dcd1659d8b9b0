#include "engine/record.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/popup_items.h"
#include "app/state.h"
#include "engine/engine.h"
#include "engine/play_threads.h"
#include "pm/ctl_menu.h"
#include "pm/dos.h"
#include "pm/win.h"

namespace {

constexpr char kRecordDir[] = "newmp3\\";
constexpr char kRecordExt[] = ".mp3";
constexpr char kNoName[] = "Dud";
// Backslash, slash, colon, asterisk, question mark, double quote, less-than,
// greater-than and vertical bar: what no file name can hold.
constexpr char kNotInNames[] = "\\/:*?\"<>|";
constexpr ULONG kEnginePause = 10;
constexpr size_t kMaxPath = kPathSize - 1;

// Whether the box about a drive that cannot be queried is up. Its loop goes
// on polling the title, and every new title starts a file and tests the
// space again: without this each would open one more box inside the last.
std::atomic<bool> g_drive_box_up{false};

void SetSaveStreamItem(bool on) {
  WinSendMsg(g_app.popup_menu, MM_SETITEMTEXT, MPFROMSHORT(kSaveStreamItem),
             MPFROMP(on ? kStopStreamText : kSaveStreamText));
  SetPopupItemAttr(kSaveStreamItem, MIA_CHECKED, on);
}

void EndWriting() {
  char reply[kReplySize] = "";
  EngineCommand(kCmdWriteToDiskOff, reply);
}

}  // namespace

BOOL RecordingPath(PCSZ program_dir, PCSZ title, char* out, size_t size) {
  if (out == nullptr || size == 0) return FALSE;
  out[0] = '\0';
  char name[kTextSize];
  const size_t title_len = Utf8FitLength(title != nullptr ? title : "", sizeof name - 1);
  std::memcpy(name, title != nullptr ? title : "", title_len);
  name[title_len] = '\0';
  RemoveChars(name, kNotInNames);
  if (name[0] == '\0') std::strcpy(name, kNoName);

  const size_t dir_len = std::strlen(program_dir != nullptr ? program_dir : "");
  // Without the program's directory a bare "newmp3\" would land wherever
  // the engine happens to be.
  if (dir_len == 0) return FALSE;
  const size_t fixed = dir_len + sizeof kRecordDir - 1 + sizeof kRecordExt - 1;
  const size_t limit = size - 1 < kMaxPath ? size - 1 : kMaxPath;
  // The directory and the extension are never cut: only the title gives way.
  if (fixed >= limit) return FALSE;
  const size_t name_len = Utf8FitLength(name, limit - fixed);
  if (name_len == 0) return FALSE;
  char* at = out;
  std::memcpy(at, program_dir, dir_len);
  at += dir_len;
  std::memcpy(at, kRecordDir, sizeof kRecordDir - 1);
  at += sizeof kRecordDir - 1;
  std::memcpy(at, name, name_len);
  at += name_len;
  std::memcpy(at, kRecordExt, sizeof kRecordExt);
  return TRUE;
}

unsigned long long FreeMegabytes(const FSALLOCATE& fs) {
  // units (32 bits) x bytes per unit (48 bits) needs 80 bits: split the
  // bytes per unit at the megabyte so each product fits in 64.
  const unsigned long long unit_bytes = static_cast<unsigned long long>(fs.cSectorUnit) *
                                        static_cast<unsigned long long>(fs.cbSector);
  const unsigned long long units = fs.cUnitAvail;
  constexpr unsigned kMbShift = 20;
  constexpr unsigned long long kMbMask = (1ull << kMbShift) - 1;
  return units * (unit_bytes >> kMbShift) + ((units * (unit_bytes & kMbMask)) >> kMbShift);
}

BOOL ChangeDriveDir(PCSZ path) {
  if (path == nullptr) path = "";
  APIRET rc = NO_ERROR;
  if (path[0] != '\0' && path[1] == ':') {
    const int letter = std::toupper(static_cast<unsigned char>(path[0]));
    // Only a letter names a drive; anything else would count from A as well.
    rc = (letter >= 'A' && letter <= 'Z') ? DosSetDefaultDisk(static_cast<ULONG>(letter - 'A' + 1))
                                          : ERROR_INVALID_DRIVE;
    if (path[2] != '\0') DosSetCurrentDir(path + 2);
  } else if (path[0] != '\0') {
    DosSetCurrentDir(path);
  }
  if (rc != NO_ERROR) {
    PlayErrorBox(HWND_DESKTOP, "DosSetDefaultDisk error.");
    return FALSE;
  }
  return TRUE;
}

bool LowSpace(HWND owner, unsigned long long limit_mb) {
  ChangeDriveDir(g_app.program_dir);
  ULONG disk = 0;
  ULONG map = 0;
  DosQueryCurrentDisk(&disk, &map);
  FSALLOCATE fs{};
  if (DosQueryFSInfo(disk, FSIL_ALLOC, &fs, sizeof fs) != NO_ERROR) {
    if (!g_drive_box_up.exchange(true)) {
      PlayErrorBox(owner, "Drive access error.");
      g_drive_box_up.store(false);
    }
    return false;
  }
  // The numbers compared, not their texts: "9" is below "10" too.
  return FreeMegabytes(fs) < limit_mb;
}

bool StartRecording(HWND hwnd) {
  g_app.busy = 1;
  DosSleep(kEnginePause);
  // A file still being written is closed first.
  EndWriting();

  char title[kTextSize];
  LoadSharedText(g_app.current_title, title);
  char command[sizeof kCmdWriteToDisk + kPathSize];
  std::strcpy(command, kCmdWriteToDisk);
  const bool named =
      RecordingPath(g_app.program_dir, title, command + sizeof kCmdWriteToDisk - 1, kPathSize);

  WinSetWindowText(g_app.status_field[kStatusWordField], kSavingText);
  DosSleep(kEnginePause);
  // Without a path that fits, nothing is written rather than some other file.
  if (named) {
    char reply[kReplySize] = "";
    EngineCommand(command, reply);
  }
  DosSleep(kEnginePause);

  if (LowSpace(g_app.client, kLowSpaceLimitMb)) {
    EndWriting();
    // The posted Stop comes after Save Stream has set its item, and so
    // leaves it unchecked.
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(kStopItem), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(kStopItem), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    PlayErrorBox(hwnd, "Low Disk Space");
    g_app.busy = 0;
    return false;
  }
  g_app.busy = 0;
  return true;
}

void SaveStreamCommand(HWND client) {
  if (PopupItemChecked(kSaveStreamItem)) {
    WinSetWindowText(g_app.status_field[kStatusWordField], "");
    EndWriting();
    WinInvalidateRect(client, nullptr, TRUE);
    SetSaveStreamItem(false);
    return;
  }
  // Silence or an empty answer keeps the title known so far.
  char reply[kReplySize] = "";
  EngineCommand(kCmdId3Track, reply);
  if (reply[0] != '\0') {
    reply[Utf8FitLength(reply, kTextSize - 1)] = '\0';
    StoreSharedText(g_app.current_title, reply);
  }
  const bool recording = StartRecording(client);
  WinInvalidateRect(client, nullptr, TRUE);
  // The box about a full disk lets the posted Stop run before this point:
  // the item must not be checked again behind it.
  if (recording) SetSaveStreamItem(true);
}
