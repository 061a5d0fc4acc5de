// The PNG reader, through libpng: a row at a time into the image sink,
// as the file holds it.
//
// libpng reports an error by calling back, and the callback must not
// return: it longjmps to a setjmp of the caller's. Each call into libpng
// that may fail goes through guarded(), whose own frame holds the setjmp,
// so that the jump crosses only libpng's C frames and callbacks that own
// nothing; the reading's objects stay out of its way.
#include "png/reader.h"

#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "common/limits.h"
#include "common/text.h"
#include "kernels/kernels.h"
#include "png/format.h"
#include "png/messages.h"
#include "image/reading.h"

bool pngSupported() { return true; }

namespace {

// What the callbacks share with the reading.
struct Context {
  explicit Context(ByteSource *from) : in(from) {}
  ByteSource *in = nullptr;
  uint64_t at = 0;         // bytes read, from the start
  int readError = 0;       // the errno of a read that failed
  bool cut = false;        // the input ended
  char message[256] = "";  // libpng's error
  // Its warnings, the first few: the first names what is wrong where later
  // ones follow from it; all tell what it passed over.
  static constexpr int kWarnings = 8;
  char warnings[kWarnings][256] = {};
  int warningCount = 0;
};

void copyMessage(char *to, const char *message) {
  std::strncpy(to, message != nullptr ? message : "", 255);
  to[255] = '\0';
}

void onError(png_structp png, png_const_charp message) {
  copyMessage(static_cast<Context *>(png_get_error_ptr(png))->message, message);
  png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
  Context &c = *static_cast<Context *>(png_get_error_ptr(png));
  if (c.warningCount < Context::kWarnings) copyMessage(c.warnings[c.warningCount++], message);
}

void readBytes(png_structp png, png_bytep dst, size_t count) {
  Context &c = *static_cast<Context *>(png_get_io_ptr(png));
  const size_t got = c.in->read(dst, count);
  if (got < count && c.in->error() != 0) c.readError = c.in->error();
  c.at += got;
  if (got < count) {
    c.cut = c.readError == 0;
    png_error(png, "the input ended");
  }
}

// Runs `call`, which calls libpng; false when libpng failed.
template <typename Call>
bool guarded(png_structp png, Call &&call) {
  if (setjmp(png_jmpbuf(png))) return false;
  call();
  return true;
}

std::string beyondPalette(unsigned index, unsigned count) {
  return formatted("pixel index %u is beyond the palette of %u entr%s", index, count,
                   count == 1 ? "y" : "ies");
}

// The bytes a reading of an image of this header holds: libpng's row and
// the one before it, the reading's row and its values (up to 3 a pixel),
// and an interlaced image whole, since its seven passes cover it all.
uint64_t readingBytes(const PngLayout &h) {
  const uint64_t channels = h.colourType == 2 ? 3 : h.colourType == 4 ? 2 : h.colourType == 6 ? 4 : 1;
  const uint64_t row = uint64_t{h.width} * channels * (h.bitDepth == 16 ? 2 : 1);
  return 3 * (row + 1) + 3 * uint64_t{h.width} + (h.interlace != 0 ? row * h.height : 0);
}

// Why an image of this header is not read at all, before anything is
// allocated for it: a refusal, with the code of one of too many pixels;
// Done when it may be.
Result headerRefusal(const PngLayout &h, const PngReadOptions &options) {
  if (uint64_t{h.width} * h.height > options.maxPixels) return tooManyPixels(h.width, h.height, options.maxPixels);
  const uint64_t bytes = readingBytes(h);
  if (bytes >= kPixelBytesLimit) return Result::refused(pixelBytesRefusal(h.width, h.height, bytes));
  return Result::done();
}

// What a header refused before the reading says of it, as the facts.
void noteHeader(const PngLayout &h, PngFacts *facts) {
  facts->headerRead = true;
  facts->width = h.width;
  facts->height = h.height;
  facts->bitDepth = h.bitDepth;
  facts->colourType = h.colourType;
  facts->interlaced = h.interlace != 0;
}

// The refusal `refused` (of words in `what`) as a PNG reading's, in its
// facts.
Result asPngRefusal(Result refused, std::shared_ptr<PngFacts> facts) {
  facts->reason = refused.what;
  refused.what.clear();
  refused.facts = std::move(facts);
  return refused;
}

unsigned scale16(unsigned v) { return (v * 255 + 32767) / 65535; }

class PngReading : FileReading<PngFacts, PngReadOptions> {
 public:
  using FileReading::FileReading;
  ~PngReading() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }

