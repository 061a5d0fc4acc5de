// The JPEG format as qeltool reads it, and a walk over a file's markers up
// to its first scan that needs no JPEG library: the header that the
// screen, the glance, explain and the reader all go by.
//
// A JPEG file is markers, each 0xFF and a code (any number of 0xFF fill
// bytes may come before the code): SOI (D8) first; then segments, each a
// 2-byte length (big-endian, counting itself) and that many bytes less
// two: APP0 (E0, "JFIF"), APP1 (E1, "Exif", a TIFF structure whose first
// directory may hold the orientation, tag 0x0112), APP14 (EE, "Adobe":
// its transform tells RGB from YCbCr and CMYK from YCCK), the tables, and
// the frame header, SOFn (C0 to CF but C4, C8 and CC): sample precision,
// height, width and, for each component, its id, sampling factors and
// table. SOS (DA) starts a scan of entropy-coded data; a progressive image
// has many. EOI (D9) ends the file.
#ifndef MKQEL_JPEG_MARKERS_H
#define MKQEL_JPEG_MARKERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "io/source.h"

enum class JpegColours { Grey, YCbCr, Rgb, Cmyk, Ycck, Other };

struct JpegComponent {
  unsigned id = 0, h = 1, v = 1;
};

// What the walk found, up to the first scan.
struct JpegLayout {
  uint64_t bytes = 0;    // the file's size
  bool frame = false;    // a frame header was read
  bool scan = false;     // and a scan header after it
  bool cut = false;      // the bytes ended before the first scan
  std::string fault;     // what is wrong with the markers, in words ("" for nothing)
  unsigned sof = 0;      // the frame marker's code (0xC0 to 0xCF)
  unsigned precision = 0;
  uint32_t width = 0, height = 0;
  unsigned componentCount = 0;
  JpegComponent components[4];
  bool jfif = false;
  unsigned jfifMajor = 0, jfifMinor = 0;
  bool adobe = false;
  unsigned adobeTransform = 0;
  bool exif = false;
  // The first Exif segment's orientation: 1 to 8, 0 where it gives none,
  // or another value as it stands (read as 1).
  unsigned orientation = 0;

  bool progressive() const { return sof == 0xC2 || sof == 0xC6 || sof == 0xCA || sof == 0xCE; }
  bool arithmetic() const { return sof >= 0xC9; }
  // What qeltool decodes: 8-bit baseline, extended sequential or
  // progressive, Huffman or arithmetic coded, of 1, 3 or 4 components.
  JpegColours colours() const;
  // The orientation the pixels are turned by: 1 (none) to 8.
  unsigned turn() const { return orientation >= 1 && orientation <= 8 ? orientation : 1; }
  // Whether that turn swaps width and height.
  bool swapped() const { return turn() >= 5; }
  uint32_t shownWidth() const { return swapped() ? height : width; }
  uint32_t shownHeight() const { return swapped() ? width : height; }
};

// Reads `count` bytes at `offset` into `dst`; false where the input holds
// fewer.
using JpegBytesAt = std::function<bool(uint64_t offset, unsigned char *dst, size_t count)>;

// Whether the first bytes are a JPEG's: SOI and the 0xFF of a marker.
bool jpegSignature(const unsigned char *first, size_t count);

// Walks the markers from the start up to the first scan, over `at`.
JpegLayout jpegLayoutOf(const JpegBytesAt &at, uint64_t bytes);
// Over `count` bytes in memory, and over a source held in memory or in a
// regular file.
JpegLayout jpegLayoutOf(const unsigned char *data, size_t count);
JpegLayout jpegLayoutOf(const ByteSource &in);

// The orientation an Exif APP1 segment's data (`data`, `count` bytes,
// from "Exif\0\0") gives: its first directory's tag 0x0112, as it stands,
// or 0 where it has none.
unsigned exifOrientation(const unsigned char *data, size_t count);

// What the frame header says cannot be decoded here (12-bit samples, a
// lossless or hierarchical frame, a component count no colour space has,
// no size), in words; "" for a frame that can be.
std::string jpegFrameFault(const JpegLayout &layout);

// The orientation in words: "turned 90 degrees clockwise".
const char *jpegTurnName(unsigned orientation);
// The colour space's name ("YCbCr").
const char *jpegColoursName(JpegColours colours);

#endif
