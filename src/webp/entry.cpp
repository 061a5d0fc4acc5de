// The WebP room's entry in the tables of formats: WebP read, screened,
// explained and glanced at through libwebp, or, in a build without it,
// the stand-ins (absent.cpp) that say so.
#include "front/formats.h"
#include "webp/explain.h"
#include "webp/reader.h"

namespace {

bool recognisesWebp(const unsigned char *first, size_t count) {
  return startsWith(first, count, "RIFF") && startsWith(first, count, "WEBP", 8);
}

// What the WebP reader takes of the reading options.
WebpReadOptions webpOptionsOf(const ReadOptions &options) {
  WebpReadOptions webp;
  webp.maxPixels = options.maxPixels;
  webp.frame = options.frame;
  return webp;
}

Result readWebpFile(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
  return readWebp(in, sink, webpOptionsOf(options));
}

Result screenWebpFile(const unsigned char *first, size_t count, const ReadOptions &options) {
  return screenWebp(first, count, webpOptionsOf(options));
}

Explanation explainWebpFile(ByteSource &in, const std::string &file, const ReadOptions &options,
                            const CompositeOptions &composite) {
  return explainWebp(in, file, webpOptionsOf(options), composite);
}

// A WebP has no palette: a reading that fails says why, else none.
Result webpPalette(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readWebp(in, &caught, webpOptionsOf(options));
  return caughtPalette(read, caught, false, entries);
}

// The canvas, and whether it may hold pixels that are not opaque (an
// animation's may, where no frame has been).
Glance glanceWebp(const ByteSource &in) {
  unsigned char first[kFirstBytes] = {0};
  const size_t count = in.first(first, sizeof first);
  WebpHeader h;
  webpHeaderOf(first, count, &h);
  Glance g;
  if (!h.sizeKnown) return g;
  g.width = h.width;
  g.height = h.height;
  g.seeThrough = h.alpha || h.animated;
  return g;
}

}  // namespace

const InputFormat kWebpInput{"WebP",       webpSupported,   kNoWebpSupport, kImageJobs, recognisesWebp,
                             readWebpFile, explainWebpFile, glanceWebp,     true,       nullptr,
                             webpPalette,  screenWebpFile, true};
