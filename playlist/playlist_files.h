// Playlist files: reading one into the playlist in a worker thread (with the
// tag scan after it), saving the playlist, and the pieces of both that need
// no window.
#pragma once

#include <cstddef>

#include "pm/crt.h"
#include "pm/filedlg.h"
#include "pm/os2def.h"

// The longest line that can become an entry.
inline constexpr size_t kListLineMax = 260;

// Calls take(line, context) for every line of the open file f that can
// become an entry, in order, and gives the number of such lines. A line
// longer than kListLineMax is skipped whole. A byte-order mark before the
// first line is no part of it; with comments TRUE (.m3u and .m3u8 files) a
// line that begins with '#' is skipped too, since its text may well end in
// ".mp3".
using ListLineFn = void (*)(PCSZ line, void* context);
long ReadListLines(CRTFILE* f, BOOL comments, ListLineFn take, void* context);

// Whether the file's own extension is .m3u or .m3u8 (any case).
BOOL IsM3uName(PCSZ path);

// The display text of a new entry: the file name and extension of an MP3
// path, the whole line otherwise, white space folded; into out (size bytes).
void EntryDisplayText(PCSZ line, char* out, size_t size);

// "Artist - Title", "Title" or "Artist -" from the file's ID3v1 tag, white
// space folded, into out (size bytes). FALSE (and out empty) when the file
// has no tag or the tag has neither an artist nor a title.
BOOL TagText(PCSZ path, char* out, size_t size);

// How a save went.
enum class SaveResult {
  kSaved,
  kNothingToSave,  // the playlist is empty; no file was touched
  kFailed,         // the old file, if any, is as it was
};

// Writes a list file: write(f, context) fills a new file beside path, which
// takes path's place only when every write and the close succeeded; on any
// failure the old file, if any, is as it was. FALSE on failure.
using ListWriteFn = bool (*)(CRTFILE* f, void* context);
BOOL ReplaceListFile(PCSZ path, ListWriteFn write, void* context);

// Writes every entry path of the playlist, CR LF after each, into a new
// file beside path and puts it in place of path only when every write and
// the close succeeded. No message is shown.
SaveResult WritePlaylist(PCSZ path);

// The Load command: the open dialog, then one MP3 played or a playlist
// loaded in the read file thread. Message boxes are owned by owner.
void LoadPlaylist(HWND owner);

// The reload at start-up: the read file thread for path, the last playlist
// path left as it is. TRUE when the thread started.
BOOL StartupLoad(PCSZ path);

// The Save command: the Save As dialog, the overwrite question, the write.
void SavePlaylist(HWND owner);

// Whether a read file thread is alive (counted from just before it starts
// to its very last step).
BOOL PlaylistLoadRunning();

// An error box of loading and saving: "Error", OK, the error icon, moveable.
void ListErrorBox(HWND owner, PCSZ text);

// A file dialog record for a playlist: the flags and texts given, the
// program directory and "*.lst" to start in, everything else zero.
void FillListDialog(FILEDLG& fd, ULONG flags, PCSZ title, PCSZ ok_text);
