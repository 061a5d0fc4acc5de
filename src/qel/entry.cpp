// The icon source's entries in the tables of formats: read back for
// show, unpack and --palette, explained, and written by convert. What its
// first bytes tell is the table's (front/formats.cpp).
#include "front/explain_qel.h"
#include "front/formats.h"
#include "kernels/kernels.h"
#include "qel/reader.h"
#include "qel/writer.h"

namespace {

Result readIconSource(ByteSource &in, ImageSink *sink, const ReadOptions &) {
  if (sink != nullptr) return readQelInto(in, *sink);
  QelIcon icon;
  return readQel(in, &icon);
}

Result iconSourcePalette(ByteSource &in, const ReadOptions &, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readQelInto(in, caught);
  return caughtPalette(read, caught, true, entries);
}

std::unique_ptr<ImageWriter> iconSourceWriter(Destination &out, const WriteOptions &options) {
  return std::unique_ptr<ImageWriter>(new QelWriter(out, options.name, kernels(), options.constant));
}

// A pipe of an icon source is read to kIconSourceBytesPerValue bytes for
// each value its head calls for, past its first bytes: its text has no
// end that its head tells. One with no such head ends with its first
// bytes, which its reader refuses.
void reachIconSource(const unsigned char *held, size_t count, const ReadOptions &, Reach *walk) {
  if (walk->state == 0) {
    walk->state = 1;
    const uint64_t values = qelValuesCalledFor(held, count);
    walk->most = count + (values < UINT64_MAX / kIconSourceBytesPerValue - 1
                              ? values * kIconSourceBytesPerValue
                              : UINT64_MAX / 2);
    if (values == 0) {
      walk->ends = true;
      walk->at = count;
    }
  }
}

}  // namespace

const InputFormat kIconSourceInput{"icon source",
                                   always,
                                   nullptr,
                                   jobBit(Job::Show) | jobBit(Job::Unpack) | jobBit(Job::Explain) |
                                       jobBit(Job::Palette),
                                   recognisesIconSource,
                                   readIconSource,
                                   explainIconSource,
                                   nullptr,
                                   false,
                                   nullptr,
                                   iconSourcePalette,
                                   screenIconSource,
                                   false,
                                   nullptr,
                                   reachIconSource};
const OutputFormat kIconSourceOutput{"icon source", always, nullptr, false, true, iconSourceWriter};
