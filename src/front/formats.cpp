// The tables of formats: each entry's recognition of first bytes, and the
// calls into the format's own room.
#include "front/formats.h"

#include <cctype>
#include <cstring>

#include "bmp/explain.h"
#include "common/paths.h"
#include "bmp/reader.h"
#include "bmp/writer.h"
#include "png/explain.h"
#include "png/format.h"
#include "png/reader.h"
#include "png/writer.h"
#include "qel/explain.h"
#include "qel/reader.h"
#include "qel/writer.h"

namespace {

constexpr unsigned jobBit(Job job) { return 1u << static_cast<unsigned>(job); }

bool always() { return true; }

// Keeps the palette a reader begins with, and nothing of the pixels.
class PaletteCatcher : public ImageSink {
 public:
  void begin(const ImageInfo &info) override {
    begun = true;
    indexed = info.form == Form::Indexed;
    entries = info.palette;
  }
  void values(const Run &) override {}
  void end() override {}

  bool begun = false;
  bool indexed = false;
  std::vector<PaletteEntry> entries;
};

// The palette once a reading has begun to give pixels: what the reading
// says after that (a pixel that is not opaque, rows cut short) is about
// the image, not its palette. A palette cut short is the reading's fault.
Result caughtPalette(const Result &read, const PaletteCatcher &caught, bool paletted,
                     std::vector<PaletteEntry> *entries) {
  entries->clear();
  if (!caught.begun) return read;
  for (const PaletteEntry &e : caught.entries) {
    if (e.red < 0 || e.green < 0 || e.blue < 0) return read;
  }
  if (paletted && caught.indexed) *entries = caught.entries;
  return Result::done();
}

// A PNG, or one with a damaged signature: it is refused as a damaged PNG.
bool recognisesPng(const unsigned char *first, size_t count) {
  return pngSignatureOf(first, count) != PngSignature::None;
}

// A PNG is read, screened and explained with the options as they are.
PngReadOptions pngOptionsOf(const ReadOptions &options) {
  PngReadOptions png;
  png.hasBackground = options.hasBackground;
  png.background = options.background;
  png.checkerSquare = options.checkerSquare;
  png.maxPixels = options.maxPixels;
  return png;
}

Result readPngFile(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
  return readPng(in, sink, pngOptionsOf(options));
}

Result screenPngFile(const unsigned char *first, size_t count, const ReadOptions &options) {
  return screenPng(first, count, pngOptionsOf(options));
}

Explanation explainPngFile(ByteSource &in, const std::string &file, const ReadOptions &options) {
  return explainPng(in, file, pngOptionsOf(options));
}

// A palette image's PLTE, as it is (a grey image is given with a palette
// of its levels, which is none of the file's).
Result pngPalette(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  PngReadOptions png;
  png.maxPixels = options.maxPixels;
  const Result read = readPng(in, &caught, png);
  const PngFacts *facts = pngFactsOf(read);
  return caughtPalette(read, caught, facts != nullptr && facts->colourType == 3, entries);
}

Glance glancePng(const ByteSource &in) {
  const PngLayout layout = pngLayoutOf(in);
  Glance g;
  g.width = layout.width;
  g.height = layout.height;
  g.seeThrough = layout.trns.count > 0 || layout.colourType == 4 || layout.colourType == 6;
  return g;
}

bool recognisesBmp(const unsigned char *first, size_t count) {
  return count >= 2 && first[0] == 'B' && first[1] == 'M';
}

// qeltool reads a bitmap under the strict rules.
Result readBmpFile(ByteSource &in, ImageSink *sink, const ReadOptions &) {
  BmpReadOptions strict;
  strict.strict = true;
  return readBmp(in, sink, strict);
}

Explanation explainBmpFile(ByteSource &in, const std::string &file, const ReadOptions &) {
  return explainBmp(in, file);
}

// A bitmap is told by its first two bytes, "BM": what does not begin so
// is refused as the reader refuses it, from those bytes alone.
Result screenBmp(const unsigned char *first, size_t count, const ReadOptions &options) {
  if (count < 2 || recognisesBmp(first, count)) return Result::done();
  ByteSource head(first, 2);
  return readBmpFile(head, nullptr, options);
}

// An icon source begins, past a byte-order mark, white space and
// comments, with '#': text that has anything else first is refused as the
// reader refuses it, from the bytes up to there.
Result screenIconSource(const unsigned char *first, size_t count, const ReadOptions &) {
  size_t at = count >= 3 && std::memcmp(first, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (at < count) {
    const unsigned char c = first[at];
    if (std::isspace(c) && c != '\0') {
      ++at;
    } else if (c == '/' && at + 1 < count && first[at + 1] == '/') {
      while (at < count && first[at] != '\n' && first[at] != '\r') ++at;
    } else if (c == '/' && at + 1 < count && first[at + 1] == '*') {
      const unsigned char *close = nullptr;
      for (size_t i = at + 2; i + 1 < count && close == nullptr; ++i) {
        if (first[i] == '*' && first[i + 1] == '/') close = first + i;
      }
      if (close == nullptr) return Result::done();
      at = static_cast<size_t>(close - first) + 2;
    } else {
      break;
    }
  }
  // The text ends here for all these bytes tell, or goes on with a
  // directive (a splice or a '/' alone is left to the reader).
  // (What stands there is quoted in a refusal: 16 bytes of it must be
  // there.)
  if (at + 17 > count || first[at] == '#' || first[at] == '\\' || first[at] == '/') return Result::done();
  ByteSource head(first, count);
  QelIcon icon;
  return readQel(head, &icon);
}

// A bitmap's palette is read by the old rules, which take any count: one
// of more than 256 is then told as such.
Result bmpPalette(ByteSource &in, const ReadOptions &, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readBmp(in, &caught, BmpReadOptions());
  return caughtPalette(read, caught, true, entries);
}

bool startsWith(const unsigned char *first, size_t count, const char *text, size_t at = 0) {
  const size_t n = std::strlen(text);
  return count >= at + n && std::memcmp(first + at, text, n) == 0;
}

// An icon source, as its writer begins one, or a C text that may be one
// (a #define, a comment), after a byte-order mark and white space; any
// other text is what show and unpack fall back on.
bool recognisesIconSource(const unsigned char *first, size_t count) {
  size_t at = startsWith(first, count, "\xEF\xBB\xBF") ? 3 : 0;
  while (at < count && (first[at] == ' ' || first[at] == '\t' || first[at] == '\r' || first[at] == '\n'))
    ++at;
  return startsWith(first, count, "//", at) || startsWith(first, count, "/*", at) ||
         startsWith(first, count, "#define", at);
}

Result readIconSource(ByteSource &in, ImageSink *sink, const ReadOptions &) {
  if (sink != nullptr) return readQelInto(in, *sink);
  QelIcon icon;
  return readQel(in, &icon);
}

Result iconSourcePalette(ByteSource &in, const ReadOptions &, std::vector<PaletteEntry> *entries) {
  PaletteCatcher caught;
  const Result read = readQelInto(in, caught);
  return caughtPalette(read, caught, true, entries);
}

Explanation explainIconSource(ByteSource &in, const std::string &file, const ReadOptions &) {
  return explainQel(in, file);
}

// The kinds of image that are told by name and read by none: their first
// bytes, and how to make a PNG of each.
bool recognisesJpeg(const unsigned char *first, size_t count) {
  return startsWith(first, count, "\xFF\xD8\xFF");
}
bool recognisesGif(const unsigned char *first, size_t count) {
  return startsWith(first, count, "GIF87a") || startsWith(first, count, "GIF89a");
}
bool recognisesWebp(const unsigned char *first, size_t count) {
  return startsWith(first, count, "RIFF") && startsWith(first, count, "WEBP", 8);
}
// Little-endian "II" and 42 (or 43, BigTIFF), or big-endian "MM".
bool recognisesTiff(const unsigned char *first, size_t count) {
  if (count < 4) return false;
  const bool little =
      first[0] == 'I' && first[1] == 'I' && (first[2] == 42 || first[2] == 43) && first[3] == 0;
  const bool big = first[0] == 'M' && first[1] == 'M' && first[2] == 0 && (first[3] == 42 || first[3] == 43);
  return little || big;
}
// An icon or a cursor: reserved 0, type 1 or 2, and at least one image.
bool recognisesIco(const unsigned char *first, size_t count) {
  return count >= 6 && first[0] == 0 && first[1] == 0 && (first[2] == 1 || first[2] == 2) && first[3] == 0 &&
         (first[4] != 0 || first[5] != 0);
}
// An SVG file: "<svg", or an XML declaration or a doctype that the svg
// element follows within the first bytes.
bool recognisesSvg(const unsigned char *first, size_t count) {
  size_t at = startsWith(first, count, "\xEF\xBB\xBF") ? 3 : 0;
  while (at < count && (first[at] == ' ' || first[at] == '\t' || first[at] == '\r' || first[at] == '\n'))
    ++at;
  if (startsWith(first, count, "<svg", at)) return true;
  if (!startsWith(first, count, "<?xml", at) && !startsWith(first, count, "<!DOCTYPE svg", at)) return false;
  for (size_t i = at; i + 4 <= count; ++i) {
    if (std::memcmp(first + i, "<svg", 4) == 0) return true;
  }
  return false;
}
bool recognisesQoi(const unsigned char *first, size_t count) { return startsWith(first, count, "qoif"); }

constexpr unsigned kImageJobs =
    jobBit(Job::Convert) | jobBit(Job::Explain) | jobBit(Job::Show) | jobBit(Job::Palette);
const InputFormat kPng{"PNG",     pngSupported, kImageJobs, recognisesPng, readPngFile,  explainPngFile,
                       glancePng, true,         nullptr,    pngPalette,    screenPngFile};
const InputFormat kBmp{"BMP",   always, kImageJobs, recognisesBmp, readBmpFile, explainBmpFile,
                       nullptr, true,   nullptr,    bmpPalette,    screenBmp};
const InputFormat kIconSource{
    "icon source",
    always,
    jobBit(Job::Show) | jobBit(Job::Unpack) | jobBit(Job::Explain) | jobBit(Job::Palette),
    recognisesIconSource,
    readIconSource,
    explainIconSource,
    nullptr,
    false,
    nullptr,
    iconSourcePalette,
    screenIconSource};
#define MKQEL_TOLD_BY_NAME(variable, name, recognises, toPng)                             \
  const InputFormat variable {                                                            \
    name, always, 0, recognises, nullptr, nullptr, nullptr, true, toPng, nullptr, nullptr \
  }
MKQEL_TOLD_BY_NAME(kJpeg, "JPEG", recognisesJpeg, "with ImageMagick: convert IN.jpg OUT.png");
MKQEL_TOLD_BY_NAME(kGif, "GIF", recognisesGif,
                   "of its first frame with ImageMagick: convert 'IN.gif[0]' OUT.png");
MKQEL_TOLD_BY_NAME(kWebp, "WebP", recognisesWebp, "with libwebp's dwebp: dwebp IN.webp -o OUT.png");
MKQEL_TOLD_BY_NAME(kTiff, "TIFF", recognisesTiff,
                   "of its first page with ImageMagick: convert 'IN.tif[0]' OUT.png");
MKQEL_TOLD_BY_NAME(kIco, "ICO", recognisesIco,
                   "of the image of the size you want with icoutils: icotool -x -w 48 IN.ico");
MKQEL_TOLD_BY_NAME(kSvg, "SVG", recognisesSvg,
                   "at the size you want with librsvg: rsvg-convert -w 48 IN.svg -o OUT.png");
MKQEL_TOLD_BY_NAME(kQoi, "QOI", recognisesQoi, "with ImageMagick 7: magick IN.qoi OUT.png");
#undef MKQEL_TOLD_BY_NAME

// In the order they are tried: a file that starts like a damaged PNG is
// told to be one, even where its first two bytes are "BM".
const InputFormat *const kInputs[] = {&kPng,  &kBmp, &kIconSource,  // read
                                      &kJpeg, &kGif, &kWebp,       &kTiff, &kIco, &kSvg, &kQoi};
// In the order --version names them.
const InputFormat *const kListed[] = {&kBmp, &kPng, &kIconSource};

// What `job` reads, in words: "BMP and PNG files".
std::string readByJob(Job job) {
  std::string names;
  size_t count = 0, listed = 0;
  for (const InputFormat *f : kListed) count += (f->jobs & jobBit(job)) && f->available() ? 1 : 0;
  for (const InputFormat *f : kListed) {
    if (!(f->jobs & jobBit(job)) || !f->available()) continue;
    ++listed;
    names += (listed == 1 ? "" : listed == count ? " and " : ", ") + std::string(f->name);
  }
  return names + " files";
}

std::unique_ptr<ImageWriter> iconSourceWriter(Destination &out, const WriteOptions &options) {
  return std::unique_ptr<ImageWriter>(new QelWriter(out, options.name, kernels(), options.constant));
}
std::unique_ptr<ImageWriter> bmpWriter(Destination &out, const WriteOptions &) {
  return std::unique_ptr<ImageWriter>(new BmpWriter(out));
}
std::unique_ptr<ImageWriter> pngWriter(Destination &out, const WriteOptions &) {
  return std::unique_ptr<ImageWriter>(new PngWriter(out));
}
std::unique_ptr<ImageWriter> terminalWriter(Destination &out, const WriteOptions &options) {
  return std::unique_ptr<ImageWriter>(new TerminalWriter(out, options.terminal));
}

const OutputFormat kIconSourceOut{"icon source", always, false, true, iconSourceWriter};
const OutputFormat kBmpOut{"BMP", always, true, true, bmpWriter};
const OutputFormat kPngOut{"PNG", pngSupported, true, true, pngWriter};
const OutputFormat kTerminal{"terminal", always, false, false, terminalWriter};
const OutputFormat *const kOutputs[] = {&kIconSourceOut, &kBmpOut, &kPngOut, &kTerminal};

bool endsWithInAnyCase(const std::string &path, const char *tail) {
  const size_t n = std::strlen(tail);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i]) return false;
  }
  return true;
}

}  // namespace

