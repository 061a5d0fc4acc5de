// Test helpers: the conversion over bytes through every kind of input, and
// the two sample bitmaps of examples/ with the text each converts to.
#ifndef MKQEL_TESTS_HELPERS_H
#define MKQEL_TESTS_HELPERS_H

#include <cstdio>
#include <set>
#include <string>

#include "bmp/reader.h"
#include "bmp_builder.h"
#include "common/result.h"
#include "kernels/kernels.h"
#include "qel/reader.h"
#include "system.h"

// Reads the icon source `text` into `icon`, as unpack does, with the block
// reader of `blocks` (none: every value read one at a time).
Result readIconText(const std::string &text, QelIcon *icon, const Kernels *blocks = &kernels());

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
  int result;      // 1 when the bitmap converted, else 0, as bmp2qel gives
  Result outcome;  // the reading's
  BmpFacts facts;  // and its facts
  Result written;  // the writing's
  std::string text;
  long inputPos;  // how far the conversion read, from a regular file
};

// The bitmap read from `in` by the bitmap reader with `options` into the
// icon source writer on `out`, named `name`: mkqel's conversion, under any
// rules. Sets `written` to what came of the writing.
Result convertBitmap(FILE *in, FILE *out, const char *name, const BmpReadOptions &options = BmpReadOptions(),
                     Result *written = nullptr);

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
// The words of `set(VARIABLE ...)` in the CMake file at `path`; none where
// it is not there.
std::set<std::string> cmakeListIn(const std::string &path, const std::string &variable);
void writeFile(const std::string &path, const std::string &data);
std::string asString(const Bytes &b);
// An explanation less its line of sizes ("icon source: N bytes of text
// ..."), for the tests of what else it says; explain_sizes_test.cpp holds
// that line to what convert writes.
std::string withoutSizes(const std::string &explained);
Bytes asBytes(const std::string &s);

// A bitmap at `path` whose text takes seconds to write: 46340 x 46340
// pixels, all there, in a sparse file. Returns `path`.
std::string slowBitmap(const std::string &path);
// The temporary files with a name (".qeltool-...") in the folder `dir`.
size_t temporariesIn(const std::string &dir);

#endif
