// The conversion: reads and checks the headers, reads the palette, passes
// over any gap, decodes the pixel rows and has the emission write the text,
// in one forward pass over the input.
#include <memory>
#include <new>
#include <vector>

#include "bmp2qel.h"
#include "decoders.h"
#include "emit.h"

namespace {

// Larger palettes are refused: no real bitmap has one, and a hostile count
// would otherwise make the output gigabytes long.
constexpr int32_t kMaxPalette = 65536;
// Decoded pixels must take fewer bytes than this.
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 31;
constexpr int32_t kFileHeaderBytes = 14;

Outcome refused(const BmpHeader &h, Field field, int64_t found) {
  Outcome o;
  o.kind = Outcome::Kind::Refused;
  o.header = h;
  o.field = field;
  o.found = found;
  return o;
}

// The input ended or failed in `stage`; `needed` is where its last pixel
// row ends, as far as the headers tell.
Outcome ended(const Input &in, const BmpHeader &h, Stage stage, uint64_t needed) {
  Outcome o;
  o.kind = in.error() != 0 ? Outcome::Kind::ReadFailed : Outcome::Kind::Truncated;
  o.header = h;
  o.stage = stage;
  o.error = in.error();
  o.fileBytes = in.consumed();
  o.neededBytes = needed;
  return o;
}

// Reads the file header and the first 40 bytes of the info header, and
// stops at the first field that rules the bitmap out: a wrong signature,
// or an info header size other than 40 and 64.
bool rdHeader(Input &in, BmpHeader &h, Outcome &o) {
  const uint64_t headers = kFileHeaderBytes + 40;
  const int b = in.byte();
  const int m = in.byte();
  h.signature[0] = static_cast<unsigned char>(b);
  h.signature[1] = static_cast<unsigned char>(m);
  if (in.failed()) {
    o = ended(in, h, Stage::Headers, headers);
    return false;
  }
  if (b != 'B' || m != 'M') {
    o = refused(h, Field::Signature, b | m << 8);
    return false;
  }
  rdInt32(in);  // bfSize
  rdInt16(in);  // bfReserved1
  rdInt16(in);  // bfReserved2
  h.offBits = rdInt32(in);
  h.infoSize = rdInt32(in);
  if (in.failed()) {
    o = ended(in, h, Stage::Headers, headers);
    return false;
  }
  if (h.infoSize != 40 && h.infoSize != 64) {
    o = refused(h, Field::InfoSize, h.infoSize);
    return false;
  }
  h.width = rdInt32(in);
  h.height = rdInt32(in);
  h.planes = rdInt16(in);
  h.bitCount = rdInt16(in);
  h.compression = rdInt32(in);
  rdInt32(in);  // biSizeImage
  rdInt32(in);  // biXPelsPerMeter
  rdInt32(in);  // biYPelsPerMeter
  h.clrUsed = rdInt32(in);
  rdInt32(in);  // biClrImportant
  if (in.failed()) {
    o = ended(in, h, Stage::Headers, headers);
    return false;
  }
  return true;
}

// The first field of an accepted header that is not accepted, in the
// order they are checked.
bool accepted(const BmpHeader &h, Outcome &o) {
  const int32_t bits = h.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    o = refused(h, Field::BitCount, bits);
  } else if (h.planes != 1) {
    o = refused(h, Field::Planes, h.planes);
  } else if (h.compression != 0) {
    o = refused(h, Field::Compression, static_cast<uint32_t>(h.compression));
  } else if (h.width < 0) {
    o = refused(h, Field::Width, h.width);
  } else if (h.height == INT32_MIN) {
    o = refused(h, Field::Height, h.height);
  } else if (pixelBytes(h) >= kMaxPixelBytes) {
    o = refused(h, Field::PixelBytes, static_cast<int64_t>(pixelBytes(h)));
  } else if (isIndexed(h) && paletteCount(h) > kMaxPalette) {
    o = refused(h, Field::PaletteCount, paletteCount(h));
  } else {
    return true;
  }
  return false;
}

