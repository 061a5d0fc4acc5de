// What a stored row holds: its pixels decoded, and its largest index.
#include "bmp/rows.h"

#include <cstring>

#include "image/image.h"
#include "kernels/kernels.h"

void unpackPixels(int bits, const unsigned char *stored, size_t pixels, unsigned char *values) {
  switch (bits) {
    case 1:
    case 4: unpackBits(bits, stored, pixels, values); break;
    case 8: std::memcpy(values, stored, pixels); break;
    default: kernels().swapTriples(values, stored, pixels * 3); break;
  }
}

unsigned largestIndex(int bits, const unsigned char *stored, size_t pixels) {
  if (bits == 8) return kernels().largestByte(stored, pixels);
  unsigned largest = 0;
  if (bits == 4) {
    for (size_t i = 0; i < pixels / 2; ++i) {
      const unsigned hi = stored[i] >> 4, lo = stored[i] & 15u;
      largest = hi > largest ? hi : largest;
      largest = lo > largest ? lo : largest;
    }
    // An odd last pixel is the high nibble of its byte; the low one is padding.
    if (pixels % 2 && (stored[pixels / 2] >> 4) > largest) largest = stored[pixels / 2] >> 4;
    return largest;
  }
  // 1 bit: the pixels of a last byte begun are its high bits.
  unsigned any = 0;
  for (size_t i = 0; i < pixels / 8; ++i) any |= stored[i];
  if (pixels % 8) any |= stored[pixels / 8] & (0xFF00u >> (pixels % 8)) & 0xFFu;
  return any != 0 ? 1 : 0;
}

PartialRow partialRow(const BmpHeader &h, uint64_t held) {
  const auto width = uint64_t{static_cast<uint32_t>(h.width)};
  PartialRow p;
  switch (h.bitCount) {
    case 1:
      // The rest of the row is read as missing bytes: each pixel is 1.
      p.stored = width < held * 8 ? width : held * 8;
      p.missing = width - p.stored;
      p.missingValue = 1;
      break;
    case 4:
    case 8: {
      // The pixel of the first missing byte is all ones; nothing after it.
      const uint64_t perByte = h.bitCount == 4 ? 2 : 1;
      const uint64_t pixelBytes = (width + perByte - 1) / perByte;
      p.stored = held >= pixelBytes ? width : held * perByte;
      p.missing = held >= pixelBytes ? 0 : 1;
      p.missingValue = h.bitCount == 4 ? 15 : 255;
      break;
    }
    default: {
      // Every missing component is 255; a pixel held in part is swapped
      // with its missing components.
      const uint64_t got = held < 3 * width ? held : 3 * width;
      p.stored = got / 3;
      p.splitBytes = static_cast<int>(got % 3);
      p.missing = width - p.stored - (p.splitBytes > 0 ? 1 : 0);
      p.missingValue = 255;
      break;
    }
  }
  return p;
}
