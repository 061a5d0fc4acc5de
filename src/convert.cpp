// The conversion: reads and checks the headers, reads the palette, passes
// over any gap, decodes the pixel rows and has the emission write the text,
// in one forward pass over the input.
#include <cerrno>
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

// The largest value a pixel of this depth is decoded to.
unsigned maxValueOf(const BmpHeader &h) {
  return h.bitCount == 1 ? 1 : h.bitCount == 4 ? 15 : 255;
}

// Stored rows are read from a file this many bytes at a time, and decoded
// into runs of at most this many values for the writer.
constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr size_t kRunValues = size_t{64} << 10;
constexpr uint64_t kDirectValues = 1024;

// The stored pixels of a regular file that holds them all, read at their
// offsets in the order they are written (top row first), a chunk of rows at
// a time, or a row in pieces when one row is larger than a chunk. Calls
// `visit(stored, pixels)` for each row or piece, which begins on a byte.
// Returns false when memory for the chunk cannot be had (with `requested`
// set) or a read fails.
template <typename Visit>
bool walkStoredRows(const Input &in, const BmpHeader &h, uint64_t dataStart, Visit visit,
                    uint64_t &requested) {
  const auto width = uint64_t{static_cast<uint32_t>(h.width)};
  const uint32_t rows = imageRows(h);
  if (width == 0 || rows == 0) return true;
  const auto bits = static_cast<unsigned>(h.bitCount);
  const uint64_t stride = storedRowBytes(h);
  const bool bottomUp = h.height >= 0;
  const bool wholeRows = stride <= kChunkBytes;
  const uint64_t rowsPerChunk = wholeRows ? kChunkBytes / stride : 1;
  const uint64_t chunkRows = rowsPerChunk < rows ? rowsPerChunk : rows;
  const size_t chunkBytes = wholeRows ? static_cast<size_t>(chunkRows * stride) : kChunkBytes;
  std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[chunkBytes]);
  if (!chunk) {
    requested = chunkBytes;
    return false;
  }
  for (uint64_t done = 0; done < rows;) {
    const uint64_t n = rowsPerChunk < rows - done ? rowsPerChunk : rows - done;
    const uint64_t first = bottomUp ? rows - done - n : done;  // in file order
    if (wholeRows) {
      if (!in.readAt(dataStart + first * stride, chunk.get(), static_cast<size_t>(n * stride))) {
        return false;
      }
      for (uint64_t i = 0; i < n; ++i) visit(chunk.get() + (bottomUp ? n - 1 - i : i) * stride, width);
    } else {
      const uint64_t chunkPixels = uint64_t{kChunkBytes} * 8 / bits / 8 * 8;
      for (uint64_t x = 0; x < width; x += chunkPixels) {
        const uint64_t pixels = width - x < chunkPixels ? width - x : chunkPixels;
        const uint64_t offset = dataStart + first * stride + x * bits / 8;
        if (!in.readAt(offset, chunk.get(), static_cast<size_t>((pixels * bits + 7) / 8))) {
          return false;
        }
        visit(chunk.get(), pixels);
      }
    }
    done += n;
  }
  return true;
}

