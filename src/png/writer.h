// The PNG writer: an image as the PNG file that converts back to the same
// icon source text. The indexed form is a palette PNG at the fewest of 1,
// 2, 4 or 8 bits that hold its palette (and so its every index), with the
// palette as given; the direct form is 8-bit colour. What a PNG cannot
// hold is refused, with a hint to write a BMP: a palette of more than 256
// entries or none, a pixel index beyond the palette, a width or height of
// 0. Nothing from libpng reaches standard error.
#ifndef MKQEL_PNG_WRITER_H
#define MKQEL_PNG_WRITER_H

#include <cstddef>
#include <cstdio>
#include <memory>

#include "common/error.h"
#include "image/image.h"

// Why a PNG cannot hold an image of this kind, or empty when it can (the
// indices are checked as they come).
std::string pngCannotHold(const ImageInfo &info);

// Writes an image given a run at a time to `out`, a row at a time. A
// refusal stops it (`error()`'s `what`), as does a failed write (its
// `code`); what was written is then to be thrown away.
class PngWriter : public ImageSink {
 public:
  explicit PngWriter(FILE *out);
  ~PngWriter() override;
  PngWriter(const PngWriter &) = delete;
  PngWriter &operator=(const PngWriter &) = delete;

  void begin(const ImageInfo &info) override;
  void values(const unsigned char *values, size_t count) override;
  void end() override;

  // The whole file was written.
  bool done() const { return done_; }
  const Error &error() const { return error_; }

  struct State;

 private:
  void putRow();

  std::unique_ptr<State> state_;
  bool done_ = false;
  Error error_;
};

// The same PNG of a whole image: checked whole first, so that nothing is
// written for an image it refuses.
bool writePng(FILE *out, const Image &image, Error *err);

#endif
