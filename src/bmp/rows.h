// The pixel rows of a regular file (or of bytes in memory), read where they
// lie, in the order the icon source lists them (top row first), a chunk of
// rows at a time or a row in pieces; what a stored row holds; and, for a
// file cut short, what the row decoders would have left of the rows it
// does not hold, known without reading them through.
#ifndef MKQEL_BMP_ROWS_H
#define MKQEL_BMP_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bmp/format.h"
#include "common/limits.h"
#include "common/result.h"
#include "io/source.h"

// Decodes `pixels` pixels of a stored row that is all there, from a byte
// where a pixel begins: palette indices, one byte each, or red, green,
// blue at 24 bits.
void unpackPixels(int bits, const unsigned char *stored, size_t pixels, unsigned char *values);

// The largest palette index among `pixels` pixels of a 1-, 4- or 8-bit
// stored row that is all there, from a byte where a pixel begins; the bits
// behind the last pixel do not count.
unsigned largestIndex(int bits, const unsigned char *stored, size_t pixels);

// What a row of a file that ends inside it holds, once decoded, as the row
// decoders leave it: `stored` pixels from the file, then `missing` pixels
// of `missingValue` each (or components, at 24 bits), then zeros. At 24
// bits a pixel the file holds in part comes between, as `split`.
struct PartialRow {
  uint64_t stored = 0;
  uint64_t missing = 0;
  unsigned missingValue = 0;
  int splitBytes = 0;  // 24 bits: bytes of the split pixel the file holds
};

// The row that a file ends in, `held` bytes of it there (fewer than a
// stored row).
PartialRow partialRow(const BmpHeader &h, uint64_t held);

// Calls `stored(bytes, pixels)` for each row of the bitmap, or for each
// piece of a row larger than a chunk, top row first, where `held` bytes
// of the input (from where reading began) hold it; each piece begins on a
// byte. Where the input ends first, the row it ends in and every row
// behind it are given to `values(values, count)` as the row decoders
// leave them (partialRow, then zeros). Of the rows the input holds, only
// every `step`-th is read, from the first, and `skipped(count)` is told of
// those passed over. Returns false, with `failure` set, when memory cannot
// be had or a read fails.
template <typename Stored, typename Values, typename Skipped>
bool walkRows(const ByteSource &in, const BmpHeader &h, uint64_t dataStart, uint64_t held, Stored stored,
              Values values, Skipped skipped, uint64_t step, Result *failure) {
  const auto width = uint64_t{static_cast<uint32_t>(h.width)};
  const uint32_t rows = imageRows(h);
  if (width == 0 || rows == 0) return true;
  const auto bits = static_cast<unsigned>(h.bitCount);
  const uint64_t stride = storedRowBytes(h);
  const bool up = bottomUp(h);
  // Rows the input holds whole, and the bytes it holds of the next.
  const uint64_t there = held > dataStart ? held - dataStart : 0;
  const uint64_t whole = there / stride < rows ? there / stride : rows;
  const uint64_t partBytes = there - whole * stride;
  const bool rowsWhole = stride <= kBlockBytes;
  const uint64_t rowsPerChunk = rowsWhole ? kBlockBytes / stride : 1;
  // A chunk of whole rows, or one row, or a piece of one; the rows the
  // input does not hold are made in it too.
  const uint64_t chunkRows = rowsPerChunk < whole ? rowsPerChunk : whole;
  const size_t chunkBytes =
      rowsWhole ? static_cast<size_t>((chunkRows > 0 ? chunkRows : 1) * stride) : kBlockBytes;
  std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[chunkBytes]);
  if (!chunk) {
    *failure = Result::outOfMemory(chunkBytes);
    return false;
  }
  // Pixels [first, first + pixels) of file row `row`, as stored, in pieces
  // of whole bytes.
  auto piecesOf = [&](uint64_t row, uint64_t first, uint64_t pixels) {
    const uint64_t piecePixels = uint64_t{kBlockBytes} * 8 / bits / 8 * 8;
    for (uint64_t x = first; x < first + pixels; x += piecePixels) {
      const uint64_t n = first + pixels - x < piecePixels ? first + pixels - x : piecePixels;
      const uint64_t offset = dataStart + row * stride + x * bits / 8;
      *failure = in.readAt(offset, chunk.get(), static_cast<size_t>((n * bits + 7) / 8));
      if (!failure->ok()) return false;
      stored(chunk.get(), n);
    }
    return true;
  };
  // File rows [from, to) that the input holds, in the order they are given.
  auto wholeRows = [&](uint64_t from, uint64_t to) {
    if (step > 1) {
      // Every step-th row in the order given, each read alone.
      for (uint64_t i = 0; i < to - from; i += step) {
        if (!piecesOf(up ? to - 1 - i : from + i, 0, width)) return false;
        const uint64_t passed = to - from - i - 1 < step - 1 ? to - from - i - 1 : step - 1;
        if (passed > 0) skipped(passed);
      }
      return true;
    }
    for (uint64_t done = 0; done < to - from;) {
      const uint64_t n = rowsPerChunk < to - from - done ? rowsPerChunk : to - from - done;
      const uint64_t first = up ? to - done - n : from + done;  // in file order
      if (rowsWhole) {
        *failure = in.readAt(dataStart + first * stride, chunk.get(), static_cast<size_t>(n * stride));
        if (!failure->ok()) return false;
        for (uint64_t i = 0; i < n; ++i) stored(chunk.get() + (up ? n - 1 - i : i) * stride, width);
      } else if (!piecesOf(first, 0, width)) {
        return false;
      }
      done += n;
    }
    return true;
  };
  // `count` values of `value`, from the chunk filled with it.
  auto fill = [&](uint64_t count, unsigned char value) {
    if (count == 0) return;
    std::memset(chunk.get(), value, count < chunkBytes ? static_cast<size_t>(count) : chunkBytes);
    for (; count > 0;) {
      const size_t n = count < chunkBytes ? static_cast<size_t>(count) : chunkBytes;
      values(chunk.get(), n);
      count -= n;
    }
  };
  const uint64_t rowValues = pixelRowBytes(h);
  // The rows behind the end of input, and the one it ends in.
  auto missingRows = [&]() {
    const uint64_t empty = rows - whole - 1;
    if (up) fill(empty * rowValues, 0);
    const PartialRow part = partialRow(h, partBytes);
    if (part.stored > 0 && !piecesOf(whole, 0, part.stored)) return false;
    if (part.splitBytes > 0) {
      // Blue, and green when it is there; red is missing.
      unsigned char held[2] = {0xFF, 0xFF};
      const uint64_t at = dataStart + whole * stride + 3 * part.stored;
      *failure = in.readAt(at, held, static_cast<size_t>(part.splitBytes));
      if (!failure->ok()) return false;
      const unsigned char split[3] = {0xFF, held[1], held[0]};
      values(split, 3);
    }
    const uint64_t perPixel = bits == 24 ? 3 : 1;
    fill(part.missing * perPixel, static_cast<unsigned char>(part.missingValue));
    fill(rowValues - (part.stored + part.missing + (part.splitBytes > 0 ? 1 : 0)) * perPixel, 0);
    if (!up) fill(empty * rowValues, 0);
    return true;
  };
  if (up) {
    return (whole == rows || missingRows()) && wholeRows(0, whole);
  }
  return wholeRows(0, whole) && (whole == rows || missingRows());
}

#endif
