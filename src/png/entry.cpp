// The PNG room's entries in the tables of formats: PNG read, screened,
// explained, glanced at and written through libpng, or, in a build
// without it, the stand-ins (absent.cpp) that say so.
#include "front/formats.h"
#include "png/explain.h"
#include "png/format.h"
#include "png/reader.h"
#include "png/writer.h"

namespace {

// A PNG, or one with a damaged signature: it is refused as a damaged PNG.
bool recognisesPng(const unsigned char *first, size_t count) {
  return pngSignatureOf(first, count) != PngSignature::None;
}

using Png = OwnOptions<PngReadOptions, limitOf<PngReadOptions>>;

// A palette image's PLTE, as it is (a grey image is given with a palette
// of its levels, which is none of the file's).
Result pngPalette(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readPng(in, &caught, limitOf<PngReadOptions>(options));
  const PngFacts *facts = pngFactsOf(read);
  return caughtPalette(read, caught, facts != nullptr && facts->colourType == 3, entries);
}

Glance glancePng(const ByteSource &in) {
  const PngLayout layout = pngLayoutOf(in);
  Glance g;
  g.width = layout.width;
  g.height = layout.height;
  g.seeThrough = layout.trns.count > 0 || layout.colourType == 4 || layout.colourType == 6;
  return g;
}

// A pipe of a PNG ends with its IEND chunk, or where its chunks stop
// being chunks (a length past 2^31 - 1, a type of other than letters).
void reachPng(const unsigned char *held, size_t count, const ReadOptions &, Reach *walk) {
  if (walk->at == 0) walk->at = 8;  // the signature
  while (walk->at + 8 <= count) {
    const unsigned char *c = held + walk->at;
    const uint32_t length = uint32_t{c[0]} << 24 | uint32_t{c[1]} << 16 | uint32_t{c[2]} << 8 | c[3];
    bool letters = true;
    for (int i = 4; i < 8; ++i) letters = letters && ((c[i] | 0x20) >= 'a' && (c[i] | 0x20) <= 'z');
    if (length > 0x7fffffffu || !letters) {
      walk->ends = true;
      return;
    }
    const bool last = c[4] == 'I' && c[5] == 'E' && c[6] == 'N' && c[7] == 'D';
    walk->at += 12 + uint64_t{length};
    if (last) {
      walk->ends = true;
      return;
    }
  }
}

}  // namespace

const InputFormat kPngInput{"PNG", pngSupported, kNoPngSupport, kImageJobs, recognisesPng, Png::reader<readPng>,
                            Png::explainer<explainPng>, glancePng, true, nullptr, pngPalette,
                            Png::screener<screenPng>, false, ".png", reachPng};
const OutputFormat kPngOutput{"PNG", pngSupported, kNoPngSupport, true, true, writerOn<PngWriter>};
