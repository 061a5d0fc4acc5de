// What an SVG file is, from a reading of it: what it states of its size,
// the size it is drawn at, and convert's verdict.
#include "svg/explain.h"

#include <cstring>

#include "common/text.h"
#include "front/fixes.h"
#include "image/colour.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// A reading through the compositing stage, as convert's, with nothing
// written.
struct Composited {
  Result result;
  Result read;
  Compositing stage;
  explicit Composited(const CompositeOptions &options) : stage(options, nullptr) {}
};

void readComposited(ByteSource &in, const SvgReadOptions &options, Composited *c) {
  c->read = readSvg(in, &c->stage, options);
  const Result composited = c->stage.finish();
  c->result = c->read.ok() ? composited : c->read;
}

std::string verdict(const Composited &c) {
  const Result &r = c.result;
  if (r.ok()) {
    const ImageInfo &given = c.stage.given();
    if (given.form == Form::Direct) return "converts it, to the direct-colour form";
    return "converts it, to the indexed form with " +
           counted(static_cast<uint32_t>(given.paletteCount), "palette entry", "palette entries");
  }
  if (r.kind == Result::Kind::ReadFailed) return "cannot read it: " + std::string(std::strerror(r.error));
  return "refuses it: " + escapedControls(describedForCommand(r));
}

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

const char kNoSvgSupport[] =
    "this qeltool was built without SVG support: build it where librsvg is installed (Debian: librsvg2-dev)";

Explanation explainSvg(ByteSource &in, const std::string &file, const SvgReadOptions &options,
                       const CompositeOptions &composite) {
  Composited plain{CompositeOptions()};
  readComposited(in, options, &plain);
  const Result &r = plain.read;
  uint64_t bytes = 0;
  in.size(&bytes);
  std::string text = escapedControls(file) + ": " + counted(bytes, "byte", "bytes") + "\nheader: SVG\n";
  if (r.kind == Result::Kind::Unsupported) {
    text += "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";
    text += "qeltool convert: refuses it: " + r.describe() +
            "; make a PNG of it with librsvg: rsvg-convert -w 48 IN.svg -o OUT.png\n";
    return Explanation{text, false};
  }
  const SvgFacts &o = *svgFactsOf(r);
  if (o.parsed) {
    text += stated(o);
    if (o.ownWidth > 0) {
      text += "own size: " + number(o.ownWidth) + " x " + number(o.ownHeight) + " pixels, from " + o.ownFrom + "\n";
    }
    if (o.drawnWidth > 0) {
      text += "drawn at: " + number(o.drawnWidth) + " x " + number(o.drawnHeight) + " pixels, " +
              (options.size.any() ? "to fit inside " + number(options.size.width) + " x " +
                                        number(options.size.height) + " (--size), drawn at that size"
                                  : std::string("its own size")) +
              "\n";
    }
  }
  if (o.hasText) text += "text: drawn as librsvg draws it, with the fonts of this machine\n";
  if (o.drawn) {
    const uint64_t pixels = o.drawnWidth * o.drawnHeight;
    const uint64_t notOpaque = plain.stage.notOpaque();
    text += notOpaque == 0 ? "transparency: every pixel is opaque\n"
                           : "transparency: " + number(notOpaque) + " of " + counted(pixels, "pixel", "pixels") +
                                 (notOpaque == 1 ? " is" : " are") + " not opaque\n";
  }
  text += "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";
  if (!composite.hasBackground) {
    text += "qeltool convert: " + verdict(plain) + "\n";
    return Explanation{text, plain.result.ok()};
  }
  Composited onBackground(composite);
  readComposited(in, options, &onBackground);
  text += "qeltool convert --background " + colourText(composite.background) + ": " + verdict(onBackground) + "\n";
  return Explanation{text, onBackground.result.ok()};
}
