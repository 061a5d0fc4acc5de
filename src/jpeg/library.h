// libjpeg's calls that the JPEG room makes, through a table filled the
// first time a JPEG is read (system/library.h): a qeltool that reads no
// JPEG does not load libjpeg.
#ifndef MKQEL_JPEG_LIBRARY_H
#define MKQEL_JPEG_LIBRARY_H

#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include <string>

#include "system/library.h"

// jpeg_create_decompress() is jpeglib.h's macro over jpeg_CreateDecompress.
#define MKQEL_LIBJPEG_CALLS(X)                                                                         \
  X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_resync_to_restart)     \
  X(jpeg_read_header) X(jpeg_start_decompress) X(jpeg_read_scanlines) X(jpeg_finish_decompress)

struct Libjpeg {
  MKQEL_LIBJPEG_CALLS(MKQEL_LIBRARY_POINTER)
  std::string failure;  // why libjpeg could not be loaded
};

// libjpeg's table, filled on the first call.
const Libjpeg &libjpeg();

#endif
