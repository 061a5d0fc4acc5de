// The SSSE3 kernels: pixel values formatted 16 at a time, 4-bit rows
// formatted from their bytes, icon source values read 64 bytes at a time,
// the largest byte and the blue-red swap. Compiled for SSSE3 alone (x86.h).
#include "kernels/x86.h"

#if MKQEL_X86

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kernels/blocks.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC target("ssse3")
#endif

#define MKQEL_VECTOR_BYTES 16
#include "kernels/x86_digits.h"

namespace {

using Digits16 = Digits<Vector>;

// Packs the four slots of one register's group `G` and stores them.
template <int G>
inline char *putGroup(__m128i slots, const Digits16 &d, char *out) {
  const unsigned key = squeezeKey(d, G, 0);
  const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i *>(kSqueezes.order[key]));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(slots, order));
  return out + kSqueezes.size[key];
}

// The 16 values of register `R` of a block: groups 4R to 4R + 3 of its
// 20, a line ending after every fifth.
template <int R>
inline char *putRegister(const Digits16 &d, char *out) {
  out = putGroup<0>(d.slot0, d, out);
  if constexpr ((4 * R + 0) % 5 == 4) *out++ = '\n';
  out = putGroup<1>(d.slot1, d, out);
  if constexpr ((4 * R + 1) % 5 == 4) *out++ = '\n';
  out = putGroup<2>(d.slot2, d, out);
  if constexpr ((4 * R + 2) % 5 == 4) *out++ = '\n';
  out = putGroup<3>(d.slot3, d, out);
  if constexpr ((4 * R + 3) % 5 == 4) *out++ = '\n';
  return out;
}

}  // namespace

char *formatBlocksSsse3(const unsigned char *values, size_t blocks, char *out) {
  // 80 values: five registers of 16, twenty groups of four, four lines.
  return formatBlocks(values, blocks, out);
}

namespace {

// A line of 20 values below 16, from 10 packed bytes. A value's text is
// its ones digit and a comma, after a '1' when it is 10 or more. Each half
// line of ten values sits in a register as its ten ones digits (bytes 0 to
// 9), a '1' (byte 14) and a comma (byte 15), and one shuffle per five
// values picks their texts from it, keyed by which of the five are 10 or
// more.
struct NibbleTable {
  alignas(16) unsigned char order[2][32][16];  // [which five of the ten][key]
  unsigned char size[32];
};

constexpr NibbleTable makeNibbleTable() {
  NibbleTable t{};
  for (int half = 0; half < 2; ++half) {
    for (int key = 0; key < 32; ++key) {
      int n = 0;
      for (int j = 0; j < 5; ++j) {
        if (key >> j & 1) t.order[half][key][n++] = 14;
        t.order[half][key][n++] = static_cast<unsigned char>(5 * half + j);
        t.order[half][key][n++] = 15;
      }
      t.size[key] = static_cast<unsigned char>(n);
      for (; n < 16; ++n) t.order[half][key][n] = 0x80;
    }
  }
  return t;
}

constexpr NibbleTable kNibbles = makeNibbleTable();

inline char *putFive(__m128i texts, int half, unsigned key, char *out) {
  const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i *>(kNibbles.order[half][key]));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(texts, order));
  return out + kNibbles.size[key];
}

}  // namespace

char *formatNibbleLinesSsse3(const unsigned char *packed, size_t lines, char *out) {
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i ones =
      _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5');
  const __m128i digitsOnly = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0);
  const __m128i oneAndComma = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '1', ',');
  const __m128i nine = _mm_set1_epi8(9);
  for (size_t l = 0; l < lines; ++l, packed += 10) {
    // Exactly the line's 10 bytes: 8, then 2 more.
    uint16_t last;
    std::memcpy(&last, packed + 8, 2);
    const __m128i b = _mm_insert_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(packed)), last, 4);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), low4);
    const __m128i low = _mm_and_si128(b, low4);
    const __m128i first = _mm_unpacklo_epi8(high, low);  // values 0 to 15
    const __m128i rest = _mm_unpackhi_epi8(high, low);   // values 16 to 19
    const unsigned tens = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(first, nine))) |
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(rest, nine))) << 16;
    const __m128i onesFirst = _mm_shuffle_epi8(ones, first);
    const __m128i onesRest = _mm_shuffle_epi8(ones, rest);
    const __m128i half0 = _mm_or_si128(_mm_and_si128(onesFirst, digitsOnly), oneAndComma);
    const __m128i half1 =
        _mm_or_si128(_mm_and_si128(_mm_alignr_epi8(onesRest, onesFirst, 10), digitsOnly), oneAndComma);
    out = putFive(half0, 0, tens & 31u, out);
    out = putFive(half0, 1, tens >> 5 & 31u, out);
    out = putFive(half1, 0, tens >> 10 & 31u, out);
    out = putFive(half1, 1, tens >> 15 & 31u, out);
    *out++ = '\n';
  }
  return out;
}

