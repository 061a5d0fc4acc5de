// Files: standard input and output, opening, reading and writing at
// offsets and past a stream's buffer, temporary files, and putting one in
// the place of another in one step.
#ifndef MKQEL_SYSTEM_FILES_H
#define MKQEL_SYSTEM_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/result.h"
#include "system/paths.h"

// Reads one byte as getc does, without taking the stream's lock: a job
// owns its streams and reads them from one thread.
inline int readByte(FILE *in) {
#if defined(_WIN32)
  return _getc_nolock(in);
#else
  return getc_unlocked(in);
#endif
}

// Standard output, in binary or in text mode; standard input in binary.
FILE *standardOutput(bool binary);
FILE *standardInput();
// Opens the file `path` to read its bytes as `file` ("cannot open" and the
// system's reason where it cannot), and removes one, whatever the length
// of the path where the system allows it.
Result openToRead(const std::string &path, FILE **file);
Result removeFile(const std::string &path);
// Makes the folder `path` where there is none; one that is there will do.
Result makeFolder(const std::string &path);
// The names in the folder `path`, but "." and "..", in the order the
// system gives them ("cannot list" and the system's reason where it
// cannot).
Result listFolder(const std::string &path, std::vector<std::string> *names);

// The size of the regular file open as `file`, and the stream's position
// in it. False for pipes, terminals, devices and streams in memory.
bool regularFile(FILE *file, uint64_t *size, uint64_t *position);
// Reads `count` bytes at `offset` of the file open as `file`, past its
// stream buffer and without moving it; they must all be there.
Result readAt(FILE *file, void *dst, size_t count, uint64_t offset);
// Writes `count` bytes at `offset` of the file open as `file`, past its
// stream buffer, which must hold nothing, and without moving it.
Result writeAt(FILE *file, const void *data, size_t count, uint64_t offset);
// Moves `file` forward by `count` bytes, or to `offset` from its start,
// with 64-bit offsets everywhere.
Result seekForward(FILE *file, uint64_t count);
Result seekTo(FILE *file, uint64_t offset);

// Whether bytes written past `out`'s buffer land as they are: a stream
// over a file descriptor whose writes no text mode changes.
bool canWriteThrough(FILE *out);
// Writes `count` bytes to the file or pipe under `out`, past the stream's
// buffer, which must be empty (fflush).
Result writeThrough(FILE *out, const void *data, size_t count);
// The position of `out`, or -1 where it has none (a pipe).
int64_t positionOf(FILE *out);

// A new file in `folder` (a folderOf() result; null: the system's folder
// for temporary files), under a short name that no other run picks, open
// for writing and reading back (`binary`, or in text mode) as `file`.
// Sets `name` to it.
Result createTemporary(const std::string *folder, bool binary, FILE **file, std::string *name);
// A new file in the system's folder for temporary files that has no name
// at all, open to write and read back in binary: nothing of it stays,
// whatever ends the process.
Result createNamelessTemporary(FILE **file);
// A new file in `folder` (a folderOf() result; null: the system's folder
// for temporary files) that has no name until placeTemporary() gives it
// one, open for writing and reading back as `file`: nothing of it stays,
// whatever ends the process, SIGKILL included. Fails where the system or
// the file system makes no such file.
Result createUnnamed(const std::string *folder, bool binary, FILE **file);
// Puts the file made by createUnnamed() in `folder` in the place of `to`,
// in one step, as replaceFile() does; `file` stays open.
Result placeTemporary(FILE *file, const std::string &folder, const std::string &to);
// Puts `from` in the place of `to` in one step: whoever opens `to` finds
// the old file or the new one, never a part.
Result replaceFile(const char *from, const char *to);
// Reads the process's umask, once for the run, which takePermissions()
// gives a new file: called before any thread starts, as nothing else sets
// the mask.
void readCreationMask();
// Gives the file open as `file` the permissions of the existing file
// `path` less setuid, setgid and sticky bits, and, run as root, its owner
// and group; or, when `path` does not exist, those of a new file.
void takePermissions(FILE *file, const std::string &path);

// Opens a device, a named pipe or a socket for writing.
Result openStraight(const std::string &path, PathKind kind, bool binary, FILE **file);
// Opens the existing file `path` to write it in place, without emptying
// it, once no other process holds it so (each waits for the one before).
Result openInPlace(const std::string &path, FILE **file);
// Sets aside room for `size` bytes of the file open as `file`, without
// changing what it holds or its size, where the file system can; Done
// where it cannot.
Result reserveSpace(FILE *file, uint64_t size);
// Makes the file open as `file` `size` bytes long.
Result setFileSize(FILE *file, uint64_t size);
// Writes the whole of the binary file `from` to the stream `to`, whose
// own mode applies to what it writes.
Result copyOnto(FILE *from, FILE *to);

#endif
