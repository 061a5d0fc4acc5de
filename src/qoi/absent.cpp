// The QOI reader of a qeltool built without libqoi: it says so, and reads
// nothing.
#include "qoi/reader.h"

bool qoiSupported() { return false; }

Result readQoi(ByteSource &, ImageSink *, const QoiReadOptions &) {
  return Result::unsupported(kNoQoiSupport);
}

Result screenQoi(const unsigned char *, size_t, const QoiReadOptions &) { return Result::done(); }

const QoiFacts *qoiFactsOf(const Result &result) {
  return dynamic_cast<const QoiFacts *>(result.facts.get());
}
