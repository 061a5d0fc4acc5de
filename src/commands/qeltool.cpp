// qeltool: the same conversion as mkqel under a strict contract, an
// explanation of any bitmap, the way back from an icon source file to a
// bitmap, and a look at an icon in the terminal. Every message is written
// here, on standard error, as "qeltool: FILE: reason"; the status is 0 on
// success, 1 when an input or an output fails, and 2 for a usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp/writer.h"
#include "front/convert.h"
#include "bmp/explain.h"
#include "qel/names.h"
#include "system/output.h"
#include "system/system.h"
#include "png/explain.h"
#include "png/format.h"
#include "png/reader.h"
#include "png/writer.h"
#include "qel/reader.h"
#include "qel/writer.h"
#include "terminal/writer.h"
#include "io/source.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char *const kUsageText =
    "Usage: qeltool convert [--background RRGGBB] IN OUT.qel NAME\n"
    "       qeltool explain [--background RRGGBB] IN\n"
    "       qeltool unpack IN.qel OUT.bmp|OUT.png\n"
    "       qeltool show [--colour] [--background RRGGBB] FILE\n"
    "       qeltool help [SUBCOMMAND] | SUBCOMMAND --help | --help | --version\n"
    "IN is a BMP or PNG file. IN and FILE may be - for standard input, OUT - for\n"
    "standard output.\n";

struct Subcommand {
  const char *name;
  const char *help;
};

const Subcommand kSubcommands[] = {
    {"convert",
     "qeltool convert [--background RRGGBB] IN OUT.qel NAME\n"
     "  Converts the bitmap IN, a BMP or a PNG file, into the icon source file\n"
     "  OUT.qel, with identifiers that begin with NAME: for a BMP the same text\n"
     "  mkqel writes, for a PNG the text of the BMP of the same pixels and palette.\n"
     "  It refuses, before writing anything, what mkqel refuses and also a palette\n"
     "  count outside 1 to 256, a pixel index beyond the palette, a file too short\n"
     "  for its pixels, and a PNG pixel that is not opaque, unless --background\n"
     "  puts such pixels on that colour (RRGGBB or #RRGGBB). A regular OUT.qel is\n"
     "  replaced in one step on success and left as it was on failure; a device, a\n"
     "  pipe or - (standard output) is written straight. NAME must be a C\n"
     "  identifier of at most 255 characters, no C or C++ keyword, and not\n"
     "  reserved (__x, _X).\n"},
    {"explain",
     "qeltool explain [--background RRGGBB] IN\n"
     "  Tells what IN is: for a BMP its size, header, pixels and where they lie,\n"
     "  its largest pixel index, and what mkqel writes for it or why it refuses or\n"
     "  cuts it short; for a PNG its size, header, pixels and transparency, and the\n"
     "  chunks that change nothing; then what qeltool convert says of it (with the\n"
     "  background given). The status is 0 when qeltool convert would convert it,\n"
     "  else 1.\n"},
    {"unpack",
     "qeltool unpack IN.qel OUT.bmp|OUT.png\n"
     "  Writes the bitmap that an icon source file came from. OUT.bmp: an\n"
     "  uncompressed BMP with a 40-byte info header, rows bottom first; the indexed\n"
     "  form at the fewest of 1, 4 or 8 bits that hold its largest pixel index and\n"
     "  its palette, the direct-colour form at 24 bits. OUT ending in .png (any\n"
     "  case): a palette PNG at the fewest of 1, 2, 4 or 8 bits that hold its\n"
     "  palette, or 8-bit colour; what no PNG holds is refused. Converting it\n"
     "  again with the same NAME gives the same text. It reads the text as a C\n"
     "  compiler does: any line ends, white space, comments and line splices.\n"},
    {"show",
     "qeltool show [--colour] [--background RRGGBB] FILE\n"
     "  Draws FILE, a BMP or PNG file that qeltool convert accepts or an icon\n"
     "  source file, in the terminal: two pixels to a character cell, in 24-bit\n"
     "  colour (the 256-colour cube when COLORTERM says neither truecolor nor\n"
     "  24bit), scaled down by a whole factor to fit COLUMNS (else 80), with a\n"
     "  caption. A PNG's pixels that are not opaque are drawn on a checkerboard,\n"
     "  or on the --background colour. Without a terminal, or with NO_COLOR set,\n"
     "  it draws shades in plain characters; --colour draws in colour all the\n"
     "  same.\n"},
};

const char *helpOf(const std::string &name) {
  for (const Subcommand &s : kSubcommands) {
    if (name == s.name) return s.help;
  }
  return nullptr;
}

