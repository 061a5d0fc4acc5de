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
// with `sums` (one for each entry), adds each pixel to its entry's. With
// `key`, a pixel of its colour takes its entry (and is added to no sum),
// and any other the nearest of the entries not of that colour.
template <typename Pixels>
void mapNearest(const Pixels &pixels, size_t count, const std::vector<Colour> &palette,
                unsigned char *indices, std::vector<PixelSums> *sums, const KeyEntry *key = nullptr);

// The same, dithered: each pixel's colour plus the error carried to it
// (clamped to 0..255) to its nearest entry, the new error carried on.
// With `key`, its pixels take its entry and no error, and carry none on.
template <typename Pixels>
void mapDithered(const Pixels &pixels, uint32_t width, uint32_t height, const std::vector<Colour> &palette,
                 unsigned char *indices, const KeyEntry *key = nullptr);

// The entries a pixel other than a key's may take: with no key, all of
// `palette`; with one, those not of its colour (std::invalid_argument
// where there are none), and each one's index in `palette`.
struct Choices {
  std::vector<Colour> colours;
  std::vector<unsigned char> index;
  Choices(const std::vector<Colour> &palette, const KeyEntry *key);
};

#endif
