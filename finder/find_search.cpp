// The FindFiles thread. It walks the drive depth first, as the window's
// rows show it: every directory has its subdirectories searched, each
// completely and in the order the file system gives them, before its own
// files are listed, so the deepest rows come first and the root's last.
//
// Paths are formed as the title bar shows them, relative to the drive's
// root ("C:MUSIC\SONG.MP3"), and handed to the system with the root's
// backslash put in ("C:\MUSIC\SONG.MP3"), so nothing another thread does to
// the current directory can move the walk. Rows go to the list in batches,
// at most kBatchRows and at least every kShowEvery, and the title bar shows
// the latest directory or file at most every kShowEvery: one message to the
// window per file would cost many times the walk itself, and nobody reads a
// list or a title that changes faster. A directory or file whose path
// does not fit 260 bytes is skipped whole, its subtree with it: a cut path
// would name something else. The walk keeps its levels on the heap, so the
// thread's small stack holds the deepest tree the path length allows.
#include "finder/find_search.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/state.h"
#include "finder/find_songs.h"
#include "finder/find_state.h"
#include "finder/id3v1.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/dos.h"
#include "pm/dosfile.h"
#include "pm/win.h"

namespace {

constexpr ULONG kFindThreadStack = 32768;
constexpr ULONG kEntryBufferSize = 286;
constexpr size_t kRowSize = 2 * static_cast<size_t>(kPathSize) + kTagColumnsSize + 4;
constexpr size_t kBatchRows = 256;
constexpr auto kShowEvery = std::chrono::milliseconds(15);

using Clock = std::chrono::steady_clock;

struct SearchRecord {
  int32_t tagdata;
  int32_t subdirs;
  char pattern[kPathSize];
  char spec[kPathSize];
  char root[kPathSize];
  HWND title_bar;
  HWND results_list;
  HWND client;
};

// The working values of the running search.
struct Walker {
  const SearchRecord* record;
  long found;
  FILEFINDBUF3 entry;
  std::vector<std::string> rows;  // found, not yet in the list
  Clock::time_point titled;       // when the title bar was last set
  Clock::time_point flushed;      // when rows last went to the list
  Clock::time_point yielded;      // when the thread last gave up the processor
};

void ShowProgress(Walker& w, PCSZ text) {
  const auto now = Clock::now();
  if (now - w.titled < kShowEvery) return;
  w.titled = now;
  WinSetWindowText(w.record->title_bar, text);
}

// The rows found so far go to the end of the list, in the order found.
void Flush(Walker& w) {
  if (w.rows.empty()) return;
  std::vector<const char*> texts;
  texts.reserve(w.rows.size());
  for (const std::string& r : w.rows) texts.push_back(r.c_str());
  LBOXINFO info{};
  info.lItemIndex = LIT_END;
  info.ulItemCount = static_cast<ULONG>(texts.size());
  WinSendMsg(w.record->results_list, LM_INSERTMULTITEMS, &info, texts.data());
  w.rows.clear();
  w.flushed = Clock::now();
}

// One directory of the walk: its text as the walk forms it ("C:",
// "C:MUSIC"), and its directory search while its subdirectories are walked.
struct Level {
  char dir[kPathSize];
  HDIR handle;
  bool open;
};

// a followed by b into out; FALSE when it does not fit.
bool Join(char (&out)[kPathSize], PCSZ a, PCSZ b) {
  const size_t la = std::strlen(a), lb = std::strlen(b);
  if (la + lb >= kPathSize) return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb + 1);
  return true;
}

// The directory with the separator a name is appended with: "C:" or "C:MUSIC\".
bool WithSeparator(char (&out)[kPathSize], PCSZ dir) {
  const size_t len = std::strlen(dir);
  return Join(out, dir, len > 0 && dir[len - 1] == ':' ? "" : "\\");
}

// The walk's drive-relative text as the system takes it: "C:MUSIC" gives
// "C:\MUSIC"; FALSE when that does not fit.
bool Absolute(char (&out)[kPathSize], PCSZ relative) {
  if (relative[0] == '\0' || relative[1] != ':' || relative[2] == '\\') {
    return Join(out, relative, "");
  }
  char drive[4] = {relative[0], ':', '\\', '\0'};
  return Join(out, drive, relative + 2);
}

