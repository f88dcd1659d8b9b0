// The ID3v1 reader, on files of any content: the columns text always ends
// within its buffer, and a year is kept only for 1000 to 2999.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "finder/id3v1.h"
#include "fuzz/fuzz.h"

namespace {

// The process id in the name keeps fuzzers running side by side off each other's file; an empty
// TMPDIR counts as unset.
std::string scratch_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz-id3v1-" +
                     std::to_string(getpid()) + ".mp3";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = scratch_file();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  // Closing flushes the bytes, which the reader then opens by path.
  std::fclose(f);

  char size_text[kSizeTextSize];
  // With no zero beforehand, one found after the call was written by ReadTag.
  std::memset(size_text, 'x', sizeof size_text);
  TagRecord* tag = ReadTag(path.c_str(), size_text);
  FUZZ_CHECK(std::memchr(size_text, '\0', sizeof size_text) != nullptr);
  // An ID3v1 tag takes 128 bytes, so a shorter file cannot hold one.
  if (size < 128) FUZZ_CHECK(tag == nullptr);
  if (tag != nullptr) {
    if (tag->year != nullptr) {
      long year = std::strtol(tag->year, nullptr, 10);
      FUZZ_CHECK(year >= 1000 && year <= 2999);
    }
    if (tag->genre != nullptr) (void)GenreName(tag->genre);
    ReleaseTag(tag);
  }
  for (size_t cut : {kTagColumnsSize, size_t{16}, size_t{1}}) {
    // The 8 spare bytes keep out[cut] inside the array at the largest cut; at cut 16, out[0] to
    // out[15] must hold a zero and out[16] stay 'x'.
    char out[kTagColumnsSize + 8];
    std::memset(out, 'x', sizeof out);
    TagColumns(path.c_str(), out, cut);
    FUZZ_CHECK(std::memchr(out, '\0', cut) != nullptr);
    FUZZ_CHECK(out[cut] == 'x');
  }
  std::remove(path.c_str());
  return 0;
}
