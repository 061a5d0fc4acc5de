// The library's front: one call per job, for the commands, the tests, the
// benchmarks and any other front end. Each takes a byte source, the
// options of its job and a destination, and returns one result; none
// prints, and no exception leaves it. Bytes in memory and a destination in
// memory do for a caller with no file and no process around it:
//
//   ByteSource in(data, size);
//   MemoryDestination out;
//   ConvertOptions options;
//   options.name = "logo";
//   const Result done = convert(in, options, out);  // out.bytes(): the text
//
// A failure says whom it is about (the input, the output, or what was
// asked) and describe() says why; a refusal leaves no part of the output
// where the destination puts it.
#ifndef MKQEL_FRONT_FRONT_H
#define MKQEL_FRONT_FRONT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/explanation.h"
#include "common/limits.h"
#include "common/result.h"
#include "common/text.h"
#include "image/colour.h"
#include "image/picture.h"
#include "image/resize.h"
#include "io/destination.h"
#include "io/source.h"
#include "qel/manifest.h"
#include "terminal/writer.h"

// Where the pixels that are not opaque go: on `background` when given.
struct Background {
  bool given = false;
  Rgb colour;
};

// The transparency key (--key), where given: each pixel below half alpha
// becomes `colour`, every other is made opaque (on the background, where
// one is given), and an opaque pixel of exactly that colour is moved beside
// it (image/compositing.h); in the indexed form the key is entry 0, or its
// entry of the palette given, which must hold it. An image with no pixel
// below half alpha is written as with no key.
struct KeyColour {
  bool given = false;
  Rgb colour;
};

// The indexed form made from any image, for convert, explain and show
// (--colours, --dither, --palette); with none of them, every image is
// written in its own form, as it is.
//  - `colours` (2 to 256): an image with a palette of at most that many
//    entries keeps it exactly; any other with at most that many distinct
//    colours (after the background) gets them as its palette, in the order
//    the pixels first use them (rows top first, each left to right), no
//    pixel changed; any other is reduced to at most that many.
//  - `palette` (1 to 256 entries, from readPalette()): every pixel to its
//    nearest entry, and the palette written as it is given, count and
//    order; with `colours` too, it may have no more entries than that.
//  - `dither`: Floyd-Steinberg error diffusion where pixels change; it
//    needs `colours` or `palette`.
struct ColourOptions {
  std::optional<unsigned> colours;
  std::optional<std::vector<Rgb>> palette;
  std::string paletteName;  // what messages call the palette (its file)
  bool dither = false;

  bool any() const { return colours || palette || dither; }
};

// What every job that reads an image takes, as one set: where pixels that
// are not opaque go, the most pixels a PNG may have (a larger one is
// refused from its header), and the colour options.
struct ReadingOptions {
  Background background;
  KeyColour key;
  uint64_t maxPixels = kPngPixelsDefault;
  ColourOptions reduction;
  // The frame of an animation (--frame N, 0 the first), the box the image
  // is scaled to fit (--size), and the filter that scales it (--filter).
  uint32_t frame = 0;
  FitBox size;
  ResizeFilter filter = ResizeFilter::Mitchell;
};

// convert: an image (BMP or PNG) into icon source text whose identifiers
// begin with `name`; for a BMP the text mkqel writes, for a PNG the text of
// the BMP of the same pixels and palette. With `makeName`, the name is
// made from the file name `nameFrom` (OUT's, or IN's) by the name rule
// (qel/names.h), `prefix` first; else `name` is used as given. A `constant` array is const unsigned char,
// and nothing else changes. A regular file already at the destination
// that holds an image is refused, and left as it is.
struct ConvertOptions {
  std::string name;
  bool makeName = false;
  std::string nameFrom;
  std::string prefix;
  bool constant = false;
  ReadingOptions reading;
};
// What was converted, for a manifest: `made` is filled on success.
Result convert(ByteSource &in, const ConvertOptions &options, Destination &out, ManifestIcon *made = nullptr);
// The icon name convert uses for `options`: the name, or the one made.
std::string iconNameOf(const ConvertOptions &options);
// The file name part of `path` less its extension, as names are made of.
std::string stemOf(const std::string &path);
// Whether `prefix` can start made names (letters, digits, underscores).
bool takesPrefix(const std::string &prefix);

// A manifest's texts (qel/manifest.h), and one text put at a destination
// by the same rule as an icon source: never over an image.
Result manifest(const std::string &name, const std::vector<ManifestIcon> &icons, bool constant,
                ManifestTexts *texts);
Result writeText(const std::string &text, Destination &out);
// The first step of writeText(), for a caller that writes and commits a
// text later: refused where an image is, else `out` opened for a text.
Result openForText(Destination &out);

// explain: what the file is, called `file` in the text, and what each
// command makes of it (with the background given); with the colour
// options, also how many distinct colours it has and what they would do.
struct ExplainOptions {
  std::string file;
  ReadingOptions reading;
};
Result explain(ByteSource &in, const ExplainOptions &options, Explanation *explanation);

// unpack: an icon source into the image it came from, as a BMP, or as a
// PNG for an output named ".png" in any case (`outName`, or the name of a
// destination by name). An output named with any other extension than
// ".bmp" (in any case) is refused.
struct UnpackOptions {
  std::string outName;
};
Result unpack(ByteSource &in, const UnpackOptions &options, Destination &out);

// show: an image or an icon source drawn for a terminal; a PNG's pixels
// that are not opaque on a checkerboard, or on the background.
struct ShowOptions {
  TerminalOptions terminal;
  ReadingOptions reading;
};
Result show(ByteSource &in, const ShowOptions &options, Destination &out);

// picture: the pixels of what show draws (an image convert takes, or an
// icon source), each as red, green, blue and alpha, for a screen: a PNG's
// pixels that are not opaque on the background, or, with none given, on a
// checkerboard of squares `checkerSquare` pixels wide (0: an eighth of
// the width, at least 1). What convert embeds, where convert takes the
// image; with the colour options, the indexed form they make, as show
// draws it.
struct PictureOptions {
  ReadingOptions reading;
  uint32_t checkerSquare = 0;
};
Result picture(ByteSource &in, const PictureOptions &options, Picture *picture);

// A fixed palette for ColourOptions::palette, from an indexed PNG, a BMP
// with a palette, or an icon source of the indexed form, called `file` in
// what it says: a usage error (about the request) for a file with no
// palette, or with more than 256 entries. A PNG of more than `maxPixels`
// pixels is refused from its header.
Result readPalette(ByteSource &in, const std::string &file, std::vector<Rgb> *palette,
                   uint64_t maxPixels = kPngPixelsDefault);

// mkqel's conversion, by the old contract: a BMP read by the old rules,
// whatever it holds written as it is read. What came of the reading, and
// what came of the writing, apart: mkqel tells each.
struct LegacyResult {
  Result read;
  Result written;
};
LegacyResult convertAsMkqel(ByteSource &in, Destination &out, const std::string &name);
// The same over two open streams: 1 when the bitmap converted, else 0.
int bmp2qel(FILE *in, FILE *out, const char *name);

// The status a command ends with for `r`: 0 when it was done, 2 for what
// was asked wrongly (a usage error), else 1.
int statusOf(const Result &r);

// What this build reads and writes, for --version.
std::string buildFormats();

#endif
