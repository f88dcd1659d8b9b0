// The C run-time's file functions over DOS paths. The program opens files
// only through these, so every path it forms is translated the same way.
//
// Modes are fopen's. Text mode ("t", or no "b") writes each line feed as
// carriage return and line feed and reads carriage return and line feed as
// one line feed (a lone carriage return stays); "b" is binary. Offsets
// (crt_fseek, crt_ftell) are byte offsets in the file in both modes. Errors
// set errno as the C library does; a path that cannot be translated gives
// ENOENT (no such directory or drive), ENAMETOOLONG (over the DOS limits) or
// EINVAL (a name that cannot be); a directory does not open (EISDIR).
//
// A file opened to read in binary mode ("rb") is used by one thread at a
// time: its buffer is made at the first call that needs one.
#pragma once

#include <cstddef>
#include <cstdio>

struct CRTFILE;

CRTFILE* crt_fopen(const char* dos_path, const char* mode);
// crt_fopen that also gives the size of the file it opened, as crt_ffilesize
// would right after the open, without asking again: *size is the size, or -1
// when it cannot be queried (the file is open all the same).
CRTFILE* crt_fopen_sized(const char* dos_path, const char* mode, long long* size);
int crt_fclose(CRTFILE* f);

char* crt_fgets(char* buf, int n, CRTFILE* f);
int crt_fputs(const char* s, CRTFILE* f);
int crt_fprintf(CRTFILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
size_t crt_fread(void* buf, size_t size, size_t count, CRTFILE* f);
size_t crt_fwrite(const void* buf, size_t size, size_t count, CRTFILE* f);

// whence: SEEK_SET, SEEK_CUR or SEEK_END. 0, or -1 with errno.
int crt_fseek(CRTFILE* f, long offset, int whence);
long crt_ftell(CRTFILE* f);
int crt_feof(CRTFILE* f);
int crt_ferror(CRTFILE* f);
// nullptr flushes every open file.
int crt_fflush(CRTFILE* f);

// The size of a file (symbolic links followed). 0, or an errno value.
int crt_filesize(const char* dos_path, long long* size);
// The size of an open file. 0, or an errno value.
int crt_ffilesize(CRTFILE* f, long long* size);

// 0, or -1 with errno, as remove and rename.
int crt_remove(const char* dos_path);
int crt_rename(const char* old_dos_path, const char* new_dos_path);
