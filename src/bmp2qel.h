// mkqel: one Windows BMP bitmap in, one icon source file out.
//
// Accepted bitmaps: "BM", an info header of 40 or 64 bytes, one plane,
// 1, 4, 8 or 24 bits per pixel, no compression. All fields are
// little-endian. Each pixel row is padded to a multiple of 4 bytes. A
// positive biHeight stores the bottom row first; a negative one stores the
// top row first. 1-, 4- and 8-bit pixels are palette indices (1-bit: the
// leftmost pixel in bit 7; 4-bit: the left pixel in the high nibble); the
// palette follows the info header as blue, green, red, reserved. 24-bit
// pixels are stored blue, green, red.
//
// The icon source file is C text. Palette bitmaps give the indexed form:
//
//   //qel8
//   #define NAME_height H
//   #define NAME_width W
//   unsigned char NAME_bits[] = {
//   <palette count - 1>,
//   r,g,b,r,g,b,...// begin bitmap
//   index,index,...0};
//
// 24-bit bitmaps give the direct-colour form, with "//qel24", an array
// named NAME alone, no palette and three values r,g,b per pixel. Palette
// lines hold 7 entries, pixel lines 20 values; rows run on without a
// break, top row first, and the array ends with one extra 0.
#ifndef MKQEL_BMP2QEL_H
#define MKQEL_BMP2QEL_H

#include <cstdint>
#include <cstdio>

// Converts the bitmap read from `in` into the icon source written to `out`,
// naming its identifiers after `name`. Returns nonzero when the bitmap was
// accepted and read whole, 0 otherwise. Writes no message. Ends the process
// with status 255 when the pixel buffer cannot be allocated.
int bmp2qel(FILE *in, FILE *out, const char *name);

// Little-endian field readers. A byte past the end of input counts as -1.
int rdInt16(FILE *in);
int rdInt32(FILE *in);

// Row decoders: read `height` rows of `width` pixels from `in` into `buf`,
// one byte per pixel (the palette index), or three (red, green, blue) for
// 24 bits, rows in file order with no padding. `buf` must hold
// width * height bytes (three times that for 24 bits). A width of 0, and a
// height of 0 or of 2^31 and above, read no rows. Return 1 on success, 0
// when the input ended or failed (or `compression` is not 0); the buffer
// behind the last stored pixel is then left as it was.
int rdBMP1(FILE *in, unsigned char *buf, uint32_t width, uint32_t height);
int rdBMP4(FILE *in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP8(FILE *in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP24(FILE *in, unsigned char *buf, uint32_t width, uint32_t height);

#endif
