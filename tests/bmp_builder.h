// Builds BMP files in memory, for the tests, the fuzz targets and the
// benchmark: one layout, and the few kinds of bitmap the tests make.
#ifndef MKQEL_TESTS_BMP_BUILDER_H
#define MKQEL_TESTS_BMP_BUILDER_H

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

// `bytes` with only its first `keep`, or without its last `drop`.
Bytes firstBytes(Bytes bytes, size_t keep);
Bytes cutBy(Bytes bytes, size_t drop);

// One row as the file stores it, padded to a multiple of 4 bytes.
Bytes packRow(int bits, const std::vector<uint32_t> &pixels);
Bytes makeBmp(const BmpLayout &layout);
// The rows of `layout` top row first: `layout` stored the other way up.
BmpLayout flipped(BmpLayout layout);
// `layout` changed by `change`, for tables of cases.
BmpLayout with(BmpLayout layout, void (*change)(BmpLayout &));

// `n` palette entries of grey, the i-th i % 256 in each component.
std::vector<uint32_t> greys(size_t n);
// A small bitmap with distinct pixel values and a full palette of greys
// (none at 24 bits).
BmpLayout sample(int bits, int32_t width = 5, int32_t height = 3);
// Pseudo-random pixels from `seed`: palette indices up to `maxIndex`, and a
// palette of `clrUsed` entries (2^bits when it is 0) of random colours.
BmpLayout randomBitmap(int bits, int32_t width, int32_t height, uint32_t seed,
                       int32_t clrUsed = 0, uint32_t maxIndex = 255);
// Stored rows of pseudo-random bytes, padding and the bits behind the last
// pixel of a row included, and a palette of 2^bits random colours.
BmpLayout randomRows(int bits, int32_t width, int32_t height, uint32_t seed);
// An 8-bit bitmap of 2 x 2 pixels, indices 0 and 1 but for one `pixel`,
// with a palette of `clrUsed` entries of one colour (none for a negative
// count).
BmpLayout indexedSquare(int32_t clrUsed, uint32_t pixel);
// A palette of `count` entries and every stored byte `byte`.
BmpLayout filled(int bits, int32_t width, int32_t height, uint8_t byte, int32_t count = 0);

#endif
