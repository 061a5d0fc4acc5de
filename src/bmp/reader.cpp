// The bitmap reader, step by step: the headers, their checks, the palette,
// then the pixel rows where they lie in memory or a regular file, or
// forward through the stream from anything else.
#include "bmp/reader.h"

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "bmp/decoders.h"
#include "bmp/rows.h"
#include "kernels/kernels.h"

namespace {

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
  BmpReading(ByteSource &in, ImageSink *sink, const BmpReadOptions &options)
      : in_(in), sink_(sink), options_(options), facts_(std::make_shared<BmpFacts>()) {}

  Result run();

 private:
  Result finished(Result::Kind kind) {
    Result r;
    r.kind = kind;
    r.facts = facts_;
    return r;
  }
  Result refuse(Field field, int64_t found) {
    facts_->field = field;
    facts_->found = found;
    return finished(Result::Kind::Refused);
  }
  // The input ended or failed in `stage`; `needed` is where its last pixel
  // row ends, as far as the headers tell.
  Result cut(Stage stage, uint64_t needed) {
    facts_->stage = stage;
    facts_->fileBytes = in_.consumed();
    facts_->neededBytes = needed;
    Result r = finished(in_.error() != 0 ? Result::Kind::ReadFailed : Result::Kind::Truncated);
    r.error = in_.error();
    return r;
  }
  Result outOfMemory(uint64_t bytes) {
    Result r = finished(Result::Kind::OutOfMemory);
    r.bytes = bytes;
    return r;
  }
  // Notes the largest pixel index; false when the strict rules refuse it.
  bool indexFits(unsigned largest) {
    facts_->largestIndex = static_cast<int32_t>(largest);
    return !(options_.strict && facts_->largestIndex >= info_.paletteCount);
  }
  void begin() {
    if (!sink_) return;
    needs_ = sink_->needs(info_);
    sink_->begin(info_);
  }
  bool readHeaders(Result *stopped);
  bool accepted(Result *stopped);
  ImageInfo readInfo();
  Result readAtOffsets(uint64_t held);
  Result readForward();
  bool giveRowsAt(uint64_t held, unsigned *largest, Result *failure);
  bool largestIndexAt(uint64_t held, unsigned *largest, Result *failure);
  BmpHeader &h() { return facts_->header; }

  ByteSource &in_;
  ImageSink *sink_;
  BmpReadOptions options_;
  std::shared_ptr<BmpFacts> facts_;
  BmpOffsets at_{};
  ImageInfo info_;
  Needs needs_;
  bool findLargest_ = false;
};

// Reads the file header and the first 40 bytes of the info header, and
// stops at the first field that rules the bitmap out: a wrong signature,
// or an info header size other than 40 and 64.
bool BmpReading::readHeaders(Result *stopped) {
  const int b = in_.byte();
  const int m = in_.byte();
  h().signature[0] = static_cast<unsigned char>(b);
  h().signature[1] = static_cast<unsigned char>(m);
  if (in_.failed()) {
    *stopped = cut(Stage::Headers, kHeaderBytes);
    return false;
  }
  if (b != 'B' || m != 'M') {
    *stopped = refuse(Field::Signature, b | m << 8);
    return false;
  }
  rdInt32(in_);  // bfSize
  rdInt16(in_);  // bfReserved1
  rdInt16(in_);  // bfReserved2
  h().offBits = rdInt32(in_);
  h().infoSize = rdInt32(in_);
  if (in_.failed()) {
    *stopped = cut(Stage::Headers, kHeaderBytes);
    return false;
  }
  if (h().infoSize != 40 && h().infoSize != 64) {
    *stopped = refuse(Field::InfoSize, h().infoSize);
    return false;
  }
  h().width = rdInt32(in_);
  h().height = rdInt32(in_);
  h().planes = rdInt16(in_);
  h().bitCount = rdInt16(in_);
  h().compression = rdInt32(in_);
  rdInt32(in_);  // biSizeImage
  rdInt32(in_);  // biXPelsPerMeter
  rdInt32(in_);  // biYPelsPerMeter
  h().clrUsed = rdInt32(in_);
  rdInt32(in_);  // biClrImportant
  if (in_.failed()) {
    *stopped = cut(Stage::Headers, kHeaderBytes);
    return false;
  }
  return true;
}

