// giflib's calls that the GIF room makes, through a table filled the
// first time a GIF is read (system/library.h): a qeltool that reads no
// GIF does not load giflib.
#ifndef MKQEL_GIF_LIBRARY_H
#define MKQEL_GIF_LIBRARY_H

#include <gif_lib.h>

#include <string>

#include "system/library.h"

#define MKQEL_GIFLIB_CALLS(X)                                                                       \
  X(DGifOpen) X(DGifCloseFile) X(DGifGetRecordType) X(DGifGetExtension) X(DGifGetExtensionNext)    \
  X(DGifGetCode) X(DGifGetCodeNext) X(DGifGetLine) X(DGifGetImageDesc) X(GifFreeSavedImages)

struct Giflib {
  MKQEL_GIFLIB_CALLS(MKQEL_LIBRARY_POINTER)
  std::string failure;  // why giflib could not be loaded
};

// giflib's table, filled on the first call.
const Giflib &giflib();

#endif
