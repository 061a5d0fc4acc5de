// The PNG reader, through libpng: a row at a time into the image sink.
//
// libpng reports an error by calling back, and the callback must not
// return: it longjmps to a setjmp of the caller's. Each call into libpng
// that may fail goes through guarded(), whose own frame holds the setjmp,
// so that the jump crosses only libpng's C frames and callbacks that own
// nothing; the reading's objects stay out of its way.
#include "png/reader.h"

#include <png.h>
#include <zlib.h>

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

bool pngSupported() { return true; }

namespace {

// What the callbacks share with the reading.
struct Context {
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

bool startsWith(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// libpng's words, first letter lower, less a trailing " in IHDR".
std::string plain(const char *message) {
  std::string text = message;
  const std::string tail = " in IHDR";
  if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    text.resize(text.size() - tail.size());
  }
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Why libpng stopped, in qeltool's words.
std::string reasonOf(const Context &c) {
  const char *m = c.message;
  if (c.cut) return "the file is cut short: it ends before its IEND chunk";
  if (std::strstr(m, "CRC error") != nullptr) {
    return formatted("the CRC of its %.4s chunk is wrong: the file is damaged", m);
  }
  if (std::strcmp(m, "Invalid IHDR data") == 0 || startsWith(m, "IHDR: ")) {
    return "its IHDR chunk is not valid: " + plain(c.warningCount > 0 && c.warnings[0][0] != '\0' ? c.warnings[0] : m);
  }
  if (std::strstr(m, "Missing PLTE") != nullptr)
    return "a palette image with no PLTE chunk before its image data";
  if (std::strstr(m, "issing IHDR") != nullptr) return "it does not begin with an IHDR chunk";
  if (startsWith(m, "Not enough image data")) return "too little image data: it ends before the last row";
  if (std::strstr(m, "filter") != nullptr) return "its image data is damaged: a row has no valid filter type";
  if (startsWith(m, "IDAT: ")) return "its image data is damaged: " + plain(m + 6);
  if (startsWith(m, "PLTE: ")) return "its PLTE chunk is not valid: " + plain(m + 6);
  if (startsWith(m, "tRNS: ")) return "its tRNS chunk is not valid: " + plain(m + 6);
  if (startsWith(m, "IEND: out of place")) return "it has no image data: no IDAT chunk comes before IEND";
  if (std::strstr(m, "out of place") != nullptr) return "its chunks are out of order: " + plain(m);
  if (std::strstr(m, "memory") != nullptr) return "out of memory";
  return "not read: " + plain(m);
}

std::string beyondPalette(unsigned index, unsigned count) {
  return formatted("pixel index %u is beyond the palette of %u entr%s", index, count,
                   count == 1 ? "y" : "ies");
}

constexpr unsigned kCheckerDark = 0x66, kCheckerLight = 0x99;

// The bytes a reading of an image of this header holds: libpng's row and
// the one before it, the reading's row and its values (up to 3 a pixel),
// and an interlaced image whole, since its seven passes cover it all.
uint64_t readingBytes(const PngLayout &h) {
  const uint64_t channels = h.colourType == 2 ? 3 : h.colourType == 4 ? 2 : h.colourType == 6 ? 4 : 1;
  const uint64_t row = uint64_t{h.width} * channels * (h.bitDepth == 16 ? 2 : 1);
  return 3 * (row + 1) + 3 * uint64_t{h.width} + (h.interlace != 0 ? row * h.height : 0);
}

// Why an image of this header is not read at all, before anything is
// allocated for it; "" when it may be.
std::string headerRefusal(const PngLayout &h, const PngReadOptions &options) {
  if (uint64_t{h.width} * h.height > options.maxPixels) {
    return pixelCountRefusal(h.width, h.height, options.maxPixels);
  }
  const uint64_t bytes = readingBytes(h);
  if (bytes >= kPixelBytesLimit) return pixelBytesRefusal(h.width, h.height, bytes);
  return "";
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

uint16_t bigEndian16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// What is wrong with the PLTE and tRNS chunks that the walk found, for an
// image of that header: "" when nothing is. libpng drops a damaged or
// invalid tRNS with a warning, and a PLTE that a colour image only
// suggests; either changes what is embedded, so neither is passed over.
std::string chunkFault(const PngLayout &l, ByteSource &in) {
  const int type = l.colourType;
  const PngChunkPlace &plte = l.plte, &trns = l.trns;
  if (plte.count > 0) {
    if (!plte.crcGood) return "the CRC of its PLTE chunk is wrong: the file is damaged";
    if (plte.count > 1) return formatted("it has %u PLTE chunks; a PNG has one at most", plte.count);
    if (type == 0 || type == 4) return "its PLTE chunk is not valid: a grey image has no palette";
    if (plte.length == 0 || plte.length % 3 != 0 || plte.length > 3 * 256) {
      return formatted("its PLTE chunk is not valid: %u bytes, not 1 to 256 entries of 3 bytes", plte.length);
    }
    if (plte.afterIdat) return "its PLTE chunk is not valid: it comes after the image data";
  }
  if (trns.count == 0) return "";
  if (!trns.crcGood) return "the CRC of its tRNS chunk is wrong: the file is damaged";
  if (trns.count > 1) return formatted("it has %u tRNS chunks; a PNG has one at most", trns.count);
  if (type == 4 || type == 6) return "its tRNS chunk is not valid: an image with an alpha sample has none";
  if (trns.afterIdat) return "its tRNS chunk is not valid: it comes after the image data";
  if (trns.length == 0) return "its tRNS chunk is not valid: it is empty";
  if (type == 3) {
    if (l.trnsBeforePlte) return "its tRNS chunk is not valid: it comes before PLTE";
    if (trns.length > plte.length / 3) {
      return formatted("its tRNS chunk is not valid: %u alphas for a palette of %u entr%s", trns.length,
                       plte.length / 3, plte.length / 3 == 1 ? "y" : "ies");
    }
    return "";
  }
  const unsigned need = type == 0 ? 2 : 6;
  if (trns.length != need) {
    return formatted("its tRNS chunk is not valid: %u bytes, where a%s image's has %u", trns.length,
                     type == 0 ? " grey" : " colour", need);
  }
  unsigned char key[6];
  if (!in.readAt(trns.offset, key, need).ok()) return "its tRNS chunk is not valid: it cannot be read";
  const unsigned most = (1u << l.bitDepth) - 1;
  for (unsigned i = 0; i < need; i += 2) {
    const unsigned v = bigEndian16(key + i);
    if (v > most) {
      return formatted("its tRNS chunk is not valid: its transparent %s %u is beyond %u bits",
                       type == 0 ? "grey" : "sample", v, static_cast<unsigned>(l.bitDepth));
    }
  }
  return "";
}

// Whether IDAT chunks hold data after the end of the zlib stream, which
// libpng reads through without a word once the rows are whole: the stream
// is inflated again here, into nothing, up to its end.
bool imageDataAfterItsEnd(ByteSource &in, const PngLayout &l) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  std::vector<unsigned char> input(size_t{64} << 10), output(size_t{64} << 10);
  uint64_t at = 8;
  bool ended = false, after = false;
  unsigned char head[8];
  while (!after && at + 8 <= l.bytes && in.readAt(at, head, 8).ok()) {
    const uint32_t length = uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
    if (length > 0x7FFFFFFFu || std::memcmp(head + 4, "IEND", 4) == 0) break;
    if (std::memcmp(head + 4, "IDAT", 4) == 0) {
      after = ended && length > 0;
      for (uint64_t done = 0; !ended && done < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, input.size()));
        if (at + 8 + done + n > l.bytes || !in.readAt(at + 8 + done, input.data(), n).ok()) break;
        done += n;
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0 && !ended) {
          z.next_out = output.data();
          z.avail_out = static_cast<uInt>(output.size());
          const int ret = inflate(&z, Z_NO_FLUSH);
          if (ret == Z_STREAM_END) {
            ended = true;
            after = z.avail_in > 0 || done < length;
          } else if (ret != Z_OK) {
            inflateEnd(&z);
            return false;
          }
        }
      }
    }
    at += 12 + uint64_t{length};
  }
  inflateEnd(&z);
  return after;
}

