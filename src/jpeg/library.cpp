// libjpeg's table: the library the build linked against (MKQEL_JPEG_FILE,
// its soname, which the build found), opened on first use.
#include "jpeg/library.h"

#if !defined(MKQEL_JPEG_FILE) && !defined(MKQEL_LINKED_LIBRARIES)
#error "MKQEL_JPEG_FILE names the libjpeg to load"
#endif
#ifndef MKQEL_JPEG_PACKAGE
#define MKQEL_JPEG_PACKAGE ""
#endif

MKQEL_LIBRARY_LOADER(Libjpeg, libjpeg, MKQEL_LIBJPEG_CALLS, "libjpeg", MKQEL_JPEG_FILE, MKQEL_JPEG_PACKAGE)
