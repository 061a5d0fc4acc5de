// The colour reduction as one step between a reader and a writer: the
// image held as the reader gives it, then given to the writer at its end
// in the indexed form that --colours, --palette and --dither ask for. An
// image that keeps its own palette goes straight through, as it is read.
#ifndef MKQEL_FRONT_COLOURS_H
#define MKQEL_FRONT_COLOURS_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/buffer.h"
#include "front/front.h"
#include "image/image.h"

// Done, or a usage error (about the request) for colour options that
// cannot be: a count outside 2 to 256, a palette of no entries or more
// than 256, or more than the count, dithering with nothing to dither to;
// with a key, a palette given that holds no entry of the key's colour, or
// none of another.
Result checkColourOptions(const ColourOptions &options, const KeyColour &key = KeyColour());

// What the colour options make of an image.
enum class ColourOutcome {
  Kept,     // its own palette, as it is
  Exact,    // its own colours as the palette, in the order of first use
  Reduced,  // reduced to at most the count
  Mapped,   // every pixel to its nearest entry of the palette given
};

// An image sink that holds the image (a byte each value) unless it keeps
// its own palette, and at the end makes the indexed form and gives it to
// `writer`. Without a writer it only tells what it would do (explain).
class ColourStep : public ImageWriter {
 public:
  ColourStep(const ColourOptions &options, std::unique_ptr<ImageWriter> writer);

  // Once ended: what it did, and the image's distinct colours (counted
  // only without a writer, or where it had to know).
  ColourOutcome outcome() const { return outcome_; }
  uint64_t distinctColours() const { return distinct_; }
  bool ended() const { return ended_; }
  // The palette count of the image as it was read.
  int32_t paletteCount() const { return info_.paletteCount; }
  // Whether the image came keyed (--key), and the key's entry in what it
  // gives: 0, or its index in the palette given.
  bool keyed() const { return info_.keyed; }
  unsigned keyIndex() const { return keyIndex_; }
  Rgb keyColour() const { return info_.key; }

  // As a sink.
  Needs needs(const ImageInfo &info) override;
  void begin(const ImageInfo &info) override;
  void values(const Run &run) override;
  void end() override;
  Result finish() override;

 private:
  bool keeps(const ImageInfo &info) const;
  void giveIndexed(const std::vector<PaletteEntry> &palette, const unsigned char *indices, size_t pixels);
  void fromIndexed();
  void fromDirect();

  const ColourOptions &options_;
  std::unique_ptr<ImageWriter> writer_;
  bool passing_ = false;
  bool ended_ = false;
  ImageInfo info_;
  Buffer pixels_;
  size_t held_ = 0;
  ColourOutcome outcome_ = ColourOutcome::Kept;
  uint64_t distinct_ = 0;
  unsigned keyIndex_ = 0;
};

// What explain says of the colours of an image that converts.
std::string colourLines(const ColourOptions &options, const ColourStep &step, const Background &background);

#endif
