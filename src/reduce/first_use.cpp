// The image's own palette, and palettes renumbered by first use.
#include "reduce/first_use.h"

#include <cstdint>

#include "reduce/histogram.h"

template <typename Pixels>
bool ownColours(const Pixels &rgb, size_t pixels, unsigned most, std::vector<Colour> &palette,
                unsigned char *indices) {
  // colour + 1 (0 marks a free slot) and its index, at most a quarter full.
  constexpr unsigned kBits = 10;
  std::vector<uint32_t> keys(size_t{1} << kBits, 0);
  std::vector<unsigned char> values(keys.size(), 0);
  palette.clear();
  uint32_t last = 0;
  unsigned index = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t colour = rgb.colour(i);
    // A run of equal pixels reuses `index` without a lookup. The test for the first pixel is
    // needed because `last` starts at 0, which is also black: a black first pixel would otherwise
    // never enter the palette.
    if (i == 0 || colour != last) {
      last = colour;
      size_t s = colourHash(colour, kBits);
      while (keys[s] != 0 && keys[s] != colour + 1) s = (s + 1) & (keys.size() - 1);
      if (keys[s] == 0) {
        // Tested before the insertion, so exactly `most` colours still succeed; on failure
        // `indices` is written only up to the pixel before this one.
        if (palette.size() == most) return false;
        keys[s] = colour + 1;
        values[s] = static_cast<unsigned char>(palette.size());
        palette.push_back(Colour{static_cast<unsigned char>(colour >> 16),
                                 static_cast<unsigned char>(colour >> 8),
                                 static_cast<unsigned char>(colour)});
      }
      index = values[s];
    }
    indices[i] = static_cast<unsigned char>(index);
  }
  return true;
}

template bool ownColours<RgbPixels>(const RgbPixels &, size_t, unsigned, std::vector<Colour> &,
                                    unsigned char *);
template bool ownColours<IndexedPixels>(const IndexedPixels &, size_t, unsigned, std::vector<Colour> &,
                                        unsigned char *);

void orderByFirstUse(std::vector<Colour> &palette, unsigned char *indices, size_t pixels, const Colour *key) {
  // By old index, the new one, or -1 until a pixel uses it.
  int renumbered[256];
  for (int &r : renumbered) r = -1;
  std::vector<Colour> ordered;
  if (key != nullptr) ordered.push_back(*key);
  for (size_t i = 0; i < pixels; ++i) {
    int &to = renumbered[indices[i]];
    if (to < 0) {
      const Colour &c = palette[indices[i]];
      // Searched by colour, once for each old index used, so equal entries merge: palette A, B, A
      // with indices 2, 1, 0 becomes A, B with 0, 1, 0.
      to = 0;
      while (static_cast<size_t>(to) < ordered.size() && ordered[to] != c) ++to;
      if (static_cast<size_t>(to) == ordered.size()) ordered.push_back(c);
    }
    indices[i] = static_cast<unsigned char>(to);
  }
  // Only now, since the loop looks colours up by their old indices.
  palette.swap(ordered);
}