// What libpng warned of, in qeltool's words: what it passed over.
std::string passedOverOf(const char *warning) {
  if (std::strstr(warning, "CRC error") != nullptr) {
    return formatted("a %.4s chunk whose CRC is wrong (it changes nothing)", warning);
  }
  if (std::strstr(warning, "xtra compress") != nullptr || std::strstr(warning, "oo much image data") != nullptr ||
      std::strstr(warning, "oo many IDAT") != nullptr) {
    return "image data beyond what its rows take";
  }
  return "libpng warned: " + plain(warning);
}

unsigned scale16(unsigned v) { return (v * 255 + 32767) / 65535; }

class PngReading {
 public:
  PngReading(ByteSource &in, ImageSink *sink, const PngReadOptions &options, bool forceDirect)
      : in_(in), sink_(sink), options_(options), forceDirect_(forceDirect), o_(std::make_shared<PngFacts>()) {
    context_.in = &in_;
  }
  ~PngReading() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  PngReading(const PngReading &) = delete;
  PngReading &operator=(const PngReading &) = delete;

  Result run();
  const PngFacts &facts() const { return *o_; }

 private:
  bool failed();
  bool refuse(const std::string &reason);
  void notePassedOver();
  bool start();
  bool layOut();
  bool readRows();
  void give(const unsigned char *row, uint32_t y);
  // Gives the values of row `y` to the sink, or, for a row it does not
  // need, counts it as passed over.
  void offer(const unsigned char *values, size_t count, uint32_t y);
  void giveIndexed(const unsigned char *row, uint32_t y);
  void giveDirect(const unsigned char *row, uint32_t y);
  // The colour a pixel at (x, y) that is not opaque is put on.
  Rgb under(uint32_t x, uint32_t y) const;
  void put(unsigned char *at, unsigned r, unsigned g, unsigned b, unsigned alpha, uint32_t x, uint32_t y);

