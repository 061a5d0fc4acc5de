// libwebp's and libwebpdemux's tables: the libraries the build linked
// against (MKQEL_WEBP_FILE and MKQEL_WEBPDEMUX_FILE, their sonames, which
// the build found), each opened on first use.
#include "webp/library.h"

#if (!defined(MKQEL_WEBP_FILE) || !defined(MKQEL_WEBPDEMUX_FILE)) && !defined(MKQEL_LINKED_LIBRARIES)
#error "MKQEL_WEBP_FILE and MKQEL_WEBPDEMUX_FILE name the libwebp and libwebpdemux to load"
#endif
#ifndef MKQEL_WEBP_PACKAGE
#define MKQEL_WEBP_PACKAGE ""
#endif
#ifndef MKQEL_WEBPDEMUX_PACKAGE
#define MKQEL_WEBPDEMUX_PACKAGE ""
#endif

MKQEL_LIBRARY_LOADER(Libwebp, libwebp, MKQEL_LIBWEBP_CALLS, "libwebp", MKQEL_WEBP_FILE, MKQEL_WEBP_PACKAGE)
MKQEL_LIBRARY_LOADER(Libwebpdemux, libwebpdemux, MKQEL_LIBWEBPDEMUX_CALLS, "libwebpdemux", MKQEL_WEBPDEMUX_FILE,
                     MKQEL_WEBPDEMUX_PACKAGE)
