// Reads and checks the BMP headers and palette, decodes the pixel rows and
// writes the icon source file in one forward pass over the input.
#include <cstdlib>
#include <memory>
#include <new>

#include "bmp2qel.h"
#include "emit.h"

namespace {

// Header fields are 32-bit two's-complement values whose arithmetic wraps.
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

bool streamFailed(FILE *in) { return ferror(in) || feof(in); }

// Values written per line: 20 pixel values, or 7 palette entries of 3.
constexpr int kLineLimit = 19;

void countValues(FILE *out, int &counter, int added) {
  counter += added;
  if (counter > kLineLimit) {
    fprintf(out, "\n");
    counter = 0;
  }
}

struct Header {
  int32_t offBits, infoSize, width, height;
  int32_t planes, bitCount, compression, clrUsed;
};

// Reads the 14-byte file header and the 40 first bytes of the info header.
// Returns false as soon as the signature or the info header size is wrong.
bool rdHeader(FILE *in, Header &h) {
  const int b = fgetc(in);
  const int m = fgetc(in);
  if (b != 'B' || m != 'M') return false;
  rdInt32(in);  // bfSize
  rdInt16(in);  // bfReserved1
  rdInt16(in);  // bfReserved2
  h.offBits = rdInt32(in);
  h.infoSize = rdInt32(in);
  if (h.infoSize != 40 && h.infoSize != 64) return false;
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
  return true;
}

bool indexed(const Header &h) { return h.bitCount != 24; }

// biClrUsed 0 means the full 2^bitCount entries. Negative counts read none.
int32_t paletteCount(const Header &h) {
  return h.clrUsed != 0 ? h.clrUsed : int32_t{1} << h.bitCount;
}

uint32_t rowCountOf(const Header &h) {
  return h.height < 0 ? 0u - static_cast<uint32_t>(h.height)
                      : static_cast<uint32_t>(h.height);
}

// Larger palettes than this are refused: no real bitmap has one, and a
// hostile count would otherwise make the output gigabytes long.
constexpr int32_t kMaxPalette = 65536;
// The pixel buffer must stay below 2^31 bytes.
constexpr uint64_t kMaxBuffer = uint64_t{1} << 31;

bool accepted(const Header &h) {
  const int32_t bits = h.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  if (h.planes != 1 || h.compression != 0) return false;
  // A negative height is a top-down bitmap, but -2^31 has no magnitude.
  if (h.width < 0 || h.height == INT32_MIN) return false;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(h.width)} *
                         rowCountOf(h) * (indexed(h) ? 1 : 3);
  if (bytes >= kMaxBuffer) return false;
  return !indexed(h) || paletteCount(h) <= kMaxPalette;
}

// Writes the head and, for palette bitmaps, the palette and the marker
// line. Returns the number of palette entries read.
int32_t writeHead(FILE *in, FILE *out, const char *name, const Header &h) {
  const int32_t height = static_cast<int32_t>(rowCountOf(h));
  fprintf(out, indexed(h) ? "//qel8\n" : "//qel24\n");
  fprintf(out, "#define %s_height %d\n", name, height);
  fprintf(out, "#define %s_width %d\n", name, h.width);
  if (!indexed(h)) {
    fprintf(out, "unsigned char %s[] = {\n", name);
    return 0;
  }
  const int32_t count = paletteCount(h);
  fprintf(out, "unsigned char %s_bits[] = {\n%d,\n", name, wrapAdd(count, -1));
  int counter = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A component past the end of input is written as fgetc's -1.
    const int blue = fgetc(in);
    const int green = fgetc(in);
    const int red = fgetc(in);
    fgetc(in);  // reserved
    fprintf(out, "%d,%d,%d,", red, green, blue);
    countValues(out, counter, 3);
  }
  fprintf(out, "// begin bitmap\n");
  return count > 0 ? count : 0;
}

// Passes over the bytes up to the pixel data; stops at the end of input,
// where the decoder meets the set end-of-file flag.
void skip(FILE *in, int32_t count) {
  for (; count > 0; --count) {
    if (fgetc(in) == EOF) return;
  }
}

int decode(FILE *in, unsigned char *buf, const Header &h) {
  const auto width = static_cast<uint32_t>(h.width);
  const uint32_t rows = rowCountOf(h);
  const auto compression = static_cast<uint32_t>(h.compression);
  switch (h.bitCount) {
    case 1: return rdBMP1(in, buf, width, rows);
    case 4: return rdBMP4(in, buf, width, rows, compression);
    case 8: return rdBMP8(in, buf, width, rows, compression);
    default: return rdBMP24(in, buf, width, rows);
  }
}

// Writes the buffer's rows top row first: last to first for a bottom-up
// bitmap, first to last for a top-down one.
void writePixels(FILE *out, const unsigned char *buf, const Header &h) {
  const uint32_t rowBytes = static_cast<uint32_t>(h.width) * (indexed(h) ? 1 : 3);
  writePixelValues(out, buf, rowBytes, rowCountOf(h), h.height >= 0);
}

}  // namespace

int rdInt16(FILE *in) {
  const int lo = fgetc(in);
  const int hi = fgetc(in);
  return lo + 256 * hi;
}

int rdInt32(FILE *in) {
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // A missing byte adds -1 shifted into place, wrapping at 32 bits.
    value += static_cast<uint32_t>(fgetc(in)) << shift;
  }
  return static_cast<int32_t>(value);
}

int bmp2qel(FILE *in, FILE *out, const char *name) {
  Header h{};
  if (!rdHeader(in, h) || streamFailed(in) || !accepted(h)) return 0;
  for (int32_t i = 40; i < h.infoSize; ++i) fgetc(in);  // further header bytes

  const int32_t entries = writeHead(in, out, name, h);
  if (streamFailed(in)) return 0;
  skip(in, wrapAdd(wrapAdd(h.offBits, -14 - h.infoSize), -4 * entries));

  const size_t size = size_t{static_cast<uint32_t>(h.width)} * rowCountOf(h) *
                      (indexed(h) ? 1 : 3);
  // Zero-filled, so that pixels a failed decode did not reach are written as 0.
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[size]());
  if (!buf) {
    fflush(out);
    fputs("Virtual memory exceeded in `new'\n", stderr);
    std::exit(255);
  }
  const int decoded = decode(in, buf.get(), h);
  writePixels(out, buf.get(), h);
  fprintf(out, "0};\n");
  return decoded ? 1 : 0;
}
