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

// The shuffles of the kernels' tables, and how many bytes each leaves: a
// shuffle for each of N keys.
template <int N>
struct ShuffleTable {
  alignas(16) unsigned char order[N][16];
  unsigned char size[N];

  // A table whose every shuffle gives zero bytes, to be filled in.
  static constexpr ShuffleTable blank() {
    ShuffleTable t{};
    for (auto &shuffle : t.order) {
      for (unsigned char &b : shuffle) b = 0x80;
    }
    return t;
  }
};

// The register operations the digit routine (x86_digits.h) works with,
// for registers of `P` intrinsics (_mm, _mm256) and `S` whole-register
// suffix (si128, si256): one list for the SSSE3 and the AVX2 wrapper.
#define MKQEL_VECTOR_OPERATIONS(P, S)                                \
  static R zero() { return P##_setzero_##S(); }                      \
  static R set8(char c) { return P##_set1_epi8(c); }                 \
  static R set16(short s) { return P##_set1_epi16(s); }              \
  static R add8(R a, R b) { return P##_add_epi8(a, b); }             \
  static R sub8(R a, R b) { return P##_sub_epi8(a, b); }             \
  static R and8(R a, R b) { return P##_and_##S(a, b); }              \
  static R cmpeq8(R a, R b) { return P##_cmpeq_epi8(a, b); }         \
  static R maxu8(R a, R b) { return P##_max_epu8(a, b); }            \
  static R unpacklo8(R a, R b) { return P##_unpacklo_epi8(a, b); }   \
  static R unpackhi8(R a, R b) { return P##_unpackhi_epi8(a, b); }   \
  static R unpacklo16(R a, R b) { return P##_unpacklo_epi16(a, b); } \
  static R unpackhi16(R a, R b) { return P##_unpackhi_epi16(a, b); } \
  static R mulhiu16(R a, R b) { return P##_mulhi_epu16(a, b); }      \
  static R packus16(R a, R b) { return P##_packus_epi16(a, b); }     \
  static unsigned movemask8(R a) { return static_cast<unsigned>(P##_movemask_epi8(a)); } \
  static R load(const unsigned char *p) { return P##_loadu_##S(reinterpret_cast<const R *>(p)); }

// Formats `blocks` blocks of 80 values (four lines of 20), as
// Kernels::formatLines does.
char *formatBlocksSsse3(const unsigned char *values, size_t blocks, char *out);
// Kernels::formatNibbleLines.
char *formatNibbleLinesSsse3(const unsigned char *packed, size_t lines, char *out);
// Kernels::readBlocks, largestByte and swapTriples.
uint64_t readBlocksSsse3(const unsigned char *text, size_t bytes, unsigned char *out, uint64_t room,
                         size_t *consumed, size_t *lines);
unsigned largestByteSsse3(const unsigned char *bytes, size_t size);
void swapTriplesSsse3(unsigned char *dst, const unsigned char *src, size_t bytes);

// Formats `blocks` blocks of 160 values (eight lines), 32 at a time.
char *formatBlocksAvx2(const unsigned char *values, size_t blocks, char *out);
// Kernels::readBlocks, two windows at a time.
uint64_t readBlocksAvx2(const unsigned char *text, size_t bytes, unsigned char *out, uint64_t room,
                        size_t *consumed, size_t *lines);

#endif

#endif