int fail(const std::string &file, const std::string &reason, int status = kFailed) {
  fprintf(stderr, "qeltool: %s: %s\n", file.c_str(), reason.c_str());
  return status;
}

int usage(const std::string &problem) {
  fprintf(stderr, "qeltool: %s\nTry 'qeltool --help'.\n", problem.c_str());
  return kUsage;
}

std::string cannot(const char *what, int error) {
  return std::string("cannot ") + what + ": " + std::strerror(error);
}

int printed(const std::string &text) {
  fputs(text.c_str(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) return fail("standard output", cannot("write", errno));
  return kOk;
}

// Opens the input, which must not be the output, by path or through a
// link; else says why and sets `status`.
bool openInput(Source &in, const std::string &inPath, const std::string *outPath, int *status) {
  Error err;
  if (!in.open(inPath, &err)) {
    *status = fail(inPath, cannot("open", err.code));
    return false;
  }
  if (outPath == nullptr) return true;
  const bool same = *outPath == "-" ? sameFile(in.file(), stdout)
                                    : isOpenFile(in.file(), followLinks(*outPath).c_str());
  if (same) {
    *status = fail(*outPath, "is the input file; name another output", kUsage);
    return false;
  }
  return true;
}

// An input that is no regular file, read whole; stops after `stop`.
bool readWhole(Source &in, const std::string &inPath, int stop, int *status) {
  Error err;
  if (in.readWhole(stop, &err)) return true;
  *status = fail(inPath, cannot("read", err.code));
  return false;
}

// Writes OUT with `write(stream, straight)`, which returns kOk, or the
// status of a failure it has told; `straight` when what is written goes
// where OUT is at once (a device, a pipe), not into a file put in its place
// afterwards. Puts OUT in place only when all went well.
template <typename Write>
int writeOutput(const std::string &outPath, bool binary, Write write) {
  Output out;
  Error err;
  if (!out.open(outPath, binary, &err)) return fail(outPath, err.what);
  const int status = write(out.stream(), out.straight());
  if (status != kOk) return status;
  if (!out.commit(&err)) return fail(outPath, err.what);
  return kOk;
}

// The options of convert, explain and show.
struct Options {
  bool colour = false;
  bool hasBackground = false;
  Rgb background;
};

PngReadOptions pngOptions(const Options &options) {
  PngReadOptions png;
  png.hasBackground = options.hasBackground;
  png.background = options.background;
  return png;
}

PngInput pngInput(const Source &in) {
  PngInput png;
  if (in.regular()) {
    uint64_t size = 0;
    png.file = in.file();
    regularFile(in.file(), &size, &png.start);
  } else {
    png.data = in.data();
    png.size = in.size();
  }
  return png;
}

// A PNG file, or one with a damaged PNG signature, by its first bytes;
// anything else is read as a bitmap.
bool isPng(const Source &in) {
  unsigned char first[8] = {0};
  return pngSignatureOf(first, pngFirstBytes(pngInput(in), first, sizeof first)) != PngSignature::None;
}

int pngFailure(const std::string &inPath, const PngOutcome &o) {
  return o.kind == PngOutcome::Kind::ReadFailed ? fail(inPath, cannot("read", o.error)) : fail(inPath, o.reason);
}

int convertPng(const Source &in, const std::string &inPath, const std::string &outPath, const char *name,
               const Options &options) {
  if (!pngSupported()) return fail(inPath, kNoPngSupport);
  const PngInput png = pngInput(in);
  const PngReadOptions read = pngOptions(options);
  return writeOutput(outPath, false, [&](FILE *out, bool straight) {
    // Nothing goes out straight before the file is known to convert: it is
    // read through once first.
    if (straight) {
      const PngOutcome first = readPng(png, nullptr, read);
      if (!first.converted()) return pngFailure(inPath, first);
    }
    QelWriter writer(out, name);
    const PngOutcome o = readPng(png, &writer, read);
    const int written = writer.finish();
    if (!o.converted()) return pngFailure(inPath, o);
    if (written != 0) return fail(outPath, cannot("write", written));
    return kOk;
  });
}

int convert(const std::string &inPath, const std::string &outPath, const char *name, const Options &options) {
  if (const char *bad = badIconName(name)) return usage("icon name \"" + std::string(name) + "\" " + bad);
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, &outPath, &status) || !readWhole(in, inPath, -1, &status)) return status;
  static char inBuffer[256 * 1024];
  if (in.regular()) setvbuf(in.file(), inBuffer, _IOFBF, sizeof inBuffer);
  if (isPng(in)) return convertPng(in, inPath, outPath, name, options);
  return writeOutput(outPath, false, [&](FILE *out, bool) {
    BmpReadOptions strict;
    strict.strict = true;
    const Outcome outcome = in.regular() ? convertBitmap(in.file(), out, name, strict)
                                         : convertBitmap(in.data(), in.size(), out, name, strict);
    if (!outcome.converted()) return fail(inPath, describe(outcome));
    if (outcome.writeError != 0) return fail(outPath, cannot("write", outcome.writeError));
    return kOk;
  });
}

