// Cutting the histogram into boxes for the first palette. Each box's
// cells are counted into 256 bins along each component; the bins' running
// totals give the error each cut would remove, in integers.
#include "reduce/box_cut.h"

#include <utility>

namespace {

// The pixels of a set of cells: their count and each component's sum.
struct Totals {
  uint64_t weight = 0;
  uint64_t sum[3] = {0, 0, 0};

  void add(const Totals &t) {
    weight += t.weight;
    for (int c = 0; c < 3; ++c) sum[c] += t.sum[c];
  }
};

struct Box {
  size_t begin = 0, end = 0;  // its cells in the entries
  Totals totals;
  uint64_t gain = 0;  // what its best cut removes of the squared error; 0: none
  int component = 0;
  unsigned value = 0;  // the cut: cells of this component up to `value` go left
};

unsigned component(uint32_t colour, int c) { return colour >> (16 - 8 * c) & 0xFF; }

// A mean in sixteenths of a step, rounded.
uint64_t meanSixteenths(const Totals &t, int c) { return (t.sum[c] * 16 + t.weight / 2) / t.weight; }

// What cutting a set into `left` and `right` removes of its squared error:
// left.weight * right.weight / weight * |left mean - right mean|^2. Here in
// 1/256ths (the weights' factor and the means each in sixteenths, weights
// shifted below 2^30), which keeps every product below 2^64.
uint64_t cutGain(const Totals &left, const Totals &right) {
  if (left.weight == 0 || right.weight == 0) return 0;
  const uint64_t weight = left.weight + right.weight;
  unsigned shift = 0;
  while (weight >> shift >= uint64_t{1} << 30) ++shift;
  const uint64_t factor = ((left.weight >> shift) * (right.weight >> shift) << 4) / (weight >> shift);
  uint64_t squares = 0;
  for (int c = 0; c < 3; ++c) {
    const uint64_t l = meanSixteenths(left, c), r = meanSixteenths(right, c);
    const uint64_t d = l > r ? l - r : r - l;
    squares += d * d;
  }
  return factor * squares;
}

class BoxCutter {
 public:
  explicit BoxCutter(std::vector<HistogramEntry> &entries) : entries_(entries), bins_(3 * 256) {}

  // The box of cells [begin, end), with its best cut.
  Box measure(size_t begin, size_t end) {
    for (Totals &t : bins_) t = Totals{};
    Box box;
    box.begin = begin;
    box.end = end;
    for (size_t i = begin; i < end; ++i) {
      const uint32_t colour = entries_[i].colour;
      const uint64_t weight = entries_[i].count;
      const unsigned value[3] = {component(colour, 0), component(colour, 1), component(colour, 2)};
      for (int c = 0; c < 3; ++c) {
        Totals &bin = bins_[c * 256 + value[c]];
        bin.weight += weight;
        for (int k = 0; k < 3; ++k) bin.sum[k] += weight * value[k];
      }
    }
    for (unsigned v = 0; v < 256; ++v) box.totals.add(bins_[v]);
    for (int c = 0; c < 3; ++c) {
      Totals left;
      for (unsigned v = 0; v < 255; ++v) {
        left.add(bins_[c * 256 + v]);
        if (left.weight == box.totals.weight) break;
        Totals right = box.totals;
        right.weight -= left.weight;
        for (int k = 0; k < 3; ++k) right.sum[k] -= left.sum[k];
        const uint64_t gain = cutGain(left, right);
        if (gain > box.gain) {
          box.gain = gain;
          box.component = c;
          box.value = v;
        }
      }
    }
    return box;
  }

  // Moves the cells of `box` on the left of its cut before the others;
  // returns where the others start.
  size_t split(const Box &box) {
    size_t i = box.begin, j = box.end;
    while (i < j) {
      if (component(entries_[i].colour, box.component) <= box.value) {
        ++i;
      } else {
        --j;
        std::swap(entries_[i], entries_[j]);
      }
    }
    return i;
  }

 private:
  std::vector<HistogramEntry> &entries_;
  std::vector<Totals> bins_;  // 256 for each component
};

}  // namespace

std::vector<Colour> cutBoxes(std::vector<HistogramEntry> &entries, unsigned colours) {
  if (entries.empty()) return {};
  BoxCutter cutter(entries);
  std::vector<Box> boxes(colours);
  size_t count = 1;
  boxes[0] = cutter.measure(0, entries.size());
  while (count < colours) {
    size_t chosen = 0;
    for (size_t b = 1; b < count; ++b) {
      if (boxes[b].gain > boxes[chosen].gain) chosen = b;
    }
    if (boxes[chosen].gain == 0) break;
    const Box box = boxes[chosen];
    const size_t middle = cutter.split(box);
    boxes[chosen] = cutter.measure(box.begin, middle);
    boxes[count++] = cutter.measure(middle, box.end);
  }
  std::vector<Colour> palette;
  for (size_t b = 0; b < count; ++b) {
    const Totals &t = boxes[b].totals;
    unsigned char mean[3];
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<unsigned char>((t.sum[c] + t.weight / 2) / t.weight);
    palette.push_back(Colour{mean[0], mean[1], mean[2]});
    for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
      entries[i].colour = (entries[i].colour & 0xFFFFFFu) | static_cast<uint32_t>(b) << 24;
    }
  }
  return palette;
}
