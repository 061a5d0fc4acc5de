// The image's own palette, and palettes renumbered by first use.
#include "reduce/first_use.h"

#include <cstdint>

#include "reduce/histogram.h"

bool ownColours(const unsigned char *rgb, size_t pixels, unsigned most, std::vector<Colour> &palette,
                unsigned char *indices) {
  // colour + 1 (0 marks a free slot) and its index, at most a quarter full.
  constexpr unsigned kBits = 10;
  std::vector<uint32_t> keys(size_t{1} << kBits, 0);
  std::vector<unsigned char> values(keys.size(), 0);
  palette.clear();
  uint32_t last = 0;
  unsigned index = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t colour = packedColour(rgb + 3 * i);
    if (i == 0 || colour != last) {
      last = colour;
      size_t s = colourHash(colour, kBits);
      while (keys[s] != 0 && keys[s] != colour + 1) s = (s + 1) & (keys.size() - 1);
      if (keys[s] == 0) {
        if (palette.size() == most) return false;
        keys[s] = colour + 1;
        values[s] = static_cast<unsigned char>(palette.size());
        const unsigned char *p = rgb + 3 * i;
        palette.push_back(Colour{p[0], p[1], p[2]});
      }
      index = values[s];
    }
    indices[i] = static_cast<unsigned char>(index);
  }
  return true;
}

void orderByFirstUse(std::vector<Colour> &palette, unsigned char *indices, size_t pixels) {
  int renumbered[256];
  for (int &r : renumbered) r = -1;
  std::vector<Colour> ordered;
  for (size_t i = 0; i < pixels; ++i) {
    int &to = renumbered[indices[i]];
    if (to < 0) {
      const Colour &c = palette[indices[i]];
      to = 0;
      while (static_cast<size_t>(to) < ordered.size() && ordered[to] != c) ++to;
      if (static_cast<size_t>(to) == ordered.size()) ordered.push_back(c);
    }
    indices[i] = static_cast<unsigned char>(to);
  }
  palette.swap(ordered);
}
