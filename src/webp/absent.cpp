// The WebP reader of a qeltool built without libwebp: it says so, and
// reads nothing.
#include "webp/reader.h"

bool webpSupported() { return false; }

bool webpHeaderOf(const unsigned char *, size_t, WebpHeader *header) {
  *header = WebpHeader();
  return false;
}

Result readWebp(ByteSource &, ImageSink *, const WebpReadOptions &) {
  return Result::unsupported(kNoWebpSupport);
}

Result screenWebp(const unsigned char *, size_t, const WebpReadOptions &) { return Result::done(); }

const WebpFacts *webpFactsOf(const Result &result) { return dynamic_cast<const WebpFacts *>(result.facts.get()); }
