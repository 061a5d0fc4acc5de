// The library's front: one call per job, for the commands, the tests, the
// benchmarks and any other front end. Each takes a byte source, the
// options of its job and a destination, and returns one result; none
// prints, and no exception leaves it. Bytes in memory and a destination in
// memory do for a caller with no file and no process around it:
//
//   ByteSource in(data, size);
//   MemoryDestination out;
//   ConvertOptions options;
//   options.name = "logo";
//   const Result done = convert(in, options, out);  // out.bytes(): the text
//
// A failure says whom it is about (the input, the output, or what was
// asked) and describe() says why; a refusal leaves no part of the output
// where the destination puts it.
#ifndef MKQEL_FRONT_FRONT_H
#define MKQEL_FRONT_FRONT_H

#include <string>

#include "common/explanation.h"
#include "common/limits.h"
#include "common/text.h"
#include "common/result.h"
#include "image/colour.h"
#include "io/destination.h"
#include "io/source.h"
#include "terminal/writer.h"

// Where the pixels that are not opaque go: on `background` when given.
struct Background {
  bool given = false;
  Rgb colour;
};

// convert: an image (BMP or PNG) into icon source text whose identifiers
// begin with `name`; for a BMP the text mkqel writes, for a PNG the text of
// the BMP of the same pixels and palette.
struct ConvertOptions {
  std::string name;
  Background background;
  // The most pixels a PNG may have: a larger one is refused from its header.
  uint64_t maxPixels = kPngPixelsDefault;
};
Result convert(ByteSource &in, const ConvertOptions &options, Destination &out);

// explain: what the file is, called `file` in the text, and what each
// command makes of it (with the background given).
struct ExplainOptions {
  std::string file;
  Background background;
  uint64_t maxPixels = kPngPixelsDefault;
};
Result explain(ByteSource &in, const ExplainOptions &options, Explanation *explanation);

// unpack: an icon source into the image it came from, as a BMP, or as a
// PNG for an output named ".png" in any case (`outName`, or the name of a
// destination by name).
struct UnpackOptions {
  std::string outName;
};
Result unpack(ByteSource &in, const UnpackOptions &options, Destination &out);

// show: an image or an icon source drawn for a terminal; a PNG's pixels
// that are not opaque on a checkerboard, or on the background.
struct ShowOptions {
  TerminalOptions terminal;
  Background background;
  uint64_t maxPixels = kPngPixelsDefault;
};
Result show(ByteSource &in, const ShowOptions &options, Destination &out);

// mkqel's conversion, by the old contract: a BMP read by the old rules,
// whatever it holds written as it is read. What came of the reading, and
// what came of the writing, apart: mkqel tells each.
struct LegacyResult {
  Result read;
  Result written;
};
LegacyResult convertAsMkqel(ByteSource &in, Destination &out, const std::string &name);
// The same over two open streams: 1 when the bitmap converted, else 0.
int bmp2qel(FILE *in, FILE *out, const char *name);

// What this build reads and writes, for --version.
std::string buildFormats();

#endif
