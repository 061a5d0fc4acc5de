// The Windows BMP format as mkqel reads and writes it, and every size and
// offset worked out from its header: each is defined here once.
//
// All fields are little-endian.
//   File header, 14 bytes: "BM", file size (4), two reserved fields (2 + 2),
//   and the offset of the pixel data (4).
//   Info header, 40 or 64 bytes: its size (4), width (4), height (4),
//   planes (2), bits per pixel (2), compression (4), image size (4), two
//   densities (4 + 4), palette count (4), important colours (4); a 64-byte
//   header (OS/2 2.x) has 24 more bytes, which are passed over.
//   Palette, at 1, 4 and 8 bits: palette count entries of blue, green, red
//   and a reserved byte. A palette count of 0 means 2^bits entries.
//   Pixel rows, from the offset (or straight after the palette when the
//   offset points before its end): each row padded to a multiple of 4
//   bytes; bottom row first for a positive height, top row first for a
//   negative one. 1-bit pixels: the leftmost in bit 7. 4-bit pixels: the
//   left one in the high nibble. 8-bit pixels: a byte each. 1-, 4- and
//   8-bit pixels are palette indices; 24-bit pixels are blue, green, red.
//
// Quirks that the reading keeps, since callers and stored files rely on
// them:
//   - The palette count is a signed 32-bit number. A negative one reads no
//     entry, and the icon source still gives the count less one, wrapping
//     at 32 bits (-2 for a count of -1).
//   - The offset of the pixel data wraps at 32 bits too: only an offset
//     past the end of the palette leaves a gap, which is passed over.
//   - The height's sign gives the row order; its size is the row count, so
//     -2^31 has none and is refused.
//
// Accepted: "BM", a 40- or 64-byte info header, one plane, 1, 4, 8 or 24
// bits, no compression, a width of 0 or more, pixels that fit in fewer
// than kPixelBytesLimit bytes, and at most kBmpPaletteMost palette entries
// (common/limits.h).
#ifndef MKQEL_BMP_FORMAT_H
#define MKQEL_BMP_FORMAT_H

#include <cstdint>

#include "common/limits.h"

constexpr int32_t kFileHeaderBytes = 14;
// The part of the info header that holds the fields read; a 64-byte one
// has 24 bytes more.
constexpr int32_t kInfoFieldBytes = 40;
constexpr int32_t kHeaderBytes = kFileHeaderBytes + kInfoFieldBytes;
constexpr int32_t kPaletteEntryBytes = 4;

// The header fields as read; fields not reached are 0.
struct BmpHeader {
  unsigned char signature[2] = {0, 0};
  int32_t offBits = 0;
  int32_t infoSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t planes = 0;
  int32_t bitCount = 0;
  int32_t compression = 0;
  int32_t clrUsed = 0;
};

// Bytes of a stored row of `width` pixels of `bits` bits: its bits rounded
// up to whole 32-bit words. In 64 bits, so that no width wraps to nothing.
constexpr uint64_t strideOf(uint64_t width, unsigned bits) { return (width * bits + 31) / 32 * 4; }

// The palette count less one, the icon source's first value, and back:
// both wrap at 32 bits, like the count itself.
constexpr int32_t highestIndexOf(int32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(count) - 1u);
}
constexpr int32_t paletteCountOf(int32_t highest) {
  return static_cast<int32_t>(static_cast<uint32_t>(highest) + 1u);
}
// Entries a palette count reads: none for a negative one.
constexpr uint32_t paletteEntries(int32_t count) { return count > 0 ? static_cast<uint32_t>(count) : 0u; }

// Facts worked out from a header.
constexpr bool isIndexed(const BmpHeader &h) { return h.bitCount != 24; }
// biClrUsed, or 2^bits when it is 0.
constexpr int32_t paletteCount(const BmpHeader &h) {
  return h.clrUsed != 0 ? h.clrUsed : int32_t{1} << h.bitCount;
}
// Rows in the image, whichever order the file stores them in.
constexpr uint32_t imageRows(const BmpHeader &h) {
  return h.height < 0 ? 0u - static_cast<uint32_t>(h.height) : static_cast<uint32_t>(h.height);
}
constexpr bool bottomUp(const BmpHeader &h) { return h.height >= 0; }
constexpr uint64_t storedRowBytes(const BmpHeader &h) {
  return strideOf(static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.bitCount));
}
// Bytes of one decoded row: one per pixel, or three at 24 bits.
constexpr uint64_t pixelRowBytes(const BmpHeader &h) {
  return uint64_t{static_cast<uint32_t>(h.width)} * (isIndexed(h) ? 1 : 3);
}
constexpr uint64_t pixelBytes(const BmpHeader &h) { return pixelRowBytes(h) * imageRows(h); }
// The largest value a decoded pixel of this depth takes.
constexpr unsigned maxValueOf(const BmpHeader &h) {
  return h.bitCount == 1 ? 1 : h.bitCount == 4 ? 15 : 255;
}

// Where the parts of an accepted bitmap lie, from the start of the file.
struct BmpOffsets {
  uint64_t headers;    // the end of the info header
  uint64_t palette;    // the end of the palette
  int32_t gap;         // bytes between the palette and the pixel data; only
                       // a positive gap is passed over
  uint64_t dataStart;  // the first pixel row
  uint64_t end;        // the end of the last pixel row
};

constexpr BmpOffsets offsetsOf(const BmpHeader &h) {
  const uint64_t headers = kFileHeaderBytes + static_cast<uint64_t>(h.infoSize);
  const uint64_t palette =
      headers + uint64_t{kPaletteEntryBytes} * (isIndexed(h) ? paletteEntries(paletteCount(h)) : 0);
  // The skip count wraps at 32 bits.
  const auto gap = static_cast<int32_t>(static_cast<uint32_t>(h.offBits) - static_cast<uint32_t>(palette));
  const uint64_t dataStart = palette + (gap > 0 ? static_cast<uint64_t>(gap) : 0);
  return BmpOffsets{headers, palette, gap, dataStart, dataStart + storedRowBytes(h) * imageRows(h)};
}

#endif
