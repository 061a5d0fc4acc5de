// Mapping pixels to a palette, undithered and dithered. The dithered scan
// goes left to right on even rows and right to left on odd ones, carrying
// errors in 32nds in two rows of three components, with a slot beyond
// each end to take what falls off the image.
#include "reduce/mapping.h"

#include <algorithm>
#include <stdexcept>

#include "reduce/histogram.h"
#include "reduce/nearest.h"

namespace {

// a / 32, rounded to the nearest and halves upwards, for either sign.
int rounded32nds(int a) {
  const int b = a + 16;
  return b >= 0 ? b / 32 : -((31 - b) / 32);
}

int clamped(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

uint32_t packed(const Colour &c) { return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue; }

}  // namespace

Choices::Choices(const std::vector<Colour> &palette, const KeyEntry *key) {
  for (size_t i = 0; i < palette.size(); ++i) {
    if (key != nullptr && palette[i] == key->colour) continue;
    colours.push_back(palette[i]);
    index.push_back(static_cast<unsigned char>(i));
  }
  if (colours.empty()) throw std::invalid_argument("a palette with no colour but the key's");
}

template <typename Pixels>
void mapNearest(const Pixels &rgb, size_t pixels, const std::vector<Colour> &palette, unsigned char *indices,
                std::vector<PixelSums> *sums, const KeyEntry *key) {
  const Choices choices(palette, key);
  NearestGrid nearest(choices.colours);
  // A colour no pixel has: the key's top byte is 0.
  const uint32_t keyColour = key != nullptr ? packed(key->colour) : 0xFF000000u;
  uint32_t last = 0;
  unsigned index = choices.index[nearest.find(0, 0, 0)];
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t colour = rgb.colour(i);
    const unsigned red = colour >> 16, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
    if (colour == keyColour) {
      indices[i] = static_cast<unsigned char>(key->index);
      continue;
    }
    if (colour != last) {
      index = choices.index[nearest.find(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue))];
      last = colour;
    }
    indices[i] = static_cast<unsigned char>(index);
    if (sums != nullptr) {
      PixelSums &s = (*sums)[index];
      ++s.count;
      s.red += red;
      s.green += green;
      s.blue += blue;
    }
  }
}

template <typename Pixels>
void mapDithered(const Pixels &rgb, uint32_t width, uint32_t height, const std::vector<Colour> &all,
                 unsigned char *indices, const KeyEntry *key) {
  const Choices choices(all, key);
  const std::vector<Colour> &palette = choices.colours;
  const uint32_t keyColour = key != nullptr ? packed(key->colour) : 0xFF000000u;
  NearestGrid nearest(palette);
  // A pixel whose error is more than twice as long as the distance from
  // its entry to the nearest other entry has a colour that no mix of the
  // entries around can make (an edge, or beyond what the palette reaches):
  // it carries half of it on, which keeps an edge from bleeding into the
  // flat area past it. Here the squares of those lengths. An entry of the
  // same colour is no other entry: palettes often repeat one (a bitmap's
  // ends in black over and over), and a copy must not change where error
  // goes.
  std::vector<int> largeError(palette.size(), 3 * 255 * 255);
  for (size_t a = 0; a < palette.size(); ++a) {
    for (size_t b = 0; b < palette.size(); ++b) {
      const int d = colourDistance(palette[a].red, palette[a].green, palette[a].blue, palette[b]);
      if (d != 0 && 4 * d < largeError[a]) largeError[a] = 4 * d;
    }
  }
  const size_t w = width;
  const size_t rowSlots = (w + 2) * 3;
  std::vector<int> carried(2 * rowSlots, 0);
  int *thisRow = carried.data(), *nextRow = carried.data() + rowSlots;
  for (uint32_t y = 0; y < height; ++y) {
    const bool forward = y % 2 == 0;
    std::fill(nextRow, nextRow + rowSlots, 0);
    for (size_t step = 0; step < w; ++step) {
      const size_t x = forward ? step : w - 1 - step;
      const size_t at = y * w + x;
      // Slots: x + 1 is this pixel, `ahead` the next in the scan, `behind` the last.
      const size_t here = (x + 1) * 3, ahead = forward ? here + 3 : here - 3,
                   behind = forward ? here - 3 : here + 3;
      const uint32_t colour = rgb.colour(at);
      if (colour == keyColour) {
        indices[at] = static_cast<unsigned char>(key->index);
        continue;
      }
      const int own[3] = {static_cast<int>(colour >> 16), static_cast<int>(colour >> 8 & 0xFF),
                          static_cast<int>(colour & 0xFF)};
      int want[3];
      for (int c = 0; c < 3; ++c) want[c] = clamped(own[c] + rounded32nds(thisRow[here + c]));
      const unsigned index = nearest.find(want[0], want[1], want[2]);
      indices[at] = choices.index[index];
      const Colour &got = palette[index];
      const int error[3] = {want[0] - got.red, want[1] - got.green, want[2] - got.blue};
      const int length = error[0] * error[0] + error[1] * error[1] + error[2] * error[2];
      // 7/16, 3/16, 5/16 and 1/16 of the error in 32nds, or of half of it.
      const int share = length > largeError[index] ? 1 : 2;
      for (int c = 0; c < 3; ++c) {
        const int e = share * error[c];
        thisRow[ahead + c] += 7 * e;
        nextRow[behind + c] += 3 * e;
        nextRow[here + c] += 5 * e;
        nextRow[ahead + c] += e;
      }
    }
    std::swap(thisRow, nextRow);
  }
}

template void mapNearest<RgbPixels>(const RgbPixels &, size_t, const std::vector<Colour> &, unsigned char *,
                                    std::vector<PixelSums> *, const KeyEntry *);
template void mapNearest<IndexedPixels>(const IndexedPixels &, size_t, const std::vector<Colour> &,
                                        unsigned char *, std::vector<PixelSums> *, const KeyEntry *);
template void mapDithered<RgbPixels>(const RgbPixels &, uint32_t, uint32_t, const std::vector<Colour> &,
                                     unsigned char *, const KeyEntry *);
template void mapDithered<IndexedPixels>(const IndexedPixels &, uint32_t, uint32_t,
                                         const std::vector<Colour> &, unsigned char *, const KeyEntry *);
