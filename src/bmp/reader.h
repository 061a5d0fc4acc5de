// The bitmap reader: a Windows BMP file (bmp/format.h) read, checked and
// given to an image sink, in the indexed form for 1, 4 and 8 bits and the
// direct-colour form for 24. Memory and a regular file are read where the
// rows lie, top row first; a pipe is read forward into a buffer for the
// whole image. What a file cut short gives is what the row decoders leave
// (bmp/decoders.h): for a regular file, worked out without that buffer.
#ifndef MKQEL_BMP_READER_H
#define MKQEL_BMP_READER_H

#include "bmp/facts.h"
#include "common/result.h"
#include "image/image.h"
#include "io/source.h"

struct BmpReadOptions {
  // The strict rules: besides what is refused anyway, a palette count
  // outside 1 to 256, a pixel index beyond the palette, and a file too
  // short for its pixel rows (for a regular file, known from its size
  // before they are read). The sink sees an end only when every check is
  // passed.
  bool strict = false;
  // Find the largest pixel index (BmpFacts::largestIndex) in any case.
  bool findLargestIndex = false;
};

// Reads the bitmap from `in`, at its first byte, and gives it to `sink`,
// or to nothing when `sink` is null. The result is Done, Refused,
// Truncated, ReadFailed or OutOfMemory, and holds the reading's facts
// (bmpFactsOf) in every case.
//
// What the sink is given, under the strict rules: the whole image with an
// end only when the bitmap converted. Otherwise: nothing when the headers
// are refused or end early; begin alone (the head and palette) when the
// input ends before the pixel data or the pixels cannot be allocated;
// begin and the pixels read when a read of a regular file's rows fails;
// and else the whole image, with the pixels past a cut as the decoder left
// them (0 where it wrote nothing).
Result readBmp(ByteSource &in, ImageSink *sink, const BmpReadOptions &options = BmpReadOptions());

#endif
