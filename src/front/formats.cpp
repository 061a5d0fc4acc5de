// The tables of formats: each entry's recognition of first bytes, and the
// calls into the format's own room.
#include "front/formats.h"

#include <cctype>
#include <cstring>

#include "bmp/explain.h"
#include "bmp/reader.h"
#include "bmp/writer.h"
#include "png/explain.h"
#include "png/format.h"
#include "png/reader.h"
#include "png/writer.h"
#include "qel/reader.h"
#include "qel/writer.h"

namespace {

constexpr unsigned jobBit(Job job) { return 1u << static_cast<unsigned>(job); }

bool always() { return true; }

// A PNG, or one with a damaged signature: it is refused as a damaged PNG.
bool recognisesPng(const unsigned char *first, size_t count) {
  return pngSignatureOf(first, count) != PngSignature::None;
}

Result readPngFile(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
  PngReadOptions png;
  png.hasBackground = options.hasBackground;
  png.background = options.background;
  png.checkerSquare = options.checkerSquare;
  png.maxPixels = options.maxPixels;
  return readPng(in, sink, png);
}

Result screenPngFile(const unsigned char *first, size_t count, const ReadOptions &options) {
  PngReadOptions png;
  png.hasBackground = options.hasBackground;
  png.checkerSquare = options.checkerSquare;
  png.maxPixels = options.maxPixels;
  return screenPng(first, count, png);
}

Explanation explainPngFile(ByteSource &in, const std::string &file, const ReadOptions &options) {
  PngReadOptions png;
  png.hasBackground = options.hasBackground;
  png.background = options.background;
  png.maxPixels = options.maxPixels;
  return explainPng(in, file, png);
}

Glance glancePng(const ByteSource &in) {
  const PngLayout layout = pngLayoutOf(in);
  Glance g;
  g.width = layout.width;
  g.height = layout.height;
  g.seeThrough = layout.hasTransparency || layout.colourType == 4 || layout.colourType == 6;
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

// An icon source is what the jobs that read one fall back on.
bool recognisesNothing(const unsigned char *, size_t) { return false; }

Result readIconSource(ByteSource &in, ImageSink *sink, const ReadOptions &) {
  if (sink != nullptr) return readQelInto(in, *sink);
  QelIcon icon;
  return readQel(in, &icon);
}

constexpr unsigned kImageJobs = jobBit(Job::Convert) | jobBit(Job::Explain) | jobBit(Job::Show);
const InputFormat kPng{"PNG",       pngSupported,   kImageJobs, recognisesPng,
                       readPngFile, explainPngFile, glancePng,  screenPngFile};
const InputFormat kBmp{"BMP",       always,         kImageJobs, recognisesBmp,
                       readBmpFile, explainBmpFile, nullptr,    screenBmp};
const InputFormat kIconSource{"icon source",     always,          jobBit(Job::Show) | jobBit(Job::Unpack),
                              recognisesNothing, readIconSource,  nullptr,
                              nullptr,           screenIconSource};

// In the order they are tried: a file that starts like a damaged PNG is
// told to be one, even where its first two bytes are "BM".
const InputFormat *const kInputs[] = {&kPng, &kBmp, &kIconSource};
// In the order --version names them.
const InputFormat *const kListed[] = {&kBmp, &kPng, &kIconSource};

std::unique_ptr<ImageWriter> iconSourceWriter(Destination &out, const WriteOptions &options) {
  return std::unique_ptr<ImageWriter>(new QelWriter(out, options.name));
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
  unsigned char first[16] = {0};
  const size_t count = in.first(first, sizeof first);
  for (const InputFormat *f : kInputs) {
    if ((f->jobs & jobBit(job)) && f->recognises(first, count)) return *f;
  }
  return job == Job::Show || job == Job::Unpack ? kIconSource : kBmp;
}

const OutputFormat &convertOutput() { return kIconSourceOut; }
const OutputFormat &showOutput() { return kTerminal; }
const OutputFormat &unpackOutputFor(const std::string &path) {
  return endsWithInAnyCase(path, ".png") ? kPngOut : kBmpOut;
}

Result unavailable(const char *format, Result::About about) {
  Result r = Result::refused("this qeltool was built without " + std::string(format) + " support", about);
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
