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

#include "bmp_writer.h"
#include "convert.h"
#include "explain.h"
#include "names.h"
#include "output.h"
#include "platform.h"
#include "qel_reader.h"
#include "show.h"
#include "source.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char *const kUsageText =
    "Usage: qeltool convert IN.bmp OUT.qel NAME\n"
    "       qeltool explain IN.bmp\n"
    "       qeltool unpack IN.qel OUT.bmp\n"
    "       qeltool show [--colour] FILE\n"
    "       qeltool help [SUBCOMMAND] | SUBCOMMAND --help | --help | --version\n"
    "IN and FILE may be - for standard input, OUT - for standard output.\n";

struct Subcommand {
  const char *name;
  const char *help;
};

const Subcommand kSubcommands[] = {
    {"convert",
     "qeltool convert IN.bmp OUT.qel NAME\n"
     "  Converts the bitmap IN.bmp into the icon source file OUT.qel, the same text\n"
     "  mkqel writes, with identifiers that begin with NAME. It refuses, before\n"
     "  writing anything, what mkqel refuses and also a palette count outside 1 to\n"
     "  256, a pixel index beyond the palette, and a file too short for its pixel\n"
     "  rows. A regular OUT.qel is replaced in one step on success and left as it\n"
     "  was on failure; a device, a pipe or - (standard output) is written\n"
     "  straight. NAME must be a C identifier of at most 255 characters, no C or\n"
     "  C++ keyword, and not reserved (__x, _X).\n"},
    {"explain",
     "qeltool explain IN.bmp\n"
     "  Tells what IN.bmp is: its size, header, pixels and where they lie, its\n"
     "  largest pixel index, what mkqel writes for it or why it refuses or cuts it\n"
     "  short, and what qeltool convert says of it. The status is 0 when qeltool\n"
     "  convert would convert it, else 1.\n"},
    {"unpack",
     "qeltool unpack IN.qel OUT.bmp\n"
     "  Writes the bitmap that an icon source file came from: an uncompressed BMP\n"
     "  with a 40-byte info header, rows bottom first; the indexed form at the\n"
     "  fewest of 1, 4 or 8 bits that hold its largest pixel index and its\n"
     "  palette, and the direct-colour form at 24 bits. Converting it again with\n"
     "  the same NAME gives the same text. It reads the text as a C compiler does:\n"
     "  any line ends, white space, comments and line splices.\n"},
    {"show",
     "qeltool show [--colour] FILE\n"
     "  Draws FILE, a bitmap that qeltool convert accepts or an icon source file,\n"
     "  in the terminal: two pixels to a character cell, in 24-bit colour (the\n"
     "  256-colour cube when COLORTERM says neither truecolor nor 24bit), scaled\n"
     "  down by a whole factor to fit COLUMNS (else 80), with a caption. Without a\n"
     "  terminal, or with NO_COLOR set, it draws shades in plain characters;\n"
     "  --colour draws in colour all the same.\n"},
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

// Writes OUT with `write(stream)`, which returns kOk, or the status of a
// failure it has told; puts OUT in place only when all went well.
template <typename Write>
int writeOutput(const std::string &outPath, bool binary, Write write) {
  Output out;
  Error err;
  if (!out.open(outPath, binary, &err)) return fail(outPath, err.what);
  const int status = write(out.stream());
  if (status != kOk) return status;
  if (!out.commit(&err)) return fail(outPath, err.what);
  return kOk;
}

int convert(const std::string &inPath, const std::string &outPath, const char *name) {
  if (const char *bad = badIconName(name)) return usage("icon name \"" + std::string(name) + "\" " + bad);
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, &outPath, &status) || !readWhole(in, inPath, -1, &status)) return status;
  static char inBuffer[256 * 1024];
  if (in.regular()) setvbuf(in.file(), inBuffer, _IOFBF, sizeof inBuffer);
  return writeOutput(outPath, false, [&](FILE *out) {
    BmpReadOptions strict;
    strict.strict = true;
    const Outcome outcome = in.regular() ? convertBitmap(in.file(), out, name, strict)
                                         : convertBitmap(in.data(), in.size(), out, name, strict);
    if (!outcome.converted()) return fail(inPath, describe(outcome));
    if (outcome.writeError != 0) return fail(outPath, cannot("write", outcome.writeError));
    return kOk;
  });
}

int explainFile(const std::string &inPath) {
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, nullptr, &status) || !readWhole(in, inPath, -1, &status)) return status;
  const Explanation e = in.regular() ? explain(in.file(), inPath) : explain(in.data(), in.size(), inPath);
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

int unpack(const std::string &inPath, const std::string &outPath) {
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, &outPath, &status)) return status;
  // No icon source holds a NUL: reading a pipe stops at the first.
  if (!readWhole(in, inPath, 0, &status)) return status;
  uint64_t size = 0, position = 0;
  if (in.regular()) regularFile(in.file(), &size, &position);
  return writeOutput(outPath, true, [&](FILE *out) {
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

int showFile(const std::string &inPath, bool colour) {
  Source in;
  int status = kOk;
  if (!openInput(in, inPath, nullptr, &status)) return status;
  ShowOptions options = showOptionsHere(colour);
  options.name = inPath;
  // A bitmap by its first bytes; anything else is read as an icon source.
  Error err;
  if (!in.regular() && !readWhole(in, inPath, -1, &status)) return status;
  const ShowResult shown = in.regular() ? showFile(in.file(), options, stdout, &err)
                                        : showBytes(in.data(), in.size(), options, stdout, &err);
  if (shown == ShowResult::Shown) return fflush(stdout) == 0 ? kOk : fail("standard output", cannot("write", errno));
  if (shown == ShowResult::Refused) {
    return err.line != 0 ? fail(inPath + ":" + std::to_string(err.line), err.what) : fail(inPath, err.what);
  }
  return fail(inPath, cannot("read", err.code));
}

// Runs one subcommand on its arguments (options taken out).
int run(const std::string &command, const std::vector<std::string> &args, bool colour) {
  const size_t n = args.size();
  if (command == "convert") {
    return n == 3 ? convert(args[0], args[1], args[2].c_str()) : usage("convert takes IN.bmp OUT.qel NAME");
  }
  if (command == "explain") return n == 1 ? explainFile(args[0]) : usage("explain takes IN.bmp");
  if (command == "unpack") return n == 2 ? unpack(args[0], args[1]) : usage("unpack takes IN.qel OUT.bmp");
  if (command == "show") return n == 1 ? showFile(args[0], colour) : usage("show takes FILE");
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
    return printed(std::string("qeltool ") + MKQEL_VERSION + "\nreads: BMP, icon source\n");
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
  bool colour = false;
  bool options = true;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      return printed(helpOf(command));
    } else if (options && command == "show" && (arg == "--colour" || arg == "--color")) {
      colour = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return usage(command + " has no option " + arg);
    } else {
      args.push_back(arg);
    }
  }
  // Memory that cannot be had ends the run with a message, not an abort.
  const std::string input = args.empty() ? command : args[0];
  try {
    return run(command, args, colour);
  } catch (const MemoryShortage &shortage) {
    return fail(input, "out of memory (" + std::to_string(shortage.bytes) + " bytes)");
  } catch (const std::bad_alloc &) {
    return fail(input, "out of memory");
  }
}