  Result run();

 private:
  bool failed();
  void notePassedOver();
  bool start();
  bool layOut();
  bool readRows();
  void give(const unsigned char *row, uint32_t y);
  // Gives the values of row `y` to the sink, or, for a row it does not
  // need, counts it as passed over.
  void offer(const unsigned char *values, size_t count, uint32_t y);
  void giveWithAlpha(const unsigned char *row, uint32_t y);

  Context context_{&in_};
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  ImageInfo image_;
  int channels_ = 1;
  int sampleBytes_ = 1;
  PngLayout layout_;
  PngChunks chunks_;
  std::vector<unsigned char> values_;
  bool firstBeyond_ = false;  // the sink finds an index beyond the palette at the first
  RowsGiven rows_;            // those the sink needs
};

bool PngReading::failed() {
  if (context_.readError != 0) {
    result_ = Result::readFailed(context_.readError);
  } else {
    result_.kind = Result::Kind::Refused;
    o_->reason = pngStopReason(context_.message, context_.warnings[0], context_.cut);
  }
  return false;
}

bool PngReading::start() {
  result_ = in_.restart();
  if (!result_.ok()) return false;
  unsigned char first[8] = {0};
  const size_t have = in_.first(first, sizeof first);
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context_, onError, onWarning);
  if (png_ == nullptr) return refuse("out of memory");
  info_ = png_create_info_struct(png_);
  if (info_ == nullptr) return refuse("out of memory");
  png_set_read_fn(png_, &context_, readBytes);
  // Any size the format allows: the pixels' bytes are checked here instead.
  png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
  // Ancillary chunks change nothing, so none is read into memory: a text
  // chunk may claim gigabytes, compressed or not. Only IHDR, PLTE, tRNS,
  // IDAT and IEND are handled; an unknown critical chunk still refuses the
  // file.
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(png_, 1 << 20);
  if (pngSignatureOf(first, have) != PngSignature::Good) {
    return refuse(have < 8
                      ? "the file is cut short: it ends inside its signature"
                      : "its first 8 bytes are not the PNG signature (89 50 4E 47 0D 0A 1A 0A): the file "
                        "is damaged, perhaps by a transfer in text mode");
  }
  // What the header claims is checked before libpng reads anything.
  layout_ = pngLayoutOf(in_);
  if (layout_.headerValid) {
    const Result refusal = headerRefusal(layout_, options_);
    if (!refusal.ok()) {
      noteHeader(layout_, o_.get());
      result_.code = refusal.code;
      return refuse(refusal.what);
    }
  }
  if (!guarded(png_, [&] { png_read_info(png_, info_); })) return failed();
  o_->headerRead = true;
  const std::string fault = pngChunkFault(layout_, in_);
  if (!fault.empty()) return refuse(fault);
  return true;
}

