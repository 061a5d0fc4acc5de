// Row decoders for uncompressed 1-, 4-, 8- and 24-bit pixel rows.
//
// The indexed decoders walk each row as a run of pixel slots, one per pixel
// position the row's bytes could hold, padding included: a new byte is read
// at the first slot of each byte, and only slots below the width are
// stored. A byte that cannot be read comes back from the stream as -1, all
// bits set, so every pixel taken from it is all ones (1, 15 or 255).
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
#include <utility>

#include "platform.h"

Input::Input(FILE *file)
    : file_(file), failed_(ferror(file) != 0 || feof(file) != 0) {}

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

void Input::skip(uint64_t count) {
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

// Slots per row: the width rounded up to whole 32-bit words of pixels.
// Computed in 64 bits so that widths near 2^32 do not wrap to nothing.
uint64_t slotCount(uint32_t width, unsigned pixelsPerWord) {
  return (uint64_t{width} + pixelsPerWord - 1) / pixelsPerWord * pixelsPerWord;
}

}  // namespace

int rdBMP1(Input &in, unsigned char *buf, uint32_t width, uint32_t height) {
  const uint64_t slots = slotCount(width, 32);
  for (uint32_t row = rowsWalked(width, height); row > 0; --row) {
    uint32_t cur = 0;
    for (uint64_t i = 0; i < slots; ++i) {
      if (i % 8 == 0) cur = static_cast<uint32_t>(in.byte());
      if (i < width) {
        *buf++ = static_cast<unsigned char>((cur & 0x80u) >> 7);
        cur <<= 1;
      }
    }
    if (in.failed()) return 0;
  }
  return in.failed() ? 0 : 1;
}

int rdBMP4(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  const uint64_t slots = slotCount(width, 8);
  for (uint32_t row = rowsWalked(width, height); row > 0; --row) {
    uint32_t cur = 0;
    for (uint64_t i = 0; i < slots; ++i) {
      if (i % 2 == 0) cur = static_cast<uint32_t>(in.byte());
      if (i < width) {
        *buf++ = static_cast<unsigned char>((cur & 0xF0u) >> 4);
        cur <<= 4;
      }
      if (in.failed()) return 0;
    }
  }
  return in.failed() ? 0 : 1;
}

int rdBMP8(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  const uint64_t padding = slotCount(width, 4) - width;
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
    for (size_t i = got; i < rowBytes; ++i) buf[i] = 0xFF;
    // Stored blue, green, red; kept red, green, blue.
    for (size_t i = 0; i < rowBytes; i += 3) std::swap(buf[i], buf[i + 2]);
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
