// The resampler's stand-in in a build without stb_image_resize: --size is
// refused before any image is read.
#include "image/resize.h"

bool resizeSupported() { return false; }

bool resample(const unsigned char *, uint32_t, uint32_t, unsigned, unsigned char *, uint32_t, uint32_t,
              ResizeFilter) {
  return false;
}