bool PngReading::layOut() {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png_, info_, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  o_->width = width;
  o_->height = height;
  o_->bitDepth = depth;
  o_->colourType = colourType;
  o_->interlaced = interlace != PNG_INTERLACE_NONE;
  channels_ = png_get_channels(png_, info_);
  sampleBytes_ = depth == 16 ? 2 : 1;

  // PLTE and tRNS as the file holds them, checked whole by
  // pngChunkFault(): libpng keeps no more of a PLTE than the depth
  // indexes, and drops a tRNS that it finds longer.
  const std::string unread = pngChunksRead(layout_, in_, &chunks_);
  if (!unread.empty()) return refuse(unread);

  // The form: indexed for palette and grey images, but a 16-bit grey with
  // a tRNS grey, whose transparent pixels no 8-bit index tells apart.
  const bool keyed16Grey = colourType == PNG_COLOR_TYPE_GRAY && depth == 16 && chunks_.hasKey;
  const bool indexedKind = (colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY) && !keyed16Grey;
  image_.form = indexedKind ? Form::Indexed : Form::Direct;
  o_->form = image_.form;
  image_.width = static_cast<int32_t>(width);
  image_.height = static_cast<int32_t>(height);
  // What the image takes once what is not opaque is put on a colour: a
  // byte a pixel for the greys of a 16-bit grey as for the indexed form.
  const uint64_t bytes = uint64_t{width} * height * (indexedKind || keyed16Grey ? 1 : 3);
  if (bytes >= kPixelBytesLimit) return refuse(pixelBytesRefusal(width, height, bytes));
  if (image_.form == Form::Indexed) {
    unsigned entries = 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      entries = chunks_.entries;
      image_.palette.assign(chunks_.palette, chunks_.palette + entries);
      image_.alpha = chunks_.anyNotOpaque;
      image_.maxValue = depth < 8 ? (1u << depth) - 1 : 255;
    } else {
      const unsigned levels = depth == 16 ? 256 : 1u << depth;
      entries = levels;
      for (unsigned i = 0; i < levels; ++i) {
        const int grey = static_cast<int>(depth == 16 ? i : i * 255 / (levels - 1));
        image_.palette.push_back({grey, grey, grey});
      }
      // The tRNS grey's entry is transparent.
      if (chunks_.hasKey && chunks_.key[0] < levels) {
        image_.palette[chunks_.key[0]].alpha = 0;
        image_.alpha = true;
      }
      image_.maxValue = levels - 1;
    }
    image_.paletteCount = static_cast<int32_t>(entries);
    o_->paletteCount = entries;
  } else {
    image_.alpha = chunks_.hasKey || colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    image_.sampleBytes = image_.alpha ? static_cast<unsigned>(sampleBytes_) : 1;
    image_.greys = keyed16Grey;
  }
  // Image data that cannot inflate to the rows is refused before anything
  // is allocated for them.
  const uint64_t rows = pngFilteredBytes(width, height, depth, colourType, o_->interlaced);
  if (rows > kInflateMost * layout_.imageDataBytes) {
    // A file that ends before IEND has lost the rest of its image data.
    if (!layout_.hasEnd) return refuse("the file is cut short: it ends before its IEND chunk");
    if (layout_.imageDataBytes == 0) return refuse("it has no image data: no IDAT chunk comes before IEND");
    return refuse(formatted("too little image data: %" PRIu64 " bytes of IDAT inflate to %" PRIu64
                            " bytes at most, and its rows take %" PRIu64,
                            layout_.imageDataBytes, kInflateMost * layout_.imageDataBytes, rows));
  }

  if (depth < 8) png_set_packing(png_);
  if (o_->interlaced) png_set_interlace_handling(png_);
  if (!guarded(png_, [&] { png_read_update_info(png_, info_); })) return failed();
  values_.resize(static_cast<size_t>(image_.rowBytes()));
  return true;
}

void PngReading::notePassedOver() {
  auto note = [&](const std::string &what) {
    if (std::find(o_->passedOver.begin(), o_->passedOver.end(), what) == o_->passedOver.end()) {
      o_->passedOver.push_back(what);
    }
  };
  if (layout_.headerLater) {
    std::string chunks;
    for (const std::string &c : layout_.beforeHeader) chunks += (chunks.empty() ? "" : ", ") + c;
    note(chunks + " before IHDR, which comes first in a PNG");
  }
  if (layout_.animationLate) note("an acTL chunk after the image data, where it makes no animation");
  for (int i = 0; i < context_.warningCount; ++i) note(pngPassedOver(context_.warnings[i]));
  if (layout_.afterEnd > 0) note(counted(layout_.afterEnd, "byte", "bytes") + " after IEND");
}

void PngReading::offer(const unsigned char *values, size_t count, uint32_t y) {
  if (sink_ == nullptr) return;
  // Every row is read and checked all the same: only its values stay.
  rows_.row(*sink_, values, count, y);
}

