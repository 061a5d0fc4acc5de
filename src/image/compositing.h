// The compositing stage, between any reader and any writer: an image with
// alpha (image.h) given on with none. A pixel that is not opaque is put on
// a background colour, or, to be drawn, on a checkerboard; with neither,
// such pixels are counted and refuse the image. An image with no alpha
// goes straight through, as it is read.
//
//   given                      background               checkerboard     neither
//   indexed, entry alphas      each entry that is not   direct: each     indexed, as it is,
//                              opaque put on it         index's colour   refused for a pixel
//                                                       put on it        of such an entry
//   direct with alpha          put on it                put on it        refused for such a pixel
//   direct with alpha, greys   indexed greys where      put on it        indexed greys, refused
//                              every pixel is opaque,                    for such a pixel
//                              else put on it
//
// A component c of alpha a goes on b as (c x a + b x (255 - a) + 127) / 255
// (image/colour.h), of 8 bits; a 16-bit value v is first scaled to
// (v x 255 + 32767) / 65535, a pixel counting as not opaque by its 16-bit
// alpha. The checkerboard's squares are `checkerSquare` pixels wide,
// dark (66 66 66) where the square's column and row add up even, light
// (99 99 99) where they add up odd.
//
// With a key colour (--key), nothing is refused or drawn on a
// checkerboard: a pixel below half alpha (an alpha of 0 to 127 of 8 bits,
// 0 to 32767 of 16; 128 and 32768 are opaque's side) becomes the key, and
// every other is made opaque, its colour kept or, with a background, put
// on it. An opaque pixel that then has exactly the key's colour is moved
// beside it (besideKey(), image/colour.h), so that the key is the
// transparent pixels' alone. The image is held until its end: one with no
// pixel below half alpha is given on as it would be with no key (nothing
// moved, a grey one in the indexed form of greys), and one with any is
// given keyed (ImageInfo::keyed): of entry alphas, in the indexed form
// with the key at entry 0 and, after it, in their order, the entries not
// below half alpha; of alpha a pixel, in the direct form.
#ifndef MKQEL_IMAGE_COMPOSITING_H
#define MKQEL_IMAGE_COMPOSITING_H

#include <cstdint>
#include <memory>
#include <vector>

#include "common/buffer.h"
#include "common/result.h"
#include "image/colour.h"
#include "image/image.h"

struct CompositeOptions {
  // Where pixels that are not opaque go: on `background`, or, with
  // `checkerSquare` set and no background, on a checkerboard of squares
  // that many pixels wide.
  bool hasBackground = false;
  Rgb background;
  uint32_t checkerSquare = 0;
  // The key colour, where one is given (--key).
  bool hasKey = false;
  Rgb key;
};

// The refusal of an image of `count` pixels that are not opaque, with
// nothing to put them on: "3 pixels are not opaque" (code NotOpaque).
Result notOpaqueRefusal(uint64_t count);

class Compositing : public ImageWriter {
 public:
  // Gives on to `writer`; with none, only counts, and tells what it would
  // give (explain).
  Compositing(const CompositeOptions &options, std::unique_ptr<ImageWriter> writer);

  Needs needs(const ImageInfo &info) override;
  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override;
  // The refusal of pixels that are not opaque, where it refuses them;
  // else what the writer says.
  Result finish() override;

  // Once ended: the pixels that are not opaque (all of them, given or
  // not), and the image as it gives it on (or would, with no writer):
  // of an image with no alpha, passed through, all but its entries.
  uint64_t notOpaque() const { return notOpaque_; }
  bool ended() const { return ended_; }
  const ImageInfo &given() const { return mode_ == Mode::Through ? info_ : given_; }
  // With a key, once ended: the pixels below half alpha, which took the
  // key, and the opaque pixels of the key's colour moved beside it (none
  // where no pixel took the key).
  uint64_t keyed() const { return keyed_; }
  uint64_t moved() const { return keyed_ > 0 ? keyColoured_ : 0; }

 private:
  enum class Mode {
    Through,      // no alpha: as it is
    Indexed,      // entry alphas: the indices as they are
    Drawn,        // entry alphas: each index's colour put on the checkerboard
    Direct,       // alpha a pixel: put on the background or the checkerboard
    HeldGreys,    // greys: held, their form known at the end
    KeyedIndexed, // entry alphas, some below half, and a key: the indices held
    KeyedDirect,  // alpha a pixel and a key: the colours held
  };

  Mode plan(const ImageInfo &info, ImageInfo *given) const;
  bool pinned() const { return options_.hasBackground || options_.checkerSquare > 0 || options_.hasKey; }
  Rgb under(uint32_t x, uint32_t y) const;
  void row();
  void give(const unsigned char *data, size_t count);
  void giveHeld();
  void keyRow(const unsigned char *p);
  void endKeyed();
  void endWriter();
  void giveRowsHeld(const unsigned char *data, size_t rowBytes);

  CompositeOptions options_;
  std::unique_ptr<ImageWriter> writer_;
  Mode mode_ = Mode::Through;
  ImageInfo info_, given_;
  bool giving_ = false;
  bool ended_ = false;
  uint64_t notOpaque_ = 0;
  // The rows of the modes that work a row at a time: the row being filled,
  // its number, what it gives, and rows passed over to tell the writer of.
  std::vector<unsigned char> in_, out_;
  size_t filled_ = 0;
  uint32_t y_ = 0;
  uint64_t passed_ = 0;
  // HeldGreys: each pixel's grey and alpha, of 8 bits.
  Buffer greys_, alphas_;
  // A key's modes: what is held (an index or red, green and blue a
  // pixel), for KeyedIndexed each entry's part (below half alpha, of the
  // key's colour), for KeyedDirect which pixels have the key's colour
  // though opaque (made when one first has it), and the counts.
  Buffer held_;
  size_t heldAt_ = 0;
  bool entryKeyed_[256] = {};
  bool entryKeyColoured_[256] = {};
  std::vector<bool> keyColouredAt_;
  uint64_t keyed_ = 0, keyColoured_ = 0;
  // What this stage refuses of its own: pixels too many to give on as it
  // would.
  Result refusal_;
};

#endif
