/*
 * Removes the selected rows of the results list and saves the Location of every row to a list
 * file. Saving runs from SaveResults, which settles the path with the user, to WriteResults, which
 * hands WriteRows to ReplaceListFile as the callback that fills the file. The list's rows are the
 * only source: nothing is kept beside them.
 */
#include "finder/find_actions.h"

#include <cstdio>
#include <cstring>

#include "app/helpers.h"
#include "app/state.h"
#include "finder/find_state.h"
#include "finder/id3v1.h"
#include "playlist/playlist_files.h"
#include "pm/crt.h"
#include "pm/ctl_listbox.h"
#include "pm/dlg.h"
#include "pm/filedlg.h"
#include "pm/win.h"

namespace {

// The second non-empty field of a row: its Location.
PCSZ Location(char* row, size_t* len) {
  // Empty fields are not counted. "SONG.MP3<sep>C:\MUSIC\SONG.MP3<sep>" gives the text after the
  // first separator and a length of 17. The result points into row and has no terminator of its
  // own, so it needs len and is good only while row is.
  int field = 0;
  char* p = row;
  while (*p != '\0') {
    char* end = std::strchr(p, kColumnSeparator);
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n > 0 && ++field == 2) {
      *len = n;
      return p;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  return nullptr;
}

bool WriteRows(CRTFILE* f, void* context) {
  const HWND list = *static_cast<const HWND*>(context);
  const LONG rows = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  for (LONG i = 0; i < rows; ++i) {
    const LONG len = LONGFROMMR(
        WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(static_cast<ULONG>(i)), nullptr));
    if (len < 0) continue;
    auto* row = static_cast<char*>(ReportingAlloc(static_cast<size_t>(len) + 1));
    if (row == nullptr) continue;  // the user was told; this row is left out
    WinSendMsg(list, LM_QUERYITEMTEXT,
               MPFROM2LONG(static_cast<ULONG>(i), static_cast<ULONG>(len) + 1), row);
    row[len] = '\0';
    size_t n = 0;
    PCSZ location = Location(row, &n);
    // A row without a second field counts as written and adds no line. Only a failed print ends
    // the loop, after the row has been released.
    const bool written =
        location == nullptr || crt_fprintf(f, "%.*s\n", static_cast<int>(n), location) >= 0;
    ReportingRelease(row);
    if (!written) return false;
  }
  return true;
}

}  // namespace

void RemoveSelectedRows(HWND list) {
  WinEnableWindowUpdate(list, FALSE);
  for (;;) {
    // The search starts from the top each time, because a deletion moves the later rows up and
    // would make remembered indexes wrong.
    const LONG row = LONGFROMMR(
        WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(static_cast<ULONG>(LIT_FIRST)), nullptr));
    if (row == LIT_NONE) break;
    // A row that will not go would bring the same answer forever.
    const LONG before = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr));
    const LONG after =
        LONGFROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMLONG(static_cast<ULONG>(row)), nullptr));
    if (after >= before) break;
  }
  WinEnableWindowUpdate(list, TRUE);
}

BOOL WriteResults(HWND owner, PCSZ path) {
  HWND list = g_find.results_list;
  // The callback gets the address of the handle, not the handle, and WriteRows reads it back
  // through that pointer.
  const BOOL saved = ReplaceListFile(path, WriteRows, &list);
  if (!saved) ListErrorBox(owner, "Error allocating file.");
  return saved;
}

void SaveResults(HWND owner) {
  for (;;) {
    FILEDLG fd;
    FillListDialog(fd, FDS_CENTER | FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB, "Save As", "Save");
    // Relative to the current directory, which Save has just made the start directory.
    std::snprintf(fd.szFullFile, sizeof fd.szFullFile, "%s.lst", g_find.drive_letter);
    if (WinFileDlg(HWND_DESKTOP, owner, &fd) == NULLHANDLE || fd.lReturn != DID_OK) return;
    if (Exists(fd.szFullFile)) {
      const ULONG answer = WinMessageBox(HWND_DESKTOP, owner, "File Exists! OverWrite?",
                                         "OverWrite?", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE);
      // No brings the dialog up again, filled afresh; an answer that is neither Yes nor No gives
      // up the save.
      if (answer == MBID_NO) continue;
      if (answer != MBID_YES) return;
    }
    WriteResults(owner, fd.szFullFile);
    return;
  }
}
