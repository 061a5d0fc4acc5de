// The bitmap reader, step by step: the headers, their checks, the palette,
// then the pixel rows where they lie in a complete regular file, or
// forward through the stream from anything else.
#include "bmp/reader.h"

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "bmp/decoders.h"
#include "bmp/input.h"
#include "bmp/rows.h"
#include "kernels/kernels.h"

namespace {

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
bool readHeaders(Input &in, BmpHeader &h, Outcome &o) {
  const int b = in.byte();
  const int m = in.byte();
  h.signature[0] = static_cast<unsigned char>(b);
  h.signature[1] = static_cast<unsigned char>(m);
  if (in.failed()) {
    o = ended(in, h, Stage::Headers, kHeaderBytes);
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
    o = ended(in, h, Stage::Headers, kHeaderBytes);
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
    o = ended(in, h, Stage::Headers, kHeaderBytes);
    return false;
  }
  return true;
}

// The first field of a header read whole that is not accepted, in the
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

// The image the sink is given: its size, form and palette. A palette
// entry past the end of input reads as -1s.
ImageInfo readInfo(Input &in, const BmpHeader &h) {
  ImageInfo info;
  info.form = isIndexed(h) ? Form::Indexed : Form::Direct;
  info.width = h.width;
  info.height = static_cast<int32_t>(imageRows(h));
  info.maxValue = maxValueOf(h);
  if (info.form == Form::Direct) return info;
  info.paletteCount = paletteCount(h);
  for (uint32_t i = paletteEntries(info.paletteCount); i > 0; --i) {
    const int blue = in.byte();
    const int green = in.byte();
    const int red = in.byte();
    in.byte();  // reserved
    info.palette.push_back({red, green, blue});
  }
  return info;
}

// Where the input ended, for a file that held `bytes` of them.
Stage stageAt(uint64_t bytes, const BmpOffsets &at) {
  if (bytes < at.headers) return Stage::Headers;
  if (bytes < at.palette) return Stage::Palette;
  return bytes < at.dataStart ? Stage::Gap : Stage::PixelRows;
}

// Decoded rows go to the sink in runs of at most this many values, and an
// 8-bit row of this many pixels or more goes as it is stored.
constexpr size_t kRunValues = size_t{64} << 10;
constexpr uint64_t kDirectValues = 1024;

// One reading: the input, its header and what is known so far.
class BmpReading {
 public:
  BmpReading(FILE *file, ImageSink *sink, const BmpReadOptions &options)
      : in_(file), sink_(sink), options_(options) {}
  BmpReading(const unsigned char *data, size_t size, ImageSink *sink, const BmpReadOptions &options)
      : in_(data, size), sink_(sink), options_(options) {}

  Outcome run();

 private:
  Outcome refuse(Field field, int64_t found) {
    o_.kind = Outcome::Kind::Refused;
    o_.field = field;
    o_.found = found;
    return o_;
  }
  // The input ended or failed in `stage`: the facts found so far stay.
  Outcome cut(Stage stage) const {
    Outcome e = ended(in_, h(), stage, at_.end);
    e.dataStart = o_.dataStart;
    e.largestIndex = o_.largestIndex;
    return e;
  }
  // Notes the largest pixel index; false when the strict rules refuse it.
  bool indexFits(unsigned largest) {
    o_.largestIndex = static_cast<int32_t>(largest);
    return !(options_.strict && o_.largestIndex >= info_.paletteCount);
  }
  void begin() {
    if (sink_) sink_->begin(info_);
  }
  Outcome readAtOffsets(uint64_t held);
  Outcome readForward();
  bool giveRowsAt(uint64_t held, Error *err);
  bool largestIndexAt(uint64_t held, unsigned &largest, Error *err);
  const BmpHeader &h() const { return o_.header; }