  ByteSource &in_;
  ImageSink *sink_;
  PngReadOptions options_;
  bool forceDirect_;
  Context context_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::shared_ptr<PngFacts> o_;
  Result result_;
  ImageInfo image_;
  int channels_ = 1;
  int sampleBytes_ = 1;
  PngLayout layout_;
  // Palette images: PLTE, and whether each index is not opaque, from tRNS.
  png_color plte_[256] = {};
  unsigned plteCount_ = 0;
  bool seeThrough_[256] = {};
  unsigned alphaOf_[256] = {};
  bool anySeeThrough_ = false;
  // Grey and colour images: the tRNS grey or colour, in samples.
  bool hasKey_ = false;
  unsigned key_[3] = {0, 0, 0};
  unsigned paletteCount_ = 0;
  std::vector<unsigned char> values_;
  bool giving_ = false;
  uint64_t rowStep_ = 1;  // the sink needs every rowStep_-th row
  uint64_t passed_ = 0;   // rows passed over since the last one given
};

bool PngReading::failed() {
  if (context_.readError != 0) {
    result_ = Result::readFailed(context_.readError);
  } else {
    result_.kind = Result::Kind::Refused;
    o_->reason = reasonOf(context_);
  }
  return false;
}

bool PngReading::refuse(const std::string &reason) {
  result_.kind = Result::Kind::Refused;
  o_->reason = reason;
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
    const std::string refusal = headerRefusal(layout_, options_);
    if (!refusal.empty()) {
      noteHeader(layout_, o_.get());
      return refuse(refusal);
    }
  }
  if (!guarded(png_, [&] { png_read_info(png_, info_); })) return failed();
  o_->headerRead = true;
  const std::string fault = chunkFault(layout_, in_);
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

  // PLTE and tRNS as the file holds them, checked whole by chunkFault():
  // libpng keeps no more of a PLTE than the depth indexes, and drops a
  // tRNS that it finds longer.
  unsigned char chunk[3 * 256];
  const bool hasTrns = layout_.trns.count > 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    plteCount_ = layout_.plte.length / 3;
    if (!in_.readAt(layout_.plte.offset, chunk, 3 * plteCount_).ok()) return refuse("its PLTE chunk cannot be read");
    for (unsigned i = 0; i < plteCount_; ++i) plte_[i] = {chunk[3 * i], chunk[3 * i + 1], chunk[3 * i + 2]};
    for (int i = 0; i < 256; ++i) alphaOf_[i] = 255;
    const unsigned alphas = hasTrns ? layout_.trns.length : 0;
    if (alphas > 0 && !in_.readAt(layout_.trns.offset, chunk, alphas).ok()) return refuse("its tRNS chunk cannot be read");
    for (unsigned i = 0; i < alphas; ++i) {
      alphaOf_[i] = chunk[i];
      seeThrough_[i] = chunk[i] != 255;
      anySeeThrough_ = anySeeThrough_ || seeThrough_[i];
    }
  } else if (hasTrns && (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB)) {
    hasKey_ = true;
    const unsigned samples = colourType == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    if (!in_.readAt(layout_.trns.offset, chunk, 2 * samples).ok()) return refuse("its tRNS chunk cannot be read");
    for (unsigned i = 0; i < samples; ++i) key_[i] = bigEndian16(chunk + 2 * i);
  }

  // The form: indexed for palette and grey images, unless what is not
  // opaque must be drawn on a checkerboard, or a 16-bit grey has a pixel
  // of its tRNS grey to put on the background.
  const bool indexedKind = colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY;
  const bool seeThrough = anySeeThrough_ || hasKey_;
  const bool checkered = options_.checkerSquare > 0 && !options_.hasBackground && seeThrough;
  image_.form = indexedKind && !checkered && !forceDirect_ ? Form::Indexed : Form::Direct;
  o_->form = image_.form;
  image_.width = static_cast<int32_t>(width);
  image_.height = static_cast<int32_t>(height);
  const uint64_t bytes = image_.values();
  if (bytes >= kPixelBytesLimit) return refuse(pixelBytesRefusal(width, height, bytes));
  if (image_.form == Form::Indexed) {
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      paletteCount_ = plteCount_;
      for (unsigned i = 0; i < plteCount_; ++i) {
        unsigned r = plte_[i].red, g = plte_[i].green, b = plte_[i].blue;
        if (options_.hasBackground && seeThrough_[i]) {
          r = mix(r, alphaOf_[i], options_.background.red);
          g = mix(g, alphaOf_[i], options_.background.green);
          b = mix(b, alphaOf_[i], options_.background.blue);
        }
        image_.palette.push_back({static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)});
      }
      image_.maxValue = depth < 8 ? (1u << depth) - 1 : 255;
    } else {
      const unsigned levels = depth == 16 ? 256 : 1u << depth;
      paletteCount_ = levels;
      for (unsigned i = 0; i < levels; ++i) {
        const int grey = static_cast<int>(depth == 16 ? i : i * 255 / (levels - 1));
        image_.palette.push_back({grey, grey, grey});
      }
      // The tRNS grey's entry is the background (its alpha is 0).
      if (hasKey_ && options_.hasBackground && depth < 16 && key_[0] < levels) {
        image_.palette[key_[0]] = {options_.background.red, options_.background.green,
                                   options_.background.blue};
      }
      image_.maxValue = levels - 1;
    }
    image_.paletteCount = static_cast<int32_t>(paletteCount_);
    o_->paletteCount = paletteCount_;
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
  values_.resize(static_cast<size_t>(image_.rowValues()));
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
  if (options_.notePassedOver && imageDataAfterItsEnd(in_, layout_)) {
    note("IDAT chunks after the end of its image data");
  }
  if (layout_.animationLate) note("an acTL chunk after the image data, where it makes no animation");
  for (int i = 0; i < context_.warningCount; ++i) note(passedOverOf(context_.warnings[i]));
  if (layout_.afterEnd > 0) note(counted(layout_.afterEnd, "byte", "bytes") + " after IEND");
}

