// An image as a screen shows it: red, green, blue and alpha bytes for each
// pixel, rows top first, whatever form a reader gives it in. The web page
// draws it on a canvas; every pixel a reader gives is opaque, since the
// readers put what is not opaque on a colour or a checkerboard.
#ifndef MKQEL_IMAGE_PICTURE_H
#define MKQEL_IMAGE_PICTURE_H

#include <cstdint>
#include <string>

#include "common/buffer.h"
#include "image/image.h"

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string format;  // what the input was read as: "BMP", "PNG", "icon source"
  Buffer rgba;         // width x height x 4 bytes
};

// A sink that fills a Picture. An image whose pixels do not fit this
// machine's memory is told by finish(), as out of memory, with the bytes
// it needed; an index beyond the palette (which the readers refuse) draws
// black.
class PictureWriter : public ImageWriter {
 public:
  explicit PictureWriter(Picture *picture) : picture_(picture) {}

  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override {}
  Result finish() override { return written_; }

 private:
  void pixel(unsigned red, unsigned green, unsigned blue);

  Picture *picture_;
  Form form_ = Form::Indexed;
  uint64_t at_ = 0;         // the next byte of picture_->rgba
  unsigned component_ = 0;  // direct colour: the next value's place in a pixel
  unsigned pending_[3] = {0, 0, 0};
  unsigned char colours_[256][3] = {};  // indexed: red, green, blue of each index
  Result written_;
};

#endif
