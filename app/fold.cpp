/*
 * Edits text in place with a read and a write pointer; the writer never passes the reader, so no
 * second buffer is needed.
 */
#include <cstring>

#include "app/helpers.h"

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void FoldWhiteSpace(char* text) {
  if (text == nullptr) return;
  char* out = text;
  bool gap = false;
  for (const char* in = text; *in != '\0'; ++in) {
    if (IsWhite(*in)) {
      // Only remembered here, so a run at the end writes nothing: " a \t b " becomes "a b".
      gap = true;
      continue;
    }
    // A run becomes one blank only between words, never before the first.
    if (gap && out != text) *out++ = ' ';
    gap = false;
    *out++ = *in;
  }
  *out = '\0';
}

void RemoveChars(char* text, PCSZ set) {
  if (text == nullptr || set == nullptr) return;
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in)
    if (std::strchr(set, *in) == nullptr) *out++ = *in;
  *out = '\0';
}