void PngReading::offer(const unsigned char *values, size_t count, uint32_t y) {
  if (!giving_) return;
  // Every row is read and checked all the same: only its values stay.
  if (y % rowStep_ != 0) {
    ++passed_;
    return;
  }
  Run run;
  run.data = values;
  run.count = count;
  run.passed = passed_;
  passed_ = 0;
  sink_->values(run);
}

Rgb PngReading::under(uint32_t x, uint32_t y) const {
  if (options_.hasBackground || options_.checkerSquare == 0) return options_.background;
  const uint32_t square = options_.checkerSquare;
  const unsigned grey = ((x / square + y / square) % 2) ? kCheckerLight : kCheckerDark;
  const auto g = static_cast<unsigned char>(grey);
  return {g, g, g};
}

void PngReading::put(unsigned char *at, unsigned r, unsigned g, unsigned b, unsigned alpha, uint32_t x,
                     uint32_t y) {
  if (alpha != 255) {
    const Rgb u = under(x, y);
    r = mix(r, alpha, u.red);
    g = mix(g, alpha, u.green);
    b = mix(b, alpha, u.blue);
  }
  at[0] = static_cast<unsigned char>(r);
  at[1] = static_cast<unsigned char>(g);
  at[2] = static_cast<unsigned char>(b);
}

