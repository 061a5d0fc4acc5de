// What a JPEG's header alone refuses, before libjpeg reads it: for the
// reader, and for the first bytes of a pipe.
#include <cinttypes>
#include <memory>

#include "common/limits.h"
#include "common/text.h"
#include "jpeg/reader.h"

namespace {

// Judges a JPEG by its JpegLayout alone, before anything is decoded. jpegHeaderRefusal makes its
// checks in a fixed order, and the first that fails gives the reason, which refusal() stores in a
// JpegFacts. screenJpeg puts a pipe's first bytes through the same checks, once they reach a scan
// or show a fault.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The bytes of the coefficients a progressive image holds whole: 64 of
// two bytes for each block of each component, its blocks padded to whole
// MCUs as libjpeg pads them.
uint64_t coefficientBytes(const JpegLayout &l) {
  unsigned hMost = 1, vMost = 1;
  for (unsigned i = 0; i < l.componentCount; ++i) {
    if (l.components[i].h > hMost) hMost = l.components[i].h;
    if (l.components[i].v > vMost) vMost = l.components[i].v;
  }
  uint64_t bytes = 0;
  for (unsigned i = 0; i < l.componentCount; ++i) {
    const JpegComponent &c = l.components[i];
    // A 100 pixel wide 4:2:0 image has 7 MCUs across: luma gets ceil(200 / 16) = 13 blocks, padded
    // to 14, and chroma 7. jpegFrameFault must have passed first, as it rules out factors of 0,
    // which would divide by zero, and more than four components.
    const uint64_t across = ceilDiv(ceilDiv(uint64_t{l.width} * c.h, 8 * uint64_t{hMost}), c.h) * c.h;
    const uint64_t down = ceilDiv(ceilDiv(uint64_t{l.height} * c.v, 8 * uint64_t{vMost}), c.v) * c.v;
    bytes += across * down * 128;
  }
  return bytes;
}

Result refusal(const std::string &reason) {
  auto facts = std::make_shared<JpegFacts>();
  facts->reason = reason;
  Result r = Result::refused("");
  // The reason travels in the facts alone.
  r.what.clear();
  r.facts = facts;
  return r;
}

}  // namespace

uint64_t jpegPixelBytes(const JpegLayout &l) {
  // Four-component images count three bytes a pixel too, since they are made RGB.
  return uint64_t{l.width} * l.height * (l.colours() == JpegColours::Grey ? 1 : 3);
}

uint64_t jpegCoefficientsMost(const JpegLayout &l) { return jpegPixelBytes(l) + kJpegCoefficientsBeyond; }

Result jpegHeaderRefusal(const JpegLayout &l, const JpegReadOptions &options) {
  Result r;
  if (!l.fault.empty()) return refusal(l.fault);
  if (!l.frame) return refusal("the file is cut short: it ends inside its header");
  const std::string frame = jpegFrameFault(l);
  if (!frame.empty()) return refusal(frame);
  if (uint64_t{l.width} * l.height > options.maxPixels) {
    r = refusal(pixelCountRefusal(l.shownWidth(), l.shownHeight(), options.maxPixels));
    r.code = Result::Code::TooManyPixels;
    return r;
  }
  const uint64_t pixels = jpegPixelBytes(l);
  if (pixels >= kPixelBytesLimit) return refusal(pixelBytesRefusal(l.shownWidth(), l.shownHeight(), pixels));
  const uint64_t coefficients = coefficientBytes(l);
  if (l.progressive() && coefficients > jpegCoefficientsMost(l)) {
    return refusal(formatted("a progressive image of %u x %u pixels whose coefficients take %" PRIu64
                             " bytes while its scans come in: more than %" PRIu64 " MiB beyond its pixels' %" PRIu64,
                             l.shownWidth(), l.shownHeight(), coefficients, kJpegCoefficientsBeyond >> 20, pixels));
  }
  // Tested last, so that a file cut short after its frame header is still refused for its size or
  // coding first.
  if (!l.scan) return refusal("the file is cut short: it ends inside its header");
  return Result::done();
}

Result screenJpeg(const unsigned char *first, size_t count, const JpegReadOptions &options) {
  const JpegLayout l = jpegLayoutOf(first, count);
  // The first bytes may merely stop before the scan, say inside a long Exif segment, so this is no
  // refusal yet.
  if (l.fault.empty() && !l.scan) return Result::done();
  Result r = jpegHeaderRefusal(l, options);
  if (!r.ok()) {
    // The cast holds because each refusal of jpegHeaderRefusal is made by refusal().
    auto facts = std::make_shared<JpegFacts>(*static_cast<const JpegFacts *>(r.facts.get()));
    facts->layout = l;
    r.facts = facts;
  }
  return r;
}
