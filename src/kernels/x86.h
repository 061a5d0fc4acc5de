// The SSSE3 and AVX2 kernels, for x86 processors that run them. MKQEL_X86
// is the one guard of x86 code: where it is 0 these kernels are not
// compiled, and kernels.cpp offers only the portable set.
//
// x86_ssse3.cpp and x86_avx2.cpp are each compiled for their instruction
// set alone, by a target pragma that covers the whole file after its
// includes: the rest of the program runs on any x86 processor. Nothing
// with external linkage may be defined in them but these kernels, or the
// linker could take its copy, compiled for the newer instruction set, for
// the rest of the program.
#ifndef MKQEL_X86_H
#define MKQEL_X86_H

#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define MKQEL_X86 1
#else
#define MKQEL_X86 0
#endif

#if MKQEL_X86

// Formats `blocks` blocks of 80 values (four lines of 20), as
// Kernels::formatLines does.
char *formatBlocksSsse3(const unsigned char *values, size_t blocks, char *out);
// Kernels::formatNibbleLines.
char *formatNibbleLinesSsse3(const unsigned char *packed, size_t lines, char *out);
// Kernels::readBlocks, largestByte and swapTriples.
uint64_t readBlocksSsse3(const unsigned char *text, size_t bytes, unsigned char *out,
                         uint64_t room, size_t *consumed, size_t *lines);
unsigned largestByteSsse3(const unsigned char *bytes, size_t size);
void swapTriplesSsse3(unsigned char *dst, const unsigned char *src, size_t bytes);

// Formats `blocks` blocks of 160 values (eight lines), 32 at a time.
char *formatBlocksAvx2(const unsigned char *values, size_t blocks, char *out);
// Kernels::readBlocks, two windows at a time.
uint64_t readBlocksAvx2(const unsigned char *text, size_t bytes, unsigned char *out,
                        uint64_t room, size_t *consumed, size_t *lines);

#endif

#endif
