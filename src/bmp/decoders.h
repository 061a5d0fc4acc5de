// A bitmap read forward, through its input: the little-endian field
// readers of its headers, and the row decoders, which read its pixel rows
// into a buffer for the whole image. The decoders serve pipes and files
// cut short; what each stores where the input ends is the old contract.
#ifndef MKQEL_BMP_DECODERS_H
#define MKQEL_BMP_DECODERS_H

#include <cstdint>

#include "io/source.h"

// Field readers: little-endian, 2 or 4 bytes. A byte that cannot be read
// counts as -1 in the sum; rdInt32 wraps at 32 bits.
int rdInt16(ByteSource &in);
int rdInt32(ByteSource &in);

// Read `height` rows of `width` pixels into `buf`, one byte per pixel (the
// palette index), or three (red, green, blue) at 24 bits, rows in file
// order with no padding. `buf` must hold width * height bytes (three times
// that at 24 bits). A width of 0, and a height of 0 or of 2^31 and above,
// read no rows. They return 1 on success, and 0 when the input ended or
// failed (or, at 4 and 8 bits, `compression` is not 0); the buffer behind
// the last stored pixel is then left as it was.
int rdBMP1(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height);
int rdBMP4(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP8(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP24(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height);

// The decoder for `bits` (1, 4, 8 or 24) bits per pixel.
int rdPixelRows(ByteSource &in, int bits, unsigned char *buf, uint32_t width,
                uint32_t height, uint32_t compression);

#endif
