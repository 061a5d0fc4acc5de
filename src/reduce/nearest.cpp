// Nearest palette entries: a search outwards from the colour's place in
// the palette sorted by red + green + blue, which stops on each side once
// that sum alone puts every further entry beyond the best distance found.
#include "nearest.h"

#include <algorithm>

#include "histogram.h"

NearestColour::NearestColour(const std::vector<Colour> &palette) : palette_(palette) {
  sorted_.reserve(palette.size());
  for (unsigned i = 0; i < palette.size(); ++i) {
    const Colour &c = palette[i];
    sorted_.push_back(Member{c.red + c.green + c.blue, i});
  }
  std::sort(sorted_.begin(), sorted_.end(), [](const Member &a, const Member &b) {
    return a.sum != b.sum ? a.sum < b.sum : a.index < b.index;
  });
}

unsigned NearestColour::find(int red, int green, int blue, unsigned guess) const {
  // For a difference d of the three components, (dr + dg + db)^2 <= 3 |d|^2:
  // an entry whose sum differs by s is at least s^2 / 3 away.
  unsigned best = guess;
  int bestDistance = colourDistance(red, green, blue, palette_[guess]);
  const int sum = red + green + blue;
  const auto start =
      std::lower_bound(sorted_.begin(), sorted_.end(), sum, [](const Member &m, int s) { return m.sum < s; });
  const auto consider = [&](const Member &m) {
    const int d = colourDistance(red, green, blue, palette_[m.index]);
    if (d < bestDistance || (d == bestDistance && m.index < best)) {
      bestDistance = d;
      best = m.index;
    }
  };
  for (auto it = start; it != sorted_.end(); ++it) {
    const int s = it->sum - sum;
    if (s * s > 3 * bestDistance) break;
    consider(*it);
  }
  for (auto it = start; it != sorted_.begin();) {
    --it;
    const int s = sum - it->sum;
    if (s * s > 3 * bestDistance) break;
    consider(*it);
  }
  return best;
}

NearestCache::NearestCache(const NearestColour &nearest)
    : nearest_(nearest), slots_(size_t{1} << kBits, nearest.find(0, 0, 0, 0)) {}

unsigned NearestCache::find(uint32_t colour, unsigned guess) {
  uint32_t &slot = slots_[colourHash(colour, kBits)];
  if (slot >> 8 == colour) return slot & 0xFF;
  const unsigned index = nearest_.find(colour >> 16, colour >> 8 & 0xFF, colour & 0xFF, guess);
  slot = colour << 8 | index;
  return index;
}
