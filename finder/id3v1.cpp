#include "finder/id3v1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/helpers.h"
#include "pm/crt.h"

namespace {

constexpr size_t kTagSize = 128;
constexpr size_t kMaxPath = 259;

bool FitsPath(PCSZ path) {
  if (path == nullptr) return false;
  for (size_t i = 0; i <= kMaxPath; ++i)
    if (path[i] == '\0') return true;
  return false;
}

// The bytes up to the width or the first zero, untouched; an empty copy is
// no text at all, and so is one that cannot be allocated.
char* FieldText(const unsigned char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  if (n == 0) return nullptr;
  char* text = static_cast<char*>(std::malloc(n + 1));
  if (text == nullptr) return nullptr;
  std::memcpy(text, field, n);
  text[n] = '\0';
  return text;
}

// The field's own characters when they read (as "%d" reads) as a year of
// 1000 to 2999; " 999" or "19x9" read as other numbers and are no year.
char* YearText(const unsigned char* field) {
  char* text = FieldText(field, 4);
  int year = 0;
  if (text != nullptr && (std::sscanf(text, "%d", &year) != 1 || year < 1000 || year >= 3000)) {
    std::free(text);
    text = nullptr;
  }
  return text;
}

char* GenreText(unsigned char code) {
  if (code == 255) return nullptr;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(code));
  char* text = static_cast<char*>(std::malloc(std::strlen(digits) + 1));
  if (text != nullptr) std::strcpy(text, digits);
  return text;
}

// size is -1 when it could not be queried.
void SetSizeText(long long size, char* size_text) {
  if (size < 0 || !GroupDigits(size, size_text, kSizeTextSize))
    std::snprintf(size_text, kSizeTextSize, "size error");
}

// Appends text to out as far as it fits; a row is display text, so a cut
// tail is the least harm.
void Append(char* out, size_t size, size_t* len, PCSZ text) {
  if (text == nullptr) return;
  while (*text != '\0' && *len + 1 < size) out[(*len)++] = *text++;
  out[*len] = '\0';
}

void AppendSeparator(char* out, size_t size, size_t* len) {
  const char sep[2] = {kColumnSeparator, '\0'};
  Append(out, size, len, sep);
}

}  // namespace

TagRecord* ReadTag(PCSZ path, char* size_text) {
  char unused[kSizeTextSize];
  if (size_text == nullptr) size_text = unused;
  size_text[0] = '\0';
  // A longer path is no file we were given: refuse it rather than open a cut one.
  if (!FitsPath(path)) return nullptr;
  // The size comes from the open's own query of the open file.
  long long size = -1;
  CRTFILE* f = crt_fopen_sized(path, "rb", &size);
  if (f == nullptr) return nullptr;
  SetSizeText(size, size_text);

  unsigned char tag[kTagSize];
  bool found = crt_fseek(f, -static_cast<long>(kTagSize), SEEK_END) == 0 &&
               crt_fread(tag, 1, kTagSize, f) == kTagSize &&
               std::strncmp(reinterpret_cast<const char*>(tag), "TAG", 3) == 0;
  crt_fclose(f);
  if (!found) return nullptr;

  auto* record = static_cast<TagRecord*>(std::calloc(1, sizeof(TagRecord)));
  if (record == nullptr) return nullptr;
  record->title = FieldText(tag + 3, 30);
  record->artist = FieldText(tag + 33, 30);
  record->album = FieldText(tag + 63, 30);
  record->year = YearText(tag + 93);
  // All 30 bytes: a track number behind a zero in byte 125 is never reached.
  record->comment = FieldText(tag + 97, 30);
  record->genre = GenreText(tag[127]);
  return record;
}

void ReleaseTag(TagRecord* tag) {
  if (tag == nullptr) return;
  std::free(tag->title);
  std::free(tag->artist);
  std::free(tag->album);
  std::free(tag->year);
  std::free(tag->comment);
  std::free(tag->genre);
  std::free(tag);
}

void TagColumns(PCSZ path, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  char size_text[kSizeTextSize];
  TagRecord* tag = ReadTag(path, size_text);
  size_t len = 0;
  out[0] = '\0';
  Append(out, size, &len, size_text);
  AppendSeparator(out, size, &len);
  if (tag == nullptr) {
    Append(out, size, &len, "No Tag");
    return;
  }
  // Field bytes go in as they are: a 0x02 inside one starts the next column.
  PCSZ columns[] = {tag->title, tag->artist, tag->album, tag->year, GenreName(tag->genre)};
  for (PCSZ text : columns) {
    Append(out, size, &len, text);
    AppendSeparator(out, size, &len);
  }
  Append(out, size, &len, tag->comment);
  ReleaseTag(tag);
}

PCSZ GenreName(PCSZ genre_text) {
  if (genre_text == nullptr) return "";
  int code = std::atoi(genre_text);
  return code >= 0 && code < kGenreCount ? kGenreNames[code] : "";
}