// Writes the pixel values of a regular file that holds them all.
bool emitRowsAt(const Input &in, const BmpHeader &h, uint64_t dataStart, PixelWriter &writer,
                uint64_t &requested) {
  const int bits = h.bitCount;
  const size_t perPixel = bits == 24 ? 3 : 1;
  const size_t runValues = pixelBytes(h) < kRunValues ? static_cast<size_t>(pixelBytes(h))
                                                      : kRunValues;
  std::unique_ptr<unsigned char[]> run(new (std::nothrow) unsigned char[runValues + 1]);
  if (!run) {
    requested = runValues;
    return false;
  }
  // Decodes `pixels` stored pixels into the run, a piece at a time; each
  // piece but the last is a multiple of 8 pixels, so the next one begins
  // on a byte. 1- and 4-bit pixels go to the writer as they are stored
  // where the line position allows it.
  size_t filled = 0;
  const uint64_t piecePixels = runValues / perPixel / 8 * 8 > 0 ? runValues / perPixel / 8 * 8
                                                                : runValues / perPixel;
  auto decode = [&](const unsigned char *stored, uint64_t pixels) {
    // 8-bit pixels are their values: a long run goes to the writer as it
    // lies, short ones are gathered first so that lines are formatted whole.
    if (bits == 8 && pixels >= kDirectValues) {
      writer.put(run.get(), filled);
      filled = 0;
      writer.put(stored, static_cast<size_t>(pixels));
      return;
    }
    if (bits < 8) {
      writer.put(run.get(), filled);
      filled = 0;
      if (writer.takesPacked(bits)) {
        writer.putPacked(bits, stored, static_cast<size_t>(pixels));
        return;
      }
    }
    while (pixels > 0) {
      const size_t n = static_cast<size_t>(pixels < piecePixels ? pixels : piecePixels);
      if (runValues - filled < n * perPixel) {
        writer.put(run.get(), filled);
        filled = 0;
      }
      unpackPixels(bits, stored, n, run.get() + filled);
      filled += n * perPixel;
      stored += n * static_cast<size_t>(bits) / 8;
      pixels -= n;
    }
  };
  if (!walkStoredRows(in, h, dataStart, decode, requested)) return false;
  writer.put(run.get(), filled);
  return true;
}

