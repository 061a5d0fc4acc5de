// The nearest entry of a palette to a colour: the smallest sum of squared
// differences of red, green and blue, a tie to the lowest index; found by
// searching outwards in the palette sorted by red + green + blue.
#ifndef MKQEL_REDUCE_NEAREST_H
#define MKQEL_REDUCE_NEAREST_H

#include <cstdint>
#include <vector>

#include "reduce.h"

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

// A cache before NearestColour for colours that come again, as most do:
// a direct-mapped table of 2^14 colours and their entries.
class NearestCache {
 public:
  explicit NearestCache(const NearestColour &nearest);

  unsigned find(uint32_t colour, unsigned guess);

 private:
  static constexpr unsigned kBits = 14;
  const NearestColour &nearest_;
  // colour << 8 | index; every slot starts as black and black's entry, a
  // true answer wherever it lies.
  std::vector<uint32_t> slots_;
};

#endif
