// Row decoders for uncompressed 1-, 4-, 8- and 24-bit pixel rows.
//
// The indexed decoders walk each row as a run of pixel slots, one per pixel
// position the row's bytes could hold, padding included: a new byte is read
// at the first slot of each byte, and only slots below the width are
// stored. A byte that cannot be read comes back from fgetc as -1, all bits
// set, so every pixel taken from it is all ones (1, 15 or 255).
#include "bmp2qel.h"

#include <utility>

namespace {

bool streamFailed(FILE *in) { return ferror(in) || feof(in); }

// Reads bytes and keeps the stream's state. The end-of-file and error flags
// can change only on a read that returns EOF, and stay set once set, so
// the state is tested on such reads alone, and the flag kept here always
// equals ferror(in) || feof(in).
class ByteReader {
 public:
  explicit ByteReader(FILE *in) : in_(in), failed_(streamFailed(in)) {}
  int next() {
    const int c = getc_unlocked(in_);
    if (c == EOF) failed_ = streamFailed(in_);
    return c;
  }
  // Reads up to `count` bytes into `dst`, as many single reads would, and
  // stops at the first that fails: returns how many were read.
  size_t read(unsigned char *dst, size_t count) {
    const size_t got = fread(dst, 1, count, in_);
    if (got < count) failed_ = streamFailed(in_);
    return got;
  }
  bool failed() const { return failed_; }

 private:
  FILE *in_;
  bool failed_;
};

// Rows that a height yields: heights with the top bit set read none, and
// neither does any height at width 0, where a row holds no byte at all.
// (Walking two billion empty rows would read and store nothing, and the
// state they test could not change, but it would take seconds.)
uint32_t rowCount(uint32_t width, uint32_t height) {
  return width == 0 || height > 0x7FFFFFFFu ? 0 : height;
}

// Slots per row: the width rounded up to whole 32-bit words of pixels.
// Computed in 64 bits so that widths near 2^32 do not wrap to nothing.
uint64_t slotCount(uint32_t width, unsigned pixelsPerWord) {
  return (uint64_t{width} + pixelsPerWord - 1) / pixelsPerWord * pixelsPerWord;
}

}  // namespace

int rdBMP1(FILE *in, unsigned char *buf, uint32_t width, uint32_t height) {
  ByteReader bytes(in);
  const uint64_t slots = slotCount(width, 32);
  for (uint32_t row = rowCount(width, height); row > 0; --row) {
    uint32_t cur = 0;
    for (uint64_t i = 0; i < slots; ++i) {
      if (i % 8 == 0) cur = static_cast<uint32_t>(bytes.next());
      if (i < width) {
        *buf++ = static_cast<unsigned char>((cur & 0x80u) >> 7);
        cur <<= 1;
      }
    }
    // A 1-bit row is tested only once it has been read to its end.
    if (bytes.failed()) return 0;
  }
  return bytes.failed() ? 0 : 1;
}

int rdBMP4(FILE *in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  ByteReader bytes(in);
  const uint64_t slots = slotCount(width, 8);
  for (uint32_t row = rowCount(width, height); row > 0; --row) {
    uint32_t cur = 0;
    for (uint64_t i = 0; i < slots; ++i) {
      if (i % 2 == 0) cur = static_cast<uint32_t>(bytes.next());
      if (i < width) {
        *buf++ = static_cast<unsigned char>((cur & 0xF0u) >> 4);
        cur <<= 4;
      }
      if (bytes.failed()) return 0;
    }
  }
  return bytes.failed() ? 0 : 1;
}

int rdBMP8(FILE *in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression) {
  if (compression != 0) return 0;
  ByteReader bytes(in);
  const uint64_t padding = slotCount(width, 4) - width;
  for (uint32_t row = rowCount(width, height); row > 0; --row) {
    // The state is tested after every byte, so a stream that had already
    // ended or failed gives up after the first.
    if (bytes.failed()) {
      *buf = static_cast<unsigned char>(bytes.next());
      return 0;
    }
    const size_t got = bytes.read(buf, width);
    if (got < width) {
      buf[got] = 0xFF;  // the byte that could not be read, fgetc's -1
      return 0;
    }
    buf += width;
    for (uint64_t i = 0; i < padding; ++i) {
      bytes.next();
      if (bytes.failed()) return 0;
    }
  }
  return bytes.failed() ? 0 : 1;
}

int rdBMP24(FILE *in, unsigned char *buf, uint32_t width, uint32_t height) {
  ByteReader bytes(in);
  const size_t rowBytes = size_t{width} * 3;
  // 3 * width bytes of pixels, padded to a multiple of 4: width mod 4 bytes.
  const uint32_t padding = width % 4;
  for (uint32_t row = rowCount(width, height); row > 0; --row) {
    // The row is read whole before the state is tested; components the
    // input did not hold are stored as fgetc's -1, all bits set.
    const size_t got = bytes.read(buf, rowBytes);
    for (size_t i = got; i < rowBytes; ++i) buf[i] = 0xFF;
    // Stored blue, green, red; kept red, green, blue.
    for (size_t i = 0; i < rowBytes; i += 3) std::swap(buf[i], buf[i + 2]);
    buf += rowBytes;
    for (uint32_t i = 0; i < padding; ++i) bytes.next();
    if (bytes.failed()) return 0;
  }
  return bytes.failed() ? 0 : 1;
}
