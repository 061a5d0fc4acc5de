// The loop of every block reader (blocks.h): a block of 64 bytes at a time
// for as long as each is plain and its values fit, each reader giving the
// masks of a block and its values in its own way. A kernel file includes
// this after its target pragma, so that the loop is compiled for its
// instruction set with its own steps inlined; it has internal linkage, as
// everything there must (see x86.h).
#ifndef MKQEL_KERNELS_BLOCK_LOOP_H
#define MKQEL_KERNELS_BLOCK_LOOP_H

#include <cstddef>
#include <cstdint>

#include "kernels/blocks.h"

namespace {

// Kernels::readBlocks, with `masks(block)` the masks of a block and
// `decode(block, masks, around, out)` its values written at `out`, false
// when one is above 255.
template <typename Masks, typename Decode>
inline uint64_t readBlocksWith(const unsigned char *text, size_t bytes, unsigned char *out, uint64_t room,
                               size_t *consumed, size_t *lines, Masks masks, Decode decode) {
  Around around = aroundStart(text);
  size_t at = 0, breaks = 0;
  uint64_t done = 0;
  while (bytes - at >= 80) {
    const unsigned char *block = text + at;
    const TextMasks m = masks(block);
    around.next = block[64];
    const uint64_t values = bitsSet64(m.commas);
    if (!plainBlock(m, around) || done + values + 4 > room) break;
    if (!decode(block, m, around, out + done)) break;
    done += values;
    breaks += static_cast<size_t>(bitsSet64(m.lineEnds));
    passBlock(around, m);
    at += 64;
  }
  *consumed = at;
  *lines = breaks;
  return done;
}

}  // namespace

#endif
