// The portable block reader, the twin of the SSSE3 one.
#include "kernels/blocks.h"

#include "kernels/block_loop.h"

// The values a comma at a time, from the 1 to 3 digits before it.
uint64_t readBlocksPortable(const unsigned char *text, size_t bytes, unsigned char *out, uint64_t room,
                            size_t *consumed, size_t *lines) {
  auto masks = [](const unsigned char *block) {
    TextMasks m{0, 0, 0, 0, 0};
    for (int b = 0; b < 64; ++b) {
      const unsigned char c = block[b];
      m.commas |= uint64_t{c == ','} << b;
      m.lineEnds |= uint64_t{c == '\n'} << b;
      m.returns |= uint64_t{c == '\r'} << b;
      m.digits |= uint64_t{static_cast<unsigned>(c - '0') <= 9} << b;
      m.zeros |= uint64_t{c == '0'} << b;
    }
    return m;
  };
  auto decode = [](const unsigned char *block, const TextMasks &m, const Around &around, unsigned char *o) {
    // Bit e set where the byte 2 (or 2 and 3) before byte e are digits.
    const uint64_t d2 = m.digits << 2 | around.digitsBefore >> 62;
    const uint64_t d3 = m.digits << 3 | around.digitsBefore >> 61;
    const uint64_t hasTens = d2, hasHundreds = d2 & d3;
    unsigned over = 0;
    for (uint64_t commas = m.commas; commas != 0; commas &= commas - 1) {
      const unsigned char *comma = block + lowestBit64(commas);
      const auto e = static_cast<unsigned>(comma - block);
      const unsigned v = (comma[-1] - 48u) +
                         static_cast<unsigned>(hasTens >> e & 1) * 10 * (comma[-2] - 48u) +
                         static_cast<unsigned>(hasHundreds >> e & 1) * 100 * (comma[-3] - 48u);
      over |= v > 255;
      *o++ = static_cast<unsigned char>(v);
    }
    return over == 0;
  };
  return readBlocksWith(text, bytes, out, room, consumed, lines, masks, decode);
}
