// What an SVG file is, from a reading of it: what it states of its size,
// the size it is drawn at, and convert's verdict.
#include "svg/explain.h"

#include "common/text.h"
#include "front/explain_reading.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// An empty width or height means the file gave none; the reader fills these texts only for lengths
// it was given.
std::string stated(const SvgFacts &o) {
  std::string line = "size: width " + (o.width.empty() ? std::string("not given") : o.width) + ", height " +
                     (o.height.empty() ? std::string("not given") : o.height) + ", ";
  if (o.hasViewBox) {
    line += formatted("viewBox %g %g %g %g", o.viewBox[0], o.viewBox[1], o.viewBox[2], o.viewBox[3]);
  } else {
    line += "no viewBox";
  }
  return line + " (lengths at 96 pixels an inch)\n";
}

}  // namespace

const char kNoSvgSupport[] = MKQEL_BUILT_WITHOUT("SVG support", "librsvg", "librsvg2-dev");

Explanation explainSvg(ByteSource &in, const std::string &file, const SvgReadOptions &options,
                       const CompositeOptions &composite) {
  // Can be run more than once, since readSvg restarts the source each time. It holds `in` and
  // `options` by reference, so it must not outlive this call.
  const Reading reading = [&](ImageSink *sink) { return readSvg(in, sink, options); };
  const Composited plain(reading, CompositeOptions());
  const Result &r = plain.read;
  std::string text = fileLineOf(in, file) + "header: SVG\n";
  // Has to come before the facts are dereferenced: the reader for builds without librsvg attaches
  // none to its result.
  if (r.kind == Result::Kind::Unsupported) {
    return refusedExplanation(text, r, "make a PNG of it with librsvg: rsvg-convert -w 48 IN.svg -o OUT.png");
  }
  const SvgFacts &o = *svgFactsOf(r);
  if (o.parsed) {
    text += stated(o);
    // Still 0 where the SVG parsed but was refused for its size.
    if (o.ownWidth > 0) {
      text += "own size: " + number(o.ownWidth) + " x " + number(o.ownHeight) + " pixels, from " + o.ownFrom + "\n";
    }
    // Set before the limits are checked, so a drawing refused as too large still has its size told
    // here.
    if (o.drawnWidth > 0) {
      text += "drawn at: " + number(o.drawnWidth) + " x " + number(o.drawnHeight) + " pixels, " +
              (options.size.any() ? "to fit inside " + number(options.size.width) + " x " +
                                        number(options.size.height) + " (--size), drawn at that size"
                                  : std::string("its own size")) +
              "\n";
    }
  }
  if (o.hasText) text += "text: drawn as librsvg draws it, with the fonts of this machine\n";
  // Pixels are counted only after a complete drawing; a refused one has no meaningful transparency
  // count.
  if (o.drawn) {
    const uint64_t pixels = o.drawnWidth * o.drawnHeight;
    const uint64_t notOpaque = plain.stage.notOpaque();
    text += "transparency: " + opacityText(notOpaque, pixels) + "\n";
  }
  return verdictsExplanation(text, convertCommand(), plain, reading, composite);
}
