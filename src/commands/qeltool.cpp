// qeltool: the same conversion as mkqel under a strict contract, an
// explanation of any bitmap, the way back from an icon source file to a
// bitmap, and a look at an icon in the terminal. Every message is written
// here, on standard error, as "qeltool: FILE: reason"; the status is 0 on
// success, 1 when an input or an output fails, and 2 for a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front/front.h"
#include "system/system.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char *const kUsageText =
    "Usage: qeltool convert [--background RRGGBB] [--max-pixels N] IN OUT.qel NAME\n"
    "       qeltool explain [--background RRGGBB] [--max-pixels N] IN\n"
    "       qeltool unpack IN.qel OUT.bmp|OUT.png\n"
    "       qeltool show [--colour] [--rows N] [--background RRGGBB] [--max-pixels N] FILE\n"
    "       qeltool help [SUBCOMMAND] | SUBCOMMAND --help | --help | --version\n"
    "IN is a BMP or PNG file. IN and FILE may be - for standard input, OUT - for\n"
    "standard output.\n";

struct Subcommand {
  const char *name;
  const char *help;
};

const Subcommand kSubcommands[] = {
    {"convert",
     "qeltool convert [--background RRGGBB] [--max-pixels N] IN OUT.qel NAME\n"
     "  Converts the bitmap IN, a BMP or a PNG file, into the icon source file\n"
     "  OUT.qel, with identifiers that begin with NAME: for a BMP the same text\n"
     "  mkqel writes, for a PNG the text of the BMP of the same pixels and palette.\n"
     "  It refuses, before writing anything, what mkqel refuses and also a palette\n"
     "  count outside 1 to 256, a pixel index beyond the palette, a file too short\n"
     "  for its pixels, and a PNG pixel that is not opaque, unless --background\n"
     "  puts such pixels on that colour (RRGGBB or #RRGGBB). A PNG of more than\n"
     "  178956970 pixels is refused unless --max-pixels N raises the limit. A\n"
     "  regular OUT.qel is replaced in one step on success and left as it was on\n"
     "  failure; a device, a pipe or - (standard output) gets the text once it is\n"
     "  whole. NAME must be a C\n"
     "  identifier of at most 255 characters, no C or C++ keyword, and not\n"
     "  reserved (__x, _X).\n"},
    {"explain",
     "qeltool explain [--background RRGGBB] [--max-pixels N] IN\n"
     "  Tells what IN is: for a BMP its size, header, pixels and where they lie,\n"
     "  its largest pixel index, and what mkqel writes for it or why it refuses or\n"
     "  cuts it short; for a PNG its size, header, pixels and transparency, the\n"
     "  chunks that change nothing and what convert passes over; then what qeltool\n"
     "  convert says of it (with the options given). The status is 0 when qeltool\n"
     "  convert would convert it, else 1.\n"},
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
     "qeltool show [--colour] [--rows N] [--background RRGGBB] [--max-pixels N] FILE\n"
     "  Draws FILE, a BMP or PNG file that qeltool convert accepts or an icon\n"
     "  source file, in the terminal: two pixels to a character cell, in 24-bit\n"
     "  colour (the 256-colour cube when COLORTERM says neither truecolor nor\n"
     "  24bit), scaled down by a whole factor to fit the terminal (its size, else\n"
     "  COLUMNS and LINES, else 80 x 24, a line left for the caption; --rows N:\n"
     "  N lines for the drawing), with a caption. A PNG's pixels that are not\n"
     "  opaque are drawn on a checkerboard, or on the --background colour.\n"
     "  Without a terminal, with NO_COLOR set or TERM=dumb, it draws shades in\n"
     "  plain characters; --colour draws in colour all the same. Nothing is drawn\n"
     "  of a file that is refused.\n"},
};

const char *helpOf(const std::string &name) {
  for (const Subcommand &s : kSubcommands) {
    if (name == s.name) return s.help;
  }
  return nullptr;
}

// Messages name files and quote arguments and bytes of files: their
// control characters are shown escaped, so that none reaches the terminal.
int fail(const std::string &file, const std::string &reason, int status = kFailed) {
  fprintf(stderr, "qeltool: %s: %s\n", escapedControls(file).c_str(), escapedControls(reason).c_str());
  return status;
}

int usage(const std::string &problem) {
  fprintf(stderr, "qeltool: %s\nTry 'qeltool --help'.\n", escapedControls(problem).c_str());
  return kUsage;
}

int printed(const std::string &text) {
  fputs(text.c_str(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) return fail("standard output", "cannot write: " + std::string(std::strerror(errno)));
  return kOk;
}

// The message and status of a job's result: a usage error for what was
// asked, else the file it is about (with the line, in a text) and why.
int told(const Result &r, const std::string &in, const std::string &out) {
  if (r.ok()) return kOk;
  if (r.about == Result::About::Request) return usage(r.describe());
  const int status = r.kind == Result::Kind::Misused ? kUsage : kFailed;
  if (r.about == Result::About::Output) return fail(out, r.describe(), status);
  return fail(r.line != 0 ? in + ":" + std::to_string(r.line) : in, r.describe(), status);
}

// The options of convert, explain and show.
struct Options {
  bool colour = false;
  unsigned rows = 0;  // show: the lines the drawing takes at most; 0: the terminal's
  Background background;
  uint64_t maxPixels = kPngPixelsDefault;
};

// A count of pixels: decimal digits alone, 1 or more, and no more than
// 2^62.
bool parseCount(const std::string &text, uint64_t *count) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0 || n > (uint64_t{1} << 62)) return false;
  *count = n;
  return true;
}

