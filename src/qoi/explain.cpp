// What a QOI file is, from its header and from a reading of its pixels.
#include "qoi/explain.h"

#include <cinttypes>

#include "common/text.h"
#include "front/explain_reading.h"
#include "qoi/format.h"

const char kNoQoiSupport[] = MKQEL_BUILT_WITHOUT("QOI support", "libqoi", "libqoi-dev");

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

}  // namespace

Explanation explainQoi(ByteSource &in, const std::string &file, const QoiReadOptions &options,
                       const CompositeOptions &composite) {
  uint64_t bytes = 0;
  in.size(&bytes);
  unsigned char first[kQoiHeaderBytes];
  const QoiHeader h = qoiHeaderOf(first, in.first(first, sizeof first));
  std::string text = fileLine(file, bytes) + headerLines(h);

  // One reading, with no background, for the pixels that are not opaque;
  // one more with the background asked for, for its verdict.
  const Reading reading = [&](ImageSink *sink) { return readQoi(in, sink, options); };
  const Composited plain(reading, CompositeOptions());
  const Result &r = plain.read;
  if (r.kind == Result::Kind::Unsupported) {
    return refusedExplanation(text, r, "or make a PNG of it with ImageMagick 7: magick IN.qoi OUT.png");
  }
  const QoiFacts *facts = qoiFactsOf(r);
  if (facts != nullptr && facts->allRead) {
    const uint64_t pixels = h.pixels();
    const uint64_t notOpaque = plain.stage.notOpaque();
    text += "transparency: " + opacityText(notOpaque, pixels) + "\n";
    if (facts->afterEnd > 0) {
      text += "passed over: " + counted(facts->afterEnd, "byte", "bytes") + " after its end marker\n";
    }
  }
  return verdictsExplanation(text, convertCommand(), plain, reading, composite);
}
