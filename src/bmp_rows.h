// The pixel rows of a regular file that holds them all, read where they
// lie, in the order the icon source lists them (top row first), a chunk of
// rows at a time or a row in pieces; and what a stored row holds.
#ifndef MKQEL_BMP_ROWS_H
#define MKQEL_BMP_ROWS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "bmp_geometry.h"
#include "bmp_input.h"

// Decodes `pixels` pixels of a stored row that is all there, from a byte
// where a pixel begins: palette indices, one byte each, or red, green,
// blue at 24 bits.
void unpackPixels(int bits, const unsigned char *stored, size_t pixels, unsigned char *values);

// The largest palette index among `pixels` pixels of a 1-, 4- or 8-bit
// stored row that is all there, from a byte where a pixel begins; the bits
// behind the last pixel do not count.
unsigned largestIndex(int bits, const unsigned char *stored, size_t pixels);

// Rows are read this many bytes at a time.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Calls `visit(stored, pixels)` for each row of the bitmap, or for each
// piece of a row larger than a chunk, top row first; each begins on a
// byte. Returns false when memory for the chunk cannot be had (with
// `requested` set) or a read fails (with `err` set).
template <typename Visit>
bool walkStoredRows(const Input &in, const BmpHeader &h, uint64_t dataStart, Visit visit,
                    uint64_t *requested, Error *err) {
  const auto width = uint64_t{static_cast<uint32_t>(h.width)};
  const uint32_t rows = imageRows(h);
  if (width == 0 || rows == 0) return true;
  const auto bits = static_cast<unsigned>(h.bitCount);
  const uint64_t stride = storedRowBytes(h);
  const bool up = bottomUp(h);
  const bool wholeRows = stride <= kChunkBytes;
  const uint64_t rowsPerChunk = wholeRows ? kChunkBytes / stride : 1;
  const uint64_t chunkRows = rowsPerChunk < rows ? rowsPerChunk : rows;
  const size_t chunkBytes = wholeRows ? static_cast<size_t>(chunkRows * stride) : kChunkBytes;
  std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[chunkBytes]);
  if (!chunk) {
    *requested = chunkBytes;
    return false;
  }
  for (uint64_t done = 0; done < rows;) {
    const uint64_t n = rowsPerChunk < rows - done ? rowsPerChunk : rows - done;
    const uint64_t first = up ? rows - done - n : done;  // in file order
    if (wholeRows) {
      if (!in.readAt(dataStart + first * stride, chunk.get(), static_cast<size_t>(n * stride), err)) {
        return false;
      }
      for (uint64_t i = 0; i < n; ++i) visit(chunk.get() + (up ? n - 1 - i : i) * stride, width);
    } else {
      // Pieces of whole bytes: a multiple of 8 pixels at every depth.
      const uint64_t piecePixels = uint64_t{kChunkBytes} * 8 / bits / 8 * 8;
      for (uint64_t x = 0; x < width; x += piecePixels) {
        const uint64_t pixels = width - x < piecePixels ? width - x : piecePixels;
        const uint64_t offset = dataStart + first * stride + x * bits / 8;
        if (!in.readAt(offset, chunk.get(), static_cast<size_t>((pixels * bits + 7) / 8), err)) {
          return false;
        }
        visit(chunk.get(), pixels);
      }
    }
    done += n;
  }
  return true;
}

#endif
