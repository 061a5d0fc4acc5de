// The bitmap writer: an image written as an uncompressed BMP with a
// 40-byte info header, rows bottom row first, each padded to a multiple of
// 4 bytes. The indexed form is written at the fewest of 1, 4 or 8 bits that
// hold its largest pixel index and its palette, with the palette as given;
// the direct-colour form at 24 bits.
#include "bmp_writer.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "bmp_geometry.h"
#include "kernels.h"

namespace {

void put16(unsigned char *b, uint32_t v) {
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b + 2, v >> 16);
}

// The bitmap's bytes, in order, handed to `put(bytes, size)` through a
// buffer of `chunk` bytes (at least 1 KiB).
template <typename Put>
void putBitmap(const Image &image, size_t chunk, Put put) {
  const ImageInfo &info = image.info;
  const bool indexed = info.form == Form::Indexed;
  // The fewest bits that index both the largest pixel and the whole
  // palette: other programs refuse a palette longer than the depth allows.
  // One of more than 256 entries, or none, stays as the text gives it.
  const unsigned largest = indexed ? kernels().largestByte(image.pixels.data(), image.pixels.size()) : 0;
  const int32_t entriesToIndex = info.paletteCount >= 1 && info.paletteCount <= 256 ? info.paletteCount : 1;
  const unsigned top = largest > static_cast<unsigned>(entriesToIndex - 1) ? largest : static_cast<unsigned>(entriesToIndex - 1);
  const unsigned bits = !indexed ? 24 : top <= 1 ? 1 : top <= 15 ? 4 : 8;
  const auto width = static_cast<uint64_t>(info.width);
  const auto height = static_cast<uint64_t>(info.height);
  const uint64_t stride = strideOf(width, bits);
  // A negative palette count has no entries.
  const int32_t count = indexed ? info.paletteCount : 0;
  const uint64_t entries = paletteEntries(count);
  const uint64_t offset = kHeaderBytes + uint64_t{kPaletteEntryBytes} * entries;
  const uint64_t total = offset + stride * height;

  // Everything goes through one buffer of `chunk` bytes, handed on when
  // full: the headers, the palette, then the rows, bottom row first (the
  // icon's are top row first), each padded to a multiple of 4 bytes. A row
  // larger than the buffer goes in pieces of whole bytes.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunk]);
  unsigned char *const b = buffer.get();
  size_t used = 0;
  auto room = [&](size_t bytes) {
    if (chunk - used < bytes) {
      put(b, used);
      used = 0;
    }
    return b + used;
  };
  unsigned char *h = room(kHeaderBytes);
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<uint32_t>(total));
  put32(h + 6, 0);
  put32(h + 10, static_cast<uint32_t>(offset));
  put32(h + 14, kInfoFieldBytes);
  put32(h + 18, static_cast<uint32_t>(info.width));
  put32(h + 22, static_cast<uint32_t>(info.height));
  put16(h + 26, 1);
  put16(h + 28, bits);
  put32(h + 30, 0);  // no compression
  put32(h + 34, static_cast<uint32_t>(stride * height));
  put32(h + 38, 2835);  // 72 dots an inch
  put32(h + 42, 2835);
  put32(h + 46, static_cast<uint32_t>(count));
  put32(h + 50, 0);
  used += kHeaderBytes;
  for (const PaletteEntry &entry : info.palette) {
    unsigned char *e = room(kPaletteEntryBytes);
    e[0] = static_cast<unsigned char>(entry.blue);
    e[1] = static_cast<unsigned char>(entry.green);
    e[2] = static_cast<unsigned char>(entry.red);
    e[3] = 0;
    used += kPaletteEntryBytes;
  }
  // A width of 0 has no rows to write, however many the height gives.
  const uint64_t rowValues = info.rowValues();
  const uint64_t piece = (chunk * 8 / bits) / 24 * 24;  // pixels, whole bytes at every depth
  for (uint64_t r = stride == 0 ? 0 : height; r-- > 0;) {
    const unsigned char *row = image.pixels.data() + r * rowValues;
    for (uint64_t x0 = 0; x0 < width; x0 += piece) {
      const uint64_t n = width - x0 < piece ? width - x0 : piece;
      const size_t bytes = static_cast<size_t>((n * bits + 7) / 8);
      unsigned char *o = room(bytes);
      if (bits == 24) {
        for (uint64_t x = 0; x < n; ++x) {
          const unsigned char *v = row + 3 * (x0 + x);
          o[3 * x] = v[2];
          o[3 * x + 1] = v[1];
          o[3 * x + 2] = v[0];
        }
      } else if (bits == 8) {
        std::memcpy(o, row + x0, static_cast<size_t>(n));
      } else {
        std::memset(o, 0, bytes);
        const unsigned perByte = 8 / bits;
        for (uint64_t x = 0; x < n; ++x) {
          o[x / perByte] |= static_cast<unsigned char>(row[x0 + x] << (8 - bits * (x % perByte + 1)));
        }
      }
      used += bytes;
    }
    const size_t padding = static_cast<size_t>(stride - (width * bits + 7) / 8);
    std::memset(room(padding), 0, padding);
    used += padding;
  }
  put(b, used);
}

}  // namespace

std::vector<unsigned char> bmpOf(const Image &image) {
  std::vector<unsigned char> bitmap;
  putBitmap(image, 64 * 1024, [&bitmap](const unsigned char *bytes, size_t size) {
    bitmap.insert(bitmap.end(), bytes, bytes + size);
  });
  return bitmap;
}

bool writeBmp(FILE *out, const Image &image, Error *err) {
  // Small pieces gather in the stream's buffer; a whole buffer of rows goes
  // straight through. The first write that fails says why.
  int error = 0;
  putBitmap(image, size_t{1} << 20, [out, &error](const unsigned char *bytes, size_t size) {
    if (fwrite(bytes, 1, size, out) != size && error == 0) error = errno != 0 ? errno : EIO;
  });
  return error == 0 || systemError(error, err);
}
