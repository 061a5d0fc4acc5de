// Resizing: an image scaled to fit a box (--size), between the reader and
// the compositing stage. What it is asked is defined here; the stage that
// does it is image/resize.cpp.
#ifndef MKQEL_IMAGE_RESIZE_H
#define MKQEL_IMAGE_RESIZE_H

#include <cstdint>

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

#endif
