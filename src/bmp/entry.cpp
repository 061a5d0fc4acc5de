// The BMP room's entries in the tables of formats: the bitmap as qeltool
// reads it (the strict rules), explains it, takes its palette, and
// writes one.
#include "bmp/explain.h"
#include "bmp/format.h"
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

// A pipe of a bitmap ends where its header puts the end of its last row;
// one whose header is none the reader takes ends with its first bytes.
void reachBmp(const unsigned char *held, size_t count, const ReadOptions &, Reach *walk) {
  walk->ends = true;
  walk->at = count;
  if (count < static_cast<size_t>(kHeaderBytes)) return;
  const auto field = [&](size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = bytes; i-- > 0;) v = v << 8 | held[at + i];
    return bytes == 2 ? static_cast<int32_t>(static_cast<int16_t>(v)) : static_cast<int32_t>(v);
  };
  BmpHeader h;
  h.offBits = field(10, 4);
  h.infoSize = field(14, 4);
  h.width = field(18, 4);
  h.height = field(22, 4);
  h.bitCount = field(28, 2);
  h.clrUsed = field(46, 4);
  const bool bits = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 24;
  if (!bits || (h.infoSize != 40 && h.infoSize != 64) || h.width < 0) return;
  walk->at = offsetsOf(h).end;
}

}  // namespace

const InputFormat kBmpInput{"BMP",          always,         nullptr, kImageJobs, recognisesBmp,
                            readBmpFile,    explainBmpFile, nullptr, true,       nullptr,
                            bmpPalette,     screenBmp,      false,   ".bmp .dib", reachBmp};
const OutputFormat kBmpOutput{"BMP", always, nullptr, true, true, writerOn<BmpWriter>};
