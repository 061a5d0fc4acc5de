// Where the reduction reads its pixels' colours from: red, green, blue
// bytes, or one index a pixel into a table of colours (an image in the
// indexed form, which then needs no buffer of its colours spelt out). Each
// step is written once, for either, and reads a pixel's colour only
// through colour(i).
#ifndef MKQEL_REDUCE_PIXELS_H
#define MKQEL_REDUCE_PIXELS_H

#include <cstddef>
#include <cstdint>

// A colour as one number, red << 16 | green << 8 | blue; the top byte is 0.
inline uint32_t packedColour(const unsigned char *pixel) {
  return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

struct RgbPixels {
  const unsigned char *rgb;
  uint32_t colour(size_t i) const { return packedColour(rgb + 3 * i); }
};

struct IndexedPixels {
  const unsigned char *indices;
  const uint32_t *colours;  // 256 packed colours, one for every index
  uint32_t colour(size_t i) const { return colours[indices[i]]; }
};

#endif
