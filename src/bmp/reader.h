// The bitmap reader: a Windows BMP file (bmp_geometry.h) read, checked and
// given to an image sink, in the indexed form for 1, 4 and 8 bits and the
// direct-colour form for 24. A regular file, or bytes in memory, is read
// where the rows lie, top row first; a pipe is read forward into a buffer
// for the whole image. What a file cut short gives is what the row
// decoders leave (bmp_decoders.h): for a regular file, worked out without
// that buffer.
#ifndef MKQEL_BMP_READER_H
#define MKQEL_BMP_READER_H

#include <cstddef>
#include <cstdio>

#include "image/image.h"
#include "bmp/outcome.h"

struct BmpReadOptions {
  // The strict rules: besides what is refused anyway, a palette count
  // outside 1 to 256, a pixel index beyond the palette, and a file too
  // short for its pixel rows (for a regular file, known from its size
  // before they are read). Nothing is given to the sink until every check
  // is passed.
  bool strict = false;
  // Find the largest pixel index (Outcome::largestIndex) in any case.
  bool findLargestIndex = false;
};

// Reads the bitmap from `in` (opened "rb", at its first byte) and gives it
// to `sink`, or to nothing when `sink` is null. Does not close `in`.
//
// What the sink is given, under the strict rules: everything, or nothing
// unless the bitmap converted. Otherwise: nothing when the headers are
// refused or end early; begin alone (the head and palette) when the input
// ends before the pixel data or the pixels cannot be allocated; begin and
// the pixels read when a read of a regular file's rows fails; and else the
// whole image, with the pixels past a cut as the decoder left them (0
// where it wrote nothing).
Outcome readBmp(FILE *in, ImageSink *sink, const BmpReadOptions &options = BmpReadOptions());
// The same for the `size` bytes at `data`, read as a regular file is.
Outcome readBmp(const unsigned char *data, size_t size, ImageSink *sink,
                const BmpReadOptions &options = BmpReadOptions());

#endif
