// Builds PNG files in memory for the tests, with zlib alone, and decodes
// them again: a reference decoder written from the format, independent of
// the library under test.
#ifndef MKQEL_TESTS_PNG_BUILDER_H
#define MKQEL_TESTS_PNG_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"

// An image as a PNG holds it: samples at its depth, `channels` to a pixel,
// rows top first (none: every sample 0).
struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 8;
  int colourType = 3;
  bool interlaced = false;  // when decoded; built files are not
  std::vector<uint16_t> samples;
  std::vector<uint32_t> palette;                      // 0xRRGGBB entries (PLTE)
  Bytes transparency;                                 // tRNS's data; none when empty
  std::vector<std::pair<std::string, Bytes>> chunks;  // more chunks, before IDAT
  int filter = 0;                                     // the filter type of every row
};

int channelsOf(int colourType);
// An image of that kind and size with those samples.
PngImage pngImage(int colourType, int depth, uint32_t width, uint32_t height, std::vector<uint16_t> samples);

// One chunk: length, type, data and CRC.
Bytes pngChunk(const std::string &type, const Bytes &data);
// The file: signature, IHDR, the chunks given, PLTE, tRNS, IDAT, IEND.
Bytes makePng(const PngImage &image);
// The file of an image whose header claims its size, with image data for
// 1 pixel: a header that claims more than the file holds.
Bytes pngClaiming(const PngImage &image);
// The file's parts, for corrupt files made by hand.
Bytes pngSignature();
Bytes pngHeader(const PngImage &image);
Bytes pngImageData(const PngImage &image);
// A file of these parts after the signature.
Bytes pngOf(const std::vector<Bytes> &parts);

// Decodes a PNG file (any filter, Adam7 or not); false, with `why`, for one
// it cannot read.
bool decodePng(const Bytes &file, PngImage *image, std::string *why);

#endif
