// Row decoders for uncompressed 1-, 4-, 8- and 24-bit pixel rows.
//
// The indexed decoders walk each row as a run of pixel slots, one per pixel
// position the row's bytes could hold, padding included: a new byte is read
// at the first slot of each byte, and only slots below the width are
// stored. A byte that cannot be read comes back from fgetc as -1, all bits
// set, so every pixel taken from it is all ones (1, 15 or 255).
#include "bmp2qel.h"

namespace {

// A set end-of-file or error flag means the input ended or failed.
bool streamFailed(FILE *in) { return ferror(in) || feof(in); }

// Rows that a height yields: heights with the top bit set read none.
uint32_t rowCount(uint32_t height) {
  return height > 0x7FFFFFFFu ? 0 : height;
}

// Slots per row: the width rounded up to whole 32-bit words of pixels.
// Computed in 64 bits so that widths near 2^32 do not wrap to nothing.
uint64_t slotCount(uint32_t width, unsigned pixelsPerWord) {
  return (uint64_t{width} + pixelsPerWord - 1) / pixelsPerWord * pixelsPerWord;
}

}  // namespace

int rdBMP1(FILE *in, unsigned char *buf, uint32_t width, uint32_t height) {
  const uint64_t slots = slotCount(width, 32);
  for (uint32_t row = rowCount(height); row > 0; --row) {
    uint32_t cur = 0;
    for (uint64_t i = 0; i < slots; ++i) {
      if (i % 8 == 0) cur = static_cast<uint32_t>(fgetc(in));
      if (i < width) {
        *buf++ = static_cast<unsigned char>((cur & 0x80u) >> 7);
        cur <<= 1;
      }
    }
    // A 1-bit row is tested only once it has been read to its end.
    if (streamFailed(in)) return 0;
  }
  return streamFailed(in) ? 0 : 1;
}

int rdBMP4(FILE *in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  const uint64_t slots = slotCount(width, 8);
  for (uint32_t row = rowCount(height); row > 0; --row) {
    uint32_t cur = 0;
    for (uint64_t i = 0; i < slots; ++i) {
      if (i % 2 == 0) cur = static_cast<uint32_t>(fgetc(in));
      if (i < width) {
        *buf++ = static_cast<unsigned char>((cur & 0xF0u) >> 4);
        cur <<= 4;
      }
      if (streamFailed(in)) return 0;
    }
  }
  return streamFailed(in) ? 0 : 1;
}

int rdBMP8(FILE *in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  const uint64_t slots = slotCount(width, 4);
  for (uint32_t row = rowCount(height); row > 0; --row) {
    for (uint64_t i = 0; i < slots; ++i) {
      const int cur = fgetc(in);
      if (i < width) *buf++ = static_cast<unsigned char>(cur);
      if (streamFailed(in)) return 0;
    }
  }
  return streamFailed(in) ? 0 : 1;
}

int rdBMP24(FILE *in, unsigned char *buf, uint32_t width, uint32_t height) {
  // 3 * width bytes of pixels, padded to a multiple of 4: width mod 4 bytes.
  const uint32_t padding = width % 4;
  for (uint32_t row = rowCount(height); row > 0; --row) {
    for (uint32_t x = 0; x < width; ++x) {
      const int blue = fgetc(in);
      const int green = fgetc(in);
      const int red = fgetc(in);
      *buf++ = static_cast<unsigned char>(red);
      *buf++ = static_cast<unsigned char>(green);
      *buf++ = static_cast<unsigned char>(blue);
    }
    for (uint32_t i = 0; i < padding; ++i) fgetc(in);
    if (streamFailed(in)) return 0;
  }
  return streamFailed(in) ? 0 : 1;
}
