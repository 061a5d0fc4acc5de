// Builds BMP files in memory, for the tests and the benchmark.
#ifndef MKQEL_TESTS_BMP_WRITER_H
#define MKQEL_TESTS_BMP_WRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A bitmap to build. Rows are in file order (bottom row first for a
// positive height); each pixel is a palette index, or 0xRRGGBB at 24 bits.
struct BmpLayout {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 8;
  std::vector<uint32_t> palette;  // 0xRRGGBB entries written to the file
  uint8_t reserved = 0;           // fourth byte of each palette entry
  std::vector<std::vector<uint32_t>> rows;
  int32_t clrUsed = 0;
  int32_t infoSize = 40;
  int32_t planes = 1;
  int32_t compression = 0;
  Bytes gap;                       // bytes between palette and pixel data
  std::optional<int32_t> offBits;  // default: where the pixel data begins
  std::string signature = "BM";
  Bytes storedRows;                // when not empty: the pixel data as stored
};

// One row as the file stores it, padded to a multiple of 4 bytes.
Bytes packRow(int bits, const std::vector<uint32_t> &pixels);
Bytes makeBmp(const BmpLayout &layout);
// The rows of `layout` top row first: `layout` stored the other way up.
BmpLayout flipped(BmpLayout layout);

#endif