// The first field of a header read whole that is not accepted, in the
// order they are checked.
bool BmpReading::accepted(Result *stopped) {
  const BmpHeader &header = h();
  const int32_t bits = header.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    *stopped = refuse(Field::BitCount, bits);
  } else if (header.planes != 1) {
    *stopped = refuse(Field::Planes, header.planes);
  } else if (header.compression != 0) {
    *stopped = refuse(Field::Compression, static_cast<uint32_t>(header.compression));
  } else if (header.width < 0) {
    *stopped = refuse(Field::Width, header.width);
  } else if (header.height == INT32_MIN) {
    *stopped = refuse(Field::Height, header.height);
  } else if (pixelBytes(header) >= kPixelBytesLimit) {
    *stopped = refuse(Field::PixelBytes, static_cast<int64_t>(pixelBytes(header)));
  } else if (isIndexed(header) && paletteCount(header) > kBmpPaletteMost) {
    *stopped = refuse(Field::PaletteCount, paletteCount(header));
  } else {
    return true;
  }
  return false;
}

// The image the sink is given: its size, form and palette. A palette
// entry past the end of input reads as -1s.
ImageInfo BmpReading::readInfo() {
  const BmpHeader &header = h();
  ImageInfo info;
  info.form = isIndexed(header) ? Form::Indexed : Form::Direct;
  info.width = header.width;
  info.height = static_cast<int32_t>(imageRows(header));
  info.maxValue = maxValueOf(header);
  if (info.form == Form::Direct) return info;
  info.paletteCount = paletteCount(header);
  const uint32_t entries = paletteEntries(info.paletteCount);
  info.palette.reserve(entries < 256 ? entries : 256);
  for (uint32_t i = entries; i > 0; --i) {
    const int blue = in_.byte();
    const int green = in_.byte();
    const int red = in_.byte();
    in_.byte();  // reserved
    info.palette.push_back({red, green, blue});
  }
  return info;
}

Result BmpReading::run() {
  Result stopped;
  if (!readHeaders(&stopped) || !accepted(&stopped)) return stopped;
  const BmpHeader &header = h();
  const bool indexed = isIndexed(header);
  const int32_t count = indexed ? paletteCount(header) : 0;
  if (options_.strict && indexed && (count < 1 || count > kIconPaletteMost)) {
    return refuse(Field::PaletteRange, count);
  }

  // What the pixel rows need: the headers, the palette, the gap the offset
  // leaves behind them, and every stored row.
  in_.skip(static_cast<uint64_t>(header.infoSize - kInfoFieldBytes));
  at_ = offsetsOf(header);
  facts_->dataStart = at_.dataStart;
  facts_->neededBytes = at_.end;
  if (options_.strict && in_.size(&facts_->fileBytes) && !in_.holds(at_.end)) {
    // A regular file too short for its rows: known before reading them.
    facts_->stage = stageAt(facts_->fileBytes, at_);
    return finished(Result::Kind::Truncated);
  }

  info_ = readInfo();
  begin();
  if (in_.failed()) return cut(in_.consumed() < at_.headers ? Stage::Headers : Stage::Palette, at_.end);
  // The largest pixel index, where it is asked for or where a short
  // palette could leave an index beyond it.
  findLargest_ = indexed && (options_.findLargestIndex ||
                             (options_.strict && count < (int32_t{1} << header.bitCount)));
  // A regular file is read where its rows lie, also when it is cut short:
  // what the decoders would leave of the rows it does not hold is known
  // without reading them through, and without a buffer for the image.
  uint64_t held = 0;
  return in_.size(&held) ? readAtOffsets(held) : readForward();
}

// The rows are read where they are, in the order they are given; those of
// a file cut short that it does not hold are given as the row decoders
// would leave them.
Result BmpReading::readAtOffsets(uint64_t held) {
  Result failure;
  unsigned largest = 0;
  // The largest index is found on the way where the sink is given every
  // row; else by a reading of its own first.
  const bool apart = findLargest_ && (!sink_ || needs_.rowStep > 1);
  bool read = true;
  if (apart) {
    read = largestIndexAt(held, &largest, &failure);
    if (read && !indexFits(largest)) return refuse(Field::PixelIndex, largest);
  }
  if (read && sink_) read = giveRowsAt(held, findLargest_ && !apart ? &largest : nullptr, &failure);
  if (!read && failure.kind == Result::Kind::OutOfMemory) return outOfMemory(failure.bytes);
  if (!read) {
    facts_->stage = Stage::PixelRows;
    Result r = finished(Result::Kind::ReadFailed);
    r.error = failure.error != 0 ? failure.error : EIO;
    return r;
  }
  if (findLargest_ && !apart && !indexFits(largest)) return refuse(Field::PixelIndex, largest);
  if (sink_) sink_->end();
  if (held < at_.end) {
    // Read through, the input would have ended in the gap or the rows.
    Result r = cut(held < at_.dataStart ? Stage::Gap : Stage::PixelRows, at_.end);
    facts_->fileBytes = held;
    return r;
  }
  // The stream ends where reading the rows through it would have left it.
  in_.passTo(at_.end);
  return finished(Result::Kind::Done);
}

