// The bitmap writer: the headers and palette, the rows packed at their
// depth and padded to a multiple of 4 bytes, written where they go or
// held whole and written in order.
#include "bmp/writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "bmp/format.h"
#include "bmp/rows.h"
#include "common/limits.h"
#include "kernels/kernels.h"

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

// Whether an image's depth is known before its pixels: the direct form,
// and the indexed one with 1 to 256 entries.
bool depthKnown(const ImageInfo &info) {
  return info.form == Form::Direct || (info.paletteCount >= 1 && info.paletteCount <= kIconPaletteMost);
}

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

}  // namespace

unsigned bmpDepth(const ImageInfo &info, unsigned largest) {
  if (info.form == Form::Direct) return 24;
  // The fewest bits that index both the largest pixel and the whole
  // palette: other programs refuse a palette longer than the depth allows.
  // One of more than 256 entries, or none, stays as the text gives it.
  const int32_t count = info.paletteCount;
  const unsigned last = count >= 1 && count <= kIconPaletteMost ? static_cast<unsigned>(count - 1) : 0;
  const unsigned top = largest > last ? largest : last;
  return top <= 1 ? 1 : top <= 15 ? 4 : 8;
}

void BmpWriter::note(const Result &written) {
  if (written_.ok() && !written.ok()) written_ = written;
}

void BmpWriter::begin(const ImageInfo &info) {
  info_ = info;
  rowValues_ = info.rowValues();
  streaming_ = out_.placeable() && depthKnown(info);
  if (!streaming_) {
    whole_.resize(static_cast<size_t>(info.values()));
    return;
  }
  bits_ = bmpDepth(info, 0);
  most_ = info.form == Form::Indexed ? (1u << bits_) - 1 : 255;
  const auto width = static_cast<uint64_t>(info.width);
  stride_ = strideOf(width, bits_);
  const std::vector<unsigned char> head = headOf(info, bits_);
  dataStart_ = head.size();
  note(out_.writeAt(0, head.data(), head.size()));
  // As many rows as fit a block, and one at least.
  chunkRows_ = stride_ == 0 ? 1 : stride_ >= kBlockBytes ? 1 : kBlockBytes / stride_;
  if (chunkRows_ > static_cast<uint64_t>(info.height)) {
    chunkRows_ = info.height > 0 ? static_cast<uint64_t>(info.height) : 1;
  }
  chunk_.resize(static_cast<size_t>(chunkRows_ * stride_));
  row_.resize(static_cast<size_t>(rowValues_));
}

void BmpWriter::values(const Run &run) {
  const unsigned char *values = run.data;
  size_t count = run.count;
  if (!written_.ok() || rowValues_ == 0) return;
  while (count > 0 && !streaming_) {
    const size_t n = static_cast<size_t>(whole_.size() - held_ < count ? whole_.size() - held_ : count);
    std::memcpy(whole_.data() + held_, values, n);
    held_ += n;
    values += n;
    count -= n;
    if (n == 0) return;  // more than the image holds
  }
  while (count > 0) {
    const size_t n = static_cast<size_t>(rowValues_ - filled_ < count ? rowValues_ - filled_ : count);
    if (info_.form == Form::Indexed && kernels().largestByte(values, n) > most_) {
      // An index beyond the palette needs more bits than it gave.
      holdWhole();
      if (!written_.ok()) return;
      Run rest;
      rest.data = values;
      rest.count = count;
      BmpWriter::values(rest);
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
void BmpWriter::putRow() {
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

void BmpWriter::flushChunk(uint64_t rows) {
  // Rows given [given - rows, given) lie, bottom first, from file row
  // height - given.
  const auto height = static_cast<uint64_t>(info_.height);
  const uint64_t at = dataStart_ + (height - rowsGiven_) * stride_;
  const unsigned char *from = chunk_.data() + (chunkRows_ - rows) * stride_;
  note(out_.writeAt(at, from, static_cast<size_t>(rows * stride_)));
}

// The rows written so far are read back, with the row being gathered, and
// the image is held whole from here on.
void BmpWriter::holdWhole() {
  if (rowsGiven_ % chunkRows_ != 0) flushChunk(rowsGiven_ % chunkRows_);
  whole_.resize(static_cast<size_t>(info_.values()));
  const auto height = static_cast<uint64_t>(info_.height);
  const auto width = static_cast<uint64_t>(info_.width);
  for (uint64_t r = 0; r < rowsGiven_ && written_.ok(); ++r) {
    const uint64_t at = dataStart_ + (height - 1 - r) * stride_;
    note(out_.readAt(at, chunk_.data(), static_cast<size_t>(stride_)));
    unpackPixels(static_cast<int>(bits_), chunk_.data(), static_cast<size_t>(width),
                 whole_.data() + r * rowValues_);
  }
  held_ = rowsGiven_ * rowValues_;
  std::memcpy(whole_.data() + held_, row_.data(), filled_);
  held_ += filled_;
  filled_ = 0;
  streaming_ = false;
  chunk_ = Buffer();
  row_ = Buffer();
}

// The whole image, in order, from the start of the file.
void BmpWriter::writeWhole() {
  const bool indexed = info_.form == Form::Indexed;
  const unsigned largest = indexed ? kernels().largestByte(whole_.data(), whole_.size()) : 0;
  const unsigned bits = bmpDepth(info_, largest);
  const auto width = static_cast<uint64_t>(info_.width);
  const auto height = static_cast<uint64_t>(info_.height);
  const uint64_t stride = strideOf(width, bits);
  uint64_t offset = 0;
  const bool placed = out_.placeable();
  auto put = [&](const unsigned char *bytes, size_t size) {
    note(placed ? out_.writeAt(offset, bytes, size) : out_.write(bytes, size));
    offset += size;
  };
  const std::vector<unsigned char> head = headOf(info_, bits);
  put(head.data(), head.size());

  // The rows, bottom row first, through one buffer of a block, handed on
  // when full. A row larger than the buffer goes in pieces of whole bytes.
  Buffer buffer(kBlockBytes);
  unsigned char *const b = buffer.data();
  size_t used = 0;
  auto room = [&](size_t bytes) {
    if (kBlockBytes - used < bytes) {
      put(b, used);
      used = 0;
    }
    return b + used;
  };
  // A width of 0 has no rows to write, however many the height gives.
  const uint64_t piece = (kBlockBytes * 8 / bits) / 24 * 24;  // pixels, whole bytes at every depth
  for (uint64_t r = stride == 0 ? 0 : height; r-- > 0 && written_.ok();) {
    const unsigned char *row = whole_.data() + r * rowValues_;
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

void BmpWriter::end() {
  if (!written_.ok()) return;
  if (streaming_) {
    if (rowsGiven_ % chunkRows_ != 0) flushChunk(rowsGiven_ % chunkRows_);
  } else {
    writeWhole();
  }
}

Result BmpWriter::finish() { return written_; }

std::vector<unsigned char> bmpOf(const Image &image) {
  MemoryDestination bytes;
  BmpWriter writer(bytes);
  giveImage(image, writer);
  bytes.commit();
  const std::string &written = bytes.bytes();
  return std::vector<unsigned char>(written.begin(), written.end());
}