// Reads the palette's entries; one past the end of input reads as -1s.
std::vector<PaletteEntry> rdPalette(Input &in, int32_t count) {
  std::vector<PaletteEntry> entries;
  for (int32_t i = 0; i < count; ++i) {
    const int blue = in.byte();
    const int green = in.byte();
    const int red = in.byte();
    in.byte();  // reserved
    entries.push_back({red, green, blue});
  }
  return entries;
}

}  // namespace

bool isIndexed(const BmpHeader &h) { return h.bitCount != 24; }

int32_t paletteCount(const BmpHeader &h) {
  return h.clrUsed != 0 ? h.clrUsed : int32_t{1} << h.bitCount;
}

uint32_t imageRows(const BmpHeader &h) {
  return h.height < 0 ? 0u - static_cast<uint32_t>(h.height)
                      : static_cast<uint32_t>(h.height);
}

uint64_t storedRowBytes(const BmpHeader &h) {
  return (uint64_t{static_cast<uint32_t>(h.width)} * static_cast<uint32_t>(h.bitCount) + 31) /
         32 * 4;
}

uint64_t pixelRowBytes(const BmpHeader &h) {
  return uint64_t{static_cast<uint32_t>(h.width)} * (isIndexed(h) ? 1 : 3);
}

uint64_t pixelBytes(const BmpHeader &h) { return pixelRowBytes(h) * imageRows(h); }

Outcome convertBitmap(FILE *inFile, FILE *out, const char *name) {
  Input in(inFile);
  Outcome o;
  BmpHeader &h = o.header;
  if (!rdHeader(in, h, o) || !accepted(h, o)) return o;

  // What the pixel rows need: the headers, the palette, the gap the offset
  // leaves behind them, and every stored row.
  in.skip(static_cast<uint64_t>(h.infoSize - 40));  // the rest of the info header
  const int32_t count = isIndexed(h) ? paletteCount(h) : 0;
  const int32_t entries = count > 0 ? count : 0;
  const uint64_t beforeGap = kFileHeaderBytes + uint64_t(h.infoSize) + 4 * uint64_t(entries);
  // The skip count wraps at 32 bits; only a positive one skips anything.
  const auto gap = static_cast<int32_t>(static_cast<uint32_t>(h.offBits) -
                                        static_cast<uint32_t>(beforeGap));
  const uint64_t dataStart = beforeGap + (gap > 0 ? uint64_t(gap) : 0);
  const uint64_t needed = dataStart + storedRowBytes(h) * imageRows(h);

  emitHead(out, name, h);
  if (isIndexed(h)) {
    const std::vector<PaletteEntry> palette = rdPalette(in, entries);
    emitPalette(out, palette.data(), palette.size());
  }
  if (in.failed()) {
    const bool inHeader = in.consumed() < kFileHeaderBytes + uint64_t(h.infoSize);
    return ended(in, h, inHeader ? Stage::Headers : Stage::Palette, needed);
  }
  if (gap > 0) in.skip(uint64_t(gap));

  const uint64_t size = pixelBytes(h);
  // Zero-filled, so that pixels a failed decode did not reach are written as 0.
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[size]());
  if (!buf) {
    o.kind = Outcome::Kind::OutOfMemory;
    o.requested = size;
    return o;
  }
  const uint32_t rows = imageRows(h);
  const auto width = static_cast<uint32_t>(h.width);
  const int decoded = rdPixelRows(in, h.bitCount, buf.get(), width, rows,
                                  static_cast<uint32_t>(h.compression));
  emitPixelRows(out, buf.get(), pixelRowBytes(h), rows, h.height >= 0);
  emitClosing(out);
  if (decoded) return o;
  return ended(in, h, in.consumed() < dataStart ? Stage::Gap : Stage::PixelRows, needed);
}

int bmp2qel(FILE *in, FILE *out, const char *name) {
  return convertBitmap(in, out, name).converted() ? 1 : 0;
}
