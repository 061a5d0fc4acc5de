// The kinds of image that are told by name and read by none: their first
// bytes, and how to make a PNG of each, for the refusal that names them.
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

}  // namespace

#define MKQEL_TOLD_BY_NAME(variable, name, recognises, toPng, extensions)                                       \
  const InputFormat variable {                                                                                 \
    name, always, nullptr, 0, recognises, nullptr, nullptr, nullptr, true, toPng, nullptr, nullptr, false, \
        extensions                                                                                             \
  }
MKQEL_TOLD_BY_NAME(kTiffInput, "TIFF", recognisesTiff,
                   "of its first page with ImageMagick: convert 'IN.tif[0]' OUT.png", ".tif .tiff");
MKQEL_TOLD_BY_NAME(kIcoInput, "ICO", recognisesIco,
                   "of the image of the size you want with icoutils: icotool -x -w 48 IN.ico", ".ico .cur");
#undef MKQEL_TOLD_BY_NAME
