// The WebP reader: a WebP file given to an image sink, through libwebp.
// What each kind of WebP gives:
//
//   WebP                                 form           values
//   lossy (VP8) or lossless (VP8L),      direct         red, green, blue
//     no alpha
//   lossy with an ALPH chunk, or         direct, alpha  red, green, blue, alpha
//     lossless with alpha                               (not premultiplied)
//   an animation (ANIM, ANMF)            direct, alpha  the frame asked for (ReadOptions::frame,
//                                                       0 the first), on the canvas as libwebp's
//                                                       animation decoder composes the frames
//                                                       before it by their blending and disposal
//
// What is not opaque is the compositing stage's (image/compositing.h):
// the reader gives the alpha as it is. Colour profiles and metadata
// (ICCP, EXIF, XMP) change nothing.
//
// libwebp decodes from memory: the whole file is held there, no more of
// it than its RIFF header gives (and that at most kWebpFileMost bytes).
// The pixel limit and the bytes the decoding takes are checked from the
// header (the canvas of an animation) before anything is allocated for
// the pixels: an image of more pixels than the options allow is refused
// (code TooManyPixels), as is one whose decoding takes 2^31 bytes or more
// (an animation: two canvases of 4 bytes a pixel, the one it composes on
// and the one before it).
#ifndef MKQEL_WEBP_READER_H
#define MKQEL_WEBP_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/limits.h"
#include "common/result.h"
#include "image/image.h"
#include "io/source.h"

// Whether this build reads WebP files (it is built without libwebp
// otherwise, and then says so, in these words).
bool webpSupported();
extern const char kNoWebpSupport[];

// The largest WebP file read: libwebp takes it whole in memory.
constexpr uint64_t kWebpFileMost = uint64_t{1} << 30;

using WebpReadOptions = FrameReadOptions;

// What the header of a WebP says: the RIFF chunk, and libwebp's reading
// of the features (and, for an animation, of its frames).
struct WebpHeader {
  uint64_t declared = 0;   // the bytes the RIFF header gives, its 8 included
  bool featuresRead = false;  // libwebp read the features below
  int status = 0;          // libwebp's status of that reading (VP8StatusCode), 0 when read
  bool sizeKnown = false;  // the canvas, from the features or the VP8X chunk
  uint32_t width = 0, height = 0;
  bool extended = false;   // a VP8X chunk first
  bool alpha = false;
  bool animated = false;
  int format = 0;          // libwebp's: 1 lossy, 2 lossless, 0 mixed or unknown
  bool framesRead = false;  // an animation's frames were counted
  uint32_t frames = 1;
  uint32_t loops = 0;      // 0: it loops forever
  uint32_t lossyFrames = 0, losslessFrames = 0;  // of an animation's frames
};

// What a reading of a WebP found, as far as it went; and, for a refusal,
// why, in words.
struct WebpFacts : Facts {
  std::string reason;
  WebpHeader header;
  bool allRead = false;  // the frame was decoded whole
  uint64_t afterRiff = 0;  // bytes after the RIFF chunk, passed over

  std::string describe(const Result &) const override { return reason; }
};

// The facts of a WebP reading that `result` holds; null for a result of
// no WebP reading.
const WebpFacts *webpFactsOf(const Result &result);

// The header of the WebP whose first `count` bytes these are (all of it,
// or, for a pipe, its first bytes): false where they hold no header that
// libwebp reads (or this build has no libwebp). An animation's frames are
// counted only where the bytes hold all of them.
bool webpHeaderOf(const unsigned char *data, size_t count, WebpHeader *header);

// Reads the WebP file `in` (memory or a regular file: it is read from its
// start, and may be read twice) into `sink` (null: read it through, give
// nothing), which gets begin only once the frame is decoded. The result
// is Done, Refused, ReadFailed or Unsupported (a build without libwebp),
// and holds the reading's facts (webpFactsOf) but for Unsupported.
Result readWebp(ByteSource &in, ImageSink *sink, const WebpReadOptions &options);

// What the first `count` bytes of a WebP file decide: the refusal
// readWebp gives for an image its header makes too large, or Done where
// they decide nothing. For a pipe, before the rest of it is read.
Result screenWebp(const unsigned char *first, size_t count, const WebpReadOptions &options);

#endif
