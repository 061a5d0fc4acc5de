// The GIF reader of a qeltool built without giflib: it says so, and reads
// nothing.
#include "gif/reader.h"

bool gifSupported() { return false; }

namespace {

Result unsupported() {
  return Result::unsupported(kNoGifSupport);
}

}  // namespace

Result readGif(ByteSource &, ImageSink *, const GifReadOptions &) { return unsupported(); }

Result gifLayoutOf(ByteSource &) { return unsupported(); }

Result gifPaletteOf(ByteSource &, std::vector<PaletteEntry> *entries) {
  entries->clear();
  return unsupported();
}

Result screenGif(const unsigned char *, size_t, const GifReadOptions &) { return Result::done(); }

const GifFacts *gifFactsOf(const Result &result) { return dynamic_cast<const GifFacts *>(result.facts.get()); }
