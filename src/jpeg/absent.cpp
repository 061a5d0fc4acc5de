// The JPEG reader of a qeltool built without libjpeg: it says so, and
// reads nothing.
#include "jpeg/reader.h"

bool jpegSupported() { return false; }

Result readJpeg(ByteSource &, ImageSink *, const JpegReadOptions &) {
  return Result::unsupported(kNoJpegSupport);
}

const JpegFacts *jpegFactsOf(const Result &result) { return dynamic_cast<const JpegFacts *>(result.facts.get()); }
