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

#include "image/image.h"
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

// Where a chunk stands among the others, as the walk found it.
struct PngChunkPlace {
  uint32_t count = 0;      // how many there are
  uint64_t offset = 0;     // the first one's data, from the file's start
  uint32_t length = 0;     // its data's length
  bool whole = false;      // its data and CRC are all in the file
  bool crcGood = false;    // and its CRC is right
  bool afterIdat = false;  // it comes after the first IDAT
};

// What the chunks of a file say, without decoding its image.
struct PngLayout {
  bool hasHeader = false;  // an IHDR of 13 bytes comes first
  bool headerLater = false;  // one comes, after other chunks
  std::vector<std::string> beforeHeader;  // the types of the chunks before it
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  bool headerValid = false;  // IHDR's CRC and every field are as the format allows
  PngChunkPlace plte, trns;  // the first of each: PLTE's entries are its length / 3
  bool trnsBeforePlte = false;  // a tRNS comes before the first PLTE
  bool animated = false;               // an acTL chunk
  bool animationLate = false;          // ... that comes after the first IDAT
  std::vector<std::string> ancillary;  // the other ancillary chunks' types, once each, in order
  uint64_t imageDataBytes = 0;         // the IDAT chunks' data, as far as the file holds it
  bool hasEnd = false;                 // an IEND chunk
  uint64_t afterEnd = 0;               // bytes after it
  uint64_t bytes = 0;                  // the file's length
};

// The header of a PNG from its first 33 bytes (`count` of them): true, with
// `layout`'s header fields set, when they are the signature and an IHDR
// chunk whose CRC and fields are all as the format allows.
bool pngHeaderOf(const unsigned char *first, size_t count, PngLayout *layout);

// The bytes of the filtered rows an image of that header holds once its
// image data is inflated: a filter byte and the packed samples of each
// row, of each of the seven passes of an interlaced one.
uint64_t pngFilteredBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);

// Deflate gives at most 1032 bytes for each byte of its stream: two bits
// of the best Huffman code and its distance for each match of 258 bytes.
// Image data that inflates to fewer bytes than the rows need cannot be a
// whole image.
constexpr uint64_t kInflateMost = 1032;

// The CRC-32 of PNG chunks (and zlib), of `count` bytes, on from `crc`
// (0 to begin).
uint32_t pngCrc(uint32_t crc, const unsigned char *data, size_t count);

// Walks the chunks of `in` (memory or a regular file), read where the
// chunk headers lie.
PngLayout pngLayoutOf(const ByteSource &in);

// What is wrong with the PLTE and tRNS chunks that the walk found in `in`
// (`layout`), for an image of its header: "" when nothing is. Either
// damaged or invalid refuses the file: a CRC that does not hold, a length
// the image has no use for, a second one, one out of place, a tRNS before
// PLTE or with more alphas than PLTE has entries, a transparent grey or
// colour beyond the depth.
std::string pngChunkFault(const PngLayout &layout, ByteSource &in);

// PLTE and tRNS as the file holds them (checked by pngChunkFault()).
struct PngChunks {
  // A palette image: PLTE's entries, each with its alpha from tRNS (255
  // past the alphas it holds), and whether any is not opaque.
  PaletteEntry palette[256] = {};
  unsigned entries = 0;
  bool anyNotOpaque = false;
  // A grey or colour image: the tRNS grey or colour, in samples.
  bool hasKey = false;
  unsigned key[3] = {0, 0, 0};
};
// Reads them from where the walk found them: "" when they were read, else
// why not.
std::string pngChunksRead(const PngLayout &layout, ByteSource &in, PngChunks *chunks);

#endif
