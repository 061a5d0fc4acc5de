// The PNG reader and writer of a qeltool built without libpng: each says
// so, and reads and writes nothing.
#include "png/reader.h"
#include "png/writer.h"

bool pngSupported() { return false; }

PngOutcome readPng(const PngInput &, ImageSink *, const PngReadOptions &) {
  PngOutcome o;
  o.kind = PngOutcome::Kind::Unsupported;
  o.reason = kNoPngSupport;
  return o;
}

std::string pngCannotHold(const ImageInfo &) { return kNoPngSupport; }

struct PngWriter::State {};

PngWriter::PngWriter(FILE *) : state_(new State) {}
PngWriter::~PngWriter() = default;
void PngWriter::begin(const ImageInfo &) { error_.what = kNoPngSupport; }
void PngWriter::values(const unsigned char *, size_t) {}
void PngWriter::end() {}
void PngWriter::putRow() {}

bool writePng(FILE *, const Image &, Error *err) {
  err->what = kNoPngSupport;
  return false;
}
