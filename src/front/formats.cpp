// The tables of formats: the rooms' entries in the order they are tried
// and named, and the rules over them (which format a file is, what a job
// reads, what a refusal of a kind says, which output a job writes).
#include "front/formats.h"

#include <cctype>
#include <cstring>

#include "common/paths.h"
#include "qel/lexer.h"
#include "qel/reader.h"

bool always() { return true; }

bool startsWith(const unsigned char *first, size_t count, const char *text, size_t at) {
  const size_t n = std::strlen(text);
  return count >= at + n && std::memcmp(first + at, text, n) == 0;
}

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

// An icon source begins, past a byte-order mark, white space and
// comments (as the reader's lexer reads them), with '#': text that has
// anything else first is refused as the reader refuses it, from the bytes
// up to there.
Result screenIconSource(const unsigned char *first, size_t count, const ReadOptions &) {
  Lexer lexer(reinterpret_cast<const char *>(first), count);
  lexer.start(0);
  const Result spaced = lexer.space();
  const size_t at = count - static_cast<size_t>(lexer.left());
  // The text ends here for all these bytes tell (a comment that does not
  // end in them among it), or goes on with a directive (a backslash or a
  // '/' alone is left to the reader). What stands there is quoted in a
  // refusal: 16 bytes of it must be there.
  if (at + 17 > count) return Result::done();
  if (spaced.ok() && (first[at] == '#' || first[at] == '\\' || first[at] == '/')) return Result::done();
  ByteSource head(first, count);
  QelIcon icon;
  return readQel(head, &icon);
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

namespace {

// In the order they are tried: a file that starts like a damaged PNG is
// told to be one, even where its first two bytes are "BM".
const InputFormat *const kInputs[] = {&kPngInput,  &kBmpInput,  &kIconSourceInput,                // read
                                      &kGifInput,  &kJpegInput, &kWebpInput,       &kQoiInput,  // read
                                      &kSvgInput,                                               // read
                                      &kTiffInput, &kIcoInput};
// In the order --version and the help name them.
const InputFormat *const kListed[] = {&kBmpInput, &kPngInput, &kGifInput, &kJpegInput,      &kWebpInput,
                                      &kQoiInput, &kSvgInput, &kIconSourceInput};
const OutputFormat *const kOutputs[] = {&kIconSourceOutput, &kBmpOutput, &kPngOutput, &kTerminalOutput};

// Names joined: "A", "A and B", "A, B and C" (or "or").
std::string joined(const std::vector<std::string> &names, const char *last) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? std::string(" ") + last + " " : ", ") + names[i];
  }
  return text;
}

bool endsWithInAnyCase(const std::string &path, const char *tail) {
  const size_t n = std::strlen(tail);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != tail[i]) return false;
  }
  return true;
}

}  // namespace

std::string readByJob(Job job) {
  std::vector<std::string> names;
  for (const InputFormat *f : kListed) {
    if ((f->jobs & jobBit(job)) && f->available()) names.push_back(f->name);
  }
  return joined(names, "and") + " files";
}

std::string kindsReadBy(Job job) {
  std::vector<std::string> names;
  for (const InputFormat *f : kListed) {
    if (f->jobs & jobBit(job)) names.push_back(f->name);
  }
  const std::string kinds = joined(names, "or");
  return (std::strchr("AEIOUaeiou", kinds.empty() ? 'x' : kinds[0]) != nullptr ? "an " : "a ") + kinds + " file";
}

std::string kindsToldByName() {
  std::vector<std::string> names;
  for (const InputFormat *f : kInputs) {
    if (f->jobs == 0) names.push_back(f->name);
  }
  return joined(names, "or");
}

const InputFormat &inputFormatFor(Job job, const ByteSource &in) {
  unsigned char first[kFirstBytes] = {0};
  const size_t count = in.first(first, sizeof first);
  for (const InputFormat *f : kInputs) {
    if (f->recognises(first, count)) return *f;
  }
  return job == Job::Show || job == Job::Unpack || job == Job::Palette ? kIconSourceInput : kBmpInput;
}

