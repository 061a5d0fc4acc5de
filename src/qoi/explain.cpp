// What a QOI file is, from its header and from a reading of its pixels.
#include "qoi/explain.h"

#include <cinttypes>
#include <cstring>

#include "common/text.h"
#include "front/fixes.h"
#include "image/compositing.h"
#include "qoi/format.h"

const char kNoQoiSupport[] =
    "this qeltool was built without QOI support: build it where libqoi is installed (Debian: libqoi-dev)";

namespace {

std::string headerLines(const QoiHeader &h) {
  if (h.have < kQoiHeaderBytes) {
    return formatted("header: QOI, but the file ends inside its header, after %" PRIu64 " of its 14 bytes\n",
                     uint64_t{h.have});
  }
  std::string text = "header: QOI\n";
  text += formatted("size: %" PRIu32 " x %" PRIu32 " pixels\n", h.width, h.height);
  text += h.channels == 3   ? "channels: 3 (red, green and blue)\n"
          : h.channels == 4 ? "channels: 4 (red, green, blue and alpha)\n"
                            : formatted("channels: %u\n", h.channels);
  // Neither changes a value: each is taken as stored.
  text += h.colourSpace == 0
              ? std::string("colour space: sRGB (0)") + (h.channels == 4 ? ", its alpha linear" : "") + "\n"
          : h.colourSpace == 1
              ? "colour space: linear (1): the values are taken as stored, as those of sRGB are\n"
              : formatted("colour space: %u\n", h.colourSpace);
  return text;
}

// A reading through the compositing stage, as convert's, with nothing
// written: what came of it, and the stage.
struct Composited {
  Result result;
  Result read;  // the reader's own, with its facts
  Compositing stage;
  explicit Composited(const CompositeOptions &options) : stage(options, nullptr) {}
};

void readComposited(ByteSource &in, const QoiReadOptions &options, Composited *c) {
  c->read = readQoi(in, &c->stage, options);
  const Result composited = c->stage.finish();
  c->result = c->read.ok() ? composited : c->read;
}

std::string verdict(const Composited &c) {
  const Result &r = c.result;
  if (r.ok()) return "converts it, to the direct-colour form";
  if (r.kind == Result::Kind::ReadFailed) return "cannot read it: " + std::string(std::strerror(r.error));
  // What convert says, as the command words it.
  return "refuses it: " + escapedControls(describedForCommand(r));
}

}  // namespace

Explanation explainQoi(ByteSource &in, const std::string &file, const QoiReadOptions &options,
                       const CompositeOptions &composite) {
  uint64_t bytes = 0;
  in.size(&bytes);
  unsigned char first[kQoiHeaderBytes];
  const QoiHeader h = qoiHeaderOf(first, in.first(first, sizeof first));
  std::string text = escapedControls(file) + ": " + counted(bytes, "byte", "bytes") + "\n" + headerLines(h);

  // One reading, with no background, for the pixels that are not opaque;
  // one more with the background asked for, for its verdict.
  Composited plain{CompositeOptions()};
  readComposited(in, options, &plain);
  const Result &r = plain.read;
  const char *const mkqel =
      "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";
  if (r.kind == Result::Kind::Unsupported) {
    text += mkqel;
    text += "qeltool convert: refuses it: " + r.describe() +
            "; or make a PNG of it with ImageMagick 7: magick IN.qoi OUT.png\n";
    return Explanation{text, false};
  }
  const QoiFacts *facts = qoiFactsOf(r);
  if (facts != nullptr && facts->allRead) {
    const uint64_t pixels = h.pixels();
    const uint64_t notOpaque = plain.stage.notOpaque();
    text += notOpaque == 0
                ? "transparency: every pixel is opaque\n"
                : "transparency: " + std::to_string(notOpaque) + " of " + counted(pixels, "pixel", "pixels") +
                      (notOpaque == 1 ? " is" : " are") + " not opaque\n";
    if (facts->afterEnd > 0) {
      text += "passed over: " + counted(facts->afterEnd, "byte", "bytes") + " after its end marker\n";
    }
  }
  text += mkqel;
  if (!composite.hasBackground) {
    text += "qeltool convert: " + verdict(plain) + "\n";
    return Explanation{text, plain.result.ok()};
  }
  Composited onBackground(composite);
  readComposited(in, options, &onBackground);
  text += "qeltool convert --background " + colourText(composite.background) + ": " + verdict(onBackground) +
          "\n";
  return Explanation{text, onBackground.result.ok()};
}
