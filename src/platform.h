// What differs between the systems mkqel runs on, behind plain functions.
#ifndef MKQEL_PLATFORM_H
#define MKQEL_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "error.h"

// Reads one byte as getc does, without taking the stream's lock: the
// conversion owns its streams and reads them from one thread.
inline int readByte(FILE *in) {
#if defined(_WIN32)
  return _getc_nolock(in);
#else
  return getc_unlocked(in);
#endif
}

// Marks a function that takes printf's format and arguments at `fmt`
// and `args`, so that the compiler checks each call.
#if defined(__GNUC__)
#define MKQEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MKQEL_PRINTF(fmt, args)
#endif

// The place of the lowest bit set in `bits`, which is not 0.
inline unsigned lowestBit64(uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned n = 0;
  for (; !(bits & 1u); bits >>= 1) ++n;
  return n;
#endif
}

// True when `path` names the file already open as `in` (the same file
// through any path or link), so that opening `path` for writing would
// empty it.
bool isOpenFile(FILE *in, const char *path);

// The size of the regular file open as `file`, and the stream's position
// in it. False for pipes, terminals, devices and streams in memory.
bool regularFile(FILE *file, uint64_t *size, uint64_t *position);
// Reads `count` bytes at `offset` of the file open as `file`, past its
// stream buffer and without moving it. False when they cannot all be read.
bool readAt(FILE *file, void *dst, size_t count, uint64_t offset, Error *err);
// Moves `file` forward by `count` bytes, or to `offset` from its start,
// with 64-bit offsets everywhere.
bool seekForward(FILE *file, uint64_t count);
bool seekTo(FILE *file, uint64_t offset);

// Whether `out` is a stream over a file descriptor (not one in memory).
bool canWriteThrough(FILE *out);
// Writes `count` bytes to the file or pipe under `out`, past the stream's
// buffer, which must be empty (fflush). The stream's text mode applies.
bool writeThrough(FILE *out, const void *data, size_t count, Error *err);
// The position of `out`, or -1 where it has none (a pipe).
int64_t positionOf(FILE *out);

// A new file in the folder of `path`, under a name that no other run
// picks, open for writing (`binary`, or in text mode) as `file`. Sets
// `temporary` to its name.
bool createBeside(const char *path, bool binary, FILE **file, std::string *temporary, Error *err);
// Gives the file open as `file` the permissions of `path` if it exists,
// else those of a new file.
void takePermissions(FILE *file, const char *path);
// Puts `from` in the place of `to` in one step: whoever opens `to` finds
// the old file or the new one, never a part.
bool replaceFile(const char *from, const char *to, Error *err);
// While set, an interrupt or termination removes this file first.
void removeOnInterrupt(const char *path);

#endif
