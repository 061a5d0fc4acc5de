// giflib's table: the library the build linked against (MKQEL_GIF_FILE,
// its soname, which the build found), opened on first use.
#include "gif/library.h"

#if !defined(MKQEL_GIF_FILE) && !defined(MKQEL_LINKED_LIBRARIES)
#error "MKQEL_GIF_FILE names the giflib to load"
#endif
#ifndef MKQEL_GIF_PACKAGE
#define MKQEL_GIF_PACKAGE ""
#endif

MKQEL_LIBRARY_LOADER(Giflib, giflib, MKQEL_GIFLIB_CALLS, "giflib", MKQEL_GIF_FILE, MKQEL_GIF_PACKAGE)
