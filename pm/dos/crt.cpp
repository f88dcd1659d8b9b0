// Text mode is done here rather than left to stdio, which has none on this
// system: the program's playlists carry CR LF line ends.
#include "pm/crt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "dos/path.h"

struct CRTFILE {
  FILE* f = nullptr;
  bool text = false;
};

namespace {

int errno_from(APIRET rc) {
  switch (rc) {
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
      return EINVAL;
    default:
      return ENOENT;
  }
}

bool native_of(const char* dos_path, std::string& native) {
  if (dos_path == nullptr) {
    errno = EINVAL;
    return false;
  }
  APIRET rc = pm::dos::to_native(dos_path, native);
  if (rc != NO_ERROR) {
    errno = errno_from(rc);
    return false;
  }
  return true;
}

// One character of a text-mode stream, CR LF read as LF. The caller holds the
// stream's lock.
int text_getc(FILE* f) {
  int c = getc_unlocked(f);
  if (c != '\r') return c;
  int next = getc_unlocked(f);
  if (next == '\n') return '\n';
  if (next != EOF) ungetc(next, f);
  return '\r';
}

// Writes n bytes, each LF as CR LF in text mode. False on a write error.
bool put(CRTFILE* f, const char* p, size_t n) {
  if (!f->text) return fwrite(p, 1, n, f->f) == n;
  flockfile(f->f);
  bool ok = true;
  while (n > 0 && ok) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    size_t run = lf != nullptr ? static_cast<size_t>(lf - p) : n;
    ok = fwrite_unlocked(p, 1, run, f->f) == run;
    if (ok && lf != nullptr) ok = fwrite_unlocked("\r\n", 1, 2, f->f) == 2;
    size_t step = lf != nullptr ? run + 1 : run;
    p += step;
    n -= step;
  }
  funlockfile(f->f);
  return ok;
}

}  // namespace

CRTFILE* crt_fopen(const char* dos_path, const char* mode) {
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = false, binary = false, excl = false;
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    switch (*m) {
      case '+':
        plus = true;
        break;
      case 'b':
        binary = true;
        break;
      case 't':
        break;
      case 'x':
        excl = true;
        break;
      default:
        errno = EINVAL;
        return nullptr;
    }
  }
  std::string native;
  if (!native_of(dos_path, native)) return nullptr;
  // Close-on-exec: the engine and other sessions must not inherit our files.
  std::string native_mode(1, mode[0]);
  if (plus) native_mode += '+';
  if (excl) native_mode += 'x';
  native_mode += 'e';
  FILE* f = std::fopen(native.c_str(), native_mode.c_str());
  if (f == nullptr) return nullptr;
  // stdio opens a directory for reading; DOS never did, and a playlist
  // loader would read it as an empty file.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return new CRTFILE{f, !binary};
}

int crt_fclose(CRTFILE* f) {
  if (f == nullptr) {
    errno = EINVAL;
    return EOF;
  }
  int rc = std::fclose(f->f);
  delete f;
  return rc;
}

char* crt_fgets(char* buf, int n, CRTFILE* f) {
  if (f == nullptr || buf == nullptr || n <= 0) return nullptr;
  if (!f->text) return std::fgets(buf, n, f->f);
  flockfile(f->f);
  int i = 0;
  while (i < n - 1) {
    int c = text_getc(f->f);
    if (c == EOF) break;
    buf[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  funlockfile(f->f);
  if (i == 0 && n > 1) return nullptr;
  buf[i] = '\0';
  return buf;
}

int crt_fputs(const char* s, CRTFILE* f) {
  if (f == nullptr || s == nullptr) return EOF;
  return put(f, s, std::strlen(s)) ? 1 : EOF;
}

int crt_fprintf(CRTFILE* f, const char* format, ...) {
  if (f == nullptr || format == nullptr) return -1;
  char small[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) return n;
  std::string big;
  const char* text = small;
  if (static_cast<size_t>(n) >= sizeof small) {
    big.resize(static_cast<size_t>(n) + 1);
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    text = big.c_str();
  }
  return put(f, text, static_cast<size_t>(n)) ? n : -1;
}

size_t crt_fread(void* buf, size_t size, size_t count, CRTFILE* f) {
  if (f == nullptr || buf == nullptr || size == 0 || count == 0) return 0;
  if (!f->text) return std::fread(buf, size, count, f->f);
  if (count > static_cast<size_t>(-1) / size) count = static_cast<size_t>(-1) / size;
  size_t want = size * count, got = 0;
  auto* out = static_cast<char*>(buf);
  flockfile(f->f);
  while (got < want) {
    int c = text_getc(f->f);
    if (c == EOF) break;
    out[got++] = static_cast<char>(c);
  }
  funlockfile(f->f);
  return got / size;
}

size_t crt_fwrite(const void* buf, size_t size, size_t count, CRTFILE* f) {
  if (f == nullptr || buf == nullptr || size == 0 || count == 0) return 0;
  if (!f->text) return std::fwrite(buf, size, count, f->f);
  // Element by element, so the count returned says how many went out whole.
  const char* p = static_cast<const char*>(buf);
  for (size_t i = 0; i < count; ++i) {
    if (!put(f, p + i * size, size)) return i;
  }
  return count;
}

int crt_fseek(CRTFILE* f, long offset, int whence) {
  if (f == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return std::fseek(f->f, offset, whence);
}

long crt_ftell(CRTFILE* f) {
  if (f == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return std::ftell(f->f);
}

int crt_feof(CRTFILE* f) {
  return f != nullptr && std::feof(f->f) ? 1 : 0;
}

int crt_ferror(CRTFILE* f) {
  return f != nullptr && std::ferror(f->f) ? 1 : 0;
}

int crt_fflush(CRTFILE* f) {
  return std::fflush(f != nullptr ? f->f : nullptr);
}

int crt_filesize(const char* dos_path, long long* size) {
  if (size == nullptr) return EINVAL;
  std::string native;
  if (!native_of(dos_path, native)) return errno;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return errno;
  *size = st.st_size;
  return 0;
}

int crt_ffilesize(CRTFILE* f, long long* size) {
  if (f == nullptr || size == nullptr) return EINVAL;
  struct stat st;
  if (fstat(fileno(f->f), &st) != 0) return errno;
  *size = st.st_size;
  return 0;
}

int crt_remove(const char* dos_path) {
  std::string native;
  if (!native_of(dos_path, native)) return -1;
  return std::remove(native.c_str());
}

int crt_rename(const char* old_dos_path, const char* new_dos_path) {
  std::string from, to;
  if (!native_of(old_dos_path, from) || !native_of(new_dos_path, to)) return -1;
  return std::rename(from.c_str(), to.c_str());
}