int explainFile(const std::string &inPath, const Options &options) {
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, nullptr, &status) || !readWhole(in, inPath, -1, &status)) return status;
  const Explanation e = isPng(in)       ? explainPng(pngInput(in), inPath, pngOptions(options))
                        : in.regular() ? explain(in.file(), inPath)
                                       : explain(in.data(), in.size(), inPath);
  status = printed(e.text);
  return status != kOk ? status : e.converts ? kOk : kFailed;
}

// Tells why an icon source was not read.
int unreadable(const std::string &inPath, const Error &err) {
  return err.code != 0 ? fail(inPath, cannot("read", err.code))
                       : fail(inPath + ":" + std::to_string(err.line), err.what);
}

// Reads an icon source file from where it stands, into `sink`, or whole
// into `icon` when `sink` is null.
bool readIcon(Source &in, uint64_t position, ImageSink *sink, QelIcon &icon, Error *err) {
  if (in.regular()) {
    uint64_t size = 0, at = 0;
    clearerr(in.file());
    if (!seekTo(in.file(), position) || !regularFile(in.file(), &size, &at)) return systemError(errno, err);
    return sink ? readQelInto(in.file(), size - at, *sink, err) : readQel(in.file(), size - at, &icon, err);
  }
  const auto *text = reinterpret_cast<const char *>(in.data());
  return sink ? readQelInto(text, in.size(), *sink, err) : readQel(text, in.size(), &icon, err);
}

// Whether OUT names a PNG file: it ends in ".png", in any case.
bool namesPng(const std::string &path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char &c : tail) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".png";
}

int pngWriteFailure(const std::string &outPath, const Error &err) {
  return err.code != 0 ? fail(outPath, cannot("write", err.code)) : fail(outPath, err.what);
}

int unpack(const std::string &inPath, const std::string &outPath) {
  const bool png = namesPng(outPath);
  if (png && !pngSupported()) return fail(outPath, kNoPngSupport);
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, &outPath, &status)) return status;
  // No icon source holds a NUL: reading a pipe stops at the first.
  if (!readWhole(in, inPath, 0, &status)) return status;
  uint64_t size = 0, position = 0;
  if (in.regular()) regularFile(in.file(), &size, &position);
  if (png) {
    return writeOutput(outPath, true, [&](FILE *out, bool straight) {
      Error err;
      QelIcon icon;
      if (!straight) {
        // Into a file put in place once whole: a row at a time.
        PngWriter rows(out);
        if (!readIcon(in, position, &rows, icon, &err)) return unreadable(inPath, err);
        return rows.done() ? kOk : pngWriteFailure(outPath, rows.error());
      }
      if (!readIcon(in, position, nullptr, icon, &err)) return unreadable(inPath, err);
      return writePng(out, icon.image, &err) ? kOk : pngWriteFailure(outPath, err);
    });
  }
  return writeOutput(outPath, true, [&](FILE *out, bool) {
    Error err;
    QelIcon icon;
    uint64_t outSize = 0, outAt = 0;
    if (regularFile(out, &outSize, &outAt)) {
      // A file takes each chunk of rows where it goes, as they are read: no
      // buffer for the image, unless its depth is known only from every
      // index (no palette of 1 to 256, or an index beyond it).
      BmpRowWriter rows(out);
      if (!readIcon(in, position, &rows, icon, &err)) return unreadable(inPath, err);
      if (rows.done()) return kOk;
      if (!rows.needsWholeImage()) return fail(outPath, cannot("write", rows.error().code));
      // The whole bitmap from the start is larger than what was written.
      if (!seekTo(out, 0)) return fail(outPath, cannot("write", errno));
    }
    if (!readIcon(in, position, nullptr, icon, &err)) return unreadable(inPath, err);
    if (!writeBmp(out, icon.image, &err)) return fail(outPath, cannot("write", err.code));
    return kOk;
  });
}

