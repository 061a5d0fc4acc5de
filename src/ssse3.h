// SSSE3 forms of the two hot loops, for x86 processors that have it
// (haveSsse3()). Each has a portable twin that gives the same bytes: the
// table formatter in emit.cpp and the byte swap in decoders.cpp.
#ifndef MKQEL_SSSE3_H
#define MKQEL_SSSE3_H

#include <cstddef>
#include <cstdint>

// Formats `blocks` blocks of 80 pixel values (four lines of 20) as
// "value," texts, each line ended by '\n', into `out`; returns the end.
// Writes up to 16 bytes past the end it returns.
char *formatBlocksSsse3(const unsigned char *values, size_t blocks, char *out);

// The same for values below 16 packed two to a byte, the high nibble
// first: each block is 40 bytes.
char *formatNibbleBlocksSsse3(const unsigned char *packed, size_t blocks, char *out);

// Copies `bytes` bytes (a multiple of 3) of blue, green, red triples from
// `src` to `dst` as red, green, blue. `dst` and `src` may be the same.
void swapTriplesSsse3(unsigned char *dst, const unsigned char *src, size_t bytes);

#endif
