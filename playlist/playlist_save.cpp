// The Save command and the write behind it. The playlist goes into a new
// file beside the old one, which is replaced only once every byte is on
// disk: a full disk must not cost the user the list they had.
#include <cstdio>
#include <cstring>

#include "app/helpers.h"
#include "app/state.h"
#include "playlist/playlist.h"
#include "playlist/playlist_files.h"
#include "pm/crt.h"
#include "pm/dlg.h"
#include "pm/filedlg.h"
#include "pm/win.h"

namespace {

constexpr int kTempTries = 100;

// A file of our own beside path, made new so nobody else's is reused.
CRTFILE* OpenTempBeside(PCSZ path, char (&temp)[kPathSize]) {
  char dir[kPathSize];
  if (!PathDriveDir(path, dir, sizeof dir)) return nullptr;
  for (int i = 0; i < kTempTries; ++i) {
    const int len = std::snprintf(temp, sizeof temp, "%slst%05d.tmp", dir, i);
    if (len < 0 || static_cast<size_t>(len) >= sizeof temp) return nullptr;
    CRTFILE* f = crt_fopen(temp, "wx");
    if (f != nullptr) return f;
  }
  return nullptr;
}

bool WriteEntries(CRTFILE* f, void* context) {
  const LONG count = *static_cast<const LONG*>(context);
  for (LONG i = 0; i < count; ++i) {
    char* path = EntryPath(i);
    if (path == nullptr) continue;
    const bool written = crt_fprintf(f, "%s\n", path) >= 0;
    ReportingRelease(path);
    if (!written) return false;
  }
  return true;
}

}  // namespace

void ListErrorBox(HWND owner, PCSZ text) {
  WinMessageBox(HWND_DESKTOP, owner, text, "Error", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

BOOL ReplaceListFile(PCSZ path, ListWriteFn write, void* context) {
  char temp[kPathSize];
  CRTFILE* f = OpenTempBeside(path, temp);
  if (f == nullptr) return FALSE;
  const bool written = write(f, context) && crt_fflush(f) == 0 && crt_ferror(f) == 0;
  // The close is checked too: it is where a full disk may first show.
  const bool closed = crt_fclose(f) == 0;
  if (written && closed && crt_rename(temp, path) == 0) return TRUE;
  crt_remove(temp);
  return FALSE;
}

SaveResult WritePlaylist(PCSZ path) {
  LONG count = LONGFROMMR(WinSendMsg(g_app.path_list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  if (count <= 0) return SaveResult::kNothingToSave;
  return ReplaceListFile(path, WriteEntries, &count) ? SaveResult::kSaved : SaveResult::kFailed;
}

void SavePlaylist(HWND owner) {
  for (;;) {
    FILEDLG fd;
    FillListDialog(fd, FDS_SAVEAS_DIALOG | FDS_CENTER | FDS_ENABLEFILELB, "Save As", "Save");
    if (WinFileDlg(HWND_DESKTOP, owner, &fd) == NULLHANDLE || fd.lReturn != DID_OK) return;
    if (Exists(fd.szFullFile)) {
      const ULONG answer = WinMessageBox(HWND_DESKTOP, owner, "OverWrite?", "OverWrite?", 0,
                                         MB_YESNOCANCEL | MB_QUERY | MB_MOVEABLE);
      if (answer == MBID_NO) continue;
      if (answer != MBID_YES) return;
    }
    switch (WritePlaylist(fd.szFullFile)) {
      case SaveResult::kNothingToSave:
        ListErrorBox(owner, "No files to list.");
        break;
      case SaveResult::kFailed:
        ListErrorBox(owner, "Error allocating file.");
        break;
      case SaveResult::kSaved:
        break;
    }
    return;
  }
}
