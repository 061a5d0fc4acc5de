// The row decoders: a bitmap's pixel rows read forward, through the input
// stream, into a buffer for the whole image. They serve pipes and files
// cut short; what each stores where the input ends is the old contract.
#ifndef MKQEL_BMP_DECODERS_H
#define MKQEL_BMP_DECODERS_H

#include <cstdint>

#include "bmp/input.h"

// Read `height` rows of `width` pixels into `buf`, one byte per pixel (the
// palette index), or three (red, green, blue) at 24 bits, rows in file
// order with no padding. `buf` must hold width * height bytes (three times
// that at 24 bits). A width of 0, and a height of 0 or of 2^31 and above,
// read no rows. They return 1 on success, and 0 when the input ended or
// failed (or, at 4 and 8 bits, `compression` is not 0); the buffer behind
// the last stored pixel is then left as it was.
int rdBMP1(Input &in, unsigned char *buf, uint32_t width, uint32_t height);
int rdBMP4(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP8(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP24(Input &in, unsigned char *buf, uint32_t width, uint32_t height);

// The decoder for `bits` (1, 4, 8 or 24) bits per pixel.
int rdPixelRows(Input &in, int bits, unsigned char *buf, uint32_t width,
                uint32_t height, uint32_t compression);

#endif