// Red, green, blue and alpha a pixel, at the depth: grey repeated, and the
// alpha of the tRNS grey or colour 0.
void PngReading::giveWithAlpha(const unsigned char *row, uint32_t y) {
  const auto width = static_cast<uint32_t>(o_->width);
  const int type = o_->colourType;
  const size_t pixelBytes = 4 * static_cast<size_t>(sampleBytes_);
  if (type == PNG_COLOR_TYPE_RGB_ALPHA) {
    offer(row, width * pixelBytes, y);
    return;
  }
  const unsigned full = sampleBytes_ == 2 ? 65535 : 255;
  const unsigned *key = chunks_.key;
  unsigned char *out = values_.data();
  for (uint32_t x = 0; x < width; ++x) {
    unsigned s[3] = {0, 0, 0};
    const unsigned char *p = row + static_cast<size_t>(x) * channels_ * sampleBytes_;
    for (int c = 0; c < channels_; ++c) {
      s[c] = sampleBytes_ == 2 ? (unsigned{p[2 * c]} << 8 | p[2 * c + 1]) : p[c];
    }
    unsigned v[4] = {s[0], s[0], s[0], full};
    if (type == PNG_COLOR_TYPE_GRAY) {
      if (s[0] == key[0]) v[3] = 0;
    } else if (type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      v[3] = s[1];
    } else {
      v[1] = s[1], v[2] = s[2];
      if (s[0] == key[0] && s[1] == key[1] && s[2] == key[2]) v[3] = 0;
    }
    unsigned char *at = out + x * pixelBytes;
    for (int c = 0; c < 4; ++c) {
      if (sampleBytes_ == 2) {
        at[2 * c] = static_cast<unsigned char>(v[c] >> 8);
        at[2 * c + 1] = static_cast<unsigned char>(v[c]);
      } else {
        at[c] = static_cast<unsigned char>(v[c]);
      }
    }
  }
  offer(out, width * pixelBytes, y);
}

void PngReading::give(const unsigned char *row, uint32_t y) {
  const auto width = static_cast<size_t>(o_->width);
  if (o_->colourType == PNG_COLOR_TYPE_PALETTE) {
    const unsigned entries = o_->paletteCount;
    const unsigned largest = kernels().largestByte(row, width);
    if (largest >= entries) {
      unsigned named = largest;
      if (firstBeyond_) {
        size_t x = 0;
        while (row[x] < entries) ++x;
        named = row[x];
      }
      refuse(beyondPalette(named, entries));
      return;
    }
    offer(row, width, y);
    return;
  }
  if (image_.alpha && image_.form == Form::Direct) {
    giveWithAlpha(row, y);
    return;
  }
  if (sampleBytes_ == 1) {
    // Grey samples as indices, or red, green and blue as they are.
    offer(row, static_cast<size_t>(image_.rowValues()), y);
    return;
  }
  // 16 bits a sample, scaled.
  unsigned char *out = values_.data();
  const size_t count = static_cast<size_t>(image_.rowValues());
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(scale16(unsigned{row[2 * i]} << 8 | row[2 * i + 1]));
  offer(out, count, y);
}

bool PngReading::readRows() {
  const size_t rowBytes = png_get_rowbytes(png_, info_);
  const auto height = static_cast<uint32_t>(o_->height);
  if (sink_ != nullptr) {
    const Needs needs = sink_->needs(image_);
    rows_.need(needs);
    firstBeyond_ = needs.firstBeyondPalette;
    sink_->begin(image_);
  }
  if (!o_->interlaced) {
    std::unique_ptr<unsigned char[]> row(new unsigned char[rowBytes + 1]);
    for (uint32_t y = 0; y < height; ++y) {
      unsigned char *r = row.get();
      if (!guarded(png_, [&] { png_read_row(png_, r, nullptr); })) return failed();
      give(r, y);
      if (!result_.ok()) return false;
    }
  } else {
    // Seven passes over the whole image: it is held whole.
    Buffer image(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = image.data() + rowBytes * y;
    png_bytepp pointers = rows.data();
    if (!guarded(png_, [&] { png_read_image(png_, pointers); })) return failed();
    for (uint32_t y = 0; y < height; ++y) {
      give(rows[y], y);
      if (!result_.ok()) return false;
    }
  }
  if (!guarded(png_, [&] { png_read_end(png_, nullptr); })) return failed();
  o_->allRead = true;
  notePassedOver();
  if (sink_ != nullptr) rows_.end(*sink_);
  return true;
}

Result PngReading::run() {
  if (start() && layOut()) readRows();
  result_.facts = o_;
  return result_;
}

}  // namespace

Result screenPng(const unsigned char *first, size_t count, const PngReadOptions &options) {
  PngLayout header;
  if (!pngHeaderOf(first, count, &header)) return Result::done();
  const Result refusal = headerRefusal(header, options);
  if (refusal.ok()) return refusal;
  auto facts = std::make_shared<PngFacts>();
  noteHeader(header, facts.get());
  return asPngRefusal(refusal, facts);
}

Result readPng(ByteSource &in, ImageSink *sink, const PngReadOptions &options) {
  PngReading reading(in, sink, options);
  return reading.run();
}

const PngFacts *pngFactsOf(const Result &result) { return dynamic_cast<const PngFacts *>(result.facts.get()); }
