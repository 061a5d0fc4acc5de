// The system layer: what differs between the systems mkqel runs on, behind
// plain functions. posix.cpp and windows.cpp each hold all of it for their
// system, and the build compiles the one for the system it builds for.
#ifndef MKQEL_SYSTEM_SYSTEM_H
#define MKQEL_SYSTEM_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "common/result.h"

// Reads one byte as getc does, without taking the stream's lock: a job
// owns its streams and reads them from one thread.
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
// Same file, by what the system says: two open streams.
bool sameFile(FILE *a, FILE *b);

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

// What a path names, through any symbolic links.
enum class PathKind {
  Missing,        // nothing, or a link that names nothing
  Regular,
  Directory,
  Device,         // a character device (a terminal, the null device)
  Fifo,           // a named pipe
  Socket,
  BlockDevice,    // a disk or a part of one
  NotADirectory,  // a path through something that is no folder
  Unknown,        // it cannot be told: `why` says why
};
// What `path` names; for NotADirectory and Unknown, `why` says what the
// system said.
PathKind kindOf(const std::string &path, Result *why);
// The path to the file that `path` names, with every symbolic link on the
// way followed as the kernel follows them: `path` itself where it goes
// through no link; for a link that names nothing, the file it would name.
// Refused, whatever the system's own setting, is a link in a sticky folder
// that anyone may write, owned by neither this user nor the folder's owner
// (another user may have planted it there, to redirect what this one
// writes); and a chain longer than the system follows, with its reason.
Result followLinks(const std::string &path, std::string *target);
// The folder part of `path`, with its separator ("" when it has none).
std::string folderOf(const std::string &path);
// Whether this user may write the existing file `path`, and any user
// could: false for one without write permission, or marked read-only.
bool mayWrite(const std::string &path);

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
// Puts `from` in the place of `to` in one step: whoever opens `to` finds
// the old file or the new one, never a part.
Result replaceFile(const char *from, const char *to);

// Asks that the memory at `p`, not yet touched, be backed by large pages
// where the system offers them.
void adviseLargePages(void *p, size_t bytes);

// Whether `file` is a terminal; and makes one that is show UTF-8.
bool isTerminal(FILE *file);
// The size of the terminal (or console window) `file` writes to, in
// character cells; false where it is none, or says no size.
bool terminalSize(FILE *file, unsigned *columns, unsigned *rows);
void useUtf8(FILE *file);

// Standard output, in binary or in text mode; standard input in binary.
FILE *standardOutput(bool binary);
FILE *standardInput();
// Opens the file `path` to read its bytes, and removes one, whatever the
// length of the path where the system allows it.
FILE *openToRead(const std::string &path);
Result removeFile(const std::string &path);
// Makes the folder `path` where there is none; one that is there will do.
Result makeFolder(const std::string &path);

// Sets what ends the process with files of its own left behind: once this
// is first called, an interrupt, a termination or another signal that
// ends a process removes every file marked here first (on Windows, a
// console's Ctrl+C or closing), and a file-size limit makes a write fail
// (EFBIG) instead of ending the process. Marks `path` (null: none) until
// keepOnInterrupt(), and returns the mark, or -1 where none is made (no
// path, one too long, or the fixed table of marks full). Any thread may
// mark and keep; the handler reads the table without a lock.
int removeOnInterrupt(const char *path);
void keepOnInterrupt(int mark);
// Holds those signals back in the calling thread while a temporary file is
// made and marked, so that none can end the process between the two, and
// a signal that ends it on another thread waits until the file is marked;
// then lets them through as before. Holds may nest.
void holdSignals(bool hold);

// How many threads this machine runs at once.
unsigned processorCount();
// Runs `work` on `count` threads at once and waits for them all (a count
// of one or none: on the calling thread, as a plain call). The
// signals that end the process come to the calling thread alone, while it
// waits.
void runOnThreads(unsigned count, const std::function<void()> &work);

#endif