void PngReading::giveIndexed(const unsigned char *row, uint32_t y) {
  const auto width = static_cast<size_t>(o_->width);
  if (o_->colourType == PNG_COLOR_TYPE_PALETTE) {
    const unsigned largest = kernels().largestByte(row, width);
    if (largest >= paletteCount_) {
      refuse(beyondPalette(largest, paletteCount_));
      return;
    }
    if (anySeeThrough_) {
      for (size_t x = 0; x < width; ++x) o_->notOpaque += seeThrough_[row[x]];
    }
    offer(row, width, y);
    return;
  }
  if (sampleBytes_ == 1) {
    if (hasKey_) {
      for (size_t x = 0; x < width; ++x) o_->notOpaque += row[x] == key_[0];
    }
    offer(row, width, y);
    return;
  }
  unsigned char *out = values_.data();
  for (size_t x = 0; x < width; ++x) {
    const unsigned v = unsigned{row[2 * x]} << 8 | row[2 * x + 1];
    if (hasKey_) o_->notOpaque += v == key_[0];
    out[x] = static_cast<unsigned char>(scale16(v));
  }
  offer(out, width, y);
}

void PngReading::giveDirect(const unsigned char *row, uint32_t y) {
  const auto width = static_cast<uint32_t>(o_->width);
  unsigned char *out = values_.data();
  const int type = o_->colourType;
  const bool pinned = options_.hasBackground || options_.checkerSquare > 0;
  if (type == PNG_COLOR_TYPE_RGB && sampleBytes_ == 1 && !hasKey_) {
    offer(row, static_cast<size_t>(width) * 3, y);
    return;
  }
  const unsigned full = sampleBytes_ == 2 ? 65535 : 255;
  for (uint32_t x = 0; x < width; ++x) {
    unsigned s[4] = {0, 0, 0, full};
    const unsigned char *p = row + static_cast<size_t>(x) * channels_ * sampleBytes_;
    for (int c = 0; c < channels_; ++c) {
      s[c] = sampleBytes_ == 2 ? (unsigned{p[2 * c]} << 8 | p[2 * c + 1]) : p[c];
    }
    unsigned r = 0, g = 0, b = 0, a = full;
    switch (type) {
      case PNG_COLOR_TYPE_GRAY:
        r = g = b = s[0];
        if (hasKey_ && s[0] == key_[0]) a = 0;
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = s[0];
        a = s[1];
        break;
      case PNG_COLOR_TYPE_RGB:
        r = s[0], g = s[1], b = s[2];
        if (hasKey_ && r == key_[0] && g == key_[1] && b == key_[2]) a = 0;
        break;
      default:
        r = s[0], g = s[1], b = s[2], a = s[3];
        break;
    }
    if (a != full) ++o_->notOpaque;
    if (sampleBytes_ == 2) {
      r = scale16(r), g = scale16(g), b = scale16(b), a = scale16(a);
    }
    // With nothing to put them on, such pixels refuse the image: their
    // colour is given as it is, into a text that will not be kept.
    if (!pinned) a = 255;
    put(out + 3 * static_cast<size_t>(x), r, g, b, a, x, y);
  }
  offer(out, static_cast<size_t>(width) * 3, y);
}

