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

}  // namespace

const InputFormat kJpegInput{"JPEG", jpegSupported, kNoJpegSupport, kImageJobs, jpegSignature, Jpeg::reader<readJpeg>,
                             Jpeg::explainer<explainJpeg>, glanceJpeg, true, nullptr, Jpeg::noPalette<readJpeg>,
                             Jpeg::screener<screenJpeg>, false, ".jpg .jpeg .jpe .jfif"};
