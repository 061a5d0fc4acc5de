// The bitmap writer: an image written as an uncompressed BMP with a
// 40-byte info header, rows bottom row first, each padded to a multiple of
// 4 bytes. The indexed form is written at the fewest of 1, 4 or 8 bits that
// hold its largest pixel index and its palette, with the palette as given;
// the direct-colour form at 24 bits. A whole image is written in order; an
// image given a run at a time, into a file that can be written at offsets,
// each chunk of rows where it goes.
#include "bmp/writer.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "bmp/format.h"
#include "kernels/kernels.h"
#include "system/system.h"

namespace {

void put16(unsigned char *b, uint32_t v) {
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b + 2, v >> 16);
}

// The palette count the header gives, and the entries it has: a negative
// count has none.
int32_t countOf(const ImageInfo &info) { return info.form == Form::Indexed ? info.paletteCount : 0; }

// The headers and the palette, for `bits` bits per pixel.
std::vector<unsigned char> headOf(const ImageInfo &info, unsigned bits) {
  const auto width = static_cast<uint64_t>(info.width);
  const auto height = static_cast<uint64_t>(info.height);
  const uint64_t stride = strideOf(width, bits);
  const int32_t count = countOf(info);
  const uint64_t offset = kHeaderBytes + uint64_t{kPaletteEntryBytes} * paletteEntries(count);
  std::vector<unsigned char> head(static_cast<size_t>(offset), 0);
  unsigned char *h = head.data();
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<uint32_t>(offset + stride * height));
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
  unsigned char *e = h + kHeaderBytes;
  for (const PaletteEntry &entry : info.palette) {
    e[0] = static_cast<unsigned char>(entry.blue);
    e[1] = static_cast<unsigned char>(entry.green);
    e[2] = static_cast<unsigned char>(entry.red);
    e[3] = 0;
    e += kPaletteEntryBytes;
  }
  return head;
}

// `pixels` pixels of `values` as a row stores them at `bits` bits, from a
// byte where a pixel begins (the bytes behind the last pixel zero).
void packPixels(const unsigned char *values, uint64_t pixels, unsigned bits, unsigned char *stored) {
  if (bits == 24) {
    kernels().swapTriples(stored, values, static_cast<size_t>(pixels * 3));
  } else if (bits == 8) {
    std::memcpy(stored, values, static_cast<size_t>(pixels));
  } else {
    std::memset(stored, 0, static_cast<size_t>((pixels * bits + 7) / 8));
    const unsigned perByte = 8 / bits;
    for (uint64_t x = 0; x < pixels; ++x) {
      stored[x / perByte] |= static_cast<unsigned char>(values[x] << (8 - bits * (x % perByte + 1)));
    }
  }
}

// The bitmap's bytes, in order, handed to `put(bytes, size)` through a
// buffer of `chunk` bytes (at least 1 KiB).
template <typename Put>
void putBitmap(const Image &image, size_t chunk, Put put) {
  const ImageInfo &info = image.info;
  const bool indexed = info.form == Form::Indexed;
  const unsigned largest = indexed ? kernels().largestByte(image.pixels.data(), image.pixels.size()) : 0;
  const unsigned bits = bmpDepth(info, largest);
  const auto width = static_cast<uint64_t>(info.width);
  const auto height = static_cast<uint64_t>(info.height);
  const uint64_t stride = strideOf(width, bits);
  const std::vector<unsigned char> head = headOf(info, bits);
  put(head.data(), head.size());

  // The rows, bottom row first (the icon's are top row first), through one
  // buffer of `chunk` bytes, handed on when full. A row larger than the
  // buffer goes in pieces of whole bytes.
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
  // A width of 0 has no rows to write, however many the height gives.
  const uint64_t rowValues = info.rowValues();
  const uint64_t piece = (chunk * 8 / bits) / 24 * 24;  // pixels, whole bytes at every depth
  for (uint64_t r = stride == 0 ? 0 : height; r-- > 0;) {
    const unsigned char *row = image.pixels.data() + r * rowValues;
    for (uint64_t x0 = 0; x0 < width; x0 += piece) {
      const uint64_t n = width - x0 < piece ? width - x0 : piece;
      const size_t bytes = static_cast<size_t>((n * bits + 7) / 8);
      packPixels(row + x0 * (indexed ? 1 : 3), n, bits, room(bytes));
      used += bytes;
    }
    const size_t padding = static_cast<size_t>(stride - (width * bits + 7) / 8);
    std::memset(room(padding), 0, padding);
    used += padding;
  }
  put(b, used);
}

}  // namespace

