// Text mode is done here rather than left to stdio, which has none on this
// system: the program's playlists carry CR LF line ends.
//
// A file opened only to read in binary mode gets no stdio stream until a
// caller reads along: the tag readers open thousands of files for one seek
// and one read each, and stdio's buffer would cost them two more fstats and
// a read of a whole block apiece.
#include "pm/crt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "dos/lookup.h"
#include "dos/path.h"

struct CRTFILE {
  int fd = -1;
  FILE* f = nullptr;  // stdio's stream over fd; nullptr while reads go straight to fd
  bool text = false;
  // Reads straight from fd, before the stream was made: their end and error
  // flags, and whether the last call was one (a second in a row makes the stream).
  bool eof = false;
  bool error = false;
  bool read_along = false;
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

// The stdio stream of f, made at the descriptor's offset when reads went
// straight to it so far; nullptr when it cannot be made.
FILE* stream(CRTFILE* f) {
  f->read_along = false;
  if (f->f == nullptr) {
    f->f = fdopen(f->fd, "rb");
    if (f->f == nullptr) f->error = true;
  }
  return f->f;
}

// Up to want bytes from the descriptor, as fread would give them.
size_t read_direct(CRTFILE* f, void* buf, size_t want) {
  auto* out = static_cast<char*>(buf);
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(f->fd, out + got, want - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      f->eof = true;
      break;
    } else if (errno != EINTR) {
      f->error = true;
      break;
    }
  }
  return got;
}

// Writes n bytes, each LF as CR LF in text mode. False on a write error.
bool put(CRTFILE* f, const char* p, size_t n) {
  FILE* s = stream(f);
  if (s == nullptr) return false;
  if (!f->text) return fwrite(p, 1, n, s) == n;
  flockfile(s);
  bool ok = true;
  while (n > 0 && ok) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    size_t run = lf != nullptr ? static_cast<size_t>(lf - p) : n;
    ok = fwrite_unlocked(p, 1, run, s) == run;
    if (ok && lf != nullptr) ok = fwrite_unlocked("\r\n", 1, 2, s) == 2;
    size_t step = lf != nullptr ? run + 1 : run;
    p += step;
    n -= step;
  }
  funlockfile(s);
  return ok;
}

// crt_fopen, and the size of the file it opened into *size when size is not
// nullptr (-1 when it cannot be queried).
CRTFILE* open_file(const char* dos_path, const char* mode, long long* size) {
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
  const bool read_only = mode[0] == 'r' && !plus;
  std::string native;
  FILE* f = nullptr;
  int fd = -1;
  // Close-on-exec: the engine and other sessions must not inherit our files.
  if (read_only) {
    // Reading creates nothing, so a path that opens as written is the one
    // resolve would give; only a miss pays for the lookup.
    if (dos_path != nullptr && pm::dos::native_as_written(dos_path, native))
      fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (!native_of(dos_path, native)) return nullptr;
      fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    }
  } else {
    if (!native_of(dos_path, native)) return nullptr;
    std::string native_mode(1, mode[0]);
    if (plus) native_mode += '+';
    if (excl) native_mode += 'x';
    native_mode += 'e';
    f = std::fopen(native.c_str(), native_mode.c_str());
    if (f != nullptr) fd = fileno(f);
  }
  if (fd < 0) return nullptr;
  // A directory opens for reading on this system; DOS never did, and a
  // playlist loader would read it as an empty file.
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  int err = known && S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err == 0 && read_only && !binary && (f = fdopen(fd, "r")) == nullptr) err = errno;
  auto* file = err == 0 ? new (std::nothrow) CRTFILE{fd, f, !binary} : nullptr;
  if (file == nullptr) {
    if (f != nullptr) {
      std::fclose(f);
    } else {
      ::close(fd);
    }
    errno = err != 0 ? err : ENOMEM;
    return nullptr;
  }
  if (size != nullptr) *size = known ? st.st_size : -1;
  return file;
}

}  // namespace

CRTFILE* crt_fopen(const char* dos_path, const char* mode) {
  return open_file(dos_path, mode, nullptr);
}

CRTFILE* crt_fopen_sized(const char* dos_path, const char* mode, long long* size) {
  if (size == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return open_file(dos_path, mode, size);
}

int crt_fclose(CRTFILE* f) {
  if (f == nullptr) {
    errno = EINVAL;
    return EOF;
  }
  int rc = 0;
  if (f->f != nullptr) {
    rc = std::fclose(f->f);
  } else if (::close(f->fd) != 0) {
    rc = EOF;
  }
  delete f;
  return rc;
}

char* crt_fgets(char* buf, int n, CRTFILE* f) {
  if (f == nullptr || buf == nullptr || n <= 0) return nullptr;
  FILE* s = stream(f);
  if (s == nullptr) return nullptr;
  if (!f->text) return std::fgets(buf, n, s);
  flockfile(s);
  int i = 0;
  while (i < n - 1) {
    int c = text_getc(s);
    if (c == EOF) break;
    buf[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  funlockfile(s);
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
  if (count > static_cast<size_t>(-1) / size) count = static_cast<size_t>(-1) / size;
  const size_t want = size * count;
  // A lone read, as after an open or a seek, needs no buffer; a reader that
  // reads along gets stdio's.
  if (f->f == nullptr && !f->read_along) {
    const size_t got = read_direct(f, buf, want);
    f->read_along = true;
    return got / size;
  }
  FILE* s = stream(f);
  if (s == nullptr) return 0;
  if (!f->text) return std::fread(buf, size, count, s);
  size_t got = 0;
  auto* out = static_cast<char*>(buf);
  flockfile(s);
  while (got < want) {
    int c = text_getc(s);
    if (c == EOF) break;
    out[got++] = static_cast<char>(c);
  }
  funlockfile(s);
  return got / size;
}

size_t crt_fwrite(const void* buf, size_t size, size_t count, CRTFILE* f) {
  if (f == nullptr || buf == nullptr || size == 0 || count == 0) return 0;
  if (!f->text) {
    FILE* s = stream(f);
    return s != nullptr ? std::fwrite(buf, size, count, s) : 0;
  }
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
  if (f->f == nullptr) {
    if (::lseek(f->fd, offset, whence) < 0) return -1;
    f->read_along = false;
  } else if (std::fseek(f->f, offset, whence) != 0) {
    return -1;
  }
  f->eof = false;
  return 0;
}

long crt_ftell(CRTFILE* f) {
  if (f == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (f->f != nullptr) return std::ftell(f->f);
  const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  return at < 0 ? -1 : static_cast<long>(at);
}

int crt_feof(CRTFILE* f) {
  return f != nullptr && (f->eof || (f->f != nullptr && std::feof(f->f))) ? 1 : 0;
}

int crt_ferror(CRTFILE* f) {
  return f != nullptr && (f->error || (f->f != nullptr && std::ferror(f->f))) ? 1 : 0;
}

int crt_fflush(CRTFILE* f) {
  if (f != nullptr && f->f == nullptr) return 0;  // nothing buffered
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
  if (fstat(f->fd, &st) != 0) return errno;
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
