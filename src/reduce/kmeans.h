// k-means on the histogram: the first palette moved, pass after pass, to
// the means of the colours nearest each entry.
#ifndef MKQEL_REDUCE_KMEANS_H
#define MKQEL_REDUCE_KMEANS_H

#include <vector>

#include "reduce/histogram.h"
#include "reduce/reduce.h"

// Up to `passes` passes over `entries`, whose top colour byte holds each
// cell's entry in `palette` and is kept up to date. Each pass gives each
// cell its nearest entry, then moves each entry to the rounded mean of its
// cells, weighted by their counts. One entry a pass left with no cells
// moves to the worst-served cell (the largest squared distance to its
// nearest entry times its count, ties to the earliest cell). Stops early
// when no cell changes entry.
void refinePalette(std::vector<HistogramEntry> &entries, std::vector<Colour> &palette, unsigned passes);

#endif
