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
    "Usage: qeltool convert [--background RRGGBB] [COLOURS] IN OUT.qel NAME\n"
    "       qeltool explain [--background RRGGBB] [COLOURS] IN\n"
    "       qeltool unpack IN.qel OUT.bmp|OUT.png\n"
    "       qeltool show [--colour] [--background RRGGBB] [COLOURS] FILE\n"
    "       qeltool help [SUBCOMMAND] | SUBCOMMAND --help | --help | --version\n"
    "IN is a BMP or PNG file. IN and FILE may be - for standard input, OUT - for\n"
    "standard output. COLOURS: --colours N (2 to 256) for the indexed form with at\n"
    "most N colours, --palette FILE for the palette of FILE, --dither to dither.\n";

struct Subcommand {
  const char *name;
  const char *help;
};

const Subcommand kSubcommands[] = {
    {"convert",
     "qeltool convert [--background RRGGBB] [--colours N] [--palette FILE] [--dither]\n"
     "                IN OUT.qel NAME\n"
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
     "  reserved (__x, _X).\n"
     "  --colours N (or --colors; 2 to 256) writes the indexed form with at most N\n"
     "  colours: an image with a palette of at most N entries keeps it as it is;\n"
     "  any other with at most N distinct colours (after --background) gets them\n"
     "  as its palette, in the order the pixels first use them (rows top first,\n"
     "  each left to right), no pixel changed; any other is reduced to at most N\n"
     "  colours (median cut and k-means). --palette FILE maps every pixel to the\n"
     "  nearest entry of the palette of FILE (an indexed PNG, a BMP of 1, 4 or 8\n"
     "  bits, or an icon source of the indexed form) and writes that palette as\n"
     "  it is; with --colours N too, it may have no more than N entries. --dither\n"
     "  diffuses the error where pixels change (Floyd-Steinberg, serpentine);\n"
     "  without it, each pixel takes its nearest entry. The same image gives the\n"
     "  same text on every system.\n"},
    {"explain",
     "qeltool explain [--background RRGGBB] [--colours N] [--palette FILE] [--dither]\n"
     "                IN\n"
     "  Tells what IN is: for a BMP its size, header, pixels and where they lie,\n"
     "  its largest pixel index, and what mkqel writes for it or why it refuses or\n"
     "  cuts it short; for a PNG its size, header, pixels and transparency, and the\n"
     "  chunks that change nothing; then what qeltool convert says of it (with the\n"
     "  background given). With --colours N or --palette FILE (see qeltool help\n"
     "  convert), for an image that converts: how many distinct colours it has,\n"
     "  on the background given, and what qeltool convert does with the options:\n"
     "  keeps its palette, writes its own colours as an exact palette, reduces it,\n"
     "  or maps it to the palette given. The status is 0 when qeltool convert\n"
     "  would convert it, else 1.\n"},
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
     "qeltool show [--colour] [--background RRGGBB] [--colours N] [--palette FILE]\n"
     "             [--dither] FILE\n"
     "  Draws FILE, a BMP or PNG file that qeltool convert accepts or an icon\n"
     "  source file, in the terminal: two pixels to a character cell, in 24-bit\n"
     "  colour (the 256-colour cube when COLORTERM says neither truecolor nor\n"
     "  24bit), scaled down by a whole factor to fit COLUMNS (else 80), with a\n"
     "  caption. A PNG's pixels that are not opaque are drawn on a checkerboard,\n"
     "  or on the --background colour. Without a terminal, or with NO_COLOR set,\n"
     "  it draws shades in plain characters; --colour draws in colour all the\n"
     "  same. With --colours N, --palette FILE or --dither (see qeltool help\n"
     "  convert), it draws the indexed form qeltool convert writes with them;\n"
     "  pixels drawn on the checkerboard are reduced with it.\n"},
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
  Background background;
  ColourOptions reduction;  // its palette read from paletteFile, when given
  std::string paletteFile;
  bool paletteGiven = false;

  // Takes --colours N (--colors, --colours=N), --dither and --palette FILE
  // (--palette=FILE) at argv[*i], and the value after it; false for any
  // other argument. `problem` says what is wrong with one taken.
  bool takesColourOption(const std::string &arg, int argc, char **argv, int *i, std::string *problem) {
    if (arg == "--dither") {
      reduction.dither = true;
      return true;
    }
    std::string value;
    const char *const names[] = {"--colours", "--colors", "--palette"};
    const char *name = nullptr;
    for (const char *n : names) {
      const std::string joined = std::string(n) + "=";
      if (arg == n) {
        if (*i + 1 == argc) {
          *problem = arg + (n[2] == 'p' ? " takes a file, FILE" : " takes a number of colours, N");
          return true;
        }
        value = argv[++*i];
        name = n;
      } else if (arg.compare(0, joined.size(), joined) == 0) {
        value = arg.substr(joined.size());
        name = n;
      }
    }
    if (name == nullptr) return false;
    if (name[2] == 'p') {
      paletteFile = value;
      paletteGiven = true;
      return true;
    }
    // Digits only; a longer number than any count is told as it was given.
    const bool digits = !value.empty() && value.size() <= 6 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
      *problem = std::string(name) + " takes a number of colours from 2 to 256, not \"" + value + "\"";
      return true;
    }
    reduction.colours = static_cast<unsigned>(std::stoul(value));
    return true;
  }
};

