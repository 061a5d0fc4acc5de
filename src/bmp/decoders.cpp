// The field readers, and the row decoders: uncompressed 1-, 4-, 8- and
// 24-bit pixel rows read forward, through the stream, into a buffer for the
// whole image.
//
// Each row holds its pixels and padding up to a multiple of 4 bytes; only
// pixels below the width are stored, and the bits behind the last pixel of
// a 1- or 4-bit row are not looked at. A byte that cannot be read counts
// as -1, all bits set, so every pixel taken from it is all ones (1, 15 or
// 255). Whole runs of bytes are read at once and unpacked through tables.
//
// Where each decoder notices that the input ended differs, and so does
// what a cut file leaves in the buffer:
//   1 bit:   after each row. The rest of the row is read as missing bytes,
//            so each of its pixels is stored as 1.
//   4 bits:  after each pixel slot. The pixel of the first missing byte is
//            stored as 15 when its slot lies below the width; nothing after.
//   8 bits:  after each byte. The first missing pixel is stored as 255.
//   24 bits: after each row. Every missing component of the row is 255.
// Output depends on these differences: evening them out changes what a cut
// bitmap converts to.
#include "bmp/decoders.h"

#include <cstring>

#include "bmp/format.h"
#include "image/image.h"
#include "kernels/kernels.h"

int rdInt16(ByteSource &in) {
  const int lo = in.byte();
  const int hi = in.byte();
  return lo + 256 * hi;
}

int rdInt32(ByteSource &in) {
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // A missing byte adds -1 shifted into place, wrapping at 32 bits.
    value += static_cast<uint32_t>(in.byte()) << shift;
  }
  return static_cast<int32_t>(value);
}

namespace {

// Rows that a height yields: heights with the top bit set read none, and
// neither does any height at width 0, where a row holds no byte at all.
// (Walking two billion empty rows would read and store nothing, and the
// state they test could not change, but it would take seconds.)
uint32_t rowsWalked(uint32_t width, uint32_t height) {
  return width == 0 || height > 0x7FFFFFFFu ? 0 : height;
}

// Stored bytes are read in pieces of this size into a buffer of the
// decoder's own.
constexpr size_t kPiece = 2048;

}  // namespace

namespace {

// Reads `bytes` bytes of a 1- or 4-bit row through `piece` (kPiece bytes)
// and stores at `buf` those of their pixels that lie below the width, of
// which `left` are still to store. Both move on past what was stored.
// Returns false when the input ended first.
bool readPackedRun(ByteSource &in, int bits, uint64_t bytes, unsigned char *piece,
                   unsigned char *&buf, uint64_t &left) {
  const unsigned perByte = 8u / static_cast<unsigned>(bits);
  for (uint64_t read = 0; read < bytes;) {
    const size_t want = static_cast<size_t>(bytes - read < kPiece ? bytes - read : kPiece);
    const size_t got = in.read(piece, want);
    const uint64_t pixels = left < uint64_t{got} * perByte ? left : uint64_t{got} * perByte;
    unpackBits(bits, piece, static_cast<size_t>(pixels), buf);
    buf += pixels;
    left -= pixels;
    read += got;
    if (got < want) return false;
  }
  return true;
}

}  // namespace

int rdBMP1(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height) {
  const uint64_t stride = strideOf(width, 1);
  unsigned char piece[kPiece];
  for (uint32_t row = rowsWalked(width, height); row > 0; --row) {
    uint64_t left = width;  // pixels of the row not yet stored
    if (!readPackedRun(in, 1, stride, piece, buf, left)) {
      // Every missing byte reads as all ones, to the end of the row.
      std::memset(buf, 1, static_cast<size_t>(left));
      return 0;
    }
    if (in.failed()) return 0;
  }
  return in.failed() ? 0 : 1;
}

int rdBMP4(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  const uint64_t pixelBytes = (uint64_t{width} + 1) / 2;
  const uint64_t padding = strideOf(width, 4) - pixelBytes;
  unsigned char piece[kPiece];
  for (uint32_t row = rowsWalked(width, height); row > 0; --row) {
    // A stream that had already ended or failed gives up after one slot.
    if (in.failed()) {
      *buf = static_cast<unsigned char>((static_cast<unsigned>(in.byte()) & 0xF0u) >> 4);
      return 0;
    }
    uint64_t left = width;
    if (!readPackedRun(in, 4, pixelBytes, piece, buf, left)) {
      *buf = 15;  // the first slot of the byte that could not be read
      return 0;
    }
    for (uint64_t i = 0; i < padding; ++i) {
      in.byte();
      if (in.failed()) return 0;
    }
  }
  return in.failed() ? 0 : 1;
}

int rdBMP8(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  const uint64_t padding = strideOf(width, 8) - width;
  for (uint32_t row = rowsWalked(width, height); row > 0; --row) {
    // A stream that had already ended or failed gives up after one byte.
    if (in.failed()) {
      *buf = static_cast<unsigned char>(in.byte());
      return 0;
    }
    const size_t got = in.read(buf, width);
    if (got < width) {
      buf[got] = 0xFF;  // the byte that could not be read, -1
      return 0;
    }
    buf += width;
    for (uint64_t i = 0; i < padding; ++i) {
      in.byte();
      if (in.failed()) return 0;
    }
  }
  return in.failed() ? 0 : 1;
}

int rdBMP24(ByteSource &in, unsigned char *buf, uint32_t width, uint32_t height) {
  const auto swap = kernels().swapTriples;
  const size_t rowBytes = size_t{width} * 3;
  // 3 * width bytes of pixels, padded to a multiple of 4: width mod 4 bytes.
  const uint32_t padding = width % 4;
  for (uint32_t row = rowsWalked(width, height); row > 0; --row) {
    const size_t got = in.read(buf, rowBytes);
    std::memset(buf + got, 0xFF, rowBytes - got);
    swap(buf, buf, rowBytes);
    buf += rowBytes;
    for (uint32_t i = 0; i < padding; ++i) in.byte();
    if (in.failed()) return 0;
  }
  return in.failed() ? 0 : 1;
}

int rdPixelRows(ByteSource &in, int bits, unsigned char *buf, uint32_t width,
                uint32_t height, uint32_t compression) {
  switch (bits) {
    case 1: return rdBMP1(in, buf, width, height);
    case 4: return rdBMP4(in, buf, width, height, compression);
    case 8: return rdBMP8(in, buf, width, height, compression);
    default: return rdBMP24(in, buf, width, height);
  }
}
