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

}  // namespace

const InputFormat kWebpInput{"WebP", webpSupported, kNoWebpSupport, kImageJobs, recognisesWebp,
                             Webp::reader<readWebp>, Webp::explainer<explainWebp>, glanceWebp, true, nullptr,
                             Webp::noPalette<readWebp>, Webp::screener<screenWebp>, true, ".webp"};
