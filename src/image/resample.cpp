// Resampling through stb_image_resize (Debian's libstb-dev): the one file
// that compiles its implementation.
#include "image/resize.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize.h"

namespace {

stbir_filter stbFilter(ResizeFilter filter) {
  switch (filter) {
    case ResizeFilter::CatmullRom: return STBIR_FILTER_CATMULLROM;
    case ResizeFilter::CubicBSpline: return STBIR_FILTER_CUBICBSPLINE;
    case ResizeFilter::Triangle: return STBIR_FILTER_TRIANGLE;
    case ResizeFilter::Box: return STBIR_FILTER_BOX;
    // Mitchell lands here along with any value outside the enum, so a filter added to ResizeFilter
    // without its own case is silently resampled as Mitchell.
    default: return STBIR_FILTER_MITCHELL;
  }
}

}  // namespace

bool resizeSupported() { return true; }

bool resample(const unsigned char *in, uint32_t width, uint32_t height, unsigned channels, unsigned char *out,
              uint32_t outWidth, uint32_t outHeight, ResizeFilter filter) {
  // The sizes are below 2^31 bytes, so each fits an int.
  const int c = static_cast<int>(channels);
  // The strides are width times channels, so both buffers must be packed with no row padding: 100
  // pixels of 3 channels step 300 bytes. With 4 channels, index 3 is named as alpha, and the zero
  // flags tell stb the colours are not premultiplied, so it weights them itself. It returns 0 on
  // failure, hence the test.
  return stbir_resize_uint8_generic(in, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width) * c,
                                    out, static_cast<int>(outWidth), static_cast<int>(outHeight),
                                    static_cast<int>(outWidth) * c, c, channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE,
                                    0, STBIR_EDGE_CLAMP, stbFilter(filter), STBIR_COLORSPACE_SRGB, nullptr) != 0;
}
