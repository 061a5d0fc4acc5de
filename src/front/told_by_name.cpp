// The kinds of image that are told by name and read by none: their first
// bytes, and how to make a PNG of each, for the refusal that names them.
#include <cstring>

#include "front/formats.h"

namespace {

// Little-endian "II" and 42 (or 43, BigTIFF), or big-endian "MM".
bool recognisesTiff(const unsigned char *first, size_t count) {
  if (count < 4) return false;
  const bool little =
      first[0] == 'I' && first[1] == 'I' && (first[2] == 42 || first[2] == 43) && first[3] == 0;
  const bool big = first[0] == 'M' && first[1] == 'M' && first[2] == 0 && (first[3] == 42 || first[3] == 43);
  return little || big;
}
// An icon or a cursor: reserved 0, type 1 or 2, and at least one image.
bool recognisesIco(const unsigned char *first, size_t count) {
  return count >= 6 && first[0] == 0 && first[1] == 0 && (first[2] == 1 || first[2] == 2) && first[3] == 0 &&
         (first[4] != 0 || first[5] != 0);
}
// An SVG file: "<svg", or an XML declaration or a doctype that the svg
// element follows within the first bytes.
bool recognisesSvg(const unsigned char *first, size_t count) {
  size_t at = startsWith(first, count, "\xEF\xBB\xBF") ? 3 : 0;
  while (at < count && (first[at] == ' ' || first[at] == '\t' || first[at] == '\r' || first[at] == '\n'))
    ++at;
  if (startsWith(first, count, "<svg", at)) return true;
  if (!startsWith(first, count, "<?xml", at) && !startsWith(first, count, "<!DOCTYPE svg", at)) return false;
  for (size_t i = at; i + 4 <= count; ++i) {
    if (std::memcmp(first + i, "<svg", 4) == 0) return true;
  }
  return false;
}

}  // namespace

#define MKQEL_TOLD_BY_NAME(variable, name, recognises, toPng)                                      \
  const InputFormat variable {                                                                     \
    name, always, nullptr, 0, recognises, nullptr, nullptr, nullptr, true, toPng, nullptr, nullptr \
  }
MKQEL_TOLD_BY_NAME(kTiffInput, "TIFF", recognisesTiff,
                   "of its first page with ImageMagick: convert 'IN.tif[0]' OUT.png");
MKQEL_TOLD_BY_NAME(kIcoInput, "ICO", recognisesIco,
                   "of the image of the size you want with icoutils: icotool -x -w 48 IN.ico");
MKQEL_TOLD_BY_NAME(kSvgInput, "SVG", recognisesSvg,
                   "at the size you want with librsvg: rsvg-convert -w 48 IN.svg -o OUT.png");
#undef MKQEL_TOLD_BY_NAME
