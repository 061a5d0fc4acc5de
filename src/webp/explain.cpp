// What a WebP file is, from its header and from a reading of its image.
#include "webp/explain.h"

#include <cinttypes>

#include "common/text.h"
#include "front/explain_reading.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// The kind of image data: "lossy (VP8)", "lossless (VP8L)", or an
// animation's frames of each.
std::string pixelsLine(const WebpHeader &h) {
  std::string line = "pixels: ";
  if (h.animated) {
    std::string kinds;
    // Frames whose features libwebp could not read are in neither count, so the two need not add
    // up to the header's frame count; with both at 0 the line says just "frames".
    if (h.lossyFrames > 0) kinds = counted(h.lossyFrames, "lossy frame (VP8)", "lossy frames (VP8)");
    if (h.losslessFrames > 0) {
      kinds += (kinds.empty() ? "" : " and ") +
               counted(h.losslessFrames, "lossless frame (VP8L)", "lossless frames (VP8L)");
    }
    line += kinds.empty() ? "frames" : kinds;
    line += h.alpha ? ", with alpha" : ", with no alpha of their own (the canvas is transparent where no frame is)";
    return line;
  }
  // Format 0, mixed or unknown, takes the last wording, so neither kind is claimed.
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

// The extern declaration in webp/reader.h gives this array external linkage; a const at namespace
// scope would otherwise be private to this file.
const char kNoWebpSupport[] = MKQEL_BUILT_WITHOUT("WebP support", "libwebp", "libwebp-dev");

Explanation explainWebp(ByteSource &in, const std::string &file, const WebpReadOptions &options,
                        const CompositeOptions &composite) {
  std::string text = fileLineOf(in, file);
  // Holds its captures by reference, so it may be called only while this call's arguments live.
  const Reading reading = [&](ImageSink *sink) { return readWebp(in, sink, options); };
  const Composited plain(reading, CompositeOptions());
  const Result &r = plain.read;
  // Such a result carries no facts, so it is answered before they are looked for.
  if (r.kind == Result::Kind::Unsupported) {
    return refusedExplanation(text + "header: WebP\n", r,
                              "make a PNG of it with libwebp's dwebp: dwebp IN.webp -o OUT.png");
  }
  const WebpFacts *facts = webpFactsOf(r);
  if (facts != nullptr) {
    const WebpHeader &h = facts->header;
    text += "header: WebP, a RIFF chunk of " + counted(h.declared, "byte", "bytes") + ", " +
            (h.extended ? "extended (VP8X)" : "simple") + "\n";
    // A VP8X chunk can give the canvas even where libwebp read no features, so the size has its
    // own test.
    if (h.sizeKnown) {
      text += std::string("size: ") + (h.animated ? "a canvas of " : "") + number(h.width) + " x " +
              number(h.height) + " pixels\n";
    }
    if (h.featuresRead) text += pixelsLine(h) + "\n";
    // A refusal from the first 4096 bytes can come before the frames are counted; the header would
    // still hold its default of 1 frame.
    if (h.featuresRead && h.animated && h.framesRead) text += animationLine(h, options.frame) + "\n";
    // Short of a whole decoding, the stage has been given no rows to count. The product is taken
    // in 64 bits, since two 24-bit sides can overflow 32.
    if (facts->allRead) {
      const uint64_t pixels = uint64_t{h.width} * h.height;
      const uint64_t notOpaque = plain.stage.notOpaque();
      text += "transparency: " + opacityText(notOpaque, pixels) + "\n";
    }
    // For example, a RIFF size field of 992 declares 1000 bytes, so a file of 1010 leaves 10.
    if (facts->afterRiff > 0) {
      text += "passed over: " + counted(facts->afterRiff, "byte", "bytes") + " after the RIFF chunk\n";
    }
  }
  return verdictsExplanation(text, convertCommand(options.frame), plain, reading, composite);
}
