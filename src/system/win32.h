// What the Windows files of the system layer share: paths as the wide
// calls take them, a stream's handle, and the errno closest to a Windows
// error.
#ifndef MKQEL_SYSTEM_WIN32_H
#define MKQEL_SYSTEM_WIN32_H

#include <windows.h>

#include <cstdio>
#include <string>

// A path as the system's wide calls take it. One of MAX_PATH characters
// or more is made whole and given the \\?\ prefix, which lifts Windows'
// limit of MAX_PATH on every system that has the wide calls.
std::wstring systemPath(const std::string &path);
// A wide path back in the code page that the narrow calls use.
std::string narrowPath(const wchar_t *path, size_t size);
// The attributes of what `path` names (INVALID_FILE_ATTRIBUTES: nothing).
DWORD attributesOf(const std::string &path);
// _wfopen of `path`, whatever its length.
FILE *openPath(const std::string &path, const wchar_t *mode);
// Opens `path` for its attributes alone, through links; folders too.
HANDLE openToLookAt(const std::string &path);
// The handle under `file`.
HANDLE handleOf(FILE *file);
// The errno closest to a Windows error.
int errnoOf(DWORD error);

#endif
