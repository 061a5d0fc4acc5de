// Row decoders for uncompressed 1-, 4-, 8- and 24-bit pixel rows.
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
#include "decoders.h"

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "x86.h"

Input::Input(FILE *file)
    : file_(file), failed_(ferror(file) != 0 || feof(file) != 0) {
  regular_ = regularFile(file, &size_, &base_) && size_ >= base_;
}

bool Input::readAt(uint64_t offset, void *dst, size_t count) const {
  return ::readAt(file_, dst, count, base_ + offset);
}

void Input::passTo(uint64_t offset) {
  if (offset > consumed_ && seekForward(file_, offset - consumed_)) consumed_ = offset;
}

void Input::noteEnd() {
  if (ferror(file_)) {
    if (!failed_) error_ = errno;
    failed_ = true;
  } else if (feof(file_)) {
    failed_ = true;
  }
}

int Input::byte() {
  const int c = readByte(file_);
  if (c == EOF) {
    noteEnd();
  } else {
    ++consumed_;
  }
  return c;
}

size_t Input::read(unsigned char *dst, size_t count) {
  const size_t got = fread(dst, 1, count, file_);
  consumed_ += got;
  if (got < count) noteEnd();
  return got;
}

// Large gaps in a regular file are passed over with a seek. A seek past
// the end sets no flag, so it stops at the end and a read there sets the
// end-of-file flag as reading through would have.
void Input::skip(uint64_t count) {
  constexpr uint64_t kSeekFrom = 64 * 1024;
  if (regular_ && count >= kSeekFrom && !failed_) {
    const uint64_t end = size_ - base_;
    const uint64_t left = consumed_ < end ? end - consumed_ : 0;
    const uint64_t over = count < left ? count : left;
    if (seekForward(file_, over)) {
      consumed_ += over;
      if (over < count) byte();
      return;
    }
  }
  for (; count > 0; --count) {
    if (byte() == EOF) return;
  }
}

int rdInt16(Input &in) {
  const int lo = in.byte();
  const int hi = in.byte();
  return lo + 256 * hi;
}

int rdInt32(Input &in) {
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

// Bytes of a stored row: its pixels' bits rounded up to whole 32-bit words.
// Computed in 64 bits so that widths near 2^32 do not wrap to nothing.
uint64_t strideOf(uint32_t width, unsigned bits) {
  return (uint64_t{width} * bits + 31) / 32 * 4;
}

// The pixels of every byte, leftmost first: eight of 1 bit, two of 4.
struct Unpacked {
  unsigned char bits1[256][8];
  unsigned char bits4[256][2];
};

constexpr Unpacked makeUnpacked() {
  Unpacked u{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) u.bits1[b][i] = static_cast<unsigned char>(b >> (7 - i) & 1);
    u.bits4[b][0] = static_cast<unsigned char>(b >> 4);
    u.bits4[b][1] = static_cast<unsigned char>(b & 15);
  }
  return u;
}

constexpr Unpacked kUnpacked = makeUnpacked();

void swapTriples(unsigned char *dst, const unsigned char *src, size_t bytes) {
  static const bool ssse3 = haveSsse3();
  if (ssse3) {
    swapTriplesSsse3(dst, src, bytes);
    return;
  }
  for (size_t i = 0; i < bytes; i += 3) {
    const unsigned char blue = src[i];
    dst[i] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = blue;
  }
}

// Stored bytes are read in pieces of this size into a buffer of the
// decoder's own.
constexpr size_t kPiece = 2048;

}  // namespace

void unpackPixels(int bits, const unsigned char *stored, size_t pixels, unsigned char *values) {
  switch (bits) {
    case 1:
      for (; pixels >= 8; pixels -= 8, values += 8) std::memcpy(values, kUnpacked.bits1[*stored++], 8);
      if (pixels) std::memcpy(values, kUnpacked.bits1[*stored], pixels);
      break;
    case 4:
      for (; pixels >= 2; pixels -= 2, values += 2) std::memcpy(values, kUnpacked.bits4[*stored++], 2);
      if (pixels) *values = kUnpacked.bits4[*stored][0];
      break;
    case 8: std::memcpy(values, stored, pixels); break;
    default: swapTriples(values, stored, pixels * 3); break;
  }
}

unsigned largestIndex(int bits, const unsigned char *stored, size_t pixels) {
  unsigned largest = 0;
  if (bits == 8) {
    static const bool ssse3 = haveSsse3();
    if (ssse3) return largestByteSsse3(stored, pixels);
    for (size_t i = 0; i < pixels; ++i) largest = stored[i] > largest ? stored[i] : largest;
    return largest;
  }
  if (bits == 4) {
    for (size_t i = 0; i < pixels / 2; ++i) {
      const unsigned hi = stored[i] >> 4, lo = stored[i] & 15u;
      largest = hi > largest ? hi : largest;
      largest = lo > largest ? lo : largest;
    }
    if (pixels % 2 && (stored[pixels / 2] >> 4) > largest) largest = stored[pixels / 2] >> 4;
    return largest;
  }
  // 1 bit: the pixels of a last byte begun are its high bits.
  unsigned any = 0;
  for (size_t i = 0; i < pixels / 8; ++i) any |= stored[i];
  if (pixels % 8) any |= stored[pixels / 8] & (0xFF00u >> (pixels % 8)) & 0xFFu;
  return any != 0 ? 1 : 0;
}

namespace {

// Reads `bytes` bytes of a 1- or 4-bit row through `piece` (kPiece bytes)
// and stores at `buf` those of their pixels that lie below the width, of
// which `left` are still to store. Both move on past what was stored.
// Returns false when the input ended first.
bool readPackedRun(Input &in, int bits, uint64_t bytes, unsigned char *piece,
                   unsigned char *&buf, uint64_t &left) {
  const unsigned perByte = 8u / static_cast<unsigned>(bits);
  for (uint64_t read = 0; read < bytes;) {
    const size_t want = static_cast<size_t>(bytes - read < kPiece ? bytes - read : kPiece);
    const size_t got = in.read(piece, want);
    const uint64_t pixels = left < uint64_t{got} * perByte ? left : uint64_t{got} * perByte;
    unpackPixels(bits, piece, static_cast<size_t>(pixels), buf);
    buf += pixels;
    left -= pixels;
    read += got;
    if (got < want) return false;
  }
  return true;
}

}  // namespace

int rdBMP1(Input &in, unsigned char *buf, uint32_t width, uint32_t height) {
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

int rdBMP4(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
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

int rdBMP8(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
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

int rdBMP24(Input &in, unsigned char *buf, uint32_t width, uint32_t height) {
  const size_t rowBytes = size_t{width} * 3;
  // 3 * width bytes of pixels, padded to a multiple of 4: width mod 4 bytes.
  const uint32_t padding = width % 4;
  for (uint32_t row = rowsWalked(width, height); row > 0; --row) {
    const size_t got = in.read(buf, rowBytes);
    std::memset(buf + got, 0xFF, rowBytes - got);
    swapTriples(buf, buf, rowBytes);
    buf += rowBytes;
    for (uint32_t i = 0; i < padding; ++i) in.byte();
    if (in.failed()) return 0;
  }
  return in.failed() ? 0 : 1;
}

int rdPixelRows(Input &in, int bits, unsigned char *buf, uint32_t width,
                uint32_t height, uint32_t compression) {
  switch (bits) {
    case 1: return rdBMP1(in, buf, width, height);
    case 4: return rdBMP4(in, buf, width, height, compression);
    case 8: return rdBMP8(in, buf, width, height, compression);
    default: return rdBMP24(in, buf, width, height);
  }
}
