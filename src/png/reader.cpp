// The PNG reader, through libpng: a row at a time into the image sink.
//
// libpng reports an error by calling back, and the callback must not
// return: it longjmps to a setjmp of the caller's. Each call into libpng
// that may fail goes through guarded(), whose own frame holds the setjmp,
// so that the jump crosses only libpng's C frames and callbacks that own
// nothing; the reading's objects stay out of its way.
#include "png/reader.h"

#include <png.h>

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
  char warning[256] = "";  // its first warning
};

void copyMessage(char *to, const char *message) {
  std::strncpy(to, message != nullptr ? message : "", 255);
  to[255] = '\0';
}

void onError(png_structp png, png_const_charp message) {
  copyMessage(static_cast<Context *>(png_get_error_ptr(png))->message, message);
  png_longjmp(png, 1);
}

// The first warning is kept: it names what is wrong where later ones
// follow from it.
void onWarning(png_structp png, png_const_charp message) {
  Context &c = *static_cast<Context *>(png_get_error_ptr(png));
  if (c.warning[0] == '\0') copyMessage(c.warning, message);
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
    return "its IHDR chunk is not valid: " + plain(c.warning[0] != '\0' ? c.warning : m);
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
  bool start();
  bool layOut();
  bool readRows();
  void give(const unsigned char *row, uint32_t y);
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
  // Palette images: PLTE, and whether each index is not opaque, from tRNS.
  png_colorp plte_ = nullptr;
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
  if (!guarded(png_, [&] { png_read_info(png_, info_); })) return failed();
  o_->headerRead = true;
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

  png_bytep alpha = nullptr;
  int alphaCount = 0;
  png_color_16p key = nullptr;
  const bool hasTrns = png_get_tRNS(png_, info_, &alpha, &alphaCount, &key) != 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    int count = 0;
    png_get_PLTE(png_, info_, &plte_, &count);
    plteCount_ = static_cast<unsigned>(count);
    for (int i = 0; i < 256; ++i) alphaOf_[i] = 255;
    for (int i = 0; hasTrns && i < alphaCount && i < 256; ++i) {
      alphaOf_[i] = alpha[i];
      seeThrough_[i] = alpha[i] != 255;
      anySeeThrough_ = anySeeThrough_ || seeThrough_[i];
    }
  } else if (hasTrns && key != nullptr &&
             (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB)) {
    hasKey_ = true;
    if (colourType == PNG_COLOR_TYPE_GRAY) {
      key_[0] = key->gray;
    } else {
      key_[0] = key->red;
      key_[1] = key->green;
      key_[2] = key->blue;
    }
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

  if (depth < 8) png_set_packing(png_);
  if (o_->interlaced) png_set_interlace_handling(png_);
  if (!guarded(png_, [&] { png_read_update_info(png_, info_); })) return failed();
  values_.resize(static_cast<size_t>(image_.rowValues()));
  return true;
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

void PngReading::giveIndexed(const unsigned char *row, uint32_t) {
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
    if (giving_) giveValues(*sink_, row, width);
    return;
  }
  if (sampleBytes_ == 1) {
    if (hasKey_) {
      for (size_t x = 0; x < width; ++x) o_->notOpaque += row[x] == key_[0];
    }
    if (giving_) giveValues(*sink_, row, width);
    return;
  }
  unsigned char *out = values_.data();
  for (size_t x = 0; x < width; ++x) {
    const unsigned v = unsigned{row[2 * x]} << 8 | row[2 * x + 1];
    if (hasKey_) o_->notOpaque += v == key_[0];
    out[x] = static_cast<unsigned char>(scale16(v));
  }
  if (giving_) giveValues(*sink_, out, width);
}

void PngReading::giveDirect(const unsigned char *row, uint32_t y) {
  const auto width = static_cast<uint32_t>(o_->width);
  unsigned char *out = values_.data();
  const int type = o_->colourType;
  const bool pinned = options_.hasBackground || options_.checkerSquare > 0;
  if (type == PNG_COLOR_TYPE_RGB && sampleBytes_ == 1 && !hasKey_) {
    if (giving_) giveValues(*sink_, row, static_cast<size_t>(width) * 3);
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
  if (giving_) giveValues(*sink_, out, static_cast<size_t>(width) * 3);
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
    if (giving_) giveValues(*sink_, out, static_cast<size_t>(width) * 3);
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
    if (giving_) giveValues(*sink_, out, static_cast<size_t>(width) * 3);
  } else {
    giveDirect(row, y);
  }
}

bool PngReading::readRows() {
  const size_t rowBytes = png_get_rowbytes(png_, info_);
  const auto height = static_cast<uint32_t>(o_->height);
  giving_ = sink_ != nullptr;
  if (giving_) {
    sink_->needs(image_);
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
  if (o_->notOpaque > 0 && !options_.hasBackground && options_.checkerSquare == 0) {
    return refuse(formatted("%" PRIu64 " pixel%s not opaque; pass --background RRGGBB to put %s on a colour",
                            o_->notOpaque, o_->notOpaque == 1 ? " is" : "s are",
                            o_->notOpaque == 1 ? "it" : "them"));
  }
  if (sink_ != nullptr) sink_->end();
  return true;
}

Result PngReading::run() {
  if (start() && layOut()) readRows();
  result_.facts = o_;
  return result_;
}

}  // namespace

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
