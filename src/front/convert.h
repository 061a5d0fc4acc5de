// The conversion of both commands: a bitmap read by the bitmap reader and
// written by the icon source writer.
#ifndef MKQEL_CONVERT_H
#define MKQEL_CONVERT_H

#include <cstddef>
#include <cstdio>

#include "bmp/reader.h"
#include "bmp/outcome.h"

// Converts the bitmap read from `in` (opened "rb", at its first byte) into
// the icon source written to `out` (opened "w", or null to write nothing),
// naming its identifiers after `name`. Writes no message and does not close
// either stream. What `out` holds afterwards is what readBmp gives to the
// writer; errors in writing are left on `out`'s error flag, or, for a large
// text, in the outcome's writeError.
Outcome convertBitmap(FILE *in, FILE *out, const char *name,
                      const BmpReadOptions &options = BmpReadOptions());

// The same for the `size` bytes at `data`, read as a regular file is.
Outcome convertBitmap(const unsigned char *data, size_t size, FILE *out, const char *name,
                      const BmpReadOptions &options = BmpReadOptions());

// convertBitmap, reporting 1 when the bitmap converted and 0 otherwise.
int bmp2qel(FILE *in, FILE *out, const char *name);

#endif
