// The colours of an image: counting the distinct ones with an early stop,
// and the histogram the reduction works from, in tables that grow with the
// image and never with the colour space.
#ifndef MKQEL_REDUCE_HISTOGRAM_H
#define MKQEL_REDUCE_HISTOGRAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as one number, red << 16 | green << 8 | blue; the top byte is 0.
inline uint32_t packedColour(const unsigned char *pixel) {
  return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// The same colour hashed to `bits` bits (Fibonacci hashing: the top bits of
// a product, which spread neighbouring colours well).
inline uint32_t colourHash(uint32_t colour, unsigned bits) {
  return static_cast<uint32_t>(colour * 0x9E3779B1u) >> (32 - bits);
}

// One cell of the histogram: its colour, packed, and its pixel count (which
// stops at 2^32 - 1). The colour's top byte is left for the reduction: the
// palette entry that the cell goes to.
struct HistogramEntry {
  uint32_t colour;
  uint32_t count;
};

struct Histogram {
  // Each cell once, in an order that depends on the pixels alone.
  std::vector<HistogramEntry> entries;
  // The bits kept of each component: 8, or 7 or 6 for an image of more
  // colours than the table holds. A cell's colour is then its lowest, the
  // same shift for every cell, which moves every mean of cells alike: the
  // palette moves to its pixels' exact means afterwards.
  unsigned bits = 8;
};

// The histogram of `pixels` pixels of red, green, blue bytes.
Histogram buildHistogram(const unsigned char *rgb, size_t pixels);

#endif
