// What reading a bitmap came to: converted, or why not, with the facts a
// person needs to know why; and those facts told in words.
#ifndef MKQEL_OUTCOME_H
#define MKQEL_OUTCOME_H

#include <cstdint>
#include <string>

#include "bmp/format.h"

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

struct Outcome {
  enum class Kind {
    Converted,    // the whole bitmap was read and written
    Refused,      // `field` holds `found`, which is not accepted
    Truncated,    // the input ended in `stage`: it held `fileBytes` of
                  // the `neededBytes` up to the end of its last pixel row
    ReadFailed,   // a read failed with `error` (errno) in `stage`
    OutOfMemory,  // `requested` bytes for the pixels could not be had
  };
  Kind kind = Kind::Converted;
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
  int error = 0;
  uint64_t requested = 0;
  // Set apart from the kind: the errno of a write of the text that failed.
  int writeError = 0;

  bool converted() const { return kind == Kind::Converted; }
};

// Why a reading did not convert, for a person: what was found, what is
// accepted, and the fix where there is one. Empty for one that converted.
std::string describe(const Outcome &outcome);

// The name of an info header of `size` bytes ("version 5"), or null for a
// size no known header has.
const char *infoHeaderName(int64_t size);
// The name of a compression ("run-length compression (RLE8)").
std::string compressionName(int64_t compression);

#endif