// A PNG drawn: what is not opaque on a checkerboard, or on the background.
int showPng(const Source &in, const std::string &inPath, const Options &options) {
  const PngInput png = pngInput(in);
  const PngLayout layout = pngLayoutOf(png);
  ShowOptions show = showOptionsHere(options.colour);
  show.name = inPath;
  PngReadOptions read = pngOptions(options);
  // Squares of 4 drawn pixels.
  const uint64_t square = 4 * showScale(layout.width, show.columns);
  read.checkerSquare = square < UINT32_MAX ? static_cast<uint32_t>(square) : UINT32_MAX;
  if (layout.hasTransparency || layout.colourType == 4 || layout.colourType == 6) {
    show.note = options.hasBackground ? "what is not opaque on " + colourText(options.background)
                                      : "what is not opaque on a checkerboard";
  }
  TerminalWriter writer(stdout, show);
  const PngOutcome o = readPng(png, &writer, read);
  if (!o.converted()) return pngFailure(inPath, o);
  return fflush(stdout) == 0 ? kOk : fail("standard output", cannot("write", errno));
}

int showFile(const std::string &inPath, const Options &opts) {
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, nullptr, &status)) return status;
  ShowOptions options = showOptionsHere(opts.colour);
  options.name = inPath;
  // A bitmap by its first bytes; anything else is read as an icon source.
  Error err;
  if (!in.regular() && !readWhole(in, inPath, -1, &status)) return status;
  if (isPng(in)) return showPng(in, inPath, opts);
  const ShowResult shown = in.regular() ? showFile(in.file(), options, stdout, &err)
                                        : showBytes(in.data(), in.size(), options, stdout, &err);
  if (shown == ShowResult::Shown) return fflush(stdout) == 0 ? kOk : fail("standard output", cannot("write", errno));
  if (shown == ShowResult::Refused) {
    return err.line != 0 ? fail(inPath + ":" + std::to_string(err.line), err.what) : fail(inPath, err.what);
  }
  return fail(inPath, cannot("read", err.code));
}

// Runs one subcommand on its arguments (options taken out).
int run(const std::string &command, const std::vector<std::string> &args, const Options &options) {
  const size_t n = args.size();
  if (command == "convert") {
    return n == 3 ? convert(args[0], args[1], args[2].c_str(), options) : usage("convert takes IN OUT.qel NAME");
  }
  if (command == "explain") return n == 1 ? explainFile(args[0], options) : usage("explain takes IN");
  if (command == "unpack") return n == 2 ? unpack(args[0], args[1]) : usage("unpack takes IN.qel OUT.bmp|OUT.png");
  if (command == "show") return n == 1 ? showFile(args[0], options) : usage("show takes FILE");
  return usage("no subcommand \"" + command + "\"");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage("no subcommand given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    return argc == 2 ? printed(std::string(kUsageText) + "See qeltool help SUBCOMMAND, and man qeltool.\n")
                     : usage(command + " takes nothing more");
  }
  if (command == "--version") {
    if (argc != 2) return usage("--version takes nothing more");
    return printed(std::string("qeltool ") + MKQEL_VERSION +
                   (pngSupported() ? "\nreads: BMP, PNG, icon source\nwrites: icon source, BMP, PNG\n"
                                   : "\nreads: BMP, icon source (built without PNG support)\n"
                                     "writes: icon source, BMP\n"));
  }
  if (command == "help") {
    if (argc == 2) return printed(std::string(kUsageText) + "See qeltool help SUBCOMMAND, and man qeltool.\n");
    const char *help = argc == 3 ? helpOf(argv[2]) : nullptr;
    if (!help) return usage(argc == 3 ? "no help on \"" + std::string(argv[2]) + "\"" : "help takes one subcommand");
    return printed(help);
  }
  if (!helpOf(command)) return usage("no subcommand \"" + command + "\"");
  // The subcommand's options, anywhere before "--"; "-" alone is a path.
  std::vector<std::string> args;
  Options given;
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      return printed(helpOf(command));
    } else if (options && command == "show" && (arg == "--colour" || arg == "--color")) {
      given.colour = true;
    } else if (options && command != "unpack" && (arg == "--background" || arg.rfind("--background=", 0) == 0)) {
      // --background RRGGBB, or --background=RRGGBB.
      const bool joined = arg.size() > 12;
      if (!joined && i + 1 == argc) return usage("--background takes a colour, RRGGBB");
      const std::string colour = joined ? arg.substr(13) : argv[++i];
      if (!parseColour(colour, &given.background)) {
        return usage("--background takes a colour as RRGGBB or #RRGGBB, not \"" + colour + "\"");
      }
      given.hasBackground = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return usage(command + " has no option " + arg);
    } else {
      args.push_back(arg);
    }
  }
  // Memory that cannot be had ends the run with a message, not an abort.
  const std::string input = args.empty() ? command : args[0];
  try {
    return run(command, args, given);
  } catch (const MemoryShortage &shortage) {
    return fail(input, "out of memory (" + std::to_string(shortage.bytes) + " bytes)");
  } catch (const std::bad_alloc &) {
    return fail(input, "out of memory");
  }
}
