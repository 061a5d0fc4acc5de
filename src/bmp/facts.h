// The facts of a bitmap's reading: its header, and once the headers are
// accepted, where its pixel data lies; when it did not convert, the field
// that refused it or where the input ended. And those facts told in words.
#ifndef MKQEL_BMP_FACTS_H
#define MKQEL_BMP_FACTS_H

#include <cstdint>
#include <string>

#include "bmp/format.h"
#include "common/result.h"

// The header field that made the reading refuse a bitmap.
enum class Field {
  Signature,     // found: the first two bytes, first in the low byte
  InfoSize,      // found: the info header's size
  BitCount,
  Planes,
  Compression,
  Width,         // negative
  Height,        // -2^31, which has no row count
  PixelBytes,    // found: bytes the decoded pixels would take
  PaletteCount,  // found: the palette count, above 65536
  PaletteRange,  // under the strict rules: a palette count outside 1 to 256
  PixelIndex,    // under the strict rules: found, the largest pixel index,
                 // is not below the palette count
};

// Where the input ended, or failed, before the reading had all it needed.
enum class Stage { Headers, Palette, Gap, PixelRows };

// A reading's result is Done, Refused (`field` holds `found`, which is not
// accepted), Truncated (the input ended in `stage`: it held `fileBytes` of
// the `neededBytes` up to the end of its last pixel row), ReadFailed (in
// `stage`) or OutOfMemory (for the pixels).
struct BmpFacts : Facts {
  BmpHeader header;
  Field field = Field::Signature;
  int64_t found = 0;
  Stage stage = Stage::Headers;
  uint64_t fileBytes = 0;
  // Once the headers are accepted: where the pixel data begins, and where
  // its last row ends.
  uint64_t dataStart = 0;
  uint64_t neededBytes = 0;
  // The largest pixel index, where it was looked for; -1 otherwise.
  int32_t largestIndex = -1;

  // Why the bitmap did not convert, for a person: what was found, what is
  // accepted, and the fix where there is one.
  std::string describe(const Result &result) const override;
};

// The facts of a bitmap's reading that `result` holds; null for a result
// of no bitmap reading.
const BmpFacts *bmpFactsOf(const Result &result);

// The name of an info header of `size` bytes ("version 5"), or null for a
// size no known header has.
const char *infoHeaderName(int64_t size);
// The name of a compression ("run-length compression (RLE8)").
std::string compressionName(int64_t compression);

#endif
