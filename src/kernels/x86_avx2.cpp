// The AVX2 kernels (with POPCNT, which every AVX2 processor has): pixel
// values formatted 32 at a time, two 16-value
// halves in the two 128-bit lanes of a register, with the same slots and
// shuffles as the SSSE3 form; and icon source values read back two windows
// at a time, with the SSSE3 reader's table. Compiled for AVX2 alone (x86.h).
#include "kernels/x86.h"

#if MKQEL_X86

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/blocks.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC target("avx2,popcnt")
#endif

#define MKQEL_VECTOR_BYTES 32
#include "kernels/block_loop.h"
#include "kernels/x86_block_windows.h"
#include "kernels/x86_digits.h"

namespace {

using Digits32 = Digits<Vector>;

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

template <int Lane, int Group>
inline char *storeGroup(const __m256i *packed, const unsigned (*size)[2], char *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lane<Lane>(packed[Group % 4]));
  out += size[Group % 4][Lane];
  if constexpr (Group % 5 == 4) *out++ = '\n';
  return out;
}

template <int Lane, int First>
inline char *storeLane(const __m256i *packed, const unsigned (*size)[2], char *out) {
  out = storeGroup<Lane, First>(packed, size, out);
  out = storeGroup<Lane, First + 1>(packed, size, out);
  out = storeGroup<Lane, First + 2>(packed, size, out);
  return storeGroup<Lane, First + 3>(packed, size, out);
}

// The 32 values of register `R` of a 160-value block.
template <int R>
inline char *putRegister(const Digits32 &d, char *out) {
  __m256i packed[4];
  unsigned size[4][2];
  packed[0] = squeeze32<0>(d.slot0, d, size[0]);
  packed[1] = squeeze32<1>(d.slot1, d, size[1]);
  packed[2] = squeeze32<2>(d.slot2, d, size[2]);
  packed[3] = squeeze32<3>(d.slot3, d, size[3]);
  out = storeLane<0, 8 * R>(packed, size, out);
  return storeLane<1, 8 * R + 4>(packed, size, out);
}

}  // namespace

char *formatBlocksAvx2(const unsigned char *values, size_t blocks, char *out) {
  return formatBlocks(values, blocks, out);
}

namespace {

// The masks of one 32-byte half of a block, in bits `shift` and up.
inline void maskHalf(__m256i v, int shift, TextMasks &m) {
  const __m256i digits = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
  const auto bits = [](__m256i x) { return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(x))}; };
  m.commas |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(','))) << shift;
  m.lineEnds |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))) << shift;
  m.returns |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))) << shift;
  m.digits |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(digits, _mm256_set1_epi8(9)), digits)) << shift;
  m.zeros |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('0'))) << shift;
}

}  // namespace

uint64_t readBlocksAvx2(const unsigned char *text, size_t bytes, unsigned char *out, uint64_t room,
                        size_t *consumed, size_t *lines) {
  auto masks = [](const unsigned char *block) {
    TextMasks m{0, 0, 0, 0, 0};
    maskHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(block)), 0, m);
    maskHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32)), 32, m);
    return m;
  };
  auto decode = [](const unsigned char *block, const TextMasks &m, const Around &around, unsigned char *o) {
    const __m256i zeroChar = _mm256_set1_epi8('0');
    // Hundreds, tens and ones of each slot: its bytes are 0, h, t, o.
    const __m256i weights = _mm256_setr_epi8(0, 100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0,
                                             100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1);
    const __m256i most = _mm256_set1_epi16(255);
    const uint64_t nonDigits = ~m.digits;
    const uint64_t nonDigitsBefore = ~around.digitsBefore;
    __m256i over = _mm256_setzero_si256();
    // Windows k and k + 1 in the two lanes of one register. In a plain
    // block each value ends at a comma, so the values before a window are
    // the commas before it: each window's place is known at once.
    for (int k = 0; k < 8; k += 2) {
      const unsigned key0 = k == 0 ? static_cast<unsigned>((nonDigits & 0xFF) << 3 | nonDigitsBefore >> 61)
                                   : static_cast<unsigned>(nonDigits >> (8 * k - 3)) & 0x7FFu;
      const unsigned key1 = static_cast<unsigned>(nonDigits >> (8 * k + 5)) & 0x7FFu;
      const __m256i x =
          _mm256_sub_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(block + 8 * k + 5),
                                              reinterpret_cast<const __m128i *>(block + 8 * k - 3)),
                          zeroChar);
      const __m256i order = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kWindows.order[key0]))),
          _mm_load_si128(reinterpret_cast<const __m128i *>(kWindows.order[key1])), 1);
      const __m256i v = _mm256_hadd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(x, order), weights),
                                          _mm256_setzero_si256());
      over = _mm256_or_si256(over, _mm256_cmpgt_epi16(v, most));
      const __m256i packed = _mm256_packus_epi16(v, v);
      const auto first = static_cast<uint32_t>(_mm256_cvtsi256_si32(packed));
      const auto second = static_cast<uint32_t>(_mm256_extract_epi32(packed, 4));
      // In order: each store's last bytes are the next one's to write.
      std::memcpy(o + __builtin_popcountll(m.commas & ((uint64_t{1} << (8 * k)) - 1)), &first, 4);
      std::memcpy(o + __builtin_popcountll(m.commas & ((uint64_t{1} << (8 * k + 8)) - 1)), &second, 4);
    }
    // A value above 255: the 4 values of each lane's low 8 bytes.
    return (static_cast<uint32_t>(_mm256_movemask_epi8(over)) & 0x00FF00FFu) == 0;
  };
  return readBlocksWith(text, bytes, out, room, consumed, lines, masks, decode);
}

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
