// The PNG writer: an image as the PNG file that converts back to the same
// icon source text. The indexed form is a palette PNG at the fewest of 1,
// 2, 4 or 8 bits that hold its palette (and so its every index), with the
// palette as given; the direct form is 8-bit colour. What a PNG cannot
// hold is refused, with a hint to write a BMP: a palette of more than 256
// entries or none, a pixel index beyond the palette (the largest in the
// whole image is named), a width or height of 0. Nothing from libpng
// reaches standard error.
#ifndef MKQEL_PNG_WRITER_H
#define MKQEL_PNG_WRITER_H

#include <cstddef>
#include <memory>
#include <string>

#include "image/image.h"
#include "io/destination.h"

// Writes an image given a run at a time to `out`, a row at a time. A
// refusal or a failed write stops it; what was written is then to be
// thrown away.
class PngWriter : public ImageWriter {
 public:
  explicit PngWriter(Destination &out);
  ~PngWriter() override;
  PngWriter(const PngWriter &) = delete;
  PngWriter &operator=(const PngWriter &) = delete;

  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override;
  Result finish() override;

  struct State;

 private:
  void putRow();

  std::unique_ptr<State> state_;
};

#endif
