// Reading a bitmap: the input stream with its count and state, the
// little-endian field readers, and the row decoders.
#ifndef MKQEL_DECODERS_H
#define MKQEL_DECODERS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A C stream read forward, with a count of the bytes it has delivered and
// its state. The end-of-file and error flags can change only on a read
// that returns EOF, and stay set once set, so the state is tested on such
// reads alone: failed() always equals ferror(file) || feof(file).
class Input {
 public:
  explicit Input(FILE *file);

  // The next byte (0 to 255), or -1 (EOF) when none can be read.
  int byte();
  // Reads up to `count` bytes into `dst`, as that many byte() calls would,
  // stopping at the first that fails; returns how many were read.
  size_t read(unsigned char *dst, size_t count);
  // Passes over `count` bytes, stopping where the input ends.
  void skip(uint64_t count);

  bool failed() const { return failed_; }
  // The errno of a read that failed, 0 when the input only ended.
  int error() const { return error_; }
  uint64_t consumed() const { return consumed_; }

  // For a regular file, sets `bytes` to what it holds from where reading
  // began, and returns true.
  bool size(uint64_t *bytes) const {
    if (regular_) *bytes = size_ - base_;
    return regular_;
  }
  // True when the input is a regular file holding at least `bytes` bytes
  // from where reading began: those can then be read at any offset.
  bool holds(uint64_t bytes) const { return regular_ && size_ - base_ >= bytes; }
  // Reads `count` bytes at `offset` from where reading began, past the
  // stream and without moving it; only within what holds() has confirmed.
  bool readAt(uint64_t offset, void *dst, size_t count) const;
  // Moves the stream to `offset` from where reading began, ahead of where
  // it is and within what holds() has confirmed, as reading up to there
  // would have left it.
  void passTo(uint64_t offset);

 private:
  void noteEnd();

  FILE *file_;
  uint64_t consumed_ = 0;
  bool failed_;
  int error_ = 0;
  bool regular_ = false;
  uint64_t size_ = 0;  // of the regular file
  uint64_t base_ = 0;  // the stream's position in it when reading began
};

// Field readers: little-endian, 2 or 4 bytes. A byte that cannot be read
// counts as -1 in the sum; rdInt32 wraps at 32 bits.
int rdInt16(Input &in);
int rdInt32(Input &in);

// Row decoders: read `height` rows of `width` pixels into `buf`, one byte
// per pixel (the palette index), or three (red, green, blue) at 24 bits,
// rows in file order with no padding. `buf` must hold width * height bytes
// (three times that at 24 bits). A width of 0, and a height of 0 or of
// 2^31 and above, read no rows. They return 1 on success, and 0 when the
// input ended or failed (or, at 4 and 8 bits, `compression` is not 0);
// the buffer behind the last stored pixel is then left as it was.
int rdBMP1(Input &in, unsigned char *buf, uint32_t width, uint32_t height);
int rdBMP4(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP8(Input &in, unsigned char *buf, uint32_t width, uint32_t height,
           uint32_t compression);
int rdBMP24(Input &in, unsigned char *buf, uint32_t width, uint32_t height);

// Decodes `pixels` pixels of a stored row that is all there, from a byte
// where a pixel begins: palette indices, one byte each, or red, green,
// blue at 24 bits.
void unpackPixels(int bits, const unsigned char *stored, size_t pixels, unsigned char *values);

// The largest palette index among `pixels` pixels of a 1-, 4- or 8-bit
// stored row that is all there, from a byte where a pixel begins; the bits
// behind the last pixel do not count.
unsigned largestIndex(int bits, const unsigned char *stored, size_t pixels);

// The decoder for `bits` (1, 4, 8 or 24) bits per pixel.
int rdPixelRows(Input &in, int bits, unsigned char *buf, uint32_t width,
                uint32_t height, uint32_t compression);

#endif