// The largest pixel index of a regular file that holds all its rows.
bool largestIndexAt(const Input &in, const BmpHeader &h, uint64_t dataStart, unsigned &largest,
                    uint64_t &requested) {
  largest = 0;
  return walkStoredRows(
      in, h, dataStart,
      [&](const unsigned char *stored, uint64_t pixels) {
        const unsigned found = largestIndex(h.bitCount, stored, static_cast<size_t>(pixels));
        if (found > largest) largest = found;
      },
      requested);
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

namespace {

// Where the input ended, for a file that held `bytes` of them.
Stage stageAt(uint64_t bytes, uint64_t headers, uint64_t beforeGap, uint64_t dataStart) {
  if (bytes < headers) return Stage::Headers;
  if (bytes < beforeGap) return Stage::Palette;
  return bytes < dataStart ? Stage::Gap : Stage::PixelRows;
}

}  // namespace

Outcome convertBitmap(FILE *inFile, FILE *out, const char *name, const ConvertOptions &options) {
  Input in(inFile);
  Outcome o;
  BmpHeader &h = o.header;
  if (!rdHeader(in, h, o) || !accepted(h, o)) return o;
  const bool indexed = isIndexed(h);
  const int32_t count = indexed ? paletteCount(h) : 0;
  auto refuse = [&o](Field field, int64_t found) {
    o.kind = Outcome::Kind::Refused;
    o.field = field;
    o.found = found;
    return o;
  };
  if (options.strict && indexed && (count < 1 || count > 256)) {
    return refuse(Field::PaletteRange, count);
  }

  // What the pixel rows need: the headers, the palette, the gap the offset
  // leaves behind them, and every stored row.
  in.skip(static_cast<uint64_t>(h.infoSize - 40));  // the rest of the info header
  const int32_t entries = count > 0 ? count : 0;
  const uint64_t headers = kFileHeaderBytes + uint64_t(h.infoSize);
  const uint64_t beforeGap = headers + 4 * uint64_t(entries);
  // The skip count wraps at 32 bits; only a positive one skips anything.
  const auto gap = static_cast<int32_t>(static_cast<uint32_t>(h.offBits) -
                                        static_cast<uint32_t>(beforeGap));
  const uint64_t dataStart = beforeGap + (gap > 0 ? uint64_t(gap) : 0);
  const uint64_t needed = dataStart + storedRowBytes(h) * imageRows(h);
  o.dataStart = dataStart;
  o.neededBytes = needed;
  const bool whole = in.holds(needed);
  if (options.strict && in.size(&o.fileBytes) && !whole) {
    // A regular file too short for its rows: known before reading them.
    o.kind = Outcome::Kind::Truncated;
    o.stage = stageAt(o.fileBytes, headers, beforeGap, dataStart);
    return o;
  }

  // Under the strict rules nothing is written until every check is passed.
  const bool writeNow = out != nullptr && !options.strict;
  const bool writeLater = out != nullptr && options.strict;
  // The input ended or failed in `stage`: the facts found so far stay.
  auto cut = [&](Stage stage) {
    Outcome e = ended(in, h, stage, needed);
    e.dataStart = o.dataStart;
    e.largestIndex = o.largestIndex;
    e.writeError = o.writeError;
    return e;
  };
  const std::vector<PaletteEntry> palette = indexed ? rdPalette(in, entries)
                                                    : std::vector<PaletteEntry>();
  auto emitHeadAndPalette = [&] {
    emitHead(out, name, h);
    if (indexed) emitPalette(out, palette.data(), palette.size());
  };
  if (writeNow) emitHeadAndPalette();
  if (in.failed()) return cut(in.consumed() < headers ? Stage::Headers : Stage::Palette);
  // The largest pixel index, where it is asked for or where a short
  // palette could leave an index beyond it.
  const bool findLargest =
      indexed && (options.findLargestIndex ||
                  (options.strict && count < (int32_t{1} << h.bitCount)));
  auto checkLargest = [&](unsigned largest) {
    o.largestIndex = static_cast<int32_t>(largest);
    return !(options.strict && o.largestIndex >= count);
  };

  const uint64_t size = pixelBytes(h);
  const unsigned maxValue = maxValueOf(h);
  if (whole) {
    // Every row is in the file: read them where they are, in the order
    // they are written.
    errno = 0;
    bool read = true;
    unsigned largest = 0;
    if (findLargest) read = largestIndexAt(in, h, dataStart, largest, o.requested);
    if (read && findLargest && !checkLargest(largest)) return refuse(Field::PixelIndex, largest);
    if (read && out != nullptr) {
      if (writeLater) emitHeadAndPalette();
      PixelWriter writer(out, size, maxValue);
      read = emitRowsAt(in, h, dataStart, writer, o.requested);
      o.writeError = writer.finish();
    }
    if (!read && o.requested != 0) {
      o.kind = Outcome::Kind::OutOfMemory;
      return o;
    }
    if (!read) {
      o.kind = Outcome::Kind::ReadFailed;
      o.stage = Stage::PixelRows;
      o.error = errno != 0 ? errno : EIO;
      return o;
    }
    if (out != nullptr) emitClosing(out);
    // The stream ends where reading the rows through it would have left it.
    in.passTo(needed);
    return o;
  }

  // A pipe, or a file cut short: the rows are read forward into a buffer
  // for the whole image, and written from it.
  if (gap > 0) in.skip(uint64_t(gap));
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
  const Stage cutIn = in.consumed() < dataStart ? Stage::Gap : Stage::PixelRows;
  if (options.strict && !decoded) return cut(cutIn);
  if (findLargest) {
    // Decoded indices take a byte each.
    const unsigned largest = largestIndex(8, buf.get(), static_cast<size_t>(size));
    if (!checkLargest(largest)) return refuse(Field::PixelIndex, largest);
  }
  if (out != nullptr) {
    if (writeLater) emitHeadAndPalette();
    {
      PixelWriter writer(out, size, maxValue);
      emitPixelRows(writer, buf.get(), pixelRowBytes(h), rows, h.height >= 0);
      o.writeError = writer.finish();
    }
    emitClosing(out);
  }
  return decoded ? o : cut(cutIn);
}

int bmp2qel(FILE *in, FILE *out, const char *name) {
  return convertBitmap(in, out, name, ConvertOptions()).converted() ? 1 : 0;
}
