// The decimal texts of 16 or 32 byte values at once, shared by the SSSE3
// and the AVX2 formatters: one template over the register wrapper of the
// file that includes this (MKQEL_VECTOR_BYTES), compiled in each file for its own
// instruction set. Everything here has internal linkage (see x86.h); each
// file includes it after its target pragma.
//
// Four values sit in a 16-byte lane as four 4-byte slots "hto,"
// (hundreds, tens, ones, comma). A value below 100 starts one byte later,
// one below 10 two bytes later. The shuffle that packs four slots is
// chosen by two 4-bit masks: which values are below 10, and which below
// 100 (index: the first mask in bits 0 to 3, the second in bits 4 to 7).
// A 256-bit register holds two such lanes, each worked on alone.
#ifndef MKQEL_KERNELS_X86_DIGITS_H
#define MKQEL_KERNELS_X86_DIGITS_H

namespace {

// The register of the file that includes this, and its operations:
// MKQEL_VECTOR_BYTES is 16 for SSSE3's, 32 for AVX2's.
#if MKQEL_VECTOR_BYTES == 32
struct Vector {
  using R = __m256i;
  MKQEL_VECTOR_OPERATIONS(_mm256, si256)
};
#else
struct Vector {
  using R = __m128i;
  MKQEL_VECTOR_OPERATIONS(_mm, si128)
};
#endif

constexpr ShuffleTable<256> makeSqueezes() {
  auto t = ShuffleTable<256>::blank();  // zero bytes past the texts
  for (int key = 0; key < 256; ++key) {
    const int below10 = key & 15, below100 = key >> 4;
    int n = 0;
    for (int slot = 0; slot < 4; ++slot) {
      const int skip = (below10 >> slot & 1) + (below100 >> slot & 1);
      for (int b = skip; b < 4; ++b) t.order[key][n++] = static_cast<unsigned char>(4 * slot + b);
    }
    t.size[key] = static_cast<unsigned char>(n);
  }
  return t;
}

constexpr ShuffleTable<256> kSqueezes = makeSqueezes();

// The texts of a register's values, as four registers of four slots a
// lane, and the two masks (a bit for each value) that tell how long each
// text is.
template <class V>
struct Digits {
  typename V::R slot0, slot1, slot2, slot3;
  unsigned below10, below100;
};

// Any values below 256.
template <class V>
inline Digits<V> digitsOf(typename V::R v) {
  using R = typename V::R;
  const R zero = V::zero();
  // Hundreds straight from the bytes: v >= 100 and v >= 200, as 0 or -1.
  const R from100 = V::cmpeq8(V::maxu8(v, V::set8(100)), v);
  const R from200 = V::cmpeq8(V::maxu8(v, V::set8(static_cast<char>(200))), v);
  const R hundreds = V::sub8(V::sub8(zero, from100), from200);
  const R hundred = V::set8(100);
  const R rest = V::sub8(V::sub8(v, V::and8(from100, hundred)), V::and8(from200, hundred));
  // Tens of the rest (below 100): (r * 6554) >> 16 in 16-bit lanes.
  const R m10 = V::set16(6554);
  const R tens =
      V::packus16(V::mulhiu16(V::unpacklo8(rest, zero), m10), V::mulhiu16(V::unpackhi8(rest, zero), m10));
  // Ones: rest - 10 * tens, with 10 * t as 2t + 8t in bytes (t < 10).
  const R twice = V::add8(tens, tens);
  const R eight = V::add8(V::add8(twice, twice), V::add8(twice, twice));
  const R ones = V::sub8(rest, V::add8(twice, eight));
  // Below 10: no tens and below 100.
  const R below100 = V::cmpeq8(from100, zero);
  const R below10 = V::and8(V::cmpeq8(tens, zero), below100);
  // The slots: hundreds and tens, ones and a comma, interleaved.
  const R ascii = V::set8('0');
  const R h = V::add8(hundreds, ascii);
  const R t = V::add8(tens, ascii);
  const R o = V::add8(ones, ascii);
  const R comma = V::set8(',');
  const R htLo = V::unpacklo8(h, t);
  const R htHi = V::unpackhi8(h, t);
  const R ocLo = V::unpacklo8(o, comma);
  const R ocHi = V::unpackhi8(o, comma);
  return Digits<V>{V::unpacklo16(htLo, ocLo), V::unpackhi16(htLo, ocLo), V::unpacklo16(htHi, ocHi),
                   V::unpackhi16(htHi, ocHi), V::movemask8(below10),     V::movemask8(below100)};
}

// The squeeze key of group `g` (0 to 3) of the lane whose masks begin at
// bit `from`.
template <class V>
inline unsigned squeezeKey(const Digits<V> &d, int g, int from) {
  return (d.below10 >> (from + 4 * g) & 15u) | (d.below100 >> (from + 4 * g) & 15u) << 4;
}

// The texts of register `R` of a block of five registers, a line ending
// after every fifth group of four: each file's own, for its register.
template <int R>
inline char *putRegister(const Digits<Vector> &d, char *out);

// Formats `blocks` blocks of five registers of values (80 values at 16 a
// register, 160 at 32: a whole number of lines).
inline char *formatBlocks(const unsigned char *values, size_t blocks, char *out) {
  constexpr size_t kBytes = sizeof(Vector::R);
  for (size_t b = 0; b < blocks; ++b, values += 5 * kBytes) {
    out = putRegister<0>(digitsOf<Vector>(Vector::load(values)), out);
    out = putRegister<1>(digitsOf<Vector>(Vector::load(values + kBytes)), out);
    out = putRegister<2>(digitsOf<Vector>(Vector::load(values + 2 * kBytes)), out);
    out = putRegister<3>(digitsOf<Vector>(Vector::load(values + 3 * kBytes)), out);
    out = putRegister<4>(digitsOf<Vector>(Vector::load(values + 4 * kBytes)), out);
  }
  return out;
}

}  // namespace

#endif
