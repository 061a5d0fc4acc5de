// The SVG reader of a qeltool built without librsvg: it says so, and
// reads nothing.
#include "svg/reader.h"

bool svgSupported() { return false; }

Result readSvg(ByteSource &, ImageSink *, const SvgReadOptions &) {
  return Result::unsupported(kNoSvgSupport);
}

void svgOwnSize(const ByteSource &, uint64_t *width, uint64_t *height) { *width = *height = 0; }

const SvgFacts *svgFactsOf(const Result &result) { return dynamic_cast<const SvgFacts *>(result.facts.get()); }
