// The reduction's steps in order (reduce.h tells the method), and mapping
// to a given palette.
#include "reduce/reduce.h"

#include <stdexcept>

#include "reduce/box_cut.h"
#include "reduce/first_use.h"
#include "reduce/histogram.h"
#include "reduce/kmeans.h"
#include "reduce/mapping.h"

namespace {

// The k-means passes at most; most images settle sooner.
constexpr unsigned kPasses = 8;

// The product is taken in 64 bits, where two 32-bit sides cannot overflow. The limit of SIZE_MAX /
// 3 keeps the byte offset 3 * i in RgbPixels::colour within size_t: with a 32-bit size_t, 40000 x
// 40000 is refused. A zero side gives 0 pixels.
size_t pixelCount(uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  if (pixels > SIZE_MAX / 3) throw std::length_error("an image too large to reduce here");
  return static_cast<size_t>(pixels);
}

// Each entry that has pixels to their rounded mean.
void moveToMeans(const std::vector<PixelSums> &sums, std::vector<Colour> &palette) {
  for (size_t k = 0; k < sums.size(); ++k) {
    const PixelSums &s = sums[k];
    // An entry without pixels stays where it is, which also avoids a division by zero.
    if (s.count == 0) continue;
    // Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4. A
    // mean of 255 stays 255, so the casts lose nothing.
    const uint64_t half = s.count / 2;
    palette[k] = Colour{static_cast<unsigned char>((s.red + half) / s.count),
                        static_cast<unsigned char>((s.green + half) / s.count),
                        static_cast<unsigned char>((s.blue + half) / s.count)};
  }
}

template <typename Pixels>
Reduction reduceFrom(const Pixels &rgb, uint32_t width, uint32_t height, unsigned colours, bool dither) {
  if (colours < 1 || colours > 256) throw std::invalid_argument("a colour count outside 1..256");
  const size_t pixels = pixelCount(width, height);
  Reduction r;
  r.indices.resize(pixels);
  if (ownColours(rgb, pixels, colours, r.palette, r.indices.data())) {
    r.exact = true;
    return r;
  }
  bool cellsExact;
  {
    // The block ends the histogram's life before the mapping passes; only cellsExact is kept from
    // it.
    Histogram h = buildHistogram(rgb, pixels);
    r.palette = cutBoxes(h.entries, colours);
    refinePalette(h.entries, r.palette, kPasses);
    cellsExact = h.bits == 8;
  }
  // Each entry to the exact mean of its pixels: for the undithered result,
  // and for a dithered one when the histogram held cells of several colours.
  if (!dither || !cellsExact) {
    std::vector<PixelSums> sums(r.palette.size(), PixelSums{0, 0, 0, 0});
    // The indices are taken against the palette before it moves. Undithered, they stand as the
    // result; dithered, this pass is run for its sums, and mapDithered sets the indices anew.
    mapNearest(rgb, pixels, r.palette, r.indices.data(), &sums);
    moveToMeans(sums, r.palette);
  }
  // This follows the move to the means, so that the errors carried are measured from the entries'
  // final colours.
  if (dither) mapDithered(rgb, width, height, r.palette, r.indices.data());
  // This comes last because it renumbers palette and indices together, and rounding to means may
  // have made two entries equal.
  orderByFirstUse(r.palette, r.indices.data(), pixels);
  return r;
}

// Unlike reduceFrom, this never moves or reorders the palette, so the indices returned refer to
// the caller's own numbering.
template <typename Pixels>
std::vector<unsigned char> mapFrom(const Pixels &rgb, uint32_t width, uint32_t height,
                                   const std::vector<Colour> &palette, bool dither) {
  if (palette.empty() || palette.size() > 256)
    throw std::invalid_argument("a palette outside 1..256 entries");
  const size_t pixels = pixelCount(width, height);
  std::vector<unsigned char> indices(pixels);
  if (dither) {
    mapDithered(rgb, width, height, palette, indices.data());
  } else {
    // No sums are asked for, as the entries must stay as given.
    mapNearest(rgb, pixels, palette, indices.data(), nullptr);
  }
  return indices;
}

// Each index's colour, packed: black past the end of `colours`.
std::vector<uint32_t> packedColours(const std::vector<Colour> &colours) {
  if (colours.size() > 256) throw std::invalid_argument("more than 256 colours for 8-bit indices");
  // The table has 256 entries whatever the size of `colours`, so a lookup by any byte stays inside
  // it.
  std::vector<uint32_t> packed(256, 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    // The layout must match packedColour: red 255, green 128, blue 0 become 0xFF8000.
    packed[i] = uint32_t{colours[i].red} << 16 | uint32_t{colours[i].green} << 8 | colours[i].blue;
  }
  return packed;
}

}  // namespace

Reduction reduceColours(const unsigned char *rgb, uint32_t width, uint32_t height, unsigned colours,
                        bool dither) {
  return reduceFrom(RgbPixels{rgb}, width, height, colours, dither);
}

std::vector<unsigned char> mapToPalette(const unsigned char *rgb, uint32_t width, uint32_t height,
                                        const std::vector<Colour> &palette, bool dither) {
  return mapFrom(RgbPixels{rgb}, width, height, palette, dither);
}

Reduction reduceIndexed(const unsigned char *indices, const std::vector<Colour> &colours, uint32_t width,
                        uint32_t height, unsigned count, bool dither) {
  // IndexedPixels holds a bare pointer into this table, so the table must live until reduceFrom
  // returns.
  const std::vector<uint32_t> packed = packedColours(colours);
  return reduceFrom(IndexedPixels{indices, packed.data()}, width, height, count, dither);
}

std::vector<unsigned char> mapIndexedToPalette(const unsigned char *indices,
                                               const std::vector<Colour> &colours, uint32_t width,
                                               uint32_t height, const std::vector<Colour> &palette,
                                               bool dither) {
  const std::vector<uint32_t> packed = packedColours(colours);
  return mapFrom(IndexedPixels{indices, packed.data()}, width, height, palette, dither);
}
