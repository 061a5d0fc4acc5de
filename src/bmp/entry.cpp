// The BMP room's entries in the tables of formats: the bitmap as qeltool
// reads it (the strict rules), explains it, takes its palette, and
// writes one.
#include "bmp/explain.h"
#include "bmp/reader.h"
#include "bmp/writer.h"
#include "front/formats.h"

namespace {

bool recognisesBmp(const unsigned char *first, size_t count) {
  return count >= 2 && first[0] == 'B' && first[1] == 'M';
}

// qeltool reads a bitmap under the strict rules.
Result readBmpFile(ByteSource &in, ImageSink *sink, const ReadOptions &) {
  BmpReadOptions strict;
  strict.strict = true;
  return readBmp(in, sink, strict);
}

Explanation explainBmpFile(ByteSource &in, const std::string &file, const ReadOptions &,
                           const CompositeOptions &) {
  return explainBmp(in, file);
}

// A bitmap is told by its first two bytes, "BM": what does not begin so
// is refused as the reader refuses it, from those bytes alone.
Result screenBmp(const unsigned char *first, size_t count, const ReadOptions &options) {
  if (count < 2 || recognisesBmp(first, count)) return Result::done();
  ByteSource head(first, 2);
  return readBmpFile(head, nullptr, options);
}

// A bitmap's palette is read by the old rules, which take any count: one
// of more than 256 is then told as such.
Result bmpPalette(ByteSource &in, const ReadOptions &, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readBmp(in, &caught, BmpReadOptions());
  return caughtPalette(read, caught, true, entries);
}

}  // namespace

const InputFormat kBmpInput{"BMP",          always,         nullptr, kImageJobs, recognisesBmp,
                            readBmpFile,    explainBmpFile, nullptr, true,       nullptr,
                            bmpPalette,     screenBmp,      false,   ".bmp .dib"};
const OutputFormat kBmpOutput{"BMP", always, nullptr, true, true, writerOn<BmpWriter>};
