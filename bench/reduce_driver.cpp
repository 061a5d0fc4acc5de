// The colour reduction as a command, for bench/quality.py: reads a binary
// PPM (P6, maxval 255), reduces or maps it, and writes the result as a
// binary PPM again, each pixel its palette entry's colour.
//
//   reduce_driver [--dither] [--colours N | --palette FILE.ppm] IN.ppm OUT.ppm
//
// A palette file is a PPM whose pixels are the entries, in reading order.
// Prints the palette size, exact or not, and the reduction's own time in
// milliseconds to standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ppm.h"
#include "reduce/reduce.h"

namespace {

bool writePpm(const char *path, uint32_t width, uint32_t height, const std::vector<Colour> &palette,
              const std::vector<unsigned char> &indices) {
  FILE *out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  std::fprintf(out, "P6\n%u %u\n255\n", width, height);
  std::vector<unsigned char> row(size_t{width} * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Colour &c = palette[indices[size_t{y} * width + x]];
      row[3 * x] = c.red;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.blue;
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0;
}

int usage() {
  std::fprintf(stderr, "usage: reduce_driver [--dither] [--colours N | --palette FILE.ppm] IN.ppm OUT.ppm\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  bool dither = false;
  unsigned colours = 256;
  const char *paletteFile = nullptr;
  std::vector<const char *> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dither") == 0) {
      dither = true;
    } else if (std::strcmp(argv[i], "--colours") == 0 && i + 1 < argc) {
      colours = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--palette") == 0 && i + 1 < argc) {
      paletteFile = argv[++i];
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2 || colours < 1 || colours > 256) return usage();
  Ppm image;
  if (!readPpm(paths[0], &image)) {
    std::fprintf(stderr, "reduce_driver: %s: not a binary PPM of 8 bits\n", paths[0]);
    return 1;
  }
  std::vector<Colour> palette;
  if (paletteFile != nullptr) {
    Ppm p;
    if (!readPpm(paletteFile, &p) || p.rgb.size() > 256 * 3) {
      std::fprintf(stderr, "reduce_driver: %s: not a palette of 1 to 256 pixels\n", paletteFile);
      return 1;
    }
    for (size_t i = 0; i < p.rgb.size(); i += 3)
      palette.push_back(Colour{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]});
  }
  const auto start = std::chrono::steady_clock::now();
  Reduction r;
  if (paletteFile != nullptr) {
    r.indices = mapToPalette(image.rgb.data(), image.width, image.height, palette, dither);
    r.palette = palette;
  } else {
    r = reduceColours(image.rgb.data(), image.width, image.height, colours, dither);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!writePpm(paths[1], image.width, image.height, r.palette, r.indices)) {
    std::fprintf(stderr, "reduce_driver: %s: cannot write\n", paths[1]);
    return 1;
  }
  std::fprintf(stderr, "%zu colours%s, %.3f ms\n", r.palette.size(), r.exact ? " (exact)" : "", ms);
  return 0;
}
