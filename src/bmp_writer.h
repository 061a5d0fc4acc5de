// The bitmap writer: an image as the uncompressed BMP file that converts
// back to the same icon source text.
#ifndef MKQEL_BMP_WRITER_H
#define MKQEL_BMP_WRITER_H

#include <cstdio>
#include <vector>

#include "error.h"
#include "image.h"

// The bitmap's bytes: a 40-byte info header, rows bottom row first; the
// indexed form at the fewest of 1, 4 or 8 bits that hold its largest pixel
// index and its palette (of up to 256 entries), with its palette as given,
// and the direct-colour form at 24 bits.
std::vector<unsigned char> bmpOf(const Image &image);
// The same bitmap, written to `out`; false, with `err` set, when a write
// failed.
bool writeBmp(FILE *out, const Image &image, Error *err);

#endif