Result frameRefusal(const InputFormat &format, const ReadOptions &options) {
  if (format.frames || options.frame == 0) return Result::done();
  return Result::refused(frameCountRefusal(1));
}
bool drawnAtSize(const InputFormat &format) { return &format == &kSvgInput; }

bool reads(Job job, const InputFormat &format) { return (format.jobs & jobBit(job)) != 0; }

Result notReadBy(Job job, const InputFormat &format) {
  const std::string name = format.name;
  const char *const verb = job == Job::Convert   ? "convert"
                           : job == Job::Unpack  ? "unpack"
                           : job == Job::Show    ? "show"
                           : job == Job::Palette ? "--palette"
                                                 : "explain";
  Result r;
  if (format.jobs == 0) {
    r = Result::refused("is a " + name + " image, which qeltool does not read; " + verb + " reads " +
                        readByJob(job) + ": make a PNG of it, for example " + format.toPng);
  } else if (format.image) {
    r = Result::refused("is a " + name + " image, not an icon source; " + verb + " reads " + readByJob(job) +
                        ": qeltool convert makes one of it");
  } else {
    r = Result::refused("is an " + name + ", not an image; " + verb + " reads " + readByJob(job) +
                        ": qeltool unpack makes the image of an icon source");
  }
  r.code = Result::Code::NotRead;
  return r;
}

const char *imageKindOf(const unsigned char *first, size_t count) {
  for (const InputFormat *f : kInputs) {
    if (f->image && f->recognises(first, count)) return f->name;
  }
  return nullptr;
}

const InputFormat *imageNamedBy(const std::string &path) {
  std::string extension = pathExtension(path);
  if (extension.empty()) return nullptr;
  for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const InputFormat *f : kInputs) {
    if (!f->image || f->extensions == nullptr) continue;
    const std::string list = std::string(" ") + f->extensions + " ";
    if (list.find(" " + extension + " ") != std::string::npos) return f;
  }
  return nullptr;
}

std::string imageExtensionsReadBy(Job job) {
  std::string list;
  for (const InputFormat *f : kListed) {
    if (!f->image || f->extensions == nullptr || !reads(job, *f)) continue;
    for (const char *c = f->extensions; *c != '\0'; ++c) {
      if (*c == ' ') {
        list += ", ";
      } else {
        if (c == f->extensions && !list.empty()) list += ", ";
        list += *c;
      }
    }
  }
  return list;
}

const OutputFormat &convertOutput() { return kIconSourceOutput; }
const OutputFormat &showOutput() { return kTerminalOutput; }
const OutputFormat &unpackOutputFor(const std::string &path) {
  return endsWithInAnyCase(path, ".png") ? kPngOutput : kBmpOutput;
}

bool unpackWrites(const std::string &path) {
  if (path == "-" || endsWithInAnyCase(path, ".png") || endsWithInAnyCase(path, ".bmp")) return true;
  return pathExtension(path).empty();
}

namespace {

Result unavailable(const char *name, const char *missing, Result::About about) {
  Result r = Result::refused(
      missing != nullptr ? missing : "this qeltool was built without " + std::string(name) + " support", about);
  r.kind = Result::Kind::Unsupported;
  r.code = Result::Code::Unavailable;
  return r;
}

}  // namespace

Result unavailable(const InputFormat &format, Result::About about) {
  return unavailable(format.name, format.missing, about);
}

Result unavailable(const OutputFormat &format, Result::About about) {
  return unavailable(format.name, format.missing, about);
}

std::string formatsText() {
  std::string reads, writes, missing;
  std::vector<std::string> without;
  for (const InputFormat *f : kListed) {
    if (f->available()) {
      reads += (reads.empty() ? "" : ", ") + std::string(f->name);
    } else {
      without.push_back(f->name);
    }
  }
  if (!without.empty()) missing = " (built without " + joined(without, "and") + " support)";
  for (const OutputFormat *f : kOutputs) {
    if (f->listed && f->available()) writes += (writes.empty() ? "" : ", ") + std::string(f->name);
  }
  return "reads: " + reads + missing + "\nwrites: " + writes + "\n";
}
