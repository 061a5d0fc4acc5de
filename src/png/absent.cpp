// The PNG reader and writer of a qeltool built without libpng: each says
// so, and reads and writes nothing.
#include "png/data_end.h"
#include "png/reader.h"
#include "png/writer.h"

bool pngSupported() { return false; }

namespace {

Result unsupported(Result::About about) {
  return Result::unsupported(kNoPngSupport, about);
}

}  // namespace

Result readPng(ByteSource &, ImageSink *, const PngReadOptions &) {
  return unsupported(Result::About::Input);
}

Result screenPng(const unsigned char *, size_t, const PngReadOptions &) { return Result::done(); }

bool pngDataAfterItsEnd(ByteSource &, const PngLayout &) { return false; }

const PngFacts *pngFactsOf(const Result &result) {
  return dynamic_cast<const PngFacts *>(result.facts.get());
}

struct PngWriter::State {};

PngWriter::PngWriter(Destination &) : state_(new State) {}
PngWriter::~PngWriter() = default;
void PngWriter::begin(const ImageInfo &) {}
void PngWriter::values(const Run &) {}
void PngWriter::end() {}
Result PngWriter::finish() { return unsupported(Result::About::Output); }
void PngWriter::putRow() {}
