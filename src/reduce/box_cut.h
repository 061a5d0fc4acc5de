// The first palette: the histogram's colours cut into boxes, each box's
// mean colour an entry.
#ifndef MKQEL_REDUCE_BOX_CUT_H
#define MKQEL_REDUCE_BOX_CUT_H

#include <vector>

#include "reduce/histogram.h"
#include "reduce/reduce.h"

// Up to `colours` entries for `entries` (which it reorders, and in whose
// top colour byte it writes each cell's entry). Starting from one box of
// every cell, it cuts the box whose best cut lowers the summed squared
// error the most, ties to the earliest box, across the component and at
// the value that lower it the most (ties to red before green before blue,
// then the lowest value), until there are `colours` boxes or none can be
// cut.
std::vector<Colour> cutBoxes(std::vector<HistogramEntry> &entries, unsigned colours);

#endif
