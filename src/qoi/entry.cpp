// The QOI room's entries in the tables of formats: QOI read, screened,
// explained and glanced at through libqoi, or, in a build without it, the
// stand-ins (absent.cpp) that say so.
#include "front/formats.h"
#include "qoi/explain.h"
#include "qoi/format.h"
#include "qoi/reader.h"

namespace {

bool recognisesQoi(const unsigned char *first, size_t count) { return startsWith(first, count, "qoif"); }

// What the QOI reader takes of the reading options.
QoiReadOptions qoiOptionsOf(const ReadOptions &options) {
  QoiReadOptions qoi;
  qoi.maxPixels = options.maxPixels;
  return qoi;
}

Result readQoiFile(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
  return readQoi(in, sink, qoiOptionsOf(options));
}

Result screenQoiFile(const unsigned char *first, size_t count, const ReadOptions &options) {
  return screenQoi(first, count, qoiOptionsOf(options));
}

Explanation explainQoiFile(ByteSource &in, const std::string &file, const ReadOptions &options,
                           const CompositeOptions &composite) {
  return explainQoi(in, file, qoiOptionsOf(options), composite);
}

// A QOI image has no palette: a file that reads has none to give.
Result qoiPalette(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readQoi(in, &caught, qoiOptionsOf(options));
  return caughtPalette(read, caught, false, entries);
}

Glance glanceQoi(const ByteSource &in) {
  unsigned char first[kQoiHeaderBytes];
  const QoiHeader h = qoiHeaderOf(first, in.first(first, sizeof first));
  Glance g;
  g.width = h.width;
  g.height = h.height;
  g.seeThrough = h.channels == 4;
  return g;
}

}  // namespace

const InputFormat kQoiInput{"QOI",         qoiSupported, kNoQoiSupport,  kImageJobs,
                            recognisesQoi, readQoiFile,  explainQoiFile, glanceQoi,
                            true,          nullptr,      qoiPalette,     screenQoiFile};
