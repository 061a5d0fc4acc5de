// The JPEG room's entries in the tables of formats: JPEG read, screened,
// explained and glanced at through libjpeg, or, in a build without it,
// the stand-ins (absent.cpp) that say so.
#include "front/formats.h"
#include "jpeg/explain.h"
#include "jpeg/markers.h"
#include "jpeg/reader.h"

namespace {

// A JPEG holds no palette.
using Jpeg = OwnOptions<JpegReadOptions, limitOf<JpegReadOptions>>;

// As viewers show it: turned as its orientation says.
Glance glanceJpeg(const ByteSource &in) {
  const JpegLayout layout = jpegLayoutOf(in);
  Glance g;
  g.width = layout.shownWidth();
  g.height = layout.shownHeight();
  return g;
}

// A pipe of a JPEG ends with its EOI marker, or where its markers stop
// being markers. The walk's states: 0 a marker, 1 a scan's data.
void reachJpeg(const unsigned char *held, size_t count, const ReadOptions &, Reach *walk) {
  uint64_t &at = walk->at;
  if (at == 0) at = 2;  // SOI
  while (at + 1 < count) {
    if (walk->state == 1) {
      // A 0xFF in a scan's data is a stuffed 0, a restart marker, a fill
      // byte, or the next marker.
      if (held[at] != 0xFF) {
        ++at;
        continue;
      }
      const unsigned char next = held[at + 1];
      if (next == 0 || (next >= 0xD0 && next <= 0xD7)) {
        at += 2;
      } else if (next == 0xFF) {
        ++at;
      } else {
        walk->state = 0;
      }
      continue;
    }
    if (held[at] != 0xFF) {
      walk->ends = true;
      return;
    }
    const unsigned char marker = held[at + 1];
    if (marker == 0xFF) {
      ++at;
    } else if (marker == 0xD9) {
      at += 2;
      walk->ends = true;
      return;
    } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
    } else {
      if (at + 4 > count) return;
      at += 2 + (uint64_t{held[at + 2]} << 8 | held[at + 3]);
      if (marker == 0xDA) walk->state = 1;
    }
  }
}

}  // namespace

const InputFormat kJpegInput{"JPEG", jpegSupported, kNoJpegSupport, kImageJobs, jpegSignature, Jpeg::reader<readJpeg>,
                             Jpeg::explainer<explainJpeg>, glanceJpeg, true, nullptr, Jpeg::noPalette<readJpeg>,
                             Jpeg::screener<screenJpeg>, false, ".jpg .jpeg .jpe .jfif", reachJpeg};
