// Nearest palette entries: a search outwards from the colour's place in
// the palette sorted by red + green + blue, which stops on each side once
// that sum alone puts every further entry beyond the best distance found.
#include "reduce/nearest.h"

#include <algorithm>

#include "reduce/histogram.h"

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

NearestGrid::NearestGrid(const std::vector<Colour> &palette)
    : palette_(palette), cells_(size_t{1} << 15, 0) {}

void NearestGrid::fill(unsigned cell) {
  const int low[3] = {static_cast<int>(cell >> 10) * 8, static_cast<int>(cell >> 5 & 31) * 8,
                      static_cast<int>(cell & 31) * 8};
  // The least and the greatest distance from an entry to the cell's colours.
  const auto distances = [&low](const Colour &c, int *least, int *greatest) {
    const int v[3] = {c.red, c.green, c.blue};
    *least = *greatest = 0;
    for (int k = 0; k < 3; ++k) {
      const int below = v[k] - low[k], above = low[k] + 7 - v[k];
      const int near = below < 0 ? -below : above < 0 ? -above : 0;
      const int far = below > above ? below : above;
      *least += near * near;
      *greatest += far * far;
    }
  };
  int bound = 3 * 255 * 255;
  for (const Colour &c : palette_) {
    int least, greatest;
    distances(c, &least, &greatest);
    if (greatest < bound) bound = greatest;
  }
  const size_t start = entries_.size();
  for (size_t k = 0; k < palette_.size(); ++k) {
    int least, greatest;
    distances(palette_[k], &least, &greatest);
    if (least <= bound) entries_.push_back(static_cast<unsigned char>(k));
  }
  cells_[cell] = static_cast<uint32_t>(start << 9 | (entries_.size() - start));
}
