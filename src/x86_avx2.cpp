// The AVX2 kernel: pixel values formatted 32 at a time, two 16-value
// halves in the two 128-bit lanes of a register, with the same slots and
// shuffles as the SSSE3 form. Compiled for AVX2 alone (x86.h).
#include "x86.h"

#if MKQEL_X86

#include <immintrin.h>

#include <cstdint>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

namespace {

struct V256 {
  using R = __m256i;
  static R zero() { return _mm256_setzero_si256(); }
  static R set8(char c) { return _mm256_set1_epi8(c); }
  static R set16(short s) { return _mm256_set1_epi16(s); }
  static R add8(R a, R b) { return _mm256_add_epi8(a, b); }
  static R sub8(R a, R b) { return _mm256_sub_epi8(a, b); }
  static R and8(R a, R b) { return _mm256_and_si256(a, b); }
  static R cmpeq8(R a, R b) { return _mm256_cmpeq_epi8(a, b); }
  static R maxu8(R a, R b) { return _mm256_max_epu8(a, b); }
  static R unpacklo8(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
  static R unpackhi8(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
  static R unpacklo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
  static R unpackhi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
  static R mulhiu16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
  static R packus16(R a, R b) { return _mm256_packus_epi16(a, b); }
  static unsigned movemask8(R a) { return static_cast<unsigned>(_mm256_movemask_epi8(a)); }
};

}  // namespace

#include "x86_digits.h"

namespace {

using Digits32 = Digits<V256>;

// Group `G` of both lanes, packed; `size` gets the length of each lane's texts.
template <int G>
inline __m256i squeeze32(__m256i slots, const Digits32 &d, unsigned *size) {
  const unsigned k0 = squeezeKey(d, G, 0);
  const unsigned k1 = squeezeKey(d, G, 16);
  size[0] = kSqueezes.size[k0];
  size[1] = kSqueezes.size[k1];
  const __m256i order = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kSqueezes.order[k0]))),
      _mm_load_si128(reinterpret_cast<const __m128i *>(kSqueezes.order[k1])), 1);
  return _mm256_shuffle_epi8(slots, order);
}

// Stores lane `Lane` of the four packed groups, in order; `First` is the
// first group's place among the block's 40, for the line breaks.
template <int Lane>
inline __m128i lane(__m256i x) {
  if constexpr (Lane == 0) return _mm256_castsi256_si128(x);
  return _mm256_extracti128_si256(x, 1);
}

template <int Lane, int First>
inline char *storeLane(const __m256i *packed, const unsigned (*size)[2], char *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lane<Lane>(packed[0]));
  out += size[0][Lane];
  if constexpr ((First + 0) % 5 == 4) *out++ = '\n';
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lane<Lane>(packed[1]));
  out += size[1][Lane];
  if constexpr ((First + 1) % 5 == 4) *out++ = '\n';
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lane<Lane>(packed[2]));
  out += size[2][Lane];
  if constexpr ((First + 2) % 5 == 4) *out++ = '\n';
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lane<Lane>(packed[3]));
  out += size[3][Lane];
  if constexpr ((First + 3) % 5 == 4) *out++ = '\n';
  return out;
}

// The 32 values of register `R` of a 160-value block.
template <int R>
inline char *putRegister32(const Digits32 &d, char *out) {
  __m256i packed[4];
  unsigned size[4][2];
  packed[0] = squeeze32<0>(d.slot0, d, size[0]);
  packed[1] = squeeze32<1>(d.slot1, d, size[1]);
  packed[2] = squeeze32<2>(d.slot2, d, size[2]);
  packed[3] = squeeze32<3>(d.slot3, d, size[3]);
  out = storeLane<0, 8 * R>(packed, size, out);
  return storeLane<1, 8 * R + 4>(packed, size, out);
}

template <int R>
inline char *putBytes32(const unsigned char *values, char *out) {
  return putRegister32<R>(
      digitsOf<V256>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(values + 32 * R))), out);
}

}  // namespace

char *formatBlocksAvx2(const unsigned char *values, size_t blocks, char *out) {
  for (size_t b = 0; b < blocks; ++b, values += 160) {
    out = putBytes32<0>(values, out);
    out = putBytes32<1>(values, out);
    out = putBytes32<2>(values, out);
    out = putBytes32<3>(values, out);
    out = putBytes32<4>(values, out);
  }
  return out;
}

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
