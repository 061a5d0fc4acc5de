// The decoded image: the seam between the readers (BMP, PNG, icon source)
// and the writers (icon source text, BMP, PNG, terminal). A reader gives
// an image to an ImageSink: first what it is, then its pixel values in the
// order the icon source lists them (top row first, each row left to right)
// in runs that may end anywhere in a row, then the end. A reader that
// fails on the way stops giving, and the sink sees no end. Before it
// begins, a reader asks the sink what it needs. An image can also be held
// whole (Image), as a reader of a whole text gives it.
//
// A reader gives what the file holds, alpha included; the compositing
// stage (image/compositing.h) puts what is not opaque on a background and
// gives on an image with none, which is all a writer takes.
#ifndef MKQEL_IMAGE_IMAGE_H
#define MKQEL_IMAGE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/buffer.h"
#include "common/result.h"
#include "image/colour.h"

enum class Form {
  Indexed,  // a palette, and one palette index for each pixel
  Direct,   // red, green and blue for each pixel
};

// One palette entry, and its alpha (255: opaque). A bitmap that ends
// inside its palette gives -1 for each component the file did not hold.
struct PaletteEntry {
  int red, green, blue;
  int alpha = 255;
};

inline bool operator==(const PaletteEntry &a, const PaletteEntry &b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

struct ImageInfo {
  Form form = Form::Indexed;
  int32_t width = 0;
  int32_t height = 0;
  // Indexed form: the palette count as the source gives it, and the
  // entries it holds. A bitmap's count may be above 256, or negative with
  // no entries at all.
  int32_t paletteCount = 0;
  std::vector<PaletteEntry> palette;
  // No pixel value is above this (1, 15 or 255 for bitmaps of 1, 4 and 8
  // bits): a writer may choose a faster form for small values.
  unsigned maxValue = 255;
  // Pixels that may not be opaque: in the indexed form, palette entries
  // whose alpha is below 255; in the direct form, a fourth value for each
  // pixel, its alpha. Only the compositing stage takes such an image.
  bool alpha = false;
  // The direct form with alpha: the bytes of each value, 1, or 2 (high
  // byte first) where the file holds 16 bits a sample.
  unsigned sampleBytes = 1;
  // The direct form with alpha: every pixel is a grey (red, green and
  // blue the same), and were every pixel opaque, the image would be the
  // indexed form of 256 greys (entry i is i, i, i), each pixel's index its
  // grey at 8 bits.
  bool greys = false;
  // A transparency key (--key): the pixels of exactly the colour `key`
  // are the image's transparent ones, and no other pixel has it; in the
  // indexed form, they are those of entry `keyIndex` (-1 in the direct
  // form). Only the compositing stage makes such an image.
  bool keyed = false;
  Rgb key;
  int keyIndex = -1;

  size_t valuesPerPixel() const { return form == Form::Direct ? (alpha ? 4 : 3) : 1; }
  uint64_t rowValues() const { return uint64_t{static_cast<uint32_t>(width)} * valuesPerPixel(); }
  uint64_t values() const { return rowValues() * static_cast<uint32_t>(height); }
  // The bytes of a row's values.
  uint64_t rowBytes() const { return rowValues() * (form == Form::Direct ? sampleBytes : 1); }
};

// All of `info` but its palette's entries: what a stage that passes an
// image on keeps of it, with no copy of a palette it does not look at.
inline ImageInfo withoutEntries(const ImageInfo &info) {
  ImageInfo kept;
  kept.form = info.form;
  kept.width = info.width;
  kept.height = info.height;
  kept.paletteCount = info.paletteCount;
  kept.maxValue = info.maxValue;
  kept.alpha = info.alpha;
  kept.sampleBytes = info.sampleBytes;
  kept.greys = info.greys;
  kept.keyed = info.keyed;
  kept.key = info.key;
  kept.keyIndex = info.keyIndex;
  return kept;
}

// What a sink needs of a reader, asked once before it begins.
struct Needs {
  // Only every n-th row, from the first: a reader that can pass over rows
  // (a bitmap read where its rows lie) gives those and says how many it
  // passed over; any other gives every row.
  uint64_t rowStep = 1;
  // Runs of 1-, 2- or 4-bit indices as a row stores them, where a reader
  // has them so; else each index a byte.
  bool packed = false;
  // A sink that gives each index's own colour (palette pixels drawn on a
  // checkerboard) finds an index beyond the palette at the first such
  // pixel of a row; any other at the largest index of the row. A reader
  // that refuses such an index names the one the sink would find.
  bool firstBeyondPalette = false;
};

// A run of pixel values: `count` values of a byte each (palette indices,
// or red, green, blue (and alpha) for each pixel, a pixel's values perhaps
// in two runs; of an image of two bytes a value, `count` bytes), or `count` indices of `bits` (1, 2 or 4) bits packed from the high
// bits of the first byte, for a sink that takes them. `passed` rows came
// before it that the reader passed over (none, unless a sink asked for
// fewer rows); a run may give no values, only that.
struct Run {
  const unsigned char *data = nullptr;
  size_t count = 0;
  int bits = 8;
  uint64_t passed = 0;
};

class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual Needs needs(const ImageInfo &) { return Needs(); }
  virtual void begin(const ImageInfo &info) = 0;
  virtual void values(const Run &run) = 0;
  // Every pixel has been given.
  virtual void end() = 0;
};

