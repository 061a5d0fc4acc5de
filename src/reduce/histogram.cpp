// Counting an image's distinct colours, and its histogram: hash tables of
// the image's own size, with a run of equal pixels counted at once.
#include "reduce/histogram.h"

#include <algorithm>
#include <cstddef>

#include "reduce/reduce.h"

namespace {

// A set of colours: open addressing on colour + 1 (0 marks a free slot),
// up to 2^15 colours in 256 KiB; past that, one bit for each of the 2^24
// colours (2 MiB), which no number of colours outgrows.
class ColourSet {
 public:
  ColourSet() : slots_(size_t{1} << bits_, 0) {}

  // Adds `colour`; true when it was not there yet.
  bool add(uint32_t colour) {
    if (!bitmap_.empty()) return setBit(colour);
    const uint32_t key = colour + 1;
    size_t s = colourHash(colour, bits_);
    const size_t mask = slots_.size() - 1;
    for (; slots_[s] != 0; s = (s + 1) & mask) {
      if (slots_[s] == key) return false;
    }
    slots_[s] = key;
    if (++count_ > slots_.size() / 2) grow();
    return true;
  }

 private:
  static constexpr unsigned kMostBits = 16;

  bool setBit(uint32_t colour) {
    uint64_t &word = bitmap_[colour >> 6];
    const uint64_t bit = uint64_t{1} << (colour & 63);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

  void grow() {
    std::vector<uint32_t> old;
    old.swap(slots_);
    if (bits_ == kMostBits) {
      bitmap_.assign(size_t{1} << 18, 0);
      for (uint32_t key : old) {
        if (key != 0) setBit(key - 1);
      }
      return;
    }
    ++bits_;
    slots_.assign(size_t{1} << bits_, 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t key : old) {
      if (key == 0) continue;
      size_t s = colourHash(key - 1, bits_);
      while (slots_[s] != 0) s = (s + 1) & mask;
      slots_[s] = key;
    }
  }

  unsigned bits_ = 8;
  size_t count_ = 0;
  std::vector<uint32_t> slots_;
  std::vector<uint64_t> bitmap_;
};

// The histogram's table holds at most 2^20 cells (8 MiB), filled to 3/4
// at most: an image of more colours is counted again at fewer bits, down
// to 6 (2^18 cells, which always fit).
constexpr unsigned kMostSlotBits = 20;

// The components' top `bits` bits.
uint32_t componentMask(unsigned bits) {
  const uint32_t top = (0xFFu << (8 - bits)) & 0xFFu;
  return top << 16 | top << 8 | top;
}

// Counts the pixels into `slots` at `bits` bits a component; false when
// more than 3/4 of the slots would be taken.
template <typename Pixels>
bool countInto(const Pixels &rgb, size_t pixels, unsigned bits, unsigned slotBits,
               std::vector<HistogramEntry> &slots) {
  const uint32_t mask = componentMask(bits);
  const size_t slotMask = slots.size() - 1;
  const size_t most = slots.size() / 4 * 3;
  size_t used = 0;
  for (size_t i = 0; i < pixels;) {
    const uint32_t colour = rgb.colour(i) & mask;
    size_t run = 1;
    while (i + run < pixels && (rgb.colour(i + run) & mask) == colour) ++run;
    i += run;
    size_t s = colourHash(colour, slotBits);
    while (slots[s].count != 0 && slots[s].colour != colour) s = (s + 1) & slotMask;
    HistogramEntry &entry = slots[s];
    if (entry.count == 0) {
      if (used == most) return false;
      ++used;
      entry.colour = colour;
    }
    const uint64_t count = entry.count + uint64_t{run};
    entry.count = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
  }
  return true;
}

}  // namespace

size_t countColours(const unsigned char *rgb, size_t pixels, size_t most) {
  ColourSet seen;
  size_t count = 0;
  uint32_t last = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t colour = packedColour(rgb + 3 * i);
    if (i > 0 && colour == last) continue;
    last = colour;
    if (seen.add(colour) && ++count > most) break;
  }
  return count;
}

template <typename Pixels>
Histogram buildHistogram(const Pixels &rgb, size_t pixels) {
  // The smallest table that takes a colour for every pixel, up to the most.
  unsigned slotBits = 4;
  while (slotBits < kMostSlotBits && (uint64_t{1} << slotBits) / 4 * 3 < pixels) ++slotBits;
  Histogram h;
  std::vector<HistogramEntry> &slots = h.entries;
  slots.assign(size_t{1} << slotBits, HistogramEntry{0, 0});
  while (!countInto(rgb, pixels, h.bits, slotBits, slots)) {
    --h.bits;
    std::fill(slots.begin(), slots.end(), HistogramEntry{0, 0});
  }
  // The cells to the front, in the table's order.
  size_t n = 0;
  for (const HistogramEntry &entry : slots) {
    if (entry.count != 0) slots[n++] = entry;
  }
  slots.resize(n);
  return h;
}

template <typename Pixels>
void leaveOut(const Pixels &rgb, size_t pixels, const Colour &key, Histogram &h) {
  const uint32_t colour = uint32_t{key.red} << 16 | uint32_t{key.green} << 8 | key.blue;
  uint64_t n = 0;
  for (size_t i = 0; i < pixels; ++i) n += rgb.colour(i) == colour;
  if (n == 0) return;
  const uint32_t cell = colour & componentMask(h.bits);
  for (size_t i = 0; i < h.entries.size(); ++i) {
    HistogramEntry &e = h.entries[i];
    if (e.colour != cell) continue;
    // A count that stopped at 2^32 - 1 keeps what it counted past the key's.
    if (e.count > n) {
      e.count -= static_cast<uint32_t>(n);
    } else {
      h.entries.erase(h.entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

template void leaveOut<RgbPixels>(const RgbPixels &, size_t, const Colour &, Histogram &);
template void leaveOut<IndexedPixels>(const IndexedPixels &, size_t, const Colour &, Histogram &);
template Histogram buildHistogram<RgbPixels>(const RgbPixels &, size_t);
template Histogram buildHistogram<IndexedPixels>(const IndexedPixels &, size_t);
