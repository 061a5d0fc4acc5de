// The block reader: icon source values read a block of 64 bytes at a time.
// Where the commas, line ends and digits of a block stand, as bit masks,
// and whether the block is in the shape the conversion writes, checked
// from those masks alone: shared by the portable reader (blocks.cpp) and
// the SSSE3 one, which includes this before its target pragma.
#ifndef MKQEL_BLOCKS_H
#define MKQEL_BLOCKS_H

#include <cstddef>
#include <cstdint>

// A bit for each byte of a block, the first byte in bit 0.
struct TextMasks {
  uint64_t commas, lineEnds, returns, digits, zeros;
};

// What a block needs to know of the bytes around it: the masks of the
// block before (bits 61 to 63 hold the 3 bytes before this one), and the
// byte after it.
struct Around {
  uint64_t commasBefore, returnsBefore, digitsBefore;
  unsigned char next;
};

// The place of the lowest bit set in `bits`, which is not 0.
inline unsigned lowestBit64(uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned n = 0;
  for (; !(bits & 1u); bits >>= 1) ++n;
  return n;
#endif
}

inline uint64_t bitsSet64(uint64_t x) {
  x = x - (x >> 1 & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return x * 0x0101010101010101ull >> 56;
}

// Whether the block holds only values of 1 to 3 digits with no leading 0,
// each ended by a comma, and line ends (LF or CRLF) after commas.
inline bool plainBlock(const TextMasks &m, const Around &a) {
  const uint64_t d1 = m.digits << 1 | a.digitsBefore >> 63;
  const uint64_t d2 = m.digits << 2 | a.digitsBefore >> 62;
  const uint64_t d3 = m.digits << 3 | a.digitsBefore >> 61;
  const uint64_t afterComma = m.commas << 1 | a.commasBefore >> 63;
  const uint64_t afterReturn = m.returns << 1 | a.returnsBefore >> 63;
  const uint64_t nextLineEnd = a.next == '\n';
  const uint64_t nextDigit = static_cast<unsigned>(a.next - '0') <= 9;
  const uint64_t firstDigit = m.digits & ~d1;
  const uint64_t digitAfter = m.digits >> 1 | nextDigit << 63;
  return (m.commas | m.lineEnds | m.returns | m.digits) == ~uint64_t{0} &&
         (m.commas & ~d1) == 0 &&                                      // a digit before each comma
         (m.returns & ~afterComma) == 0 &&                             // a CR after a comma,
         (m.returns & ~(m.lineEnds >> 1 | nextLineEnd << 63)) == 0 &&  // and before a LF
         (m.lineEnds & ~(afterComma | afterReturn)) == 0 &&            // a LF after a comma or CR
         (m.digits & d1 & d2 & d3) == 0 &&                             // no 4 digits in a row
         (m.zeros & firstDigit & digitAfter) == 0;                     // no leading 0
}

// Moves on to the next block, which sees this one's masks as those before.
inline void passBlock(Around &a, const TextMasks &m) {
  a.commasBefore = m.commas;
  a.returnsBefore = m.returns;
  a.digitsBefore = m.digits;
}

// The masks of the 3 bytes before `text`, for the first block read there.
inline Around aroundStart(const unsigned char *text) {
  Around a{0, 0, 0, 0};
  for (int b = 1; b <= 3; ++b) {
    a.commasBefore |= uint64_t{text[-b] == ','} << (64 - b);
    a.returnsBefore |= uint64_t{text[-b] == '\r'} << (64 - b);
    a.digitsBefore |= uint64_t{static_cast<unsigned>(text[-b] - '0') <= 9} << (64 - b);
  }
  return a;
}

// The portable block reader: Kernels::readBlocks, the masks a byte at a
// time and the values a comma at a time.
uint64_t readBlocksPortable(const unsigned char *text, size_t bytes, unsigned char *out,
                            uint64_t room, size_t *consumed, size_t *lines);

#endif
