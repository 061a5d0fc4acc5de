// The one rule for the parts of a path, for made names, OUT and clashes:
// its folder (up to its last separator), its file name, the file name's
// stem and its extension. On Windows a separator is '/', '\' or the ':' of
// a drive ("C:logo.png" is logo.png in C:'s current folder); elsewhere it
// is '/' alone, and a backslash is a byte of a file name like any other.
#ifndef MKQEL_COMMON_PATHS_H
#define MKQEL_COMMON_PATHS_H

#include <string>

enum class PathStyle { Posix, Windows };

// The style of the system this is built for.
constexpr PathStyle kHostPaths =
#if defined(_WIN32)
    PathStyle::Windows;
#else
    PathStyle::Posix;
#endif

bool isPathSeparator(char c, PathStyle style = kHostPaths);
// The name after the last separator ("icons/logo.png": logo.png).
std::string pathFileName(const std::string &path, PathStyle style = kHostPaths);
// The file name less its extension, from its last dot; a name whose only
// dot is its first (".icon") has none.
std::string pathStem(const std::string &path, PathStyle style = kHostPaths);
// The extension, its dot first (".png"), or "" where there is none.
std::string pathExtension(const std::string &path, PathStyle style = kHostPaths);
// `folder` with a separator after it ("" stays "": the current folder).
std::string pathWithin(const std::string &folder, PathStyle style = kHostPaths);
// `path` with ASCII letters in lower case: two paths that fold alike are
// one file on a system whose file names do not tell case apart.
std::string pathFolded(const std::string &path);

#endif