const InputFormat &inputFormatFor(Job job, const ByteSource &in) {
  unsigned char first[kFirstBytes] = {0};
  const size_t count = in.first(first, sizeof first);
  for (const InputFormat *f : kInputs) {
    if (f->recognises(first, count)) return *f;
  }
  return job == Job::Show || job == Job::Unpack || job == Job::Palette ? kIconSource : kBmp;
}

bool reads(Job job, const InputFormat &format) { return (format.jobs & jobBit(job)) != 0; }

Result notReadBy(Job job, const InputFormat &format) {
  const std::string name = format.name;
  const char *const verb = job == Job::Convert   ? "convert"
                           : job == Job::Unpack  ? "unpack"
                           : job == Job::Show    ? "show"
                           : job == Job::Palette ? "--palette"
                                                 : "explain";
  if (format.jobs == 0) {
    return Result::refused("is a " + name + " image, which qeltool does not read; " + verb + " reads " +
                           readByJob(job) + ": make a PNG of it, for example " + format.toPng);
  }
  if (format.image) {
    return Result::refused("is a " + name + " image, not an icon source; " + verb + " reads " +
                           readByJob(job) + ": qeltool convert makes one of it");
  }
  return Result::refused("is an " + name + ", not an image; " + verb + " reads " + readByJob(job) +
                         ": qeltool unpack makes the image of an icon source");
}

