// The bitmap writer: an image as the uncompressed BMP file that converts
// back to the same icon source text.
#ifndef MKQEL_BMP_WRITER_H
#define MKQEL_BMP_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/error.h"
#include "image/image.h"

// The bitmap's bytes: a 40-byte info header, rows bottom row first; the
// indexed form at the fewest of 1, 4 or 8 bits that hold its largest pixel
// index and its palette (of up to 256 entries), with its palette as given,
// and the direct-colour form at 24 bits.
std::vector<unsigned char> bmpOf(const Image &image);
// The same bitmap, written to `out`; false, with `err` set, when a write
// failed.
bool writeBmp(FILE *out, const Image &image, Error *err);

// The bits a pixel takes in that bitmap, for a largest pixel index.
unsigned bmpDepth(const ImageInfo &info, unsigned largest);

// The same bitmap from an image given a run at a time, into a file that
// can be written at offsets (platform.h writeAt), each chunk of rows where
// it goes: no buffer for the whole image. The depth is the palette's, so
// an image without one of 1 to 256 entries is not accepted, and an index
// beyond the palette stops it: the bitmap must then be written whole.
class BmpRowWriter : public ImageSink {
 public:
  // Whether an image's depth is known before its pixels: the direct form,
  // and the indexed one with 1 to 256 entries.
  static bool takes(const ImageInfo &info);

  explicit BmpRowWriter(FILE *out);
  bool accepts(const ImageInfo &info) override;
  void begin(const ImageInfo &info) override;
  void values(const unsigned char *values, size_t count) override;
  void end() override;

  // The whole bitmap was written; or it must be written whole, for its
  // depth was not known before its pixels.
  bool done() const { return done_; }
  bool needsWholeImage() const { return tooFew_; }
  // A write that failed.
  const Error &error() const { return error_; }

 private:
  void putRow();
  void flushChunk(uint64_t rows);

  FILE *out_;
  ImageInfo info_;
  unsigned bits_ = 8;
  unsigned most_ = 255;  // the largest index the depth holds
  uint64_t stride_ = 0;
  uint64_t rowValues_ = 0;
  uint64_t dataStart_ = 0;
  uint64_t chunkRows_ = 1;
  uint64_t rowsGiven_ = 0;
  size_t filled_ = 0;  // values of the row being gathered
  PixelBytes row_;
  PixelBytes chunk_;
  bool failed_ = false;
  bool tooFew_ = false;
  bool done_ = false;
  Error error_;
};

#endif
