// What a WebP file is, from its header and from a reading of its image.
#include "webp/explain.h"

#include <cinttypes>
#include <cstring>

#include "common/text.h"
#include "front/fixes.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// A reading through the compositing stage, as convert's, with nothing
// written: what came of it, and the stage.
struct Composited {
  Result result;
  Result read;  // the reader's own, with its facts
  Compositing stage;
  explicit Composited(const CompositeOptions &options) : stage(options, nullptr) {}
};

void readComposited(ByteSource &in, const WebpReadOptions &options, Composited *c) {
  c->read = readWebp(in, &c->stage, options);
  const Result composited = c->stage.finish();
  c->result = c->read.ok() ? composited : c->read;
}

std::string verdict(const Composited &c) {
  const Result &r = c.result;
  if (r.ok()) return "converts it, to the direct-colour form";
  if (r.kind == Result::Kind::ReadFailed) return "cannot read it: " + std::string(std::strerror(r.error));
  return "refuses it: " + escapedControls(describedForCommand(r));
}

// The kind of image data: "lossy (VP8)", "lossless (VP8L)", or an
// animation's frames of each.
std::string pixelsLine(const WebpHeader &h) {
  std::string line = "pixels: ";
  if (h.animated) {
    std::string kinds;
    if (h.lossyFrames > 0) kinds = counted(h.lossyFrames, "lossy frame (VP8)", "lossy frames (VP8)");
    if (h.losslessFrames > 0) {
      kinds += (kinds.empty() ? "" : " and ") +
               counted(h.losslessFrames, "lossless frame (VP8L)", "lossless frames (VP8L)");
    }
    line += kinds.empty() ? "frames" : kinds;
    line += h.alpha ? ", with alpha" : ", with no alpha of their own (the canvas is transparent where no frame is)";
    return line;
  }
  line += h.format == 2 ? "lossless (VP8L)" : h.format == 1 ? "lossy (VP8)" : "lossy or lossless";
  line += h.alpha ? (h.format == 1 ? ", with an alpha channel (ALPH)" : ", with alpha") : ", no alpha";
  return line;
}

std::string animationLine(const WebpHeader &h, uint32_t frame) {
  std::string line = "animation: " + counted(h.frames, "frame", "frames") + ", " +
                     (h.loops == 0 ? std::string("looping forever")
                                   : "looping " + counted(h.loops, "time", "times"));
  line += "; frame " + number(frame) + " is read" +
          (frame == 0 ? " (--frame N reads frame N, from 0)" : "");
  return line;
}

}  // namespace

const char kNoWebpSupport[] =
    "this qeltool was built without WebP support: build it where libwebp is installed (Debian: libwebp-dev)";

Explanation explainWebp(ByteSource &in, const std::string &file, const WebpReadOptions &options,
                        const CompositeOptions &composite) {
  uint64_t bytes = 0;
  in.size(&bytes);
  std::string text = escapedControls(file) + ": " + counted(bytes, "byte", "bytes") + "\n";
  Composited plain{CompositeOptions()};
  readComposited(in, options, &plain);
  const Result &r = plain.read;
  const char *const mkqel = "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";
  if (r.kind == Result::Kind::Unsupported) {
    text += "header: WebP\n";
    text += mkqel;
    text += "qeltool convert: refuses it: " + r.describe() + "; make a PNG of it with libwebp's dwebp: dwebp "
            "IN.webp -o OUT.png\n";
    return Explanation{text, false};
  }
  const WebpFacts *facts = webpFactsOf(r);
  if (facts != nullptr) {
    const WebpHeader &h = facts->header;
    text += "header: WebP, a RIFF chunk of " + counted(h.declared, "byte", "bytes") + ", " +
            (h.extended ? "extended (VP8X)" : "simple") + "\n";
    if (h.sizeKnown) {
      text += std::string("size: ") + (h.animated ? "a canvas of " : "") + number(h.width) + " x " +
              number(h.height) + " pixels\n";
    }
    if (h.featuresRead) text += pixelsLine(h) + "\n";
    if (h.featuresRead && h.animated && h.framesRead) text += animationLine(h, options.frame) + "\n";
    if (facts->allRead) {
      const uint64_t pixels = uint64_t{h.width} * h.height;
      const uint64_t notOpaque = plain.stage.notOpaque();
      text += notOpaque == 0 ? "transparency: every pixel is opaque\n"
                             : "transparency: " + number(notOpaque) + " of " + counted(pixels, "pixel", "pixels") +
                                   (notOpaque == 1 ? " is" : " are") + " not opaque\n";
    }
    if (facts->afterRiff > 0) {
      text += "passed over: " + counted(facts->afterRiff, "byte", "bytes") + " after the RIFF chunk\n";
    }
  }
  text += mkqel;
  const std::string convert =
      "qeltool convert" + (options.frame > 0 ? " --frame " + number(options.frame) : std::string());
  if (!composite.hasBackground) {
    text += convert + ": " + verdict(plain) + "\n";
    return Explanation{text, plain.result.ok()};
  }
  Composited onBackground(composite);
  readComposited(in, options, &onBackground);
  text += convert + " --background " + colourText(composite.background) + ": " + verdict(onBackground) + "\n";
  return Explanation{text, onBackground.result.ok()};
}