// The palette of --palette FILE into the colour options: kOk, or the
// status of the message told.
int withPalette(const Options &options, ColourOptions *reduction) {
  *reduction = options.reduction;
  if (!options.paletteGiven) return kOk;
  ByteSource in(options.paletteFile);
  std::vector<Rgb> palette;
  const Result r = readPalette(in, options.paletteFile, &palette);
  if (!r.ok()) return told(r, options.paletteFile, options.paletteFile);
  reduction->palette = palette;
  reduction->paletteName = options.paletteFile;
  return kOk;
}

int convertFile(const std::string &inPath, const std::string &outPath, const std::string &name,
                const Options &options) {
  ByteSource in(inPath);
  FileDestination out(outPath);
  ConvertOptions convert_;
  convert_.name = name;
  convert_.background = options.background;
  const int read = withPalette(options, &convert_.reduction);
  if (read != kOk) return read;
  return told(convert(in, convert_, out), inPath, outPath);
}

int explainFile(const std::string &inPath, const Options &options) {
  ByteSource in(inPath);
  ExplainOptions explain_;
  explain_.file = inPath;
  explain_.background = options.background;
  const int read = withPalette(options, &explain_.reduction);
  if (read != kOk) return read;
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

// How standard output draws: COLORTERM and NO_COLOR, COLUMNS, and whether
// it is a terminal (`colour` draws in colour all the same).
TerminalOptions terminalHere(bool colour) {
  TerminalOptions o;
  const char *noColour = getenv("NO_COLOR");
  const char *colourTerm = getenv("COLORTERM");
  if (!colour && ((noColour != nullptr && *noColour != '\0') || !isTerminal(stdout))) {
    o.colours = Colours::Plain;
  } else if (colourTerm != nullptr &&
             (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    o.colours = Colours::TrueColour;
  } else {
    o.colours = Colours::Cube;
  }
  const char *columns = getenv("COLUMNS");
  const long n = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
  o.columns = n > 0 && n < 100000 ? static_cast<unsigned>(n) : 80;
  return o;
}

int showFile(const std::string &inPath, const Options &options) {
  ByteSource in(inPath);
  ShowOptions show_;
  show_.terminal = terminalHere(options.colour);
  show_.terminal.name = inPath;
  show_.background = options.background;
  const int read = withPalette(options, &show_.reduction);
  if (read != kOk) return read;
  useUtf8(stdout);
  StreamDestination out(stdout);
  const Result r = show(in, show_, out);
  if (!r.ok()) return told(r, inPath, "standard output");
  return fflush(stdout) == 0 ? kOk : fail("standard output", "cannot write: " + std::string(std::strerror(errno)));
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
  std::string problem;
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
      if (!parseColour(colour, &given.background.colour)) {
        return usage("--background takes a colour as RRGGBB or #RRGGBB, not \"" + colour + "\"");
      }
      given.background.given = true;
    } else if (options && command != "unpack" && given.takesColourOption(arg, argc, argv, &i, &problem)) {
      if (!problem.empty()) return usage(problem);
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