void swapTriplesSsse3(unsigned char *dst, const unsigned char *src, size_t bytes) {
  // Five whole triples of each 16 bytes; the 16th byte is written again
  // by the next step, or by the tail. Each step's bytes are loaded before
  // the step behind it is stored: in place, loading what a store has just
  // written in part would stall.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  if (bytes >= 16) {
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    for (; i + 15 + 16 <= bytes; i += 15) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 15));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_shuffle_epi8(cur, order));
      cur = next;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_shuffle_epi8(cur, order));
    i += 15;
  }
  for (; i < bytes; i += 3) {
    const unsigned char blue = src[i];
    dst[i] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = blue;
  }
}

#include "kernels/block_loop.h"
#include "kernels/x86_block_windows.h"

uint64_t readBlocksSsse3(const unsigned char *text, size_t bytes, unsigned char *out, uint64_t room,
                         size_t *consumed, size_t *lines) {
  const __m128i zeroChar = _mm_set1_epi8('0');
  auto masks = [zeroChar](const unsigned char *block) {
    const __m128i comma = _mm_set1_epi8(','), lineEnd = _mm_set1_epi8('\n');
    const __m128i carriage = _mm_set1_epi8('\r'), nine = _mm_set1_epi8(9);
    auto bits = [](__m128i x) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(x))}; };
    TextMasks m{0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * k));
      const __m128i digits = _mm_sub_epi8(v, zeroChar);
      const int shift = 16 * k;
      m.commas |= bits(_mm_cmpeq_epi8(v, comma)) << shift;
      m.lineEnds |= bits(_mm_cmpeq_epi8(v, lineEnd)) << shift;
      m.returns |= bits(_mm_cmpeq_epi8(v, carriage)) << shift;
      m.digits |= bits(_mm_cmpeq_epi8(_mm_min_epu8(digits, nine), digits)) << shift;
      m.zeros |= bits(_mm_cmpeq_epi8(v, zeroChar)) << shift;
    }
    return m;
  };
  auto decode = [zeroChar](const unsigned char *block, const TextMasks &m, const Around &around,
                           unsigned char *o) {
    // Hundreds, tens and ones of each slot: its bytes are 0, h, t, o.
    const __m128i weights = _mm_setr_epi8(0, 100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1, 0, 100, 10, 1);
    const __m128i most = _mm_set1_epi16(255);
    const uint64_t nonDigits = ~m.digits;
    const uint64_t nonDigitsBefore = ~around.digitsBefore;
    __m128i over = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
      const unsigned key = k == 0 ? static_cast<unsigned>((nonDigits & 0xFF) << 3 | nonDigitsBefore >> 61)
                                  : static_cast<unsigned>(nonDigits >> (8 * k - 3)) & 0x7FFu;
      const __m128i x =
          _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 8 * k - 3)), zeroChar);
      const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i *>(kWindows.order[key]));
      const __m128i v =
          _mm_hadd_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(x, order), weights), _mm_setzero_si128());
      over = _mm_or_si128(over, _mm_cmpgt_epi16(v, most));
      const auto packed = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
      std::memcpy(o, &packed, 4);
      o += kWindows.size[key];
    }
    return (_mm_movemask_epi8(over) & 0xFF) == 0;  // else a value above 255
  };
  return readBlocksWith(text, bytes, out, room, consumed, lines, masks, decode);
}

unsigned largestByteSsse3(const unsigned char *bytes, size_t size) {
  __m128i largest = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    largest = _mm_max_epu8(largest, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)));
  }
  alignas(16) unsigned char lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i *>(lanes), largest);
  unsigned most = 0;
  for (unsigned char v : lanes) most = v > most ? v : most;
  for (; i < size; ++i) most = bytes[i] > most ? bytes[i] : most;
  return most;
}

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
