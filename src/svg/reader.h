// The SVG reader: an SVG drawn by librsvg, through cairo, and given to an
// image sink as red, green, blue and alpha a pixel (cairo's premultiplied
// pixels made straight, as its PNG writer makes them).
//
// Its size: its width and height where both are absolute lengths (px,
// in, cm, mm, pt, pc, at 96 pixels an inch; em and ex as librsvg takes
// them), else its viewBox's (a side that is absolute kept, the other from
// the viewBox's aspect); each rounded up to whole pixels. With a box to
// fit (ReadOptions::size, --size), it is drawn at fitInside() of that
// size, directly at that size: each axis scaled so that its own box fills
// the pixels. A drawing with no size of its own (percentages and no
// viewBox) is refused.
//
// What is refused before librsvg sees a byte: a file of more than
// kSvgBytesMost bytes (a regular file from its size, anything else once
// that many have been read), and a text that refers to another file or
// an address (svg/text.h). librsvg is given the text with no base file
// and its default flags, so that it would load nothing itself either.
// What is refused before any pixel is drawn: more pixels than the options
// allow (code TooManyPixels, as a PNG's), pixels that take 2^31 bytes or
// more, and a side of more than 32767 pixels, which cairo does not draw.
// Text is drawn as librsvg draws it, with the fonts of the machine.
#ifndef MKQEL_SVG_READER_H
#define MKQEL_SVG_READER_H

#include <cstdint>
#include <string>

#include "common/limits.h"
#include "common/result.h"
#include "image/image.h"
#include "image/resize.h"
#include "io/source.h"

// Whether this build reads SVG files (it is built without librsvg
// otherwise, and then says so, in these words).
bool svgSupported();
extern const char kNoSvgSupport[];

struct SvgReadOptions {
  uint64_t maxPixels = kPngPixelsDefault;
  FitBox size;  // 0 x 0: drawn at its own size
};

// What a reading of an SVG found, as far as it went.
struct SvgFacts : Facts {
  std::string reason;  // why it was refused
  uint64_t bytes = 0;
  bool parsed = false;  // librsvg read it
  // Its width and height as the file gives them ("16", "2in", "100%"),
  // empty where it gives none; its viewBox's four numbers.
  std::string width, height;
  bool hasViewBox = false;
  double viewBox[4] = {0, 0, 0, 0};
  bool hasText = false;
  // Its own size, in pixels (0 x 0: none), what gives it ("its width and
  // height", "its viewBox"), and the size it is drawn at.
  uint64_t ownWidth = 0, ownHeight = 0;
  const char *ownFrom = "";
  uint64_t drawnWidth = 0, drawnHeight = 0;
  bool drawn = false;  // every pixel was given

  std::string describe(const Result &) const override { return reason; }
};

const SvgFacts *svgFactsOf(const Result &result);

// Reads the SVG `in` (from its start) into `sink` (null: everything but
// the drawing itself), at the size the options ask. Done, Refused,
// ReadFailed, or Unsupported (a build without librsvg); with the facts but
// for Unsupported.
Result readSvg(ByteSource &in, ImageSink *sink, const SvgReadOptions &options);

// Its own size in pixels as readSvg() would find it, read at offsets
// (memory or a regular file); 0 x 0 where it cannot tell.
void svgOwnSize(const ByteSource &in, uint64_t *width, uint64_t *height);

#endif
