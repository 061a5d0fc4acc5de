// The picture of an image: each pixel's colour, from its palette entry or
// its own three values, with an alpha of 255.
#include "image/picture.h"

#include <cstddef>

void PictureWriter::begin(const ImageInfo &info) {
  form_ = info.form;
  picture_->width = static_cast<uint32_t>(info.width > 0 ? info.width : 0);
  picture_->height = static_cast<uint32_t>(info.height > 0 ? info.height : 0);
  const uint64_t bytes = uint64_t{picture_->width} * picture_->height * 4;
  if (bytes > SIZE_MAX) {
    // Not even an address for it (a 32-bit machine).
    written_ = Result::outOfMemory(bytes);
    return;
  }
  picture_->rgba.resize(static_cast<size_t>(bytes));
  // A bitmap that ends inside its palette gives -1 for what it lacks; the
  // readers refuse it, and it draws as 0.
  const size_t entries = info.palette.size() < 256 ? info.palette.size() : 256;
  for (size_t i = 0; i < entries; ++i) {
    const PaletteEntry &e = info.palette[i];
    colours_[i][0] = static_cast<unsigned char>(e.red < 0 ? 0 : e.red);
    colours_[i][1] = static_cast<unsigned char>(e.green < 0 ? 0 : e.green);
    colours_[i][2] = static_cast<unsigned char>(e.blue < 0 ? 0 : e.blue);
  }
}

void PictureWriter::pixel(unsigned red, unsigned green, unsigned blue) {
  if (at_ + 4 > picture_->rgba.size()) return;
  unsigned char *p = picture_->rgba.data() + at_;
  p[0] = static_cast<unsigned char>(red);
  p[1] = static_cast<unsigned char>(green);
  p[2] = static_cast<unsigned char>(blue);
  p[3] = 255;
  at_ += 4;
}

void PictureWriter::values(const Run &run) {
  if (!written_.ok()) return;
  if (form_ == Form::Indexed) {
    for (size_t i = 0; i < run.count; ++i) {
      const unsigned char *c = colours_[run.data[i]];
      pixel(c[0], c[1], c[2]);
    }
    return;
  }
  // A pixel's three values may come in two runs.
  for (size_t i = 0; i < run.count; ++i) {
    pending_[component_++] = run.data[i];
    if (component_ == 3) {
      pixel(pending_[0], pending_[1], pending_[2]);
      component_ = 0;
    }
  }
}
