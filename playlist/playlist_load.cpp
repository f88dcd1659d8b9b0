// The Load command, the reload at start-up, and the read file thread that
// fills the playlist and then relabels it from the songs' tags.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/popup_items.h"
#include "app/state.h"
#include "controls/filedlg_hook.h"
#include "engine/play.h"
#include "playlist/playlist.h"
#include "playlist/playlist_files.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/filedlg.h"
#include "pm/win.h"

namespace {

constexpr ULONG kReadThreadStack = 32768;
// Repaint once the first page or so of tag texts is in.
constexpr LONG kFirstRepaintEntry = 30;
constexpr char kListPattern[] = "*.lst";

// The thread's argument, which it owns and frees.
struct LoadRecord {
  char path[kLongPathSize];
  uint32_t generation;
};

// Held by a read file thread from the moment it empties the playlist to the
// end of its tag scan, so that two loads never work on the playlist at once.
// The main thread never takes it.
std::mutex g_playlist_use;
// Counts up with every load started; a tag scan whose load is no longer the
// latest stops at its next entry.
std::atomic<uint32_t> g_latest_load{0};
std::atomic<int32_t> g_loads_running{0};

void ShowNumber(int field, long long number) {
  char text[kGroupedDigitsSize];
  GroupDigits(number, text, sizeof text);
  WinSetWindowText(g_app.status_field[field], text);
}

bool Superseded(uint32_t generation) {
  return g_app.scan_stop != 0 || g_latest_load.load() != generation;
}

struct Filling {
  long count;
};

void TakeLine(PCSZ line, void* context) {
  auto* filling = static_cast<Filling*>(context);
  char display[kPathSize];
  EntryDisplayText(line, display, sizeof display);
  AppendEntry(line, display);
  ShowNumber(kCountField, ++filling->count);
  if (g_app.stream != 0) DosSleep(1);
}

void TagScan(uint32_t generation) {
  g_app.scan_stop = 0;
  WinSetPointer(HWND_DESKTOP, g_app.ptr_scan);
  const LONG count = LONGFROMMR(WinSendMsg(g_app.path_list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  for (LONG i = 0; i < count; ++i) {
    if (!PopupItemChecked(kSaveStreamItem))
      ShowNumber(kStatusWordField, static_cast<long long>(i) + 1);
    char* path = EntryPath(i);
    if (path != nullptr && IsMp3Name(path)) {
      if (i == kFirstRepaintEntry) WinInvalidateRect(g_app.client, nullptr, TRUE);
      char text[kPathSize];
      if (TagText(path, text, sizeof text)) ReplaceDisplayText(i, text);
    }
    ReportingRelease(path);
    if (g_app.stream != 0) DosSleep(1);
    if (Superseded(generation)) break;
  }
  // Only our own request is lowered: a newer load's stays for the scan that
  // may still be ahead of it.
  if (g_latest_load.load() == generation) g_app.scan_stop = 0;
}

void ListReady() {
  WinSendMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kListReadyCommand),
             MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

void ReadFileThread(void* arg) {
  auto* record = static_cast<LoadRecord*>(arg);
  HAB hab = WinInitialize(0);
  HMQ hmq = hab != NULLHANDLE ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;

  CRTFILE* f = crt_fopen(record->path, "r");
  if (f == nullptr) {
    ListErrorBox(g_app.client, "Failed to open file.");
    g_app.busy = 0;
  } else {
    // Waits here, in this thread, for an earlier load's scan to end.
    std::lock_guard<std::mutex> hold(g_playlist_use);
    ClearPlaylist();
    WinInvalidateRect(g_app.client, nullptr, TRUE);
    WinSetWindowText(g_app.status_field[kCountField], "0");
    WinSetWindowText(g_app.status_field[kStatusWordField], "0");
    g_app.busy = 1;
    Filling filling{0};
    ReadListLines(f, IsM3uName(record->path), TakeLine, &filling);
    crt_fclose(f);
    g_app.busy = 0;
    if (PopupItemChecked(kTagInfoItem) && g_latest_load.load() == record->generation)
      TagScan(record->generation);
  }
  // Sent after every load, scanned or not, failed or not: it gives Remove
  // back and plays the song named on the command line, which would
  // otherwise wait for a scan that never comes.
  ListReady();
  WinInvalidateRect(g_app.client, nullptr, TRUE);

  if (hmq != NULLHANDLE) WinDestroyMsgQueue(hmq);
  if (hab != NULLHANDLE) WinTerminate(hab);
  delete record;
  --g_loads_running;
  --g_app.worker_threads;
}

// Starts the read file thread for path. remember: Load's own load, which
// becomes the last playlist.
BOOL StartLoad(HWND owner, PCSZ path, bool remember) {
  // A cut path would load some other file.
  const size_t len = std::strlen(path);
  if (len >= sizeof LoadRecord::path) {
    ListErrorBox(owner, "Failed to open file.");
    return FALSE;
  }
  auto* record = new (std::nothrow) LoadRecord();
  if (record == nullptr) {
    ListErrorBox(owner, "Out of Memory !");
    return FALSE;
  }
  g_app.scan_stop = 1;
  record->generation = ++g_latest_load;
  if (remember) std::memcpy(g_app.last_playlist_path, path, len + 1);
  std::memcpy(record->path, path, len + 1);

  // Counted before it runs, so whoever waits for the counts to reach 0
  // never sees them there while the thread is on its way.
  ++g_app.worker_threads;
  ++g_loads_running;
  TID tid = 0;
  if (DosCreateThread(&tid, ReadFileThread, record, 0, kReadThreadStack) != NO_ERROR) {
    --g_loads_running;
    --g_app.worker_threads;
    delete record;
    ListErrorBox(owner, "Error start read file thread.");
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void FillListDialog(FILEDLG& fd, ULONG flags, PCSZ title, PCSZ ok_text) {
  std::memset(&fd, 0, sizeof fd);
  fd.cbSize = FILEDLG_CB_ORIGINAL;
  fd.fl = flags;
  fd.pszTitle = const_cast<PSZ>(title);
  fd.pszOKButton = const_cast<PSZ>(ok_text);
  fd.pfnDlgProc = FileDlgHookProc;
  const size_t dir = strnlen(g_app.program_dir, sizeof g_app.program_dir);
  if (dir + sizeof kListPattern <= sizeof fd.szFullFile) {
    std::memcpy(fd.szFullFile, g_app.program_dir, dir);
    std::memcpy(fd.szFullFile + dir, kListPattern, sizeof kListPattern);
  }
}

void LoadPlaylist(HWND owner) {
  FILEDLG fd;
  FillListDialog(fd, FDS_OPEN_DIALOG | FDS_CENTER, "Open MP3 SongList", "OK");
  if (WinFileDlg(HWND_DESKTOP, owner, &fd) == NULLHANDLE || fd.lReturn != DID_OK) return;
  if (IsMp3Name(fd.szFullFile)) {
    PlayRequest(owner, fd.szFullFile, LIT_NONE);
    return;
  }
  StartLoad(owner, fd.szFullFile, true);
}

BOOL StartupLoad(PCSZ path) {
  return StartLoad(HWND_DESKTOP, path, false);
}

BOOL PlaylistLoadRunning() {
  return g_loads_running.load() != 0 ? TRUE : FALSE;
}