bool IsDotName(PCSZ name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void AddFound(Walker& w, PCSZ dir, PCSZ name) {
  char row[kRowSize];
  if (!ResultsRow(dir, name, row, sizeof row)) return;
  ++w.found;
  char path[kPathSize];
  Join(path, dir, name);  // fits: the Location one longer did
  ShowProgress(w, path);
  if (w.record->tagdata != 0) {
    char location[kPathSize];
    Absolute(location, path);
    const size_t len = std::strlen(row);
    TagColumns(location, row + len, sizeof row - len);
  }
  w.rows.emplace_back(row);
  if (w.rows.size() >= kBatchRows) Flush(w);
}

// The file pass of one directory: its files that match the pattern.
void ListFiles(Walker& w, PCSZ dir) {
  char base[kPathSize], relative[kPathSize], spec[kPathSize];
  if (!WithSeparator(base, dir) || !Join(relative, base, w.record->pattern) ||
      !Absolute(spec, relative)) {
    return;
  }
  HDIR handle = HDIR_CREATE;
  ULONG count = 1;
  APIRET rc =
      DosFindFirst(spec, &handle, FILE_NORMAL, &w.entry, kEntryBufferSize, &count, FIL_STANDARD);
  ShowProgress(w, relative);
  // Gives the processor up now and then. A yield per directory costs a
  // time slice each on a busy machine, and a millisecond's sleep per
  // directory would make a big tree's search many times the walk itself.
  if (const auto now = Clock::now(); now - w.yielded >= kShowEvery) {
    w.yielded = now;
    DosSleep(0);
  }
  if (rc != NO_ERROR) return;
  do {
    AddFound(w, base, w.entry.achName);
    count = 1;
  } while (DosFindNext(handle, &w.entry, kEntryBufferSize, &count) == NO_ERROR);
  DosFindClose(handle);
  if (Clock::now() - w.flushed >= kShowEvery) Flush(w);
}

// A subdirectory's level, when its own search pattern still fits.
bool Subdirectory(Level& child, PCSZ dir, PCSZ name) {
  char base[kPathSize], spec[kPathSize], absolute[kPathSize];
  child.handle = HDIR_CREATE;
  child.open = false;
  return WithSeparator(base, dir) && Join(child.dir, base, name) &&
         Join(spec, child.dir, "\\*.*") && Absolute(absolute, spec);
}

void Walk(Walker& w, PCSZ start) {
  std::vector<Level> levels;
  levels.emplace_back();
  if (!Join(levels.back().dir, start, "")) return;
  levels.back().open = false;
  while (!levels.empty()) {
    Level& level = levels.back();
    ULONG count = 1;
    APIRET rc;
    if (!level.open) {
      char base[kPathSize], spec[kPathSize], absolute[kPathSize];
      if (!WithSeparator(base, level.dir) || !Join(spec, base, "*.*") ||
          !Absolute(absolute, spec)) {
        levels.pop_back();
        continue;
      }
      level.handle = HDIR_CREATE;
      // Directories only: the files of the directory are the file pass's,
      // and a search that returns them would look at every one of them.
      rc = DosFindFirst(absolute, &level.handle, FILE_DIRECTORY | MUST_HAVE_DIRECTORY, &w.entry,
                        kEntryBufferSize, &count, FIL_STANDARD);
      // No subdirectory at all still leaves the directory's files to list;
      // a directory that cannot be listed is skipped with its own files.
      if (rc == ERROR_NO_MORE_FILES) {
        ListFiles(w, level.dir);
        levels.pop_back();
        continue;
      }
      if (rc != NO_ERROR) {
        levels.pop_back();
        continue;
      }
      level.open = true;
    } else {
      rc = DosFindNext(level.handle, &w.entry, kEntryBufferSize, &count);
    }
    bool descend = false;
    Level child{};
    while (rc == NO_ERROR) {
      // Any other attribute (read-only, hidden, system: links, pseudo file
      // systems) keeps the walk out of the directory.
      if (w.record->subdirs != 0 && w.entry.attrFile == FILE_DIRECTORY &&
          !IsDotName(w.entry.achName) && Subdirectory(child, level.dir, w.entry.achName)) {
        descend = true;
        break;
      }
      count = 1;
      rc = DosFindNext(level.handle, &w.entry, kEntryBufferSize, &count);
    }
    if (descend) {
      levels.push_back(child);
      continue;
    }
    DosFindClose(level.handle);
    ListFiles(w, level.dir);
    levels.pop_back();
  }
}

void PrepareAndWalk(Walker& w, SearchRecord& r) {
  w.found = 0;
  char dir[kPathSize] = ".";
  const char* spec = r.spec;
  const char* cut = nullptr;
  for (const char* p = spec; *p != '\0'; ++p)
    if (*p == '\\' || *p == ':') cut = p;
  if (cut != nullptr) {
    const size_t keep = static_cast<size_t>(cut - spec) + (*cut == ':' ? 1 : 0);
    std::memcpy(dir, spec, keep);
    dir[keep] = '\0';
    std::memmove(r.pattern, cut + 1, std::strlen(cut + 1) + 1);
  } else {
    std::memmove(r.pattern, spec, std::strlen(spec) + 1);
  }
  Walk(w, dir);
}

void FindFilesThread(void* arg) {
  auto* record = static_cast<SearchRecord*>(arg);
  HAB hab = WinInitialize(0);
  HMQ hmq = hab != NULLHANDLE ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;
  if (!ChangeDirectory(record->root)) {
    WinPostMsg(record->client, WM_COMMAND, MPFROMSHORT(kSearchCompleteCommand), nullptr);
  } else {
    WinSendMsg(record->results_list, LM_DELETEALL, nullptr, nullptr);
    auto* walker = new (std::nothrow) Walker{record, 0, {}, {}, {}, Clock::now(), Clock::now()};
    if (walker != nullptr) {
      PrepareAndWalk(*walker, *record);
      Flush(*walker);
    }
    const long found = walker != nullptr ? walker->found : 0;
    delete walker;
    // The count goes up before the window hears of the end: the window
    // beeps before its box, and a title sent after the post would wait
    // behind the beep, holding the thread that long.
    char title[kPathSize + 64];
    ResultTitle(record->root, found, title, sizeof title);
    WinSetWindowText(record->title_bar, title);
    WinPostMsg(record->client, WM_COMMAND, MPFROMSHORT(kSearchCompleteCommand), nullptr);
  }
  if (hmq != NULLHANDLE) WinDestroyMsgQueue(hmq);
  if (hab != NULLHANDLE) WinTerminate(hab);
  delete record;
  --g_find.search_threads;
}

void SearchErrorBox(HWND client, PCSZ text) {
  WinMessageBox(HWND_DESKTOP, client, text, "Error", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

}  // namespace

BOOL ResultsRow(PCSZ dir, PCSZ name, char* out, size_t size) {
  if (size > 0) out[0] = '\0';
  if (dir[0] == '\0' || dir[1] != ':') return FALSE;
  // "C:" + "\" + the rest of dir + name must fit a path.
  const size_t location = std::strlen(dir) + 1 + std::strlen(name);
  if (location >= kPathSize) return FALSE;
  const int len = std::snprintf(out, size, "%s%c%c:\\%s%s%c", name, kColumnSeparator, dir[0],
                                dir + 2, name, kColumnSeparator);
  if (len < 0 || static_cast<size_t>(len) >= size) {
    if (size > 0) out[0] = '\0';
    return FALSE;
  }
  return TRUE;
}

void ResultTitle(PCSZ root, long found, char* out, size_t size) {
  char digits[kGroupedDigitsSize];
  GroupDigits(found, digits, sizeof digits);
  std::snprintf(out, size, "%s - %s MP3 files found.", root, digits);
}

BOOL StartSearch(HWND client, PCSZ root) {
  g_find.search_running = 1;
  auto* record = new (std::nothrow) SearchRecord();
  if (record == nullptr) {
    SearchErrorBox(client, "Out of Memory !");
    g_find.search_running = 0;
    return FALSE;
  }
  record->subdirs = 1;
  record->tagdata = TagdataChecked() ? 1 : 0;
  std::snprintf(record->pattern, sizeof record->pattern, "*.mp3");
  std::snprintf(record->root, sizeof record->root, "%s", root);
  std::snprintf(record->spec, sizeof record->spec, "%s%s", root, record->pattern);
  record->title_bar = WinWindowFromID(g_find.frame, FID_TITLEBAR);
  record->results_list = g_find.results_list;
  record->client = client;
  ++g_find.search_threads;
  TID tid = 0;
  if (DosCreateThread(&tid, FindFilesThread, record, 0, kFindThreadStack) != NO_ERROR) {
    --g_find.search_threads;
    SearchErrorBox(client, "Error start FindFiles thread.");
    delete record;
    g_find.search_running = 0;
    return FALSE;
  }
  return TRUE;
}
