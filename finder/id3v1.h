// ID3v1 tags: the 128-byte record at the end of an MP3 file, read into a
// tag record, and the size and tag columns of a Find Songs results row.
// Nothing here shows a message; a tag that cannot be reached is no tag.
#pragma once

#include <cstddef>

#include "pm/os2def.h"

// Six texts, each nullptr when absent or a zero-terminated text of its own
// allocation; the record belongs to the caller until ReleaseTag.
struct TagRecord {
  char* title;
  char* artist;
  char* album;
  char* year;     // the field's own characters, kept only for 1000 to 2999
  char* comment;  // at most 28 characters in a tag with a track number
  char* genre;    // the code in decimal, absent for 255
};

// Separates the fields of a results row and the titles of its columns.
inline constexpr char kColumnSeparator = '\x02';

// The size text: the file size with digit grouping, "size error", or empty.
inline constexpr size_t kSizeTextSize = 30;
// The tag columns text: size, title, artist, album, year, genre, comment.
inline constexpr size_t kTagColumnsSize = 161;

// Reads the tag of the file at path (at most 259 characters) and writes its
// size text into size_text (kSizeTextSize bytes; nullptr when not wanted).
// nullptr when the file has no tag or cannot be read. Any thread.
TagRecord* ReadTag(PCSZ path, char* size_text);

// Frees every text and the record; nullptr is fine.
void ReleaseTag(TagRecord* tag);

// The size text and, separated by kColumnSeparator, the tag's six columns
// ("No Tag" in their place for a file without one), into out (size bytes;
// kTagColumnsSize holds every row of files under 10 GB, longer ones are cut).
void TagColumns(PCSZ path, char* out, size_t size);

// The name of the genre whose code the text holds in decimal; empty for
// codes without a name (148 and above, negative ones) and for nullptr.
PCSZ GenreName(PCSZ genre_text);

// Names indexed by genre code.
inline constexpr int kGenreCount = 149;
extern const char* const kGenreNames[kGenreCount];
