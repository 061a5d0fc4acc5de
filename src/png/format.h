// The PNG format, as qeltool reads it, and a walk over a file's chunks
// that needs no PNG library.
//
// A PNG file is the 8-byte signature 89 50 4E 47 0D 0A 1A 0A, then chunks:
// a 4-byte length (big-endian, at most 2^31 - 1), a 4-byte type of ASCII
// letters, that many bytes of data, and a CRC-32 of type and data. IHDR
// comes first: width and height (4 bytes each, 1 to 2^31 - 1), bit depth,
// colour type, compression, filter and interlace method (a byte each).
//
//   colour type   samples            bit depths
//   0 grey        grey               1, 2, 4, 8, 16
//   2 colour      red, green, blue   8, 16
//   3 palette     a PLTE index       1, 2, 4, 8
//   4 grey+alpha  grey, alpha        8, 16
//   6 colour+alpha red, green, blue, alpha  8, 16
//
// PLTE holds 1 to 256 entries of red, green, blue (no more than the depth
// indexes). tRNS gives transparency where there is no alpha sample: an
// alpha for each of the first palette entries (the rest are opaque), or
// the one grey or colour, in samples of the image's depth, that is fully
// transparent. IDAT chunks hold the zlib stream of the filtered rows, each
// row a filter byte and its samples, packed from the high bits when under
// 8 bits, 16-bit samples big-endian; an interlaced image (Adam7) stores 7
// passes of sub-images. IEND ends the file. A chunk whose type starts with
// a capital letter is critical; the others (gAMA, iCCP, sBIT, bKGD, tEXt,
// and so on) are ancillary, and an animated PNG's acTL, fcTL and fdAT
// chunks are ancillary too: a reader that knows nothing of animation
// reads the IDAT image, its first frame.
#ifndef MKQEL_PNG_FORMAT_H
#define MKQEL_PNG_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/source.h"

enum class PngSignature {
  Good,     // the 8 bytes of the signature
  Damaged,  // most of them in place: a PNG file with a damaged signature
  None,     // not a PNG file
};

// What the first bytes of a file say (`count` of them, up to 8).
PngSignature pngSignatureOf(const unsigned char *first, size_t count);

// The names of the colour types, for a person ("palette", "grey with
// alpha"); null for one that does not exist.
const char *pngColourTypeName(int colourType);

// What the chunks of a file say, without decoding its image.
struct PngLayout {
  bool hasHeader = false;  // an IHDR of 13 bytes comes first
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  uint32_t paletteEntries = 0;     // PLTE's, where there is one
  uint32_t transparencyBytes = 0;  // tRNS's length, where there is one
  bool hasTransparency = false;
  bool animated = false;               // an acTL chunk
  std::vector<std::string> ancillary;  // the other ancillary chunks' types, once each, in order
  uint64_t bytes = 0;                  // the file's length
};

// Walks the chunks of `in` (memory or a regular file), read where the
// chunk headers lie.
PngLayout pngLayoutOf(const ByteSource &in);

#endif
