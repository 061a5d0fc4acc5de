// The bitmap writer: an image as the uncompressed BMP file that converts
// back to the same icon source text. A 40-byte info header, rows bottom
// row first; the indexed form at the fewest of 1, 4 or 8 bits that hold its
// largest pixel index and its palette (of up to 256 entries), with its
// palette as given, and the direct-colour form at 24 bits.
//
// Rows come top row first and go bottom row first. Where the destination
// takes bytes at offsets and the depth is known from the palette (the
// direct form, or 1 to 256 entries), each chunk of rows goes where it
// belongs as it comes, with no buffer for the image. Otherwise the image is
// held whole and written at the end; and where an index turns out beyond
// what the palette's depth holds, the rows already written are read back
// and the image is held whole from there.
#ifndef MKQEL_BMP_WRITER_H
#define MKQEL_BMP_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "io/destination.h"

// The bits a pixel takes in that bitmap, for a largest pixel index.
unsigned bmpDepth(const ImageInfo &info, unsigned largest);

class BmpWriter : public ImageWriter {
 public:
  explicit BmpWriter(Destination &out) : out_(out) {}

  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override;
  Result finish() override;

 private:
  void putRow();
  void flushChunk(uint64_t rows);
  void holdWhole();
  void writeWhole();
  void note(const Result &written);

  Destination &out_;
  ImageInfo info_;
  bool streaming_ = false;
  unsigned bits_ = 8;
  unsigned most_ = 255;  // the largest index the depth holds
  uint64_t stride_ = 0;
  uint64_t rowValues_ = 0;
  uint64_t dataStart_ = 0;
  uint64_t chunkRows_ = 1;
  uint64_t rowsGiven_ = 0;
  size_t filled_ = 0;  // values of the row being gathered
  Buffer row_;
  Buffer chunk_;
  Buffer whole_;        // the image held whole, top row first
  uint64_t held_ = 0;  // values in it
  Result written_;
};

// The bitmap's bytes, for a whole image.
std::vector<unsigned char> bmpOf(const Image &image);

#endif
