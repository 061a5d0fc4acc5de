// The GIF room's entries in the tables of formats: GIF read, screened,
// explained and glanced at through giflib, or, in a build without it, the
// stand-ins (absent.cpp) that say so.
#include "front/formats.h"
#include "gif/explain.h"
#include "gif/reader.h"

namespace {

bool recognisesGif(const unsigned char *first, size_t count) {
  return startsWith(first, count, "GIF87a") || startsWith(first, count, "GIF89a");
}

GifReadOptions gifOptionsOf(const ReadOptions &options) {
  GifReadOptions gif;
  gif.maxPixels = options.maxPixels;
  gif.frame = options.frame;
  return gif;
}

Result readGifFile(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
  return readGif(in, sink, gifOptionsOf(options));
}

Result screenGifFile(const unsigned char *first, size_t count, const ReadOptions &options) {
  return screenGif(first, count, gifOptionsOf(options));
}

Explanation explainGifFile(ByteSource &in, const std::string &file, const ReadOptions &options,
                           const CompositeOptions &composite) {
  return explainGif(in, file, gifOptionsOf(options), composite);
}

Result gifPalette(ByteSource &in, const ReadOptions &, std::vector<PaletteEntry> *entries) {
  return gifPaletteOf(in, entries);
}

// The screen's size, and whether the first frame may leave some of it
// transparent: it has a transparent index, or does not cover the screen.
// Told from the blocks before the first frame's data, where they lie in
// the first few kilobytes (else it may).
Glance glanceGif(const ByteSource &in) {
  unsigned char first[4096];
  const size_t count = in.first(first, sizeof first);
  Glance g;
  g.seeThrough = true;
  if (count < 13) return g;
  g.width = first[6] | unsigned{first[7]} << 8;
  g.height = first[8] | unsigned{first[9]} << 8;
  size_t at = 13 + ((first[10] & 0x80) != 0 ? 3u << ((first[10] & 7) + 1) : 0);
  bool keyed = false;
  while (at < count) {
    if (first[at] == 0x21 && at + 1 < count) {
      if (first[at + 1] == 0xF9 && at + 3 < count && first[at + 2] == 4) keyed = (first[at + 3] & 1) != 0;
      at += 2;
      while (at < count && first[at] != 0) at += first[at] + 1u;
      ++at;
    } else if (first[at] == 0x2C && at + 9 < count) {
      const unsigned left = first[at + 1] | unsigned{first[at + 2]} << 8;
      const unsigned top = first[at + 3] | unsigned{first[at + 4]} << 8;
      const unsigned width = first[at + 5] | unsigned{first[at + 6]} << 8;
      const unsigned height = first[at + 7] | unsigned{first[at + 8]} << 8;
      g.seeThrough = keyed || left != 0 || top != 0 || width < g.width || height < g.height;
      return g;
    } else {
      return g;
    }
  }
  return g;
}

}  // namespace

const InputFormat kGifInput{"GIF",       gifSupported,   kNoGifSupport, kImageJobs, recognisesGif,
                            readGifFile, explainGifFile, glanceGif,     true,       nullptr,
                            gifPalette,  screenGifFile,  true};
