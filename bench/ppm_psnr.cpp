// The peak signal-to-noise ratio of one binary PPM against another of the
// same size, over all three components, for bench/quality.py:
//
//   ppm_psnr [--blur] REFERENCE.ppm OTHER.ppm
//
// prints it in dB ("inf" for equal images). With --blur both are first
// blurred by a 3 x 3 box (at the edges, the mean of the neighbours there
// are): dithering keeps the local average of a pixel's neighbourhood
// rather than each pixel.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ppm.h"

namespace {

// Each component nine times its 3 x 3 mean, scaled to the count of
// neighbours present: sum * 9 / count, as a double.
std::vector<double> blurred(const Ppm &p) {
  const size_t w = p.width, h = p.height;
  std::vector<double> out(w * h * 3);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0, count = 0;
        for (size_t yy = y > 0 ? y - 1 : 0; yy <= y + 1 && yy < h; ++yy) {
          for (size_t xx = x > 0 ? x - 1 : 0; xx <= x + 1 && xx < w; ++xx) {
            sum += p.rgb[(yy * w + xx) * 3 + c];
            ++count;
          }
        }
        out[(y * w + x) * 3 + c] = static_cast<double>(sum) / count;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  bool blur = argc == 4 && std::strcmp(argv[1], "--blur") == 0;
  if (argc != 3 + blur) {
    std::fprintf(stderr, "usage: ppm_psnr [--blur] REFERENCE.ppm OTHER.ppm\n");
    return 2;
  }
  Ppm a, b;
  if (!readPpm(argv[1 + blur], &a) || !readPpm(argv[2 + blur], &b) || a.width != b.width ||
      a.height != b.height) {
    std::fprintf(stderr, "ppm_psnr: two binary PPM files of one size needed\n");
    return 1;
  }
  double squares = 0;
  if (blur) {
    const std::vector<double> x = blurred(a), y = blurred(b);
    for (size_t i = 0; i < x.size(); ++i) squares += (x[i] - y[i]) * (x[i] - y[i]);
  } else {
    for (size_t i = 0; i < a.rgb.size(); ++i) {
      const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
      squares += d * d;
    }
  }
  const double mse = squares / a.rgb.size();
  if (mse == 0) {
    std::printf("inf\n");
  } else {
    std::printf("%.4f\n", 10 * std::log10(255.0 * 255.0 / mse));
  }
  return 0;
}
