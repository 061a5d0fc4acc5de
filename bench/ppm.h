// Binary PPM files (P6, maxval 255) read whole, for the reduction's
// benchmark programs.
#ifndef MKQEL_BENCH_PPM_H
#define MKQEL_BENCH_PPM_H

#include <cstdint>
#include <cstdio>
#include <vector>

struct Ppm {
  uint32_t width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// A header number, after white space and comments.
inline bool headerNumber(FILE *in, unsigned long *value) {
  int c = std::fgetc(in);
  for (;;) {
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = std::fgetc(in);
    if (c != '#') break;
    while (c != '\n' && c != EOF) c = std::fgetc(in);
  }
  if (c < '0' || c > '9') return false;
  *value = 0;
  for (; c >= '0' && c <= '9'; c = std::fgetc(in)) *value = *value * 10 + static_cast<unsigned>(c - '0');
  return true;  // the one white space byte after the number is read
}

inline bool readPpm(const char *path, Ppm *ppm) {
  FILE *in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  unsigned long width, height, maxval;
  bool ok = std::fgetc(in) == 'P' && std::fgetc(in) == '6' && headerNumber(in, &width) &&
            headerNumber(in, &height) && headerNumber(in, &maxval) && maxval == 255 && width > 0 &&
            height > 0 && width < (1ul << 16) && height < (1ul << 16);
  if (ok) {
    ppm->width = static_cast<uint32_t>(width);
    ppm->height = static_cast<uint32_t>(height);
    ppm->rgb.resize(size_t{ppm->width} * ppm->height * 3);
    ok = std::fread(ppm->rgb.data(), 1, ppm->rgb.size(), in) == ppm->rgb.size();
  }
  std::fclose(in);
  return ok;
}

#endif
