// The GIF reader: a frame of a GIF file, composited as a viewer shows it,
// given to an image sink, through giflib.
//
// What is given is the logical screen: its width and height, each frame up
// to the one asked drawn at its offset, clipped to the screen, with the
// pixels of its transparent index left as they were, and each frame before
// it disposed of as it says (kept, its area made transparent, or put back
// as it was before it). What no frame covers is transparent. Where every
// colour of the result fits one palette (the colour table of the frame
// asked, as it stands, the transparent index's entry of alpha 0 where some
// pixel is transparent, and any colour or transparency it lacks after it,
// up to 256 entries), the image
// is given in the indexed form; else red, green, blue and alpha a pixel.
// Putting what is not opaque on a background is the compositing stage's.
//
// Limits: the screen's pixels are checked against the options' before any
// pixel is decoded (code TooManyPixels). The pixels decoded, summed over
// the frames read, are held to kGifDecodedMost (or the pixel limit, where
// that is higher); a frame's rows below the screen are passed over
// undecoded, as are frames that lie wholly outside it and those after the
// one asked. Memory beyond the screen's pixels is a few rows and the area
// of one frame.
#ifndef MKQEL_GIF_READER_H
#define MKQEL_GIF_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/limits.h"
#include "common/result.h"
#include "image/image.h"
#include "io/source.h"

// Whether this build reads GIF files (it is built without giflib
// otherwise, and then says so, in these words).
bool gifSupported();
extern const char kNoGifSupport[];

// The most pixels decoded for one reading, over all the frames it reads:
// frames whose data inflates far, or many of them before the one asked,
// stop there.
constexpr uint64_t kGifDecodedMost = uint64_t{1} << 30;

struct GifReadOptions : FrameReadOptions {
  // The most pixels decoded, where maxPixels is lower.
  uint64_t decodedMost = kGifDecodedMost;
};

// What a GIF's header and its frames say, as far as a walk through its
// blocks went (gifLayoutOf), or a reading (gifFactsOf).
struct GifFacts : Facts {
  std::string reason;          // why it was refused, in words
  bool headerRead = false;     // the header and the screen descriptor
  std::string version;         // "87a", "89a"
  uint32_t width = 0, height = 0;
  uint32_t globalEntries = 0;  // 0: no global colour table
  uint32_t background = 0;     // the background index
  uint64_t frames = 0;         // frames whose descriptor was read
  uint64_t localTables = 0;    // of them, those with a local colour table
  uint64_t interlaced = 0;
  uint64_t transparent = 0;    // those with a transparent index
  uint64_t disposals[4] = {0, 0, 0, 0};  // none, keep, background, previous
  uint64_t outside = 0;        // frames wholly or partly outside the screen
  bool loops = false;          // a NETSCAPE2.0 loop count
  uint32_t loopCount = 0;      // 0: for ever
  uint64_t comments = 0;
  bool trailer = false;        // the walk reached the trailer
  bool allRead = false;        // the frame asked was read whole
  // The frame read: its table's entries and transparent index (-1: none).
  uint32_t frameEntries = 0;
  int frameTransparent = -1;

  std::string describe(const Result &) const override { return reason; }
};

const GifFacts *gifFactsOf(const Result &result);

// Reads frame `options.frame` of the GIF file `in` (memory or a regular
// file, from its start) into `sink` (null: read through, give nothing).
// Refused, with the count of frames, where the file has no such frame.
// Done, Refused, ReadFailed or Unsupported (a build without giflib); the
// facts (gifFactsOf) but for Unsupported.
Result readGif(ByteSource &in, ImageSink *sink, const GifReadOptions &options);

// Walks the whole file, decoding no pixel, for what explain says of it.
Result gifLayoutOf(ByteSource &in);

// The palette for --palette: the global colour table, else the first
// local one, as the file gives it; none where the file has neither.
Result gifPaletteOf(ByteSource &in, std::vector<PaletteEntry> *entries);

// The screen's refusal from a file's first bytes (too many pixels), or
// Done.
Result screenGif(const unsigned char *first, size_t count, const GifReadOptions &options);


#endif
