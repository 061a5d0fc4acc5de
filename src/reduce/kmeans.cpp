// The k-means passes over the histogram, in integers: weighted sums per
// entry, rounded means.
#include "reduce/kmeans.h"

#include "reduce/nearest.h"

// Each pass assigns every cell using the palette as it stood at the start, gathering sums and the
// worst-served cell, and only then moves the entries. A cell's top byte serves as the search's
// first guess, so it must already be a valid index into `palette`. If the passes run out, those
// bytes reflect the palette before its last move.
void refinePalette(std::vector<HistogramEntry> &entries, std::vector<Colour> &palette, unsigned passes) {
  struct Sums {
    uint64_t weight, red, green, blue;
  };
  std::vector<Sums> sums(palette.size());
  for (unsigned pass = 0; pass < passes; ++pass) {
    // Rebuilt each pass, because its sorted sums go stale once entries move.
    const NearestColour nearest(palette);
    for (Sums &s : sums) s = Sums{0, 0, 0, 0};
    size_t moved = 0;
    uint64_t farthestError = 0;
    size_t farthest = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      HistogramEntry &e = entries[i];
      const int red = e.colour >> 16 & 0xFF, green = e.colour >> 8 & 0xFF, blue = e.colour & 0xFF;
      const unsigned was = e.colour >> 24;
      const unsigned index = nearest.find(red, green, blue, was);
      if (index != was) {
        ++moved;
        e.colour = (e.colour & 0xFFFFFFu) | uint32_t{index} << 24;
      }
      Sums &s = sums[index];
      s.weight += e.count;
      s.red += uint64_t{e.count} * red;
      s.green += uint64_t{e.count} * green;
      s.blue += uint64_t{e.count} * blue;
      const uint64_t error = uint64_t{e.count} * colourDistance(red, green, blue, palette[index]);
      if (error > farthestError) {
        farthestError = error;
        farthest = i;
      }
    }
    // Leaves before the means are taken, so a first pass that moves no cell returns the palette
    // unchanged.
    if (moved == 0) break;
    bool reseeded = false;
    for (size_t k = 0; k < palette.size(); ++k) {
      const Sums &s = sums[k];
      if (s.weight == 0) {
        // A second empty entry would land on the same cell, so it keeps its colour.
        if (reseeded || farthestError == 0) continue;
        const uint32_t c = entries[farthest].colour;
        palette[k] = Colour{static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                            static_cast<unsigned char>(c)};
        reseeded = true;
        continue;
      }
      // Rounds halves up: a sum of 10 over weight 4 gives (10 + 2) / 4 = 3.
      const uint64_t half = s.weight / 2;
      palette[k] = Colour{static_cast<unsigned char>((s.red + half) / s.weight),
                          static_cast<unsigned char>((s.green + half) / s.weight),
                          static_cast<unsigned char>((s.blue + half) / s.weight)};
    }
  }
}
