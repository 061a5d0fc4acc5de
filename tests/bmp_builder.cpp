/*
 * Turns a BmpLayout into the bytes of a BMP file and makes the layouts to feed it. The makers fill
 * either `rows`, whose pixels makeBmp packs through packRow, or `storedRows`, which it copies as
 * they are. Header fields are written as the layout gives them, without checks, so a header can
 * disagree with the palette or pixels that follow it.
 */
#include "bmp_builder.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

void put16(Bytes &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Bytes in a stored row, rounded up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120
// + 31) / 32 = 4 words, 16 bytes.
size_t stride(int32_t width, int bits) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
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
    row.assign((pixels.size() + perByte - 1) / perByte, 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // The first pixel takes the highest bits: at 4 bits, pixel 0 shifts by 4 and pixel 1 by 0. A
      // value wider than `bits` would spill into the pixel before it.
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
  // Matches the bytes written below only for a two-byte signature and an `infoSize` of at least
  // 40, as the 40 bytes of fields are written whatever its value. With 256 palette entries and no
  // gap it is 14 + 40 + 1024 = 1078.
  const uint32_t dataStart = static_cast<uint32_t>(
      14 + s.infoSize + 4 * s.palette.size() + s.gap.size());
  Bytes b(s.signature.begin(), s.signature.end());
  put32(b, dataStart + static_cast<uint32_t>(pixels.size()));
  put32(b, 0);
  // `offBits` changes this field alone; the pixel data stays where it is.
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
  // Only `rows` is reversed; `storedRows` keeps its order.
  layout.height = -layout.height;
  std::reverse(layout.rows.begin(), layout.rows.end());
  return layout;
}

BmpLayout with(BmpLayout layout, void (*change)(BmpLayout &)) {
  change(layout);
  return layout;
}

std::vector<uint32_t> greys(size_t n) {
  std::vector<uint32_t> p;
  for (size_t i = 0; i < n; ++i) p.push_back(static_cast<uint32_t>(i % 256) * 0x010101u);
  return p;
}

BmpLayout sample(int bits, int32_t width, int32_t height) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  if (bits != 24) s.palette = greys(size_t{1} << bits);
  const uint32_t mask = bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
  for (int32_t y = 0; y < height; ++y) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < width; ++x) {
      // The product is taken first, then masked to the depth: at 8 bits the first pixel is 0x2F1D3
      // & 0xFF = 0xD3.
      row.push_back(static_cast<uint32_t>(y * 7 + x * 3 + 1) * 0x2F1D3u & mask);
    }
    s.rows.push_back(row);
  }
  return s;
}

BmpLayout randomBitmap(int bits, int32_t width, int32_t height, uint32_t seed, int32_t clrUsed,
                       uint32_t maxIndex) {
  std::mt19937 rng(seed);
  BmpLayout s;
  s.bits = bits;
  s.width = width;
  s.height = height;
  s.clrUsed = clrUsed;
  const int32_t count = clrUsed != 0 ? clrUsed : (bits == 24 ? 0 : 1 << bits);
  // Palette draws come before pixel draws from the same generator, so changing their number or
  // order changes the pixels a seed gives.
  for (int32_t i = 0; i < count && bits != 24; ++i) s.palette.push_back(rng() & 0xFFFFFF);
  const uint32_t mask = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
  for (int32_t y = 0; y < std::abs(height); ++y) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < width; ++x) {
      // `maxIndex` must be below 0xFFFFFFFF, or adding 1 wraps to a zero divisor. It isn't held to
      // the palette's size, so indices can lie past its end.
      row.push_back(bits == 24 ? rng() & mask : rng() % (maxIndex + 1) & mask);
    }
    s.rows.push_back(row);
  }
  return s;
}

BmpLayout randomRows(int bits, int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  BmpLayout s;
  s.bits = bits;
  s.width = width;
  s.height = height;
  for (int i = 0; bits != 24 && i < (1 << bits); ++i) s.palette.push_back(rng() & 0xFFFFFF);
  s.storedRows.resize(stride(width, bits) * static_cast<size_t>(std::abs(height)));
  for (auto &b : s.storedRows) b = static_cast<uint8_t>(rng());
  return s;
}

BmpLayout filled(int bits, int32_t width, int32_t height, uint8_t byte, int32_t count) {
  BmpLayout s;
  s.bits = bits;
  s.width = width;
  s.height = height;
  s.clrUsed = count;
  // `count` must not be negative: the cast would make it a huge size.
  s.palette = greys(static_cast<size_t>(count));
  s.storedRows.assign(stride(width, bits) * static_cast<size_t>(std::abs(height)), byte);
  return s;
}

BmpLayout indexedSquare(int32_t clrUsed, uint32_t pixel) {
  BmpLayout s = sample(8, 2, 2);
  s.clrUsed = clrUsed;
  s.palette.assign(clrUsed > 0 ? static_cast<size_t>(clrUsed) : 0, 0x102030);
  // With a positive height the second row is the upper one, so `pixel` lands at the top left.
  s.rows = {{0, 1}, {pixel, 0}};
  return s;
}

Bytes firstBytes(Bytes bytes, size_t keep) {
  // A `keep` beyond the size lengthens the result with zero bytes.
  bytes.resize(keep);
  return bytes;
}

Bytes cutBy(Bytes bytes, size_t drop) {
  // `drop` must not exceed the size, as the unsigned subtraction would wrap.
  bytes.resize(bytes.size() - drop);
  return bytes;
}