  Input in_;
  ImageSink *sink_;
  BmpReadOptions options_;
  Outcome o_;
  BmpOffsets at_{};
  ImageInfo info_;
  bool findLargest_ = false;
};

Outcome BmpReading::run() {
  BmpHeader &h = o_.header;
  if (!readHeaders(in_, h, o_) || !accepted(h, o_)) return o_;
  const bool indexed = isIndexed(h);
  const int32_t count = indexed ? paletteCount(h) : 0;
  if (options_.strict && indexed && (count < 1 || count > 256)) {
    return refuse(Field::PaletteRange, count);
  }

  // What the pixel rows need: the headers, the palette, the gap the offset
  // leaves behind them, and every stored row.
  in_.skip(static_cast<uint64_t>(h.infoSize - kInfoFieldBytes));
  at_ = offsetsOf(h);
  o_.dataStart = at_.dataStart;
  o_.neededBytes = at_.end;
  if (options_.strict && in_.size(&o_.fileBytes) && !in_.holds(at_.end)) {
    // A regular file too short for its rows: known before reading them.
    o_.kind = Outcome::Kind::Truncated;
    o_.stage = stageAt(o_.fileBytes, at_);
    return o_;
  }

  // Under the strict rules the sink is given nothing until every check is
  // passed; otherwise the head and palette go first.
  info_ = readInfo(in_, h);
  if (!options_.strict) begin();
  if (in_.failed()) return cut(in_.consumed() < at_.headers ? Stage::Headers : Stage::Palette);
  // The largest pixel index, where it is asked for or where a short
  // palette could leave an index beyond it.
  findLargest_ = indexed && (options_.findLargestIndex ||
                             (options_.strict && count < (int32_t{1} << h.bitCount)));
  // A regular file is read where its rows lie, also when it is cut short:
  // what the decoders would leave of the rows it does not hold is known
  // without reading them through, and without a buffer for the image.
  uint64_t held = 0;
  return in_.size(&held) ? readAtOffsets(held) : readForward();
}

// The rows are read where they are, in the order they are given; those of
// a file cut short that it does not hold are given as the row decoders
// would leave them.
Outcome BmpReading::readAtOffsets(uint64_t held) {
  Error err;
  bool read = true;
  if (findLargest_) {
    unsigned largest = 0;
    read = largestIndexAt(held, largest, &err);
    if (read && !indexFits(largest)) return refuse(Field::PixelIndex, largest);
  }
  if (read && sink_) {
    if (options_.strict) begin();
    read = giveRowsAt(held, &err);
  }
  if (!read && o_.requested != 0) {
    o_.kind = Outcome::Kind::OutOfMemory;
    return o_;
  }
  if (!read) {
    o_.kind = Outcome::Kind::ReadFailed;
    o_.stage = Stage::PixelRows;
    o_.error = err.code != 0 ? err.code : EIO;
    return o_;
  }
  if (sink_) sink_->end();
  if (held < at_.end) {
    // Read through, the input would have ended in the gap or the rows.
    Outcome e = cut(held < at_.dataStart ? Stage::Gap : Stage::PixelRows);
    e.fileBytes = held;
    return e;
  }
  // The stream ends where reading the rows through it would have left it.
  in_.passTo(at_.end);
  return o_;
}

// A pipe, or a file cut short: the rows are read forward into a buffer for
// the whole image, and given from it.
Outcome BmpReading::readForward() {
  const BmpHeader &h = this->h();
  if (at_.gap > 0) in_.skip(static_cast<uint64_t>(at_.gap));
  const uint64_t size = pixelBytes(h);
  // Zero-filled, so that pixels a failed decode did not reach are given as 0.
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[size]());
  if (!buf) {
    o_.kind = Outcome::Kind::OutOfMemory;
    o_.requested = size;
    return o_;
  }
  const uint32_t rows = imageRows(h);
  const int decoded = rdPixelRows(in_, h.bitCount, buf.get(), static_cast<uint32_t>(h.width), rows,
                                  static_cast<uint32_t>(h.compression));
  const Stage cutIn = in_.consumed() < at_.dataStart ? Stage::Gap : Stage::PixelRows;
  if (options_.strict && !decoded) return cut(cutIn);
  // Decoded indices take a byte each.
  if (findLargest_ && !indexFits(kernels().largestByte(buf.get(), static_cast<size_t>(size)))) {
    return refuse(Field::PixelIndex, o_.largestIndex);
  }
  if (sink_) {
    if (options_.strict) begin();
    // The buffer's rows are in file order: its last row is the top one
    // when the file stores the bottom row first.
    const uint64_t rowBytes = pixelRowBytes(h);
    for (uint32_t r = 0; rowBytes != 0 && r < rows; ++r) {
      const uint32_t row = bottomUp(h) ? rows - 1 - r : r;
      sink_->values(buf.get() + row * rowBytes, static_cast<size_t>(rowBytes));
    }
    sink_->end();
  }
  return decoded ? o_ : cut(cutIn);
}

