// SSSE3 and AVX2 forms of the hot loops, for x86 processors that have
// them (haveSsse3(), haveAvx2()). Each has a portable twin that gives the
// same bytes: the table formatters in emit.cpp, the block reader in
// icon.cpp, and the byte swap and largest index in decoders.cpp.
#ifndef MKQEL_X86_H
#define MKQEL_X86_H

#include <cstddef>
#include <cstdint>

// Formats `blocks` blocks of 80 pixel values (four lines of 20) as
// "value," texts, each line ended by '\n', into `out`; returns the end.
// Writes up to 16 bytes past the end it returns.
char *formatBlocksSsse3(const unsigned char *values, size_t blocks, char *out);

// Formats `lines` lines of 20 values below 16 packed two to a byte, the
// high nibble first (10 bytes a line), the same way.
char *formatNibbleLinesSsse3(const unsigned char *packed, size_t lines, char *out);

// Formats `blocks` blocks of 160 values (eight lines) 32 at a time with
// AVX2, the same way.
char *formatBlocksAvx2(const unsigned char *values, size_t blocks, char *out);

// Reads values from icon source text, 64 bytes at a time, for as long as
// each block is in the shape the conversion writes (plainBlock) and holds
// no value above 255, and at least 16 bytes follow it; each value ends at
// a comma of a block read. Stops before a block whose values would reach
// within 4 of `room`. Returns how many values it wrote to `out`; sets
// `consumed` to the blocks' bytes and `lines` to the line ends in them.
// Reads the 3 bytes before `text`.
uint64_t readBlocksSsse3(const unsigned char *text, size_t bytes, unsigned char *out,
                         uint64_t room, size_t *consumed, size_t *lines);

// The largest of `size` bytes, 16 at a time.
unsigned largestByteSsse3(const unsigned char *bytes, size_t size);

// Copies `bytes` bytes (a multiple of 3) of blue, green, red triples from
// `src` to `dst` as red, green, blue. `dst` and `src` may be the same.
void swapTriplesSsse3(unsigned char *dst, const unsigned char *src, size_t bytes);

#endif