int convertFile(const std::string &inPath, const std::string &outPath, const std::string &name,
                const Options &options) {
  ByteSource in(inPath);
  FileDestination out(outPath);
  ConvertOptions convert_;
  convert_.name = name;
  convert_.background = options.background;
  convert_.maxPixels = options.maxPixels;
  return told(convert(in, convert_, out), inPath, outPath);
}

int explainFile(const std::string &inPath, const Options &options) {
  ByteSource in(inPath);
  ExplainOptions explain_;
  explain_.file = inPath;
  explain_.background = options.background;
  explain_.maxPixels = options.maxPixels;
  Explanation e;
  const Result r = explain(in, explain_, &e);
  if (!r.ok()) return told(r, inPath, "standard output");
  const int status = printed(e.text);
  return status != kOk ? status : e.converts ? kOk : kFailed;
}

int unpackFile(const std::string &inPath, const std::string &outPath) {
  ByteSource in(inPath);
  FileDestination out(outPath);
  UnpackOptions unpack_;
  unpack_.outName = outPath;
  return told(unpack(in, unpack_, out), inPath, outPath);
}

// A size from the environment (COLUMNS, LINES), 0 where it gives none.
unsigned sizeFrom(const char *name) {
  const char *text = getenv(name);
  const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return n > 0 && n < 100000 ? static_cast<unsigned>(n) : 0;
}

// How standard output draws: COLORTERM, NO_COLOR and TERM, and whether it
// is a terminal (`colour` draws in colour all the same); its size, from
// the terminal, else COLUMNS and LINES, else 80 x 24, the drawing leaving a
// line for the caption (`rows`, when given, is the drawing's).
TerminalOptions terminalHere(bool colour, unsigned rows) {
  TerminalOptions o;
  const char *noColour = getenv("NO_COLOR");
  const char *colourTerm = getenv("COLORTERM");
  const char *term = getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  if (!colour && ((noColour != nullptr && *noColour != '\0') || dumb || !isTerminal(stdout))) {
    o.colours = Colours::Plain;
  } else if (colourTerm != nullptr &&
             (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    o.colours = Colours::TrueColour;
  } else {
    o.colours = Colours::Cube;
  }
  unsigned columns = 0, lines = 0;
  if (!terminalSize(stdout, &columns, &lines)) {
    columns = sizeFrom("COLUMNS");
    lines = sizeFrom("LINES");
  }
  o.columns = columns > 0 ? columns : 80;
  lines = lines > 0 ? lines : 24;
  o.rows = rows > 0 ? rows : lines > 1 ? lines - 1 : 1;
  return o;
}

int showFile(const std::string &inPath, const Options &options) {
  ByteSource in(inPath);
  ShowOptions show_;
  show_.terminal = terminalHere(options.colour, options.rows);
  show_.terminal.name = inPath;
  show_.background = options.background;
  show_.maxPixels = options.maxPixels;
  useUtf8(stdout);
  // Held until the drawing is done, as any output is: a file refused on
  // the way draws nothing.
  FileDestination out("-");
  return told(show(in, show_, out), inPath, "standard output");
}

// Runs one subcommand on its arguments (options taken out).
int run(const std::string &command, const std::vector<std::string> &args, const Options &options) {
  const size_t n = args.size();
  if (command == "convert") {
    return n == 3 ? convertFile(args[0], args[1], args[2], options) : usage("convert takes IN OUT.qel NAME");
  }
  if (command == "explain") return n == 1 ? explainFile(args[0], options) : usage("explain takes IN");
  if (command == "unpack") return n == 2 ? unpackFile(args[0], args[1]) : usage("unpack takes IN.qel OUT.bmp|OUT.png");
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
    return printed(std::string("qeltool ") + MKQEL_VERSION + "\n" + buildFormats());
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
    } else if (options && command == "show" && (arg == "--rows" || arg.rfind("--rows=", 0) == 0)) {
      // --rows N, or --rows=N: the lines the drawing may take.
      const bool joined = arg.size() > 6;
      if (!joined && i + 1 == argc) return usage("--rows takes a number of lines");
      const std::string count = joined ? arg.substr(7) : argv[++i];
      uint64_t n = 0;
      if (!parseCount(count, &n) || n >= 100000) {
        return usage("--rows takes a number of lines, 1 to 99999, not \"" + count + "\"");
      }
      given.rows = static_cast<unsigned>(n);
    } else if (options && command != "unpack" && (arg == "--background" || arg.rfind("--background=", 0) == 0)) {
      // --background RRGGBB, or --background=RRGGBB.
      const bool joined = arg.size() > 12;
      if (!joined && i + 1 == argc) return usage("--background takes a colour, RRGGBB");
      const std::string colour = joined ? arg.substr(13) : argv[++i];
      if (!parseColour(colour, &given.background.colour)) {
        return usage("--background takes a colour as RRGGBB or #RRGGBB, not \"" + colour + "\"");
      }
      given.background.given = true;
    } else if (options && command != "unpack" && (arg == "--max-pixels" || arg.rfind("--max-pixels=", 0) == 0)) {
      // --max-pixels N, or --max-pixels=N.
      const bool joined = arg.size() > 12;
      if (!joined && i + 1 == argc) return usage("--max-pixels takes a number of pixels");
      const std::string count = joined ? arg.substr(13) : argv[++i];
      if (!parseCount(count, &given.maxPixels)) {
        return usage("--max-pixels takes a number of pixels, 1 to 2^62, not \"" + count + "\"");
      }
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