bool BmpReading::largestIndexAt(uint64_t held, unsigned &largest, Error *err) {
  const int bits = h().bitCount;
  largest = 0;
  auto note = [&](unsigned found) { largest = found > largest ? found : largest; };
  return walkRows(
      in_, h(), at_.dataStart, held,
      [&](const unsigned char *stored, uint64_t pixels) {
        note(largestIndex(bits, stored, static_cast<size_t>(pixels)));
      },
      [&](const unsigned char *values, size_t count) { note(kernels().largestByte(values, count)); },
      [](uint64_t) {}, 1, &o_.requested, err);
}

// Gives the rows of a regular file that holds them all. 1- and 4-bit
// pixels go as they are stored, 8-bit ones as they are stored when a row
// is long; short 8-bit rows and 24-bit pixels are decoded into runs first,
// so that the sink gets whole lines' worth at a time.
bool BmpReading::giveRowsAt(uint64_t held, Error *err) {
  const int bits = h().bitCount;
  const size_t perPixel = bits == 24 ? 3 : 1;
  const uint64_t size = pixelBytes(h());
  const size_t runValues = size < kRunValues ? static_cast<size_t>(size) : kRunValues;
  std::unique_ptr<unsigned char[]> run(new (std::nothrow) unsigned char[runValues + 1]);
  if (!run) {
    o_.requested = runValues;
    return false;
  }
  size_t filled = 0;
  auto flush = [&] {
    if (filled > 0) sink_->values(run.get(), filled);
    filled = 0;
  };
  // Each piece decoded but the last is a multiple of 8 pixels, so the next
  // one begins on a byte.
  const uint64_t piecePixels = runValues / perPixel / 8 * 8 > 0 ? runValues / perPixel / 8 * 8
                                                                : runValues / perPixel;
  auto give = [&](const unsigned char *stored, uint64_t pixels) {
    if (bits < 8 || (bits == 8 && pixels >= kDirectValues)) {
      flush();
      if (bits < 8) {
        sink_->packed(bits, stored, static_cast<size_t>(pixels));
      } else {
        sink_->values(stored, static_cast<size_t>(pixels));
      }
      return;
    }
    while (pixels > 0) {
      const size_t n = static_cast<size_t>(pixels < piecePixels ? pixels : piecePixels);
      if (runValues - filled < n * perPixel) flush();
      unpackPixels(bits, stored, n, run.get() + filled);
      filled += n * perPixel;
      stored += n * static_cast<size_t>(bits) / 8;
      pixels -= n;
    }
  };
  auto giveValues = [&](const unsigned char *values, size_t count) {
    flush();
    sink_->values(values, count);
  };
  auto skipped = [&](uint64_t rows) {
    flush();
    sink_->skipRows(rows);
  };
  if (!walkRows(in_, h(), at_.dataStart, held, give, giveValues, skipped, sink_->rowStep(), &o_.requested, err)) {
    return false;
  }
  flush();
  return true;
}

}  // namespace

Outcome readBmp(FILE *in, ImageSink *sink, const BmpReadOptions &options) {
  return BmpReading(in, sink, options).run();
}

Outcome readBmp(const unsigned char *data, size_t size, ImageSink *sink, const BmpReadOptions &options) {
  return BmpReading(data, size, sink, options).run();
}
