// The hot loops, behind one table of function pointers: a portable set,
// and on x86 an SSSE3 and an AVX2 set (x86.h). The fastest set that this
// processor runs is chosen once, in kernels.cpp, and every set gives the
// same bytes; the tests hold each against the portable one.
#ifndef MKQEL_KERNELS_H
#define MKQEL_KERNELS_H

#include <cstddef>
#include <cstdint>

struct Kernels {
  const char *name;  // "portable", "SSSE3", "AVX2"
  // Formats `lines` lines of 20 values, each as "value," and the line
  // ended by '\n', into `out`; returns the end. Writes up to 16 bytes past
  // the end it returns.
  char *(*formatLines)(const unsigned char *values, size_t lines, char *out);
  // The same for values below 16 packed two to a byte, the high nibble
  // first: 10 bytes a line.
  char *(*formatNibbleLines)(const unsigned char *packed, size_t lines, char *out);
  // Copies `bytes` bytes (a multiple of 3) of blue, green, red triples
  // from `src` to `dst` as red, green, blue; `dst` may be `src`.
  void (*swapTriples)(unsigned char *dst, const unsigned char *src, size_t bytes);
  // The largest of `size` bytes; 0 for none.
  unsigned (*largestByte)(const unsigned char *bytes, size_t size);
  // Reads values of icon source text a block of 64 bytes at a time, for as
  // long as each block is in the shape the conversion writes (blocks.h),
  // holds no value above 255, and at least 16 bytes follow it; each value
  // ends at a comma of a block read. Stops before a block whose values
  // would reach within 4 of `room`. Returns how many values it wrote to
  // `out`; sets `consumed` to the blocks' bytes and `lines` to the line
  // ends in them. Reads the 3 bytes before `text`.
  uint64_t (*readBlocks)(const unsigned char *text, size_t bytes, unsigned char *out,
                         uint64_t room, size_t *consumed, size_t *lines);
};

enum class KernelSet { Portable, Ssse3, Avx2 };

// The set, or null where this build or this processor does not have it.
const Kernels *kernelSet(KernelSet set);
// The fastest set this processor runs, chosen on first use.
const Kernels &kernels();

#endif
