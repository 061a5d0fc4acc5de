// The SVG room's entries in the tables of formats: an SVG told by its
// text, drawn through librsvg at the size asked, explained and glanced
// at; or, in a build without librsvg, the stand-ins (absent.cpp) that
// say so.
#include "front/formats.h"
#include "svg/explain.h"
#include "svg/reader.h"
#include "svg/text.h"

namespace {

bool recognisesSvg(const unsigned char *first, size_t count) { return sniffSvg(first, count); }

SvgReadOptions svgOptionsOf(const ReadOptions &options) {
  SvgReadOptions svg;
  svg.maxPixels = options.maxPixels;
  svg.size = options.size;
  return svg;
}

Result readSvgFile(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
  return readSvg(in, sink, svgOptionsOf(options));
}

Explanation explainSvgFile(ByteSource &in, const std::string &file, const ReadOptions &options,
                           const CompositeOptions &composite) {
  return explainSvg(in, file, svgOptionsOf(options), composite);
}

// Its own size; any pixel may not be opaque, since what it leaves undrawn
// is transparent.
Glance glanceSvg(const ByteSource &in) {
  Glance g;
  svgOwnSize(in, &g.width, &g.height);
  g.seeThrough = true;
  return g;
}

// A drawing holds no palette: read through, for what it refuses.
Result svgPalette(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  return caughtPalette(readSvg(in, &caught, svgOptionsOf(options)), caught, false, entries);
}

}  // namespace

const InputFormat kSvgInput{"SVG",       svgSupported,   kNoSvgSupport, kImageJobs, recognisesSvg,
                            readSvgFile, explainSvgFile, glanceSvg,     true,       nullptr,
                            svgPalette,  nullptr};
