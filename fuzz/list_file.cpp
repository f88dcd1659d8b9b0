// The playlist file reader, on files of any content: every line it hands on
// fits an entry, is one line, is playable and, in an .m3u, is no comment;
// the display text made from it always ends within its buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/helpers.h"
#include "fuzz/fuzz.h"
#include "playlist/playlist_files.h"

namespace {

std::string scratch_file() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz-list-" +
         std::to_string(getpid()) + ".lst";
}

struct Seen {
  BOOL comments;
  long lines;
};

void take(PCSZ line, void* context) {
  auto* seen = static_cast<Seen*>(context);
  ++seen->lines;
  const size_t len = std::strlen(line);
  FUZZ_CHECK(len <= kListLineMax);
  FUZZ_CHECK(std::strchr(line, '\n') == nullptr);
  FUZZ_CHECK(IsPlayable(line));
  if (seen->comments) FUZZ_CHECK(line[0] != '#');
  char display[kListLineMax + 2];
  display[sizeof display - 1] = 'x';
  EntryDisplayText(line, display, sizeof display - 1);
  FUZZ_CHECK(std::memchr(display, '\0', sizeof display - 1) != nullptr);
  FUZZ_CHECK(display[sizeof display - 1] == 'x');
  FUZZ_CHECK(std::strlen(display) <= len);
}

}  // namespace

// The helpers' file also holds the availability test, which asks the
// desktop objects; reading a list never may.
BOOL Exists(PCSZ /*path_or_id*/) {
  FUZZ_CHECK(!"reading a list asked whether a file exists");
  return FALSE;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string path = scratch_file();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);

  CRTFILE* f = crt_fopen(path.c_str(), "r");
  if (f == nullptr) return 0;
  Seen seen{(data[0] & 1) != 0 ? TRUE : FALSE, 0};
  const long taken = ReadListLines(f, seen.comments, take, &seen);
  crt_fclose(f);
  FUZZ_CHECK(taken == seen.lines);
  return 0;
}
