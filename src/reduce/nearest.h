// The nearest entry of a palette to a colour: the smallest sum of squared
// differences of red, green and blue, a tie to the lowest index. Two ways
// to find it, each giving the same answer: searching outwards in the
// palette sorted by red + green + blue from a good guess (for k-means,
// where each colour's last entry is one), and a grid of the colour cube
// that holds the few entries that can be nearest in each of its cells (for
// the pixels).
#ifndef MKQEL_REDUCE_NEAREST_H
#define MKQEL_REDUCE_NEAREST_H

#include <cstdint>
#include <vector>

#include "reduce/reduce.h"

// The squared distance between two colours.
inline int colourDistance(int red, int green, int blue, const Colour &c) {
  const int dr = red - c.red, dg = green - c.green, db = blue - c.blue;
  return dr * dr + dg * dg + db * db;
}

class NearestColour {
 public:
  // `palette` has 1 to 256 entries and outlives this.
  explicit NearestColour(const std::vector<Colour> &palette);

  // The index of the entry nearest to the colour (each component 0..255).
  // `guess` is any index, best one near the colour: the search starts from
  // its distance, and gives the same answer whatever it is.
  unsigned find(int red, int green, int blue, unsigned guess) const;

 private:
  struct Member {
    int sum;  // red + green + blue
    unsigned index;
  };
  const std::vector<Colour> &palette_;
  std::vector<Member> sorted_;  // by sum, then index
};

// The cube cut into 32 x 32 x 32 cells of 8 x 8 x 8 colours, each holding
// every entry that may be the nearest to one of its colours: those whose
// least distance to the cell is no more than the least of the entries'
// greatest distances to it. A cell's entries are worked out when a colour
// first falls in it.
class NearestGrid {
 public:
  // `palette` has 1 to 256 entries and outlives this.
  explicit NearestGrid(const std::vector<Colour> &palette);

  unsigned find(int red, int green, int blue) {
    const unsigned cell = static_cast<unsigned>(red >> 3 << 10 | green >> 3 << 5 | blue >> 3);
    if (cells_[cell] == 0) fill(cell);
    const uint32_t held = cells_[cell];
    const unsigned char *entry = entries_.data() + (held >> 9), *end = entry + (held & 0x1FF);
    unsigned best = *entry;
    int bestDistance = colourDistance(red, green, blue, palette_[best]);
    while (++entry != end) {
      const int d = colourDistance(red, green, blue, palette_[*entry]);
      if (d < bestDistance) {
        bestDistance = d;
        best = *entry;
      }
    }
    return best;
  }

 private:
  void fill(unsigned cell);

  const std::vector<Colour> &palette_;
  // Each cell's entries: where they start in entries_ << 9 | how many (at
  // least 1); 0 for a cell not worked out yet.
  std::vector<uint32_t> cells_;
  std::vector<unsigned char> entries_;  // each cell's in index order
};

#endif
