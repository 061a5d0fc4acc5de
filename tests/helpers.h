// Test helpers: the conversion over bytes through every kind of input, and
// the two sample bitmaps of examples/ with the text each converts to.
#ifndef MKQEL_TESTS_HELPERS_H
#define MKQEL_TESTS_HELPERS_H

#include <cstdio>
#include <string>

#include "bmp_builder.h"
#include "front/convert.h"
#include "system.h"

// Parses hexadecimal byte text such as "42 4D 46 00"; words ending in ':'
// are offset labels and are skipped.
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
  int result;  // bmp2qel's
  Outcome outcome;
  std::string text;
  long inputPos;  // how far the conversion read, from a regular file
};

// Converts `bytes` from each source this system offers (memory, a regular
// file, a pipe), and adds a test failure where any two give a different
// result, text or reason. Returns what the regular file gave.
Converted convert(const Bytes &bytes, const char *name = "icon",
                  const BmpReadOptions &options = BmpReadOptions());
// The same from one source alone.
Converted convertFrom(Source source, const Bytes &bytes, const char *name = "icon",
                      const BmpReadOptions &options = BmpReadOptions());

// The sample bitmaps: arrow.bmp, 11 x 2 at 1 bit, and colours.bmp, 2 x 2
// at 24 bits, and the text each gives under its own name.
Bytes exampleBitmap(const std::string &file);
extern const char *const kArrowText;
extern const char *const kColoursText;

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &data);
std::string asString(const Bytes &b);
Bytes asBytes(const std::string &s);

#endif
