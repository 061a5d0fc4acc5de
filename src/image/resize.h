// Resizing: an image scaled to fit a box (--size), between the reader and
// the compositing stage. What it is asked is defined here; the stage that
// does it is image/resize.cpp.
#ifndef MKQEL_IMAGE_RESIZE_H
#define MKQEL_IMAGE_RESIZE_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/buffer.h"
#include "common/result.h"
#include "image/image.h"

// The box an image is scaled to fit inside, its aspect ratio kept: 0 x 0
// for the image's own size.
struct FitBox {
  uint32_t width = 0;
  uint32_t height = 0;
  bool any() const { return width != 0 && height != 0; }
};

// The most a side of the box may be.
constexpr uint32_t kFitBoxMost = 65535;

// The size an image of `width` x `height` (each at least 1) takes to fit
// inside `box`, its aspect ratio kept: the side that meets the box is the
// box's, the other rounded to the nearest pixel (halves up) and at least
// 1. With no box, its own size.
struct FitSize {
  uint32_t width;
  uint32_t height;
};
inline FitSize fitInside(uint64_t width, uint64_t height, FitBox box) {
  if (!box.any() || width == 0 || height == 0) {
    return {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  }
  // width / height against box.width / box.height, in whole numbers: the
  // products stay below 2^48.
  if (width * box.height >= height * box.width) {
    const uint64_t h = (2 * height * box.width + width) / (2 * width);
    return {box.width, static_cast<uint32_t>(h > 0 ? h : 1)};
  }
  const uint64_t w = (2 * width * box.height + height) / (2 * height);
  return {static_cast<uint32_t>(w > 0 ? w : 1), box.height};
}

// The resampling filters, Mitchell unless --filter names another.
enum class ResizeFilter { Mitchell, CatmullRom, CubicBSpline, Triangle, Box };

// The filters' names as --filter takes them, in the order of the enum.
struct FilterName {
  ResizeFilter filter;
  const char *name;
};
constexpr FilterName kFilterNames[] = {
    {ResizeFilter::Mitchell, "mitchell"}, {ResizeFilter::CatmullRom, "catmull-rom"},
    {ResizeFilter::CubicBSpline, "b-spline"}, {ResizeFilter::Triangle, "triangle"}, {ResizeFilter::Box, "box"}};

// The filter's name as explain says it ("Mitchell").
const char *filterTitle(ResizeFilter filter);

// Whether this build resamples (with stb_image_resize); one without it
// refuses --size with resizeUnavailable(): "this qeltool was built
// without resizing (--size): build it where stb_image_resize is installed
// (Debian: libstb-dev)", code Unavailable.
bool resizeSupported();
Result resizeUnavailable();

// Resamples `in` (`width` x `height` pixels of `channels` bytes, 3: red,
// green, blue; 4: and alpha, not premultiplied) into `out`, `outWidth` x
// `outHeight` of as many channels, in linear light (the samples are sRGB)
// with each colour weighted by its alpha, the edges clamped. False where
// the resampler's own memory could not be had.
bool resample(const unsigned char *in, uint32_t width, uint32_t height, unsigned channels, unsigned char *out,
              uint32_t outWidth, uint32_t outHeight, ResizeFilter filter);

struct ResizeOptions {
  FitBox box;  // none: the image as it is
  ResizeFilter filter = ResizeFilter::Mitchell;
  // The most pixels the scaled image may have (--max-pixels).
  uint64_t maxPixels = UINT64_MAX;
};

// The resize stage, between a reader and the compositing stage: an image
// scaled to fit the box, its aspect ratio kept (fitInside()), given on as
// the direct form of 8 bits a sample, with alpha where it had any (a
// palette's entries expanded, 16-bit samples scaled as the compositing
// stage scales them, greys kept greys). An image with no box, or already
// of the size it would take, goes straight through, as it is read. It
// holds the whole image, and the scaled one: a scaled size of more pixels
// than the limit is refused (code TooManyPixels), as are images whose
// bytes would reach 2^31.
class Resizing : public ImageWriter {
 public:
  // Gives on to `writer`; with none, works out what it would give.
  Resizing(const ResizeOptions &options, std::unique_ptr<ImageWriter> writer);

  // Once begun: whether it scales the image, and to what size.
  bool scales() const { return scales_; }
  uint32_t width() const { return out_.width; }
  uint32_t height() const { return out_.height; }

  // Its own refusal, where it made one; else the writer's.
  Result finish() override;
  Needs needs(const ImageInfo &info) override;
  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override;

 private:
  bool passes(const ImageInfo &info) const;
  void take(const unsigned char *data, size_t count);
  void pixel(const unsigned *s);

  ResizeOptions options_;
  std::unique_ptr<ImageWriter> writer_;
  bool scales_ = false;
  bool ended_ = false;
  ImageInfo info_;
  FitSize out_{0, 0};
  unsigned channels_ = 4;
  // The values of the pixel being read (a pixel's may come in two runs),
  // the pixels read so far, and the image held, of `channels_` bytes a
  // pixel.
  unsigned char part_[8] = {0};
  size_t partFilled_ = 0;
  uint64_t pixels_ = 0;
  Buffer held_;
  Result refusal_;
};

#endif
