// The JPEG room's entries in the tables of formats: JPEG read, screened,
// explained and glanced at through libjpeg, or, in a build without it,
// the stand-ins (absent.cpp) that say so.
#include "front/formats.h"
#include "jpeg/explain.h"
#include "jpeg/markers.h"
#include "jpeg/reader.h"

namespace {

// What the JPEG reader takes of the reading options.
JpegReadOptions jpegOptionsOf(const ReadOptions &options) {
  JpegReadOptions jpeg;
  jpeg.maxPixels = options.maxPixels;
  return jpeg;
}

Result readJpegFile(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
  return readJpeg(in, sink, jpegOptionsOf(options));
}

Result screenJpegFile(const unsigned char *first, size_t count, const ReadOptions &options) {
  return screenJpeg(first, count, jpegOptionsOf(options));
}

Explanation explainJpegFile(ByteSource &in, const std::string &file, const ReadOptions &options,
                            const CompositeOptions &composite) {
  return explainJpeg(in, file, jpegOptionsOf(options), composite);
}

// A JPEG holds no palette (a grey one is given with a palette of its
// levels, which is none of the file's).
Result jpegPalette(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readJpeg(in, &caught, jpegOptionsOf(options));
  return caughtPalette(read, caught, false, entries);
}

// As viewers show it: turned as its orientation says.
Glance glanceJpeg(const ByteSource &in) {
  const JpegLayout layout = jpegLayoutOf(in);
  Glance g;
  g.width = layout.shownWidth();
  g.height = layout.shownHeight();
  return g;
}

}  // namespace

const InputFormat kJpegInput{"JPEG",       jpegSupported,   kNoJpegSupport, kImageJobs, jpegSignature,
                             readJpegFile, explainJpegFile, glanceJpeg,     true,       nullptr,
                             jpegPalette,  screenJpegFile};
