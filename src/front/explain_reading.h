// What explain makes of an image through the reading convert would do:
// the image read through the compositing stage with nothing written, and
// the lines that end every image's explanation (what mkqel does with it,
// and convert's verdict, with and without a background).
#ifndef MKQEL_FRONT_EXPLAIN_READING_H
#define MKQEL_FRONT_EXPLAIN_READING_H

#include <cstdint>
#include <functional>
#include <string>

#include "common/explanation.h"
#include "common/result.h"
#include "image/compositing.h"
#include "image/image.h"
#include "io/source.h"

// A room's reading of its input, with its own options, into `sink`.
using Reading = std::function<Result(ImageSink *sink)>;

// A reading through the compositing stage, as convert's, with nothing
// written: what came of it, and the stage.
struct Composited {
  Result result;  // the reader's failure, else the stage's
  Result read;    // the reader's own, with its facts
  Compositing stage;
  Composited(const Reading &reading, const CompositeOptions &options);
};

// What convert does with the image of that reading: "converts it, to the
// direct-colour form", "refuses it: ..." in the command's words.
std::string verdict(const Composited &c);
// The same, of what `stage` was given and its result `r`.
std::string verdict(const Result &r, const Compositing &stage);

// The line an explanation of `in` begins with: "FILE: N bytes", of the
// bytes it holds (those read so far, for a pipe).
std::string fileLineOf(ByteSource &in, const std::string &file);

// "every pixel is opaque", or "3 of 16 pixels are not opaque".
std::string opacityText(uint64_t notOpaque, uint64_t pixels);

// The command convert's verdict is given for: "qeltool convert", and
// " --frame N" for a frame other than the first.
std::string convertCommand(uint32_t frame = 0);

// The end of the explanation of an image this build cannot read, or that
// is no image of its format: `text`, mkqel's line, and convert's refusal
// (`refused`), with the way on after it (`way`, null for none).
Explanation refusedExplanation(std::string text, const Result &refused, const char *way);

// The same, for an image of a kind this qeltool cannot read here
// (`unsupported`), with the ImageMagick recipe that makes a BMP of a file
// named IN.`extension`.
Explanation unreadableHereExplanation(std::string text, const Result &unsupported, const char *extension);

// The end of an image's explanation: `text`, mkqel's line, and `command`'s
// verdict on `plain` (read with no background); with a background or a
// key in `composite`, its verdict on one more reading, with them.
Explanation verdictsExplanation(std::string text, const std::string &command, const Composited &plain,
                                const Reading &reading, const CompositeOptions &composite);

#endif
