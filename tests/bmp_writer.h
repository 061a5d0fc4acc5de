// Test helpers: builds BMP files in memory and runs the readers over
// in-memory streams.
#ifndef MKQEL_TESTS_BITMAP_H
#define MKQEL_TESTS_BITMAP_H

#include <cstdint>
#include <cstdio>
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
};

// One row as the file stores it, padded to a multiple of 4 bytes.
Bytes packRow(int bits, const std::vector<uint32_t> &pixels);
Bytes makeBmp(const BmpLayout &layout);
// The rows of `layout` top row first: `layout` stored the other way up.
BmpLayout flipped(BmpLayout layout);

// Parses hexadecimal byte text such as "42 4D 46 00".
Bytes fromHex(const std::string &hex);

// An input stream over a copy of `bytes`; closes itself.
class MemInput {
 public:
  explicit MemInput(const Bytes &bytes);
  ~MemInput();
  MemInput(const MemInput &) = delete;
  MemInput &operator=(const MemInput &) = delete;
  FILE *get() const { return file_; }
  long pos() const { return ftell(file_); }

 private:
  Bytes data_;
  FILE *file_;
};

struct Converted {
  int result;
  std::string text;
  long inputPos;  // how far the conversion read
};

Converted convert(const Bytes &bytes, const char *name = "icon");

// The input and output of the two worked examples: an 11 x 2 1-bit bitmap
// and a 2 x 2 24-bit one, both named "arrow".
extern const char *const kArrow1Hex;
extern const char *const kArrow1Text;
extern const char *const kArrow24Hex;
extern const char *const kArrow24Text;

#endif
