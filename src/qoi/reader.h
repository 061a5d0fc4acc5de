// The QOI reader: a QOI file given to an image sink through libqoi's
// decoder, as the file holds it: red, green and blue for each pixel of a
// file of 3 channels (the direct form), and red, green, blue and alpha of
// one of 4 (the direct form with alpha), whatever its colour space says:
// sRGB or linear, the values are taken as stored, as a PNG's are whatever
// its gamma. What is not opaque is the compositing stage's
// (image/compositing.h).
//
// The whole file is held in memory, up to the most its header's pixels can
// take (format.h: what comes after that is after its end marker). Before
// anything is decoded its header is checked (format.h), then its size:
// more pixels than the options allow is refused (code TooManyPixels), as
// is more than libqoi decodes (a height below 400000000 / width); then the
// chunks are walked: a file whose data ends before its last pixel, or
// whose end marker does not follow it, is refused, where libqoi would give
// the last pixel again for each one missing. Bytes after the end marker
// change nothing, and are noted in the facts.
#ifndef MKQEL_QOI_READER_H
#define MKQEL_QOI_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/limits.h"
#include "common/result.h"
#include "image/image.h"
#include "io/source.h"
#include "qoi/format.h"

// Whether this build reads QOI files (it is built without libqoi
// otherwise, and then says so, in these words).
bool qoiSupported();
extern const char kNoQoiSupport[];

struct QoiReadOptions {
  // The most pixels read; larger images are refused.
  uint64_t maxPixels = kPngPixelsDefault;
};

// What a reading of a QOI file found, as far as it went; and, for a
// refusal, why, in words.
struct QoiFacts : Facts {
  std::string reason;
  QoiHeader header;
  bool headerGood = false;  // its header is a QOI image's
  bool allRead = false;     // every pixel was read
  uint64_t afterEnd = 0;    // the bytes after the end marker
  std::string describe(const Result &) const override { return reason; }
};

// The facts of a QOI reading that `result` holds; null for a result of no
// QOI reading.
const QoiFacts *qoiFactsOf(const Result &result);

// Reads the QOI file `in` (memory or a regular file, from its start) into
// `sink` (null: read it through, give nothing), which gets begin only once
// the whole file is known good, and end once every pixel is given. The
// result is Done, Refused, ReadFailed or Unsupported (a build without
// libqoi), and holds the reading's facts (qoiFactsOf) but for Unsupported.
Result readQoi(ByteSource &in, ImageSink *sink, const QoiReadOptions &options);

// What the first `count` bytes of a QOI file decide: the refusal readQoi
// gives for its header, or Done where they decide nothing. For a pipe,
// before the rest of it is read.
Result screenQoi(const unsigned char *first, size_t count, const QoiReadOptions &options);

#endif
