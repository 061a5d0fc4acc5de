// What differs between the systems mkqel runs on, behind plain functions.
#ifndef MKQEL_PLATFORM_H
#define MKQEL_PLATFORM_H

#include <cstdio>

// Reads one byte as getc does, without taking the stream's lock: the
// conversion owns its streams and reads them from one thread.
inline int readByte(FILE *in) {
#if defined(_WIN32)
  return _getc_nolock(in);
#else
  return getc_unlocked(in);
#endif
}

// True when `path` names the file already open as `in` (the same file
// through any path or link), so that opening `path` for writing would
// empty it.
bool isOpenFile(FILE *in, const char *path);

#endif
