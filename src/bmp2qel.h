// bmp2qel: one Windows BMP bitmap in, one icon source file out.
//
// The bitmap. All fields are little-endian.
//   File header, 14 bytes: "BM", file size (4), two reserved fields (2 + 2),
//   and the offset of the pixel data (4).
//   Info header, 40 or 64 bytes: its size (4), width (4), height (4),
//   planes (2), bits per pixel (2), compression (4), image size (4), two
//   densities (4 + 4), palette count (4), important colours (4); a 64-byte
//   header has 24 more bytes, which are passed over.
//   Palette, at 1, 4 and 8 bits: palette count entries of blue, green, red
//   and a reserved byte. A palette count of 0 means 2^bits entries.
//   Pixel rows, from the offset (or straight after the palette when the
//   offset points before its end): each row padded to a multiple of 4
//   bytes; bottom row first for a positive height, top row first for a
//   negative one. 1-bit pixels: the leftmost in bit 7. 4-bit pixels: the
//   left one in the high nibble. 8-bit pixels: a byte each. 1-, 4- and
//   8-bit pixels are palette indices; 24-bit pixels are blue, green, red.
// Accepted: "BM", a 40- or 64-byte info header, one plane, 1, 4, 8 or 24
// bits, no compression, a width of 0 or more, pixels that fit in fewer
// than 2^31 bytes, and at most 65536 palette entries.
//
// The icon source file is C text, written in text mode. Palette bitmaps
// give the indexed form:
//
//   //qel8
//   #define NAME_height H
//   #define NAME_width W
//   unsigned char NAME_bits[] = {
//   <palette count - 1>,
//   r,g,b,r,g,b,...// begin bitmap
//   index,index,...0};
//
// 24-bit bitmaps give the direct-colour form: "//qel24", the same two
// #defines, "unsigned char NAME[] = {", then three values r,g,b per pixel
// and the closing "0};". Palette lines hold 7 entries (a line ends once 20
// values are passed), pixel lines 20 values; pixels are listed top row
// first, left to right, rows running on without a break. The icon name is
// used as given. H is the number of rows, whichever order they are stored
// in.
#ifndef MKQEL_BMP2QEL_H
#define MKQEL_BMP2QEL_H

#include <cstdint>
#include <cstdio>
#include <string>

// The header fields as read; fields not reached are 0.
struct BmpHeader {
  unsigned char signature[2] = {0, 0};
  int32_t offBits = 0;
  int32_t infoSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t planes = 0;
  int32_t bitCount = 0;
  int32_t compression = 0;
  int32_t clrUsed = 0;
};

// Facts worked out from a header that was accepted.
bool isIndexed(const BmpHeader &h);
// Palette entries read: biClrUsed, or 2^bits when it is 0. Negative
// counts are written as found and read no entry.
int32_t paletteCount(const BmpHeader &h);
// Rows in the image, whichever order the file stores them in.
uint32_t imageRows(const BmpHeader &h);
// Bytes of one stored row, padding included.
uint64_t storedRowBytes(const BmpHeader &h);
// Bytes of one decoded row: one per pixel, or three at 24 bits.
uint64_t pixelRowBytes(const BmpHeader &h);
// Bytes of all decoded rows.
uint64_t pixelBytes(const BmpHeader &h);

// The header field that made a conversion refuse a bitmap.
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

// Where the input ended, or failed, before the conversion had all it needed.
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
  // Set apart from the kind: the errno of a write of pixel text that
  // failed. Large texts are written past the stream, so its error flag
  // does not show this.
  int writeError = 0;

  bool converted() const { return kind == Kind::Converted; }
};

struct ConvertOptions {
  // The strict rules: besides what is refused anyway, a palette count
  // outside 1 to 256, a pixel index beyond the palette, and a file too
  // short for its pixel rows (for a regular file, known from its size
  // before they are read). Nothing is written until every check is passed.
  bool strict = false;
  // Find the largest pixel index (Outcome::largestIndex) in any case.
  bool findLargestIndex = false;
};

// Converts the bitmap read from `in` (opened "rb", at its first byte) into
// the icon source written to `out` (opened "w", or null to write nothing),
// naming its identifiers after `name`. Writes no message and does not close
// either stream.
//
// What `out` holds afterwards, under the strict rules: nothing unless the
// bitmap converted. Otherwise: nothing, when the headers are refused or
// end early; the head (and palette) alone, when the input ends before the
// pixel data or the pixels cannot be allocated; the whole text otherwise,
// with the pixels past a cut written as the decoder left them (0 where it
// wrote nothing). Errors in writing are left on `out`'s error flag, or,
// for large texts, in the outcome's writeError.
Outcome convertBitmap(FILE *in, FILE *out, const char *name,
                      const ConvertOptions &options = ConvertOptions());

// convertBitmap, reporting 1 when the bitmap converted and 0 otherwise.
int bmp2qel(FILE *in, FILE *out, const char *name);

// Why a conversion did not convert, for a person: what was found, what is
// accepted, and the fix where there is one. Empty for a conversion that
// converted.
std::string describe(const Outcome &outcome);

#endif