// A sink that writes: it tells what came of the writing once it is given
// all it gets (the whole image, or as much as a reader gave before it
// stopped).
class ImageWriter : public ImageSink {
 public:
  virtual Result finish() = 0;
};

// A whole image: what it is, and every pixel value, top row first.
struct Image {
  ImageInfo info;
  Buffer pixels;
};

// Gives `image` to `sink`, whole: begin, its values, end.
void giveImage(const Image &image, ImageSink &sink);
// Gives `count` values to `sink` as one run of a byte each, after `passed`
// rows the reader passed over.
inline void giveValues(ImageSink &sink, const unsigned char *values, size_t count, uint64_t passed = 0) {
  Run run;
  run.data = values;
  run.count = count;
  run.passed = passed;
  sink.values(run);
}
// Gives a reader's rows, a row at a time, to a sink that may need only
// every Needs::rowStep-th of them: the rows between are passed over, and
// told with the next row given (Run::passed) or at the end.
class RowsGiven {
 public:
  // The rows `needs` asks for.
  void need(const Needs &needs) { step_ = needs.rowStep == 0 ? 1 : needs.rowStep; }
  // Gives row `y`'s `count` values to `sink`, where it needs that row.
  void row(ImageSink &sink, const unsigned char *values, size_t count, uint64_t y) {
    if (y % step_ != 0) {
      ++passed_;
      return;
    }
    giveValues(sink, values, count, passed_);
    passed_ = 0;
  }
  // The rows passed over since the last given, then the end.
  void end(ImageSink &sink);

 private:
  uint64_t step_ = 1;
  uint64_t passed_ = 0;
};
// Gives an image of `height` rows of `rowBytes` values each, held whole
// in `pixels` top row first, to `sink`: its needs asked, begin, the rows
// it needs, end.
void giveRows(ImageSink &sink, const ImageInfo &info, const unsigned char *pixels, size_t rowBytes,
              uint64_t height);
// Gives `pixels` indices of `bits` bits, packed as a row stores them, to
// `sink`: packed, where the sink takes them so, else a byte each.
void givePacked(ImageSink &sink, bool packed, int bits, const unsigned char *stored, size_t pixels);

// Unpacks `pixels` values of `bits` (1, 2 or 4) bits, packed from the high
// bits of `stored`'s first byte, one byte each.
void unpackBits(int bits, const unsigned char *stored, size_t pixels, unsigned char *values);

#endif
