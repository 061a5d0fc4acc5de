// The QOI room's entries in the tables of formats: QOI read, screened,
// explained and glanced at through libqoi, or, in a build without it, the
// stand-ins (absent.cpp) that say so.
#include "front/formats.h"
#include "qoi/explain.h"
#include "qoi/format.h"
#include "qoi/reader.h"

namespace {

bool recognisesQoi(const unsigned char *first, size_t count) { return startsWith(first, count, "qoif"); }

// A QOI image has no palette.
using Qoi = OwnOptions<QoiReadOptions, limitOf<QoiReadOptions>>;

Glance glanceQoi(const ByteSource &in) {
  unsigned char first[kQoiHeaderBytes];
  const QoiHeader h = qoiHeaderOf(first, in.first(first, sizeof first));
  Glance g;
  g.width = h.width;
  g.height = h.height;
  g.seeThrough = h.channels == 4;
  return g;
}

// A pipe of a QOI file is read no further than the most its header's size
// of chunks can take (five bytes a pixel), with its end marker; one whose
// header is no QOI image's ends with its first bytes.
void reachQoi(const unsigned char *held, size_t count, const ReadOptions &, Reach *walk) {
  const QoiHeader h = qoiHeaderOf(held, count);
  walk->ends = true;
  walk->at = qoiHeaderFault(h).empty() ? qoiMostBytes(h.pixels()) : count;
}

}  // namespace

const InputFormat kQoiInput{"QOI", qoiSupported, kNoQoiSupport, kImageJobs, recognisesQoi, Qoi::reader<readQoi>,
                            Qoi::explainer<explainQoi>, glanceQoi, true, nullptr, Qoi::noPalette<readQoi>,
                            Qoi::screener<screenQoi>, false, ".qoi", reachQoi};
