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

// A WebP has no palette.
using Webp = OwnOptions<WebpReadOptions, limitAndFrameOf<WebpReadOptions>>;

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

// A pipe of a WebP file ends where its RIFF header's size says, padded to
// an even count.
void reachWebp(const unsigned char *held, size_t count, const ReadOptions &, Reach *walk) {
  walk->ends = true;
  walk->at = count;
  if (count < 12) return;
  const uint32_t size = uint32_t{held[4]} | uint32_t{held[5]} << 8 | uint32_t{held[6]} << 16 | uint32_t{held[7]} << 24;
  walk->at = 8 + uint64_t{size} + (size & 1);
}

}  // namespace

const InputFormat kWebpInput{"WebP", webpSupported, kNoWebpSupport, kImageJobs, recognisesWebp,
                             Webp::reader<readWebp>, Webp::explainer<explainWebp>, glanceWebp, true, nullptr,
                             Webp::noPalette<readWebp>, Webp::screener<screenWebp>, true, ".webp", reachWebp};
