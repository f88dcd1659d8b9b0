// Small stateless helpers that every part of the program uses. They keep no
// state between calls, so any thread may call them at any time.
#pragma once

#include <cstddef>

#include "pm/os2def.h"

// True when the file, directory or desktop object ("<...>") exists.
BOOL Exists(PCSZ path_or_id);

// A block of the given size, or nullptr after telling the user "Mem Error"
// in a box of the calling thread (none appears on a thread without a queue).
void* ReportingAlloc(size_t size);
// Frees a block of ReportingAlloc; nullptr is fine.
void ReportingRelease(void* block);

// Parts of a path. A drive is the first two characters when the second is a
// colon; the directory runs to the last '\' or '/', inclusive; the extension
// runs from the last dot after the directory, inclusive; the name lies
// between. A missing part is the empty text. Each writes its part into out
// (size bytes) and is TRUE; when the part does not fit, out is left empty
// and the answer is FALSE, because a cut path would name another file.
BOOL PathDriveDir(PCSZ path, char* out, size_t size);  // "C:\MUSIC\"
BOOL PathNameExt(PCSZ path, char* out, size_t size);   // "a.b.mp3"
BOOL PathExt(PCSZ path, char* out, size_t size);       // ".mp3"
BOOL PathName(PCSZ path, char* out, size_t size);      // "a.b"

// Entry kinds; letters compare without regard to case.
BOOL IsStreamAddress(PCSZ text);  // begins with "HTTP"
BOOL IsMp3Name(PCSZ path);        // the extension is ".MP3"
BOOL IsPlayable(PCSZ entry);      // a stream address or an MP3 name
BOOL IsAvailable(PCSZ entry);     // a stream address or something that exists

// Drops white space (tab, line feed, vertical tab, form feed, carriage
// return, blank) at both ends and makes every inner run one blank.
void FoldWhiteSpace(char* text);

// The length of the longest start of text of at most max bytes that ends on
// a whole UTF-8 character: a cut text never shows half a character. The cut
// backs off at most three bytes, the most a character has after its first;
// bytes that are no UTF-8 (a Latin-1 text) are cut at max.
size_t Utf8FitLength(PCSZ text, size_t max);

// Removes every character of set from text, closing the gaps.
void RemoveChars(char* text, PCSZ set);

// The number in decimal with a comma between groups of three digits counted
// from the right ("1,024"). kGroupedDigitsSize bytes hold any value; in a
// smaller buffer that is too short, out is left empty and the answer FALSE.
inline constexpr size_t kGroupedDigitsSize = 27;
BOOL GroupDigits(long long number, char* out, size_t size);