void PngReading::give(const unsigned char *row, uint32_t y) {
  if (image_.form == Form::Indexed) {
    giveIndexed(row, y);
  } else if (o_->colourType == PNG_COLOR_TYPE_PALETTE) {
    // Drawn on a checkerboard: each index's colour and alpha.
    const auto width = static_cast<uint32_t>(o_->width);
    unsigned char *out = values_.data();
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned i = row[x];
      if (i >= plteCount_) {
        refuse(beyondPalette(i, plteCount_));
        return;
      }
      o_->notOpaque += seeThrough_[i];
      put(out + 3 * static_cast<size_t>(x), plte_[i].red, plte_[i].green, plte_[i].blue, alphaOf_[i], x, y);
    }
    offer(out, static_cast<size_t>(width) * 3, y);
  } else if (o_->colourType == PNG_COLOR_TYPE_GRAY && sampleBytes_ == 1) {
    // A grey of up to 8 bits drawn on a checkerboard.
    const auto width = static_cast<uint32_t>(o_->width);
    const unsigned levels = 1u << o_->bitDepth;
    unsigned char *out = values_.data();
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned v = row[x];
      const unsigned grey = v * 255 / (levels - 1);
      const bool keyed = hasKey_ && v == key_[0];
      o_->notOpaque += keyed;
      put(out + 3 * static_cast<size_t>(x), grey, grey, grey, keyed ? 0 : 255, x, y);
    }
    offer(out, static_cast<size_t>(width) * 3, y);
  } else {
    giveDirect(row, y);
  }
}

bool PngReading::readRows() {
  const size_t rowBytes = png_get_rowbytes(png_, info_);
  const auto height = static_cast<uint32_t>(o_->height);
  giving_ = sink_ != nullptr;
  if (giving_) {
    rowStep_ = sink_->needs(image_).rowStep;
    if (rowStep_ == 0) rowStep_ = 1;
    sink_->begin(image_);
  }
  auto stillGiving = [&] {
    // Once a pixel that is not opaque is found with nothing to put it on,
    // the text is refused: the rest is only counted.
    if (giving_ && o_->notOpaque > 0 && !options_.hasBackground && options_.checkerSquare == 0)
      giving_ = false;
  };
  if (!o_->interlaced) {
    std::unique_ptr<unsigned char[]> row(new unsigned char[rowBytes + 1]);
    for (uint32_t y = 0; y < height; ++y) {
      unsigned char *r = row.get();
      if (!guarded(png_, [&] { png_read_row(png_, r, nullptr); })) return failed();
      give(r, y);
      if (!result_.ok()) return false;
      stillGiving();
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
      stillGiving();
    }
  }
  if (!guarded(png_, [&] { png_read_end(png_, nullptr); })) return failed();
  o_->allRead = true;
  notePassedOver();
  if (o_->notOpaque > 0 && !options_.hasBackground && options_.checkerSquare == 0) {
    return refuse(formatted("%" PRIu64 " pixel%s not opaque; pass --background RRGGBB to put %s on a colour",
                            o_->notOpaque, o_->notOpaque == 1 ? " is" : "s are",
                            o_->notOpaque == 1 ? "it" : "them"));
  }
  if (sink_ != nullptr) {
    if (passed_ > 0) {
      Run rest;
      rest.passed = passed_;
      sink_->values(rest);
    }
    sink_->end();
  }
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
  const std::string refusal = headerRefusal(header, options);
  if (refusal.empty()) return Result::done();
  auto facts = std::make_shared<PngFacts>();
  facts->reason = refusal;
  noteHeader(header, facts.get());
  Result r = Result::refused("");
  r.facts = facts;
  return r;
}

Result readPng(ByteSource &in, ImageSink *sink, const PngReadOptions &options) {
  // A 16-bit grey image keeps the indexed form unless a pixel of its tRNS
  // grey is to be put on the background: a first reading finds out.
  unsigned char head[26] = {0};
  const bool headRead = in.first(head, sizeof head) == sizeof head;
  bool direct = false;
  if (sink != nullptr && options.hasBackground && headRead && head[24] == 16 &&
      head[25] == PNG_COLOR_TYPE_GRAY) {
    PngReading probe(in, nullptr, options, false);
    const Result first = probe.run();
    if (!first.ok()) return first;
    direct = probe.facts().notOpaque > 0;
  }
  PngReading reading(in, sink, options, direct);
  Result r = reading.run();
  // Read through with nothing to give, the form is the one it would give.
  const PngFacts &o = reading.facts();
  if (sink == nullptr && options.hasBackground && o.colourType == PNG_COLOR_TYPE_GRAY && o.bitDepth == 16 &&
      o.notOpaque > 0) {
    auto changed = std::make_shared<PngFacts>(o);
    changed->form = Form::Direct;
    r.facts = changed;
  }
  return r;
}

const PngFacts *pngFactsOf(const Result &result) { return dynamic_cast<const PngFacts *>(result.facts.get()); }
