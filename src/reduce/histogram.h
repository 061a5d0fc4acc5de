// The colours of an image: counting the distinct ones with an early stop,
// and the histogram the reduction works from, in tables that grow with the
// image and never with the colour space.
#ifndef MKQEL_REDUCE_HISTOGRAM_H
#define MKQEL_REDUCE_HISTOGRAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reduce/pixels.h"
#include "reduce/reduce.h"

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

// The histogram of `count` pixels (RgbPixels or IndexedPixels).
template <typename Pixels>
Histogram buildHistogram(const Pixels &pixels, size_t count);

// The pixels of exactly the colour `key` taken out of `h`, the histogram
// of those `count` pixels: out of its cell, and the cell out where none
// is left.
template <typename Pixels>
void leaveOut(const Pixels &pixels, size_t count, const Colour &key, Histogram &h);

#endif
