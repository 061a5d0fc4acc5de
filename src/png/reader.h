// The PNG reader: a PNG file given to an image sink as it holds it,
// through libpng. What each kind of PNG gives:
//
//   PNG                                   form     palette              values
//   palette, 1, 2, 4 or 8 bits            indexed  PLTE, as it stands,  the indices
//                                                  alphas from tRNS
//   grey, 1, 2, 4 or 8 bits               indexed  2^depth greys,       the samples
//                                                  i x 255 / (2^depth - 1),
//                                                  the tRNS grey's alpha 0
//   grey, 16 bits                         indexed  256 greys, i         each sample scaled
//   grey, 16 bits, with tRNS              direct,  -                    grey repeated and
//                                         alpha,                        alpha (0 for the
//                                         greys                         tRNS grey), 16 bits
//   colour, 8 or 16 bits                  direct   -                    red, green, blue
//   colour with tRNS, grey or colour      direct,  -                    red, green, blue
//     with alpha, 8 or 16 bits            alpha                         (grey repeated),
//                                                                       alpha, at the depth
//
// A 16-bit sample v given at 8 bits is scaled to (v x 255 + 32767) / 65535.
// What is not opaque is the compositing stage's (image/compositing.h).
// Ancillary chunks (gamma, colour profiles, significant bits, a
// background colour, texts) change nothing: the samples are taken as
// stored. An interlaced image gives what the same image not interlaced
// gives; an animated one, its first frame.
//
// PLTE and tRNS change what is embedded, so either one damaged or invalid
// refuses the file (pngChunkFault(), png/format.h). A PLTE longer than the
// depth indexes is kept whole, as a BMP's palette is. What changes nothing
// is passed over and noted in the facts (image data beyond the rows,
// chunks out of place, bytes after IEND).
//
// Memory is bounded before it is allocated: an image of more pixels than
// the options allow is refused from its header (code TooManyPixels), as
// is one whose rows (and, interlaced, the whole image) take 2^31 bytes or
// more to read, and one whose image data cannot inflate to its rows.
//
// Nothing from libpng reaches standard error: its errors become the
// reading's reason (png/messages.h), and its warnings are dropped.
#ifndef MKQEL_PNG_READER_H
#define MKQEL_PNG_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/limits.h"
#include "common/result.h"
#include "image/image.h"
#include "io/source.h"

// Whether this build reads and writes PNG files (it is built without
// libpng otherwise, and then says so, in these words).
bool pngSupported();
extern const char kNoPngSupport[];

struct PngReadOptions {
  // The most pixels read; larger images are refused.
  uint64_t maxPixels = kPngPixelsDefault;
};

// What a reading of a PNG found, as far as it went; and, for a refusal,
// why, in words.
struct PngFacts : Facts {
  std::string reason;
  bool headerRead = false;
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  bool interlaced = false;
  Form form = Form::Indexed;  // as the reader gives it
  uint32_t paletteCount = 0;  // the indexed form's
  bool allRead = false;       // every pixel was read
  // What the reading passed over that changes nothing, in words.
  std::vector<std::string> passedOver;

  std::string describe(const Result &) const override { return reason; }
};

// The facts of a PNG reading that `result` holds; null for a result of no
// PNG reading.
const PngFacts *pngFactsOf(const Result &result);

// Reads the PNG file `in` (memory or a regular file: it is read from its
// start, and may be read twice) into `sink` (null: read it through, give
// nothing), which gets begin only once the header and the palette are
// known good, and end only once the whole file is. The result is Done,
// Refused, ReadFailed or Unsupported (a build without libpng), and holds
// the reading's facts (pngFactsOf) but for Unsupported.
Result readPng(ByteSource &in, ImageSink *sink, const PngReadOptions &options);

// What the first `count` bytes of a PNG file decide: the refusal readPng
// gives for an image its header makes too large, or Done where they
// decide nothing (the reading then says what it says). For a pipe, before
// the rest of it is read.
Result screenPng(const unsigned char *first, size_t count, const PngReadOptions &options);

#endif
