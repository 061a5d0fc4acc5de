// Explain's second look at a PNG's image data, past what libpng reads.
#ifndef MKQEL_PNG_DATA_END_H
#define MKQEL_PNG_DATA_END_H

#include "io/source.h"
#include "png/format.h"

// Whether IDAT chunks hold data after the end of the zlib stream, which
// libpng reads through without a word once the rows are whole: the stream
// is inflated again, into nothing, up to its end. (False in a build
// without libpng, which reads no image data.)
bool pngDataAfterItsEnd(ByteSource &in, const PngLayout &layout);

#endif