const char *imageKindOf(const unsigned char *first, size_t count) {
  for (const InputFormat *f : kInputs) {
    if (f->image && f->recognises(first, count)) return f->name;
  }
  return nullptr;
}

const OutputFormat &convertOutput() { return kIconSourceOut; }
const OutputFormat &showOutput() { return kTerminal; }
const OutputFormat &unpackOutputFor(const std::string &path) {
  return endsWithInAnyCase(path, ".png") ? kPngOut : kBmpOut;
}

bool unpackWrites(const std::string &path) {
  if (path == "-" || endsWithInAnyCase(path, ".png") || endsWithInAnyCase(path, ".bmp")) return true;
  return pathExtension(path).empty();
}

Result unavailable(const char *format, Result::About about) {
  const std::string name = format;
  Result r = Result::refused(
      name == "PNG" ? kNoPngSupport : "this qeltool was built without " + name + " support", about);
  r.kind = Result::Kind::Unsupported;
  return r;
}

std::string formatsText() {
  std::string reads, writes, missing;
  for (const InputFormat *f : kListed) {
    if (f->available()) {
      reads += (reads.empty() ? "" : ", ") + std::string(f->name);
    } else {
      missing = " (built without " + std::string(f->name) + " support)";
    }
  }
  for (const OutputFormat *f : kOutputs) {
    if (f->listed && f->available()) writes += (writes.empty() ? "" : ", ") + std::string(f->name);
  }
  return "reads: " + reads + missing + "\nwrites: " + writes + "\n";
}
