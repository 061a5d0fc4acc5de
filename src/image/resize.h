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
