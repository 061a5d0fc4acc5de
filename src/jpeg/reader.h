// The JPEG reader: a JPEG file given to an image sink, through libjpeg,
// turned as its EXIF orientation says, as viewers show it.
//
//   JPEG                          form      palette          values
//   grey                          indexed   256 greys, i     the samples
//   YCbCr or RGB                  direct    -                red, green, blue
//   CMYK or YCCK                  direct    -                red, green, blue
//
// Baseline, extended sequential and progressive, Huffman or arithmetic
// coded, 8-bit samples; a colour image as libjpeg's YCbCr to RGB, with
// its smooth upsampling, gives it. CMYK and YCCK are made RGB as
// stored samples go: inverted (an Adobe APP14 segment says they are, as
// Adobe's programs write them) red = C x K / 255, else red = (255 - C) x
// (255 - K) / 255, and the same for green (M) and blue (Y), rounded. No
// pixel of a JPEG is transparent.
//
// The orientation is the first Exif APP1 segment's tag 0x0112, 1 to 8;
// any other value, or none, is read as 1. Orientations 5 to 8 swap the
// width and the height.
//
// What the header says is checked before libjpeg reads it: an image of
// more pixels than the options allow is refused (code TooManyPixels), as
// is one whose pixels take 2^31 bytes or more, a progressive one whose
// coefficients would take more than 64 MiB beyond its pixels, and what
// libjpeg does not decode. A progressive image of more than 1000 scans is
// refused once it reaches them. libjpeg's own memory is held to what
// those limits allow.
//
// Nothing from libjpeg reaches standard error: its errors become the
// reading's reason. Its warnings are of damaged data, which would give
// wrong pixels: each refuses the file, but for those of what changes
// nothing (a JFIF version of its own, an Adobe transform it does not know,
// a damaged colour profile), which are noted as passed over.
#ifndef MKQEL_JPEG_READER_H
#define MKQEL_JPEG_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/limits.h"
#include "common/result.h"
#include "image/image.h"
#include "io/source.h"
#include "jpeg/markers.h"

// Whether this build reads JPEG files (it is built without libjpeg
// otherwise, and then says so, in these words).
bool jpegSupported();
extern const char kNoJpegSupport[];

struct JpegReadOptions {
  // The most pixels read; larger images are refused.
  uint64_t maxPixels = kPngPixelsDefault;
};

// What a reading of a JPEG found, as far as it went; and, for a refusal,
// why, in words.
struct JpegFacts : Facts {
  std::string reason;
  JpegLayout layout;
  bool headerRead = false;
  Form form = Form::Direct;  // as the reader gives it
  bool allRead = false;      // every pixel was read
  unsigned scans = 0;        // the scans libjpeg read
  std::vector<std::string> passedOver;

  std::string describe(const Result &) const override { return reason; }
};

// The facts of a JPEG reading that `result` holds; null for a result of
// no JPEG reading.
const JpegFacts *jpegFactsOf(const Result &result);

// Reads the JPEG file `in` (memory or a regular file, from its start)
// into `sink` (null: read it through, give nothing), which gets begin
// once the header is known good, and end once the whole file is. The
// result is Done, Refused, ReadFailed or Unsupported (a build without
// libjpeg), and holds the reading's facts but for Unsupported.
Result readJpeg(ByteSource &in, ImageSink *sink, const JpegReadOptions &options);

// What the first `count` bytes of a JPEG file decide: the refusal
// readJpeg gives for markers they show damaged or an image its header
// makes too large, or Done where they decide nothing. For a pipe, before
// the rest of it is read.
Result screenJpeg(const unsigned char *first, size_t count, const JpegReadOptions &options);

// Why an image of this layout is not read at all, before anything is
// allocated for it: a refusal (code TooManyPixels for one of too many
// pixels), or Done. Needs no libjpeg.
Result jpegHeaderRefusal(const JpegLayout &layout, const JpegReadOptions &options);
// The bytes of its decoded pixels (3 a pixel, 1 for grey), and the most
// its decoding may take while a progressive image's scans come in.
uint64_t jpegPixelBytes(const JpegLayout &layout);
uint64_t jpegCoefficientsMost(const JpegLayout &layout);

#endif
