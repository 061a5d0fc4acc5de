// What a PNG file is, from its chunks and from a reading of its image.
#include "png/explain.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "front/explain_reading.h"
#include "png/data_end.h"
#include "png/format.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

std::string plural(uint64_t n, const char *one, const char *many) { return counted(n, one, many); }

// A tRNS chunk is reported only for colour types 0, 2 and 3. Types 4 and 6 carry alpha in their
// samples and are described by that alone.
std::string pixelsLine(const PngLayout &l) {
  const char *name = pngColourTypeName(l.colourType);
  std::string line = "pixels: colour type " + number(static_cast<unsigned>(l.colourType));
  // An unknown colour type has no name, and a null pointer must not reach std::string, so such a
  // type shows its number alone.
  if (name != nullptr) line += std::string(" (") + name + ")";
  line += ", " + number(static_cast<unsigned>(l.bitDepth)) +
          (l.colourType == 3 ? " bits per index"
           : l.bitDepth == 1 ? " bit per sample"
                             : " bits per sample");
  // PLTE holds three bytes per entry: a length of 768 gives 256 entries. The division drops an
  // incomplete last entry.
  const uint32_t entries = l.plte.length / 3;
  const bool hasTrns = l.trns.count > 0;
  if (l.colourType == 3) {
    line += ", a palette of " + plural(entries, "entry", "entries") + " (PLTE)";
    // Kept whole, as a BMP's palette is; libpng and some viewers keep only
    // the entries the depth indexes.
    if (l.bitDepth < 8 && entries > (1u << l.bitDepth) && entries <= 256) {
      // With 4 bits per index and 20 entries, 20 is more than 1 << 4, so the line says that others
      // may keep 16. Above 256 entries this remark is left out.
      line += ", more than " + plural(static_cast<unsigned>(l.bitDepth), "bit indexes", "bits index") +
              ": all are kept, though other programs may keep " + number(1u << l.bitDepth);
    }
    if (hasTrns) {
      // For a palette, tRNS holds one alpha byte per entry, so the chunk's length is the number of
      // entries covered.
      line += l.trns.length == 1 ? ", an alpha for its first entry (tRNS)"
                                 : ", alphas for its first " + number(l.trns.length) + " entries (tRNS)";
    }
  } else if (hasTrns && (l.colourType == 0 || l.colourType == 2)) {
    line += std::string(", one ") + (l.colourType == 0 ? "grey" : "colour") + " that is transparent (tRNS)";
  } else if (l.colourType == 4 || l.colourType == 6) {
    line += ", and an alpha sample for each pixel";
  }
  return line;
}

}  // namespace

const char kNoPngSupport[] = MKQEL_BUILT_WITHOUT("PNG support", "libpng", "libpng-dev");

Explanation explainPng(ByteSource &in, const std::string &file, const PngReadOptions &options,
                       const CompositeOptions &composite) {
  const PngLayout l = pngLayoutOf(in);
  std::string text = fileLine(file, l.bytes);
  unsigned char first[8] = {0};
  const bool good = pngSignatureOf(first, in.first(first, sizeof first)) == PngSignature::Good;
  if (!good) {
    char bytes[40];
    snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X %02X %02X %02X %02X", first[0], first[1], first[2],
             first[3], first[4], first[5], first[6], first[7]);
    text += std::string("header: a damaged PNG signature: ") + bytes + ", not 89 50 4E 47 0D 0A 1A 0A\n";
  } else if (!l.hasHeader && !l.headerLater) {
    text += l.bytes < 33 ? "header: PNG, but the file ends before its IHDR chunk does\n"
                         : "header: PNG, with no IHDR chunk of 13 bytes first\n";
  } else {
    if (l.hasHeader) {
      text += "header: PNG\n";
    } else {
      // IHDR comes first in a PNG; a reader may still pass over what comes
      // before it.
      std::string chunks;
      for (size_t i = 0; i < l.beforeHeader.size() && i < 8; ++i) chunks += (i > 0 ? ", " : "") + l.beforeHeader[i];
      if (l.beforeHeader.size() > 8) chunks += ", ...";
      text += "header: PNG, its IHDR chunk after " + plural(l.beforeHeader.size(), "other chunk", "other chunks") +
              " (" + chunks + ")\n";
    }
    text += "size: " + number(l.width) + " x " + number(l.height) + " pixels, " +
            (l.interlace == 0   ? "not interlaced"
             : l.interlace == 1 ? "interlaced (Adam7)"
                                : "interlace method " + number(static_cast<unsigned>(l.interlace))) +
            "\n";
    text += pixelsLine(l) + "\n";
  }
  if (!l.ancillary.empty()) {
    text += "other chunks: ";
    for (size_t i = 0; i < l.ancillary.size(); ++i) text += (i > 0 ? ", " : "") + l.ancillary[i];
    text += " (they change nothing: the samples are taken as stored)\n";
  }
  if (l.animated) text += "animation: an animated PNG (acTL): its first frame, the IDAT image, is read\n";

  // One reading, with no background, for the pixels that are not opaque;
  // one more with the background asked for, for its verdict.
  const Reading reading = [&](ImageSink *sink) { return readPng(in, sink, options); };
  const Composited plain(reading, CompositeOptions());
  const Result &r = plain.read;
  if (r.kind == Result::Kind::Unsupported) return unreadableHereExplanation(text, r, "png");
  const PngFacts &o = *pngFactsOf(r);
  if (o.allRead) {
    const uint64_t pixels = uint64_t{o.width} * o.height;
    const uint64_t notOpaque = plain.stage.notOpaque();
    text += "transparency: " + opacityText(notOpaque, pixels) + "\n";
  }
  // What the reading passed over that changes nothing, so that nothing
  // convert takes in silence goes unsaid here; and, from a second look at
  // the image data, what libpng reads through without a word.
  std::vector<std::string> passedOver = o.passedOver;
  if (o.allRead && pngDataAfterItsEnd(in, l)) {
    passedOver.insert(passedOver.begin() + (l.headerLater ? 1 : 0), "IDAT chunks after the end of its image data");
  }
  for (const std::string &what : passedOver) text += "passed over: " + what + "\n";
  return verdictsExplanation(text, convertCommand(), plain, reading, composite);
}
