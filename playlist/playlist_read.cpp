// Reading a playlist file line by line, and the texts its entries start with.
#include <cctype>
#include <cstring>
#include <string>

#include "app/helpers.h"
#include "finder/id3v1.h"
#include "playlist/playlist_files.h"

namespace {

// A whole line of kListLineMax characters, its line feed and the zero.
constexpr int kChunkSize = static_cast<int>(kListLineMax) + 2;

bool HasExtension(PCSZ path, PCSZ wanted) {
  char ext[16];
  if (!PathExt(path, ext, sizeof ext)) return false;
  size_t i = 0;
  for (; ext[i] != '\0' && wanted[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(ext[i])) != wanted[i]) return false;
  return ext[i] == wanted[i];
}

// Playlists that other programs saved in UTF-8 may start with a mark that
// would otherwise become part of the first path.
void SkipByteOrderMark(CRTFILE* f) {
  unsigned char head[3] = {};
  if (crt_fread(head, 1, sizeof head, f) == sizeof head && head[0] == 0xEF && head[1] == 0xBB &&
      head[2] == 0xBF)
    return;
  crt_fseek(f, 0, SEEK_SET);
}

}  // namespace

BOOL IsM3uName(PCSZ path) {
  return HasExtension(path, ".m3u") || HasExtension(path, ".m3u8");
}

long ReadListLines(CRTFILE* f, BOOL comments, ListLineFn take, void* context) {
  SkipByteOrderMark(f);
  long taken = 0;
  char line[kChunkSize];
  while (crt_fgets(line, sizeof line, f) != nullptr) {
    size_t len = std::strlen(line);
    const bool ended = len > 0 && line[len - 1] == '\n';
    if (ended) line[--len] = '\0';
    if (len > kListLineMax) {
      // The rest of an overlong line must not turn into an entry of its own.
      while (!ended && crt_fgets(line, sizeof line, f) != nullptr) {
        const size_t part = std::strlen(line);
        if (part > 0 && line[part - 1] == '\n') break;
      }
      continue;
    }
    if (comments && line[0] == '#') continue;
    if (!IsPlayable(line)) continue;
    take(line, context);
    ++taken;
  }
  return taken;
}

void EntryDisplayText(PCSZ line, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (IsMp3Name(line)) {
    PathNameExt(line, out, size);
  } else {
    const size_t len = Utf8FitLength(line, size - 1);
    std::memcpy(out, line, len);
    out[len] = '\0';
  }
  FoldWhiteSpace(out);
}

BOOL TagText(PCSZ path, char* out, size_t size) {
  if (size == 0) return FALSE;
  out[0] = '\0';
  TagRecord* tag = ReadTag(path, nullptr);
  if (tag == nullptr) return FALSE;
  const bool artist = tag->artist != nullptr && tag->artist[0] != '\0';
  const bool title = tag->title != nullptr && tag->title[0] != '\0';
  BOOL found = FALSE;
  if (artist || title) {
    std::string text;
    if (artist) text = std::string(tag->artist) + " - ";
    if (title) text += tag->title;
    const size_t len = Utf8FitLength(text.c_str(), size - 1);
    std::memcpy(out, text.data(), len);
    out[len] = '\0';
    FoldWhiteSpace(out);
    found = TRUE;
  }
  ReleaseTag(tag);
  return found;
}
