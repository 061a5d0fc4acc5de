// Palettes in the order the pixels first use them (reading the rows top
// first, each left to right): an image's own colours, and the renumbering
// of a reduced palette.
#ifndef MKQEL_REDUCE_FIRST_USE_H
#define MKQEL_REDUCE_FIRST_USE_H

#include <cstddef>
#include <vector>

#include "reduce/pixels.h"
#include "reduce/reduce.h"

// The distinct colours of `count` pixels in the order they first appear,
// into `palette`, and each pixel's index into `indices`. False, as soon as
// it knows, when there are more than `most` (at most 256); `palette` and
// `indices` then hold what was done so far.
template <typename Pixels>
bool ownColours(const Pixels &pixels, size_t count, unsigned most, std::vector<Colour> &palette,
                unsigned char *indices);

// Renumbers `indices` into `palette` in the order of their first use:
// entries no pixel uses are dropped, and an entry equal to an earlier-used
// one becomes that one. With `key`, the key's colour is entry 0 first,
// used or not.
void orderByFirstUse(std::vector<Colour> &palette, unsigned char *indices, size_t pixels,
                     const Colour *key = nullptr);

#endif
