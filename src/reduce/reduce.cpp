// The reduction's steps in order (reduce.h tells the method), and mapping
// to a given palette.
#include "reduce/reduce.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "reduce/box_cut.h"
#include "reduce/first_use.h"
#include "reduce/histogram.h"
#include "reduce/kmeans.h"
#include "reduce/mapping.h"

namespace {

// The k-means passes at most; most images settle sooner.
constexpr unsigned kPasses = 8;

size_t pixelCount(uint32_t width, uint32_t height) {
  // Widened before multiplying, so the product of two 32-bit sides cannot wrap. The bound leaves
  // room for three bytes a pixel, which keeps the offset 3 * i in RgbPixels within size_t.
  const uint64_t pixels = uint64_t{width} * height;
  if (pixels > SIZE_MAX / 3) throw std::length_error("an image too large to reduce here");
  return static_cast<size_t>(pixels);
}

// Each entry that has pixels to their rounded mean.
void moveToMeans(const std::vector<PixelSums> &sums, std::vector<Colour> &palette) {
  // `sums` and `palette` run in parallel, one sum for each entry.
  for (size_t k = 0; k < sums.size(); ++k) {
    const PixelSums &s = sums[k];
    // An entry without pixels keeps its colour, and the division below never meets a zero count.
    // This is also what leaves the key's entry alone, since mapNearest adds the key's pixels to no
    // sum.
    if (s.count == 0) continue;
    // Half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3. A
    // component's sum is at most 255 * count, so the result stays within a byte.
    const uint64_t half = s.count / 2;
    palette[k] = Colour{static_cast<unsigned char>((s.red + half) / s.count),
                        static_cast<unsigned char>((s.green + half) / s.count),
                        static_cast<unsigned char>((s.blue + half) / s.count)};
  }
}

// Each entry but the first that came out as the key, moved beside it.
void keepKeyApart(std::vector<Colour> &palette, const Colour &key) {
  // Entry 0 is the key itself and must stay, so callers insert the key before calling this.
  for (size_t k = 1; k < palette.size(); ++k) {
    if (palette[k] == key) palette[k] = besideKey(key);
  }
}

// The image's own colours with the key's first: false where they are more
// than `most` with the key among them.
template <typename Pixels>
bool ownColoursKeyFirst(const Pixels &rgb, size_t pixels, unsigned most, const Colour &key,
                        std::vector<Colour> &palette, unsigned char *indices) {
  if (!ownColours(rgb, pixels, most, palette, indices)) return false;
  const size_t at = static_cast<size_t>(std::find(palette.begin(), palette.end(), key) - palette.begin());
  // The key needs an entry even where no pixel has its colour, so a palette already full without
  // it has no room. The caller then works out the palette and indices afresh.
  if (at == palette.size() && palette.size() == most) return false;
  // Entries before the key's move up one; with no key's, every entry.
  unsigned char to[256];
  // With the key at 2 of four entries, 0, 1, 2, 3 become 1, 2, 0, 3. Where it is absent there are
  // at most 255 entries, so i + 1 still fits a byte.
  for (size_t i = 0; i < palette.size(); ++i) to[i] = static_cast<unsigned char>(i < at ? i + 1 : i == at ? 0 : i);
  if (at == palette.size()) {
    palette.insert(palette.begin(), key);
  } else {
    palette.erase(palette.begin() + static_cast<std::ptrdiff_t>(at));
    palette.insert(palette.begin(), key);
  }
  for (size_t i = 0; i < pixels; ++i) indices[i] = to[indices[i]];
  return true;
}

template <typename Pixels>
Reduction reduceFrom(const Pixels &rgb, uint32_t width, uint32_t height, unsigned colours, bool dither,
                     const KeyEntry *given) {
  if (colours < 1 || colours > 256) throw std::invalid_argument("a colour count outside 1..256");
  if (given != nullptr && colours < 2) throw std::invalid_argument("a key and no other colour");
  const size_t pixels = pixelCount(width, height);
  Reduction r;
  r.indices.resize(pixels);
  if (given == nullptr ? ownColours(rgb, pixels, colours, r.palette, r.indices.data())
                       : ownColoursKeyFirst(rgb, pixels, colours, given->colour, r.palette, r.indices.data())) {
    r.exact = true;
    return r;
  }
  // Only the colour is taken from `given`: the index stays at its default of 0, where the key is
  // inserted below.
  KeyEntry keyAt0;
  const KeyEntry *key = nullptr;
  if (given != nullptr) {
    keyAt0.colour = given->colour;
    key = &keyAt0;
  }
  bool cellsExact;
  {
    // The histogram lives only in this block, so its memory is released before the pixels are
    // mapped.
    Histogram h = buildHistogram(rgb, pixels);
    if (key != nullptr) leaveOut(rgb, pixels, key->colour, h);
    // One entry is held back for the key, which joins after k-means so that no pass can move it.
    r.palette = cutBoxes(h.entries, key != nullptr ? colours - 1 : colours);
    refinePalette(h.entries, r.palette, kPasses);
    // At 8 bits a component each histogram cell is a single colour, so the k-means worked from
    // true colours.
    cellsExact = h.bits == 8;
  }
  if (key != nullptr) {
    r.palette.insert(r.palette.begin(), key->colour);
    keepKeyApart(r.palette, key->colour);
  }
  // Each entry to the exact mean of its pixels: for the undithered result,
  // and for a dithered one when the histogram held cells of several colours.
  if (!dither || !cellsExact) {
    std::vector<PixelSums> sums(r.palette.size(), PixelSums{0, 0, 0, 0});
    // The indices written here are final for an undithered result: the entries move afterwards,
    // but pixels are not mapped again. When dithering, mapDithered overwrites them.
    mapNearest(rgb, pixels, r.palette, r.indices.data(), &sums, key);
    moveToMeans(sums, r.palette);
    // A new mean can land exactly on the key, so the check is repeated after the move.
    if (key != nullptr) keepKeyApart(r.palette, key->colour);
  }
  if (dither) mapDithered(rgb, width, height, r.palette, r.indices.data(), key);
  // Comes last because it renumbers the indices along with the palette, and needs both in their
  // final state.
  orderByFirstUse(r.palette, r.indices.data(), pixels, key != nullptr ? &key->colour : nullptr);
  return r;
}

template <typename Pixels>
std::vector<unsigned char> mapFrom(const Pixels &rgb, uint32_t width, uint32_t height,
                                   const std::vector<Colour> &palette, bool dither, const KeyEntry *key) {
  if (palette.empty() || palette.size() > 256)
    throw std::invalid_argument("a palette outside 1..256 entries");
  const size_t pixels = pixelCount(width, height);
  std::vector<unsigned char> indices(pixels);
  // The index is tested first, so that palette[key->index] is read only within bounds.
  if (key != nullptr && (key->index >= palette.size() || palette[key->index] != key->colour))
    throw std::invalid_argument("a key that is not its entry's colour");
  if (dither) {
    mapDithered(rgb, width, height, palette, indices.data(), key);
  } else {
    mapNearest(rgb, pixels, palette, indices.data(), nullptr, key);
  }
  return indices;
}

// Each index's colour, packed: black past the end of `colours`.
std::vector<uint32_t> packedColours(const std::vector<Colour> &colours) {
  if (colours.size() > 256) throw std::invalid_argument("more than 256 colours for 8-bit indices");
  // Always 256 entries, so any byte used as an index stays inside the table, however few colours
  // there are.
  std::vector<uint32_t> packed(256, 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    packed[i] = uint32_t{colours[i].red} << 16 | uint32_t{colours[i].green} << 8 | colours[i].blue;
  }
  return packed;
}

}  // namespace

