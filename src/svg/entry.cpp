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

// Drawn at the size asked.
SvgReadOptions svgOptionsOf(const ReadOptions &options) {
  SvgReadOptions svg = limitOf<SvgReadOptions>(options);
  svg.size = options.size;
  return svg;
}

using Svg = OwnOptions<SvgReadOptions, svgOptionsOf>;

// Its own size; any pixel may not be opaque, since what it leaves undrawn
// is transparent.
Glance glanceSvg(const ByteSource &in) {
  Glance g;
  svgOwnSize(in, &g.width, &g.height);
  g.seeThrough = true;
  return g;
}

// A pipe of an SVG text is read to one byte past the longest the reader
// takes, which it then refuses as too long.
void reachSvg(const unsigned char *, size_t, const ReadOptions &, Reach *walk) { walk->most = kSvgBytesMost + 1; }

}  // namespace

// A drawing holds no palette: read through, for what it refuses.
const InputFormat kSvgInput{"SVG", svgSupported, kNoSvgSupport, kImageJobs, recognisesSvg, Svg::reader<readSvg>,
                            Svg::explainer<explainSvg>, glanceSvg, true, nullptr, Svg::noPalette<readSvg>, nullptr, false, ".svg", reachSvg};
