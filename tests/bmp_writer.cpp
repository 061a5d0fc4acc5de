/*
 * Serialises a BmpLayout into the bytes of a bitmap file, low byte first. makeBmp packs the pixel
 * rows before it writes the header, whose size fields depend on them. Layout values go out
 * unchecked, so a header may contradict the data behind it.
 */
#include "bmp_writer.h"

#include <algorithm>

namespace {

void put16(Bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

Bytes packRow(int bits, const std::vector<uint32_t> &pixels) {
  Bytes row;
  if (bits >= 8) {
    // Little-endian: 0xRRGGBB becomes blue, green, red.
    for (uint32_t p : pixels) {
      for (int shift = 0; shift < bits; shift += 8) row.push_back(static_cast<uint8_t>(p >> shift));
    }
  } else if (bits > 0) {
    const size_t perByte = 8 / bits;
    // Rounds up, so a partly filled last byte is kept: 3 pixels at 4 bits take 2 bytes.
    row.assign((pixels.size() + perByte - 1) / perByte, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 shifts by 4 and pixel 1 by
      // 0. An index too large for its bits would spill into its left neighbour.
      const unsigned shift = 8 - bits * (i % perByte + 1);
      row[i / perByte] |= static_cast<uint8_t>(pixels[i] << shift);
    }
  }
  while (row.size() % 4 != 0) row.push_back(0);
  return row;
}

Bytes makeBmp(const BmpLayout &s) {
  Bytes pixels = s.storedRows;
  for (const auto &r : s.rows) {
    const Bytes packed = packRow(s.bits, r);
    pixels.insert(pixels.end(), packed.begin(), packed.end());
  }
  // With a 40-byte info header, two palette entries and no gap: 14 + 40 + 8 = 62.
  const uint32_t dataStart = static_cast<uint32_t>(
      14 + s.infoSize + 4 * s.palette.size() + s.gap.size());
  Bytes b(s.signature.begin(), s.signature.end());
  put32(b, dataStart + static_cast<uint32_t>(pixels.size()));
  put32(b, 0);
  // An explicit offBits changes this field alone; the pixels still follow the gap.
  put32(b, static_cast<uint32_t>(s.offBits.value_or(
               static_cast<int32_t>(dataStart))));
  put32(b, static_cast<uint32_t>(s.infoSize));
  put32(b, static_cast<uint32_t>(s.width));
  put32(b, static_cast<uint32_t>(s.height));
  put16(b, static_cast<uint32_t>(s.planes));
  put16(b, static_cast<uint32_t>(s.bits));
  put32(b, static_cast<uint32_t>(s.compression));
  put32(b, static_cast<uint32_t>(pixels.size()));
  put32(b, 2835);
  put32(b, 2835);
  put32(b, static_cast<uint32_t>(s.clrUsed));
  put32(b, 0);
  // Fills a longer info header up to its stated size, 24 bytes for 64.
  for (int32_t i = 40; i < s.infoSize; ++i) b.push_back(0x5A);
  for (uint32_t c : s.palette) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c >> 16));
    b.push_back(s.reserved);
  }
  b.insert(b.end(), s.gap.begin(), s.gap.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

BmpLayout flipped(BmpLayout layout) {
  // Negating the height and reversing the rows must go together to keep the picture the same;
  // storedRows is not reordered.
  layout.height = -layout.height;
  std::reverse(layout.rows.begin(), layout.rows.end());
  return layout;
}