Reduction reduceColours(const unsigned char *rgb, uint32_t width, uint32_t height, unsigned colours,
                        bool dither, const KeyEntry *key) {
  return reduceFrom(RgbPixels{rgb}, width, height, colours, dither, key);
}

std::vector<unsigned char> mapToPalette(const unsigned char *rgb, uint32_t width, uint32_t height,
                                        const std::vector<Colour> &palette, bool dither, const KeyEntry *key) {
  return mapFrom(RgbPixels{rgb}, width, height, palette, dither, key);
}

// `colours` is the table the image's indices point into, while `count` is the number of entries
// wanted in the result.
Reduction reduceIndexed(const unsigned char *indices, const std::vector<Colour> &colours, uint32_t width,
                        uint32_t height, unsigned count, bool dither, const KeyEntry *key) {
  const std::vector<uint32_t> packed = packedColours(colours);
  // IndexedPixels only borrows the table, so `packed` has to live until the call returns; the
  // result holds no pointer into it.
  return reduceFrom(IndexedPixels{indices, packed.data()}, width, height, count, dither, key);
}

std::vector<unsigned char> mapIndexedToPalette(const unsigned char *indices,
                                               const std::vector<Colour> &colours, uint32_t width,
                                               uint32_t height, const std::vector<Colour> &palette,
                                               bool dither, const KeyEntry *key) {
  const std::vector<uint32_t> packed = packedColours(colours);
  return mapFrom(IndexedPixels{indices, packed.data()}, width, height, palette, dither, key);
}