// A pipe, or a file cut short: the rows are read forward into a buffer for
// the whole image, and given from it.
Result BmpReading::readForward() {
  const BmpHeader &header = h();
  if (at_.gap > 0) in_.skip(static_cast<uint64_t>(at_.gap));
  const uint64_t size = pixelBytes(header);
  // Zero-filled, so that pixels a failed decode did not reach are given as 0.
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[size]());
  if (!buf) return outOfMemory(size);
  const uint32_t rows = imageRows(header);
  const int decoded = rdPixelRows(in_, header.bitCount, buf.get(), static_cast<uint32_t>(header.width), rows,
                                  static_cast<uint32_t>(header.compression));
  const Stage cutIn = in_.consumed() < at_.dataStart ? Stage::Gap : Stage::PixelRows;
  if (options_.strict && !decoded) return cut(cutIn, at_.end);
  // Decoded indices take a byte each.
  if (findLargest_ && !indexFits(kernels().largestByte(buf.get(), static_cast<size_t>(size)))) {
    return refuse(Field::PixelIndex, facts_->largestIndex);
  }
  if (sink_) {
    // The buffer's rows are in file order: its last row is the top one
    // when the file stores the bottom row first.
    const uint64_t rowBytes = pixelRowBytes(header);
    for (uint32_t r = 0; rowBytes != 0 && r < rows; ++r) {
      const uint32_t row = bottomUp(header) ? rows - 1 - r : r;
      giveValues(*sink_, buf.get() + row * rowBytes, static_cast<size_t>(rowBytes));
    }
    sink_->end();
  }
  return decoded ? finished(Result::Kind::Done) : cut(cutIn, at_.end);
}

bool BmpReading::largestIndexAt(uint64_t held, unsigned *largest, Result *failure) {
  const int bits = h().bitCount;
  *largest = 0;
  auto note = [&](unsigned found) { *largest = found > *largest ? found : *largest; };
  return walkRows(
      in_, h(), at_.dataStart, held,
      [&](const unsigned char *stored, uint64_t pixels) {
        note(largestIndex(bits, stored, static_cast<size_t>(pixels)));
      },
      [&](const unsigned char *values, size_t count) { note(kernels().largestByte(values, count)); },
      [](uint64_t) {}, 1, failure);
}

// Gives the rows of a regular file. 1- and 4-bit pixels go as they are
// stored, 8-bit ones as they are stored when a row is long; short 8-bit
// rows and 24-bit pixels are decoded into runs first, so that the sink
// gets whole lines' worth at a time. Where `largest` is not null, the
// largest pixel index given is found on the way.
bool BmpReading::giveRowsAt(uint64_t held, unsigned *largest, Result *failure) {
  const int bits = h().bitCount;
  const size_t perPixel = bits == 24 ? 3 : 1;
  const uint64_t size = pixelBytes(h());
  const size_t runValues = size < kRunValues ? static_cast<size_t>(size) : kRunValues;
  std::unique_ptr<unsigned char[]> run(new (std::nothrow) unsigned char[runValues + 1]);
  if (!run) {
    *failure = Result::outOfMemory(runValues);
    return false;
  }
  auto note = [largest](unsigned found) {
    if (largest != nullptr && found > *largest) *largest = found;
  };
  size_t filled = 0;
  auto flush = [&] {
    if (filled > 0) giveValues(*sink_, run.get(), filled);
    filled = 0;
  };
  // Each piece decoded but the last is a multiple of 8 pixels, so the next
  // one begins on a byte.
  const uint64_t piecePixels = runValues / perPixel / 8 * 8 > 0 ? runValues / perPixel / 8 * 8
                                                                : runValues / perPixel;
  auto give = [&](const unsigned char *stored, uint64_t pixels) {
    if (largest != nullptr) note(largestIndex(bits, stored, static_cast<size_t>(pixels)));
    if (bits < 8 || (bits == 8 && pixels >= kDirectValues)) {
      flush();
      if (bits < 8) {
        givePacked(*sink_, needs_.packed, bits, stored, static_cast<size_t>(pixels));
      } else {
        giveValues(*sink_, stored, static_cast<size_t>(pixels));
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
  auto giveMissing = [&](const unsigned char *values, size_t count) {
    if (largest != nullptr) note(kernels().largestByte(values, count));
    flush();
    giveValues(*sink_, values, count);
  };
  auto skipped = [&](uint64_t rows) {
    flush();
    Run passed;
    passed.passed = rows;
    sink_->values(passed);
  };
  if (!walkRows(in_, h(), at_.dataStart, held, give, giveMissing, skipped, needs_.rowStep, failure)) return false;
  flush();
  return true;
}

}  // namespace

Result readBmp(ByteSource &in, ImageSink *sink, const BmpReadOptions &options) {
  return BmpReading(in, sink, options).run();
}
