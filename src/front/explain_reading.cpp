// The reading explain makes of an image as convert would, and the lines
// every image's explanation ends with.
#include "front/explain_reading.h"

#include <cstring>
#include <utility>

#include "common/text.h"
#include "front/fixes.h"
#include "image/colour.h"

namespace {

// Runs an image's reading through a compositing stage with no writer behind it, then words what
// came of it. Composited does the reading and keeps both results and the stage, verdict() makes a
// phrase of them, and the functions that return an Explanation add the mkqel line and convert's
// answer to the caller's text, with a flag that is true only if the image converts.
const char kMkqelLine[] = "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";

}  // namespace

// The stage is finished even after a failed read, but the read's failure then takes precedence
// over the stage's result.
Composited::Composited(const Reading &reading, const CompositeOptions &options) : stage(options, nullptr) {
  read = reading(&stage);
  const Result composited = stage.finish();
  result = read.ok() ? composited : read;
}

std::string verdict(const Composited &c) { return verdict(c.result, c.stage); }

std::string verdict(const Result &r, const Compositing &stage) {
  if (r.ok()) {
    // What the stage was given is looked at only on success; a failure is worded from `r` alone.
    const ImageInfo &given = stage.given();
    if (given.form == Form::Direct) return "converts it, to the direct-colour form";
    return "converts it, to the indexed form with " +
           counted(static_cast<uint32_t>(given.paletteCount), "palette entry", "palette entries");
  }
  if (r.kind == Result::Kind::ReadFailed) return "cannot read it: " + std::string(std::strerror(r.error));
  // What convert says, as the command words it.
  return "refuses it: " + escapedControls(describedForCommand(r));
}

std::string fileLineOf(ByteSource &in, const std::string &file) {
  uint64_t bytes = 0;
  in.size(&bytes);
  return fileLine(file, bytes);
}

std::string opacityText(uint64_t notOpaque, uint64_t pixels) {
  if (notOpaque == 0) return "every pixel is opaque";
  // The verb follows the first number, not the total: 1 of 16 gives "1 of 16 pixels is not
  // opaque".
  return std::to_string(notOpaque) + " of " + counted(pixels, "pixel", "pixels") +
         (notOpaque == 1 ? " is" : " are") + " not opaque";
}

std::string convertCommand(uint32_t frame) {
  return "qeltool convert" + (frame > 0 ? " --frame " + std::to_string(frame) : std::string());
}

Explanation refusedExplanation(std::string text, const Result &refused, const char *way) {
  text += kMkqelLine;
  // Uses the bare describe(), without the command's fix, so `way` is the only advice on the line.
  text += "qeltool convert: refuses it: " + refused.describe() + (way != nullptr ? std::string("; ") + way : "") +
          "\n";
  return Explanation{text, false};
}

Explanation unreadableHereExplanation(std::string text, const Result &unsupported, const char *extension) {
  const std::string way =
      "make a BMP of it with ImageMagick: convert IN." + std::string(extension) + " -compress none BMP3:OUT.bmp";
  return refusedExplanation(std::move(text), unsupported, way.c_str());
}

Explanation verdictsExplanation(std::string text, const std::string &command, const Composited &plain,
                                const Reading &reading, const CompositeOptions &composite) {
  text += kMkqelLine;
  // With neither option, `plain` already holds the answer and nothing is read again.
  if (!composite.hasBackground && !composite.hasKey) {
    text += command + ": " + verdict(plain) + "\n";
    return Explanation{text, plain.result.ok()};
  }
  // Calls `reading` anew, so it must be repeatable; the text and the flag then both come from this
  // result, not from `plain`.
  const Composited onBackground(reading, composite);
  text += command + (composite.hasKey ? " --key " + colourText(composite.key) : std::string()) +
          (composite.hasBackground ? " --background " + colourText(composite.background) : std::string()) + ": " +
          verdict(onBackground) + "\n";
  return Explanation{text, onBackground.result.ok()};
}
