// Pixels to palette indices: each to its nearest entry, or with
// Floyd-Steinberg error diffusion.
#ifndef MKQEL_REDUCE_MAPPING_H
#define MKQEL_REDUCE_MAPPING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reduce/pixels.h"
#include "reduce/reduce.h"

// The pixels given to one entry: their count and each component's sum.
struct PixelSums {
  uint64_t count, red, green, blue;
};

// Writes each of `count` pixels' nearest entry of `palette` to `indices`;
// with `sums` (one for each entry), adds each pixel to its entry's.
template <typename Pixels>
void mapNearest(const Pixels &pixels, size_t count, const std::vector<Colour> &palette,
                unsigned char *indices, std::vector<PixelSums> *sums);

// The same, dithered: each pixel's colour plus the error carried to it
// (clamped to 0..255) to its nearest entry, the new error carried on.
template <typename Pixels>
void mapDithered(const Pixels &pixels, uint32_t width, uint32_t height, const std::vector<Colour> &palette,
                 unsigned char *indices);

#endif