unsigned bmpDepth(const ImageInfo &info, unsigned largest) {
  if (info.form == Form::Direct) return 24;
  // The fewest bits that index both the largest pixel and the whole
  // palette: other programs refuse a palette longer than the depth allows.
  // One of more than 256 entries, or none, stays as the text gives it.
  const int32_t count = info.paletteCount;
  const unsigned last = count >= 1 && count <= 256 ? static_cast<unsigned>(count - 1) : 0;
  const unsigned top = largest > last ? largest : last;
  return top <= 1 ? 1 : top <= 15 ? 4 : 8;
}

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

bool BmpRowWriter::takes(const ImageInfo &info) {
  return info.form == Form::Direct || (info.paletteCount >= 1 && info.paletteCount <= 256);
}

BmpRowWriter::BmpRowWriter(FILE *out) : out_(out) {}

bool BmpRowWriter::accepts(const ImageInfo &info) {
  if (!takes(info)) tooFew_ = true;
  return !tooFew_;
}

void BmpRowWriter::begin(const ImageInfo &info) {
  info_ = info;
  bits_ = bmpDepth(info, 0);
  most_ = info.form == Form::Indexed ? (1u << bits_) - 1 : 255;
  const auto width = static_cast<uint64_t>(info.width);
  stride_ = strideOf(width, bits_);
  rowValues_ = info.rowValues();
  const std::vector<unsigned char> head = headOf(info, bits_);
  dataStart_ = head.size();
  if (!writeAt(out_, head.data(), head.size(), 0, &error_)) failed_ = true;
  // As many rows as fit 1 MiB, and one at least.
  constexpr uint64_t kChunk = uint64_t{1} << 20;
  chunkRows_ = stride_ == 0 ? 1 : stride_ >= kChunk ? 1 : kChunk / stride_;
  if (chunkRows_ > static_cast<uint64_t>(info.height)) chunkRows_ = info.height > 0 ? static_cast<uint64_t>(info.height) : 1;
  chunk_.resize(static_cast<size_t>(chunkRows_ * stride_));
  row_.resize(static_cast<size_t>(rowValues_));
}

void BmpRowWriter::values(const unsigned char *values, size_t count) {
  if (failed_ || rowValues_ == 0) return;
  while (count > 0) {
    const size_t n = static_cast<size_t>(rowValues_ - filled_ < count ? rowValues_ - filled_ : count);
    if (info_.form == Form::Indexed && kernels().largestByte(values, n) > most_) {
      // An index beyond the palette needs more bits than it gave.
      failed_ = true;
      tooFew_ = true;
      return;
    }
    std::memcpy(row_.data() + filled_, values, n);
    filled_ += n;
    values += n;
    count -= n;
    if (filled_ == rowValues_) putRow();
  }
}

// The chunk holds rows in file order, bottom first: the row given i-th of
// the chunk's n goes last but i.
void BmpRowWriter::putRow() {
  filled_ = 0;
  const uint64_t inChunk = rowsGiven_ % chunkRows_;
  unsigned char *stored = chunk_.data() + (chunkRows_ - 1 - inChunk) * stride_;
  const auto width = static_cast<uint64_t>(info_.width);
  packPixels(row_.data(), width, bits_, stored);
  const uint64_t used = (width * bits_ + 7) / 8;
  std::memset(stored + used, 0, static_cast<size_t>(stride_ - used));
  ++rowsGiven_;
  if (rowsGiven_ % chunkRows_ == 0) flushChunk(chunkRows_);
}

void BmpRowWriter::flushChunk(uint64_t rows) {
  // Rows given [given - rows, given) lie, bottom first, from file row
  // height - given.
  const auto height = static_cast<uint64_t>(info_.height);
  const uint64_t at = dataStart_ + (height - rowsGiven_) * stride_;
  const unsigned char *from = chunk_.data() + (chunkRows_ - rows) * stride_;
  if (!failed_ && !writeAt(out_, from, static_cast<size_t>(rows * stride_), at, &error_)) failed_ = true;
}

void BmpRowWriter::end() {
  if (!failed_ && rowsGiven_ % chunkRows_ != 0) flushChunk(rowsGiven_ % chunkRows_);
  done_ = !failed_;
}
