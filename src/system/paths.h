// Paths and links: what a path names, where its links lead, its folder,
// whether it may be written, and whether it is a file already open.
#ifndef MKQEL_SYSTEM_PATHS_H
#define MKQEL_SYSTEM_PATHS_H

#include <cstdio>
#include <string>

#include "common/result.h"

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

// True when `path` names the file already open as `in` (the same file
// through any path or link), so that opening `path` for writing would
// empty it.
bool isOpenFile(FILE *in, const char *path);
// Same file, by what the system says: two open streams.
bool sameFile(FILE *a, FILE *b);

#endif
