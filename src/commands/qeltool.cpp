// qeltool: the same conversion as mkqel under a strict contract, an
// explanation of any bitmap, the way back from an icon source file to a
// bitmap, and a look at an icon in the terminal. Every message is written
// here, on standard error, as "qeltool: FILE: reason"; the status is 0 on
// success, 1 when an input or an output fails, and 2 for a usage error.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "front/fixes.h"
#include "front/front.h"
#include "system/system.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char *const kUsageText =
    "Usage: qeltool convert [--background RRGGBB] [--const] [--prefix P] [COLOURS] [--max-pixels N]\n"
    "                       IN [OUT.qel [NAME]]\n"
    "       qeltool convert [OPTIONS] -o DIR [-j N] [--manifest NAME] IN...\n"
    "       qeltool explain [--background RRGGBB] [COLOURS] [--max-pixels N] IN\n"
    "       qeltool unpack IN.qel OUT.bmp|OUT.png\n"
    "       qeltool show [--colour] [--rows N] [--background RRGGBB] [COLOURS] [--max-pixels N]\n"
    "                    FILE\n"
    "       qeltool help [SUBCOMMAND] | SUBCOMMAND --help | --help | --version\n"
    "IN is a BMP or PNG file. IN and FILE may be - for standard input, OUT - for\n"
    "standard output. Without NAME the icon is named after OUT's file name, or IN's.\n"
    "COLOURS: --colours N (2 to 256) for the indexed form with at most N colours,\n"
    "--palette FILE for the palette of FILE, --dither to dither.\n";

struct Subcommand {
  const char *name;
  const char *help;
};

const Subcommand kSubcommands[] = {
    {"convert",
     "qeltool convert [--background RRGGBB] [--const] [--prefix P] [--colours N]\n"
     "                [--palette FILE] [--dither] [--max-pixels N] IN [OUT.qel [NAME]]\n"
     "qeltool convert [--background RRGGBB] [--const] [--prefix P] [--colours N]\n"
     "                [--palette FILE] [--dither] [--max-pixels N] -o DIR [-j N]\n"
     "                [--manifest NAME] IN...\n"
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
     "  whole. An OUT that holds an image (BMP, PNG, JPEG, ...) is refused. NAME\n"
     "  must be a C identifier of at most 255 characters, no C or C++ keyword, not\n"
     "  reserved (__x, _X), and, for a direct-colour icon, whose array is named\n"
     "  NAME, not main or a name of the C standard library.\n"
     "  Without OUT, OUT is IN's file name less its extension, with .qel, in the\n"
     "  current folder. Without NAME, NAME is made from OUT's file name (IN's, for\n"
     "  OUT -) less its extension, P first (--prefix): each byte that is no\n"
     "  letter, digit or _ becomes _, and a name that is empty, starts with a digit,\n"
     "  is a keyword, is reserved, is main or a name of the C library gets icon_\n"
     "  before it (48x48-logo.png: icon_48x48_logo); it is cut to 255 characters.\n"
     "  --const writes const unsigned char for unsigned char, and changes nothing\n"
     "  else: the array goes to read-only data (flash, on a small board).\n"
     "  -o DIR (--output-dir) converts every IN into DIR/STEM.qel (DIR made if\n"
     "  need be), on as many threads as the machine runs (-j N, --jobs N: N).\n"
     "  Two INs that would give one OUT (in any case) or one NAME are refused\n"
     "  before anything is written (status 2); one that fails is named with its\n"
     "  reason, the others convert, and the status is 1. --manifest NAME also\n"
     "  writes DIR/NAME.h, which declares every icon (extern, its width and\n"
     "  height, and the table NAME[NAME_count] of name, width, height, form and\n"
     "  data), for C and C++, and DIR/NAME.c, which includes every icon source\n"
     "  once: compile NAME.c once and include NAME.h anywhere. They are written\n"
     "  when every IN converts.\n"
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
     "                [--max-pixels N] IN\n"
     "  Tells what IN is: for a BMP its size, header, pixels and where they lie,\n"
     "  its largest pixel index, and what mkqel writes for it or why it refuses or\n"
     "  cuts it short; for a PNG its size, header, pixels and transparency, the\n"
     "  chunks that change nothing and what convert passes over; then what qeltool\n"
     "  convert says of it (with the options given). For an icon source its form,\n"
     "  size, palette and values, and what qeltool convert of its unpacked image\n"
     "  gives. For a JPEG, GIF, WebP, TIFF, ICO, SVG or QOI file, what it is and how\n"
     "  to make a PNG of it. With --colours N or --palette FILE (see qeltool help\n"
     "  convert), for an image that converts: how many distinct colours it has, on\n"
     "  the background given, and what qeltool convert does with the options:\n"
     "  keeps its palette, writes its own colours as an exact palette, reduces it,\n"
     "  or maps it to the palette given. The status is 0 when qeltool convert would\n"
     "  convert it (an icon source: when its unpacked image converts again), else\n"
     "  1.\n"},
    {"unpack",
     "qeltool unpack IN.qel OUT.bmp|OUT.png\n"
     "  Writes the bitmap that an icon source file came from. OUT.bmp: an\n"
     "  uncompressed BMP with a 40-byte info header, rows bottom first; the indexed\n"
     "  form at the fewest of 1, 4 or 8 bits that hold its largest pixel index and\n"
     "  its palette, the direct-colour form at 24 bits. OUT ending in .png (any\n"
     "  case): a palette PNG at the fewest of 1, 2, 4 or 8 bits that hold its\n"
     "  palette, or 8-bit colour; what no PNG holds is refused. An OUT with any\n"
     "  other extension is refused (status 2). Converting it again with the same\n"
     "  NAME (and --const, for a const array) gives the same text. It reads the\n"
     "  text as a C compiler does: any line ends, white space, comments and line\n"
     "  splices; the array may be const.\n"},
    {"show",
     "qeltool show [--colour] [--rows N] [--background RRGGBB] [--colours N]\n"
     "             [--palette FILE] [--dither] [--max-pixels N] FILE\n"
     "  Draws FILE, a BMP or PNG file that qeltool convert accepts or an icon\n"
     "  source file, in the terminal: two pixels to a character cell, in 24-bit\n"
     "  colour (the 256-colour cube when COLORTERM says neither truecolor nor\n"
     "  24bit), scaled down by a whole factor to fit the terminal (its size, else\n"
     "  COLUMNS and LINES, else 80 x 24, a line left for the caption; --rows N:\n"
     "  N lines for the drawing), with a caption. A PNG's pixels that are not\n"
     "  opaque are drawn on a checkerboard, or on the --background colour.\n"
     "  Without a terminal, with NO_COLOR set or TERM=dumb, it draws shades in\n"
     "  plain characters; --colour draws in colour all the same. Nothing is drawn\n"
     "  of a file that is refused. With --colours N, --palette FILE or --dither\n"
     "  (see qeltool help convert), it draws the indexed form qeltool convert\n"
     "  writes with them; pixels drawn on the checkerboard are reduced with it.\n"},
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

// A message and the status it comes with.
struct Told {
  std::string message;  // "" when there is nothing to say
  int status = kOk;
};

// One line of a message: "qeltool: " and `text`, its control characters
// shown escaped as fail() shows them; a NUL byte that a reason quotes from
// a file is one of them, so the line stays whole.
std::string messageLine(const std::string &text) { return "qeltool: " + escapedControls(text) + "\n"; }

// The message and status of a job's result: a usage error for what was
// asked, else the file it is about (with the line, in a text) and why.
Told toldOf(const Result &r, const std::string &in, const std::string &out) {
  if (r.ok()) return Told();
  if (r.about == Result::About::Request)
    return {messageLine(r.describe()) + "Try 'qeltool --help'.\n", kUsage};
  const int status = r.kind == Result::Kind::Misused ? kUsage : kFailed;
  const std::string file = r.about == Result::About::Output ? out
                           : r.line != 0                    ? in + ":" + std::to_string(r.line)
                                                            : in;
  return {messageLine(file + ": " + describedForCommand(r)), status};
}

int told(const Result &r, const std::string &in, const std::string &out) {
  const Told t = toldOf(r, in, out);
  fputs(t.message.c_str(), stderr);
  return t.status;
}

// The options of every subcommand, as given.
struct Options {
  bool colour = false;
  unsigned rows = 0;  // show: the lines the drawing takes at most; 0: the terminal's
  Background background;
  uint64_t maxPixels = kPngPixelsDefault;
  bool constant = false;
  bool prefixGiven = false;
  std::string prefix;
  bool outputDirGiven = false;
  std::string outputDir;
  std::string manifest;
  unsigned jobs = 0;  // 0: as many as the machine runs at once
  ColourOptions reduction;  // its palette read from paletteFile, when given
  std::string paletteFile;
  bool paletteGiven = false;
};

// The subcommands an option is for, one bit each.
enum : unsigned { kConvert = 1, kExplain = 2, kUnpack = 4, kShow = 8 };

// An option: its long name, its short one (or null), the subcommands that
// take it, what it says when its value is missing (null: it takes none),
// and how it is taken: "" when it is, else the usage problem.
struct OptionSpec {
  const char *name;
  const char *alias;
  unsigned subcommands;
  const char *wants;
  std::string (*take)(const std::string &value, Options *given);
};

std::string takeBackground(const std::string &colour, Options *given) {
  if (!parseColour(colour, &given->background.colour)) {
    return "--background takes a colour as RRGGBB or #RRGGBB, not \"" + colour + "\"";
  }
  given->background.given = true;
  return "";
}

std::string takeColour(const std::string &, Options *given) {
  given->colour = true;
  return "";
}

std::string takeConst(const std::string &, Options *given) {
  given->constant = true;
  return "";
}

std::string takePrefix(const std::string &prefix, Options *given) {
  if (!takesPrefix(prefix)) {
    return "--prefix takes letters, digits and underscores, to begin icon names, not \"" + prefix + "\"";
  }
  given->prefix = prefix;
  given->prefixGiven = true;
  return "";
}

std::string takeOutputDir(const std::string &dir, Options *given) {
  if (dir.empty() || dir == "-") return "-o takes a folder, not \"" + dir + "\"";
  given->outputDir = dir;
  given->outputDirGiven = true;
  return "";
}

std::string takeJobs(const std::string &count, Options *given) {
  char *end = nullptr;
  const bool digits = !count.empty() && count[0] >= '0' && count[0] <= '9';
  const long n = digits ? std::strtol(count.c_str(), &end, 10) : 0;
  if (n < 1 || n > 128 || *end != '\0') return "-j takes a count of threads, 1 to 128, not \"" + count + "\"";
  given->jobs = static_cast<unsigned>(n);
  return "";
}

std::string takeManifest(const std::string &name, Options *given) {
  given->manifest = name;
  return "";
}

// --colours N: digits only; the front holds the count to 2 to 256, and a
// longer number than any count is told as it was given.
std::string takeColours(const std::string &count, Options *given) {
  if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos) {
    return "--colours takes a number of colours from 2 to 256, not \"" + count + "\"";
  }
  given->reduction.colours = static_cast<unsigned>(std::stoul(count));
  return "";
}

std::string takePalette(const std::string &file, Options *given) {
  given->paletteFile = file;
  given->paletteGiven = true;
  return "";
}

std::string takeDither(const std::string &, Options *given) {
  given->reduction.dither = true;
  return "";
}

// A count: decimal digits alone, 1 or more, and no more than 2^62.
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

// --rows N: the lines the drawing may take.
std::string takeRows(const std::string &count, Options *given) {
  uint64_t n = 0;
  if (!parseCount(count, &n) || n >= 100000)
    return "--rows takes a number of lines, 1 to 99999, not \"" + count + "\"";
  given->rows = static_cast<unsigned>(n);
  return "";
}

std::string takeMaxPixels(const std::string &count, Options *given) {
  if (!parseCount(count, &given->maxPixels)) {
    return "--max-pixels takes a number of pixels, 1 to 2^62, not \"" + count + "\"";
  }
  return "";
}

// Every option, in one table: a new one is a row and its taker.
const OptionSpec kOptions[] = {
    {"--background", nullptr, kConvert | kExplain | kShow, "--background takes a colour, RRGGBB",
     takeBackground},
    {"--colour", nullptr, kShow, nullptr, takeColour},
    {"--color", nullptr, kShow, nullptr, takeColour},
    {"--rows", nullptr, kShow, "--rows takes a number of lines", takeRows},
    {"--const", nullptr, kConvert, nullptr, takeConst},
    {"--prefix", nullptr, kConvert, "--prefix takes the start of icon names", takePrefix},
    {"--output-dir", "-o", kConvert, "-o takes a folder", takeOutputDir},
    {"--jobs", "-j", kConvert, "-j takes a count of threads", takeJobs},
    {"--manifest", nullptr, kConvert, "--manifest takes a name", takeManifest},
    {"--colours", nullptr, kConvert | kExplain | kShow, "--colours takes a number of colours, N", takeColours},
    {"--colors", nullptr, kConvert | kExplain | kShow, "--colors takes a number of colours, N", takeColours},
    {"--palette", nullptr, kConvert | kExplain | kShow, "--palette takes a file, FILE", takePalette},
    {"--dither", nullptr, kConvert | kExplain | kShow, nullptr, takeDither},
    {"--max-pixels", nullptr, kConvert | kExplain | kShow, "--max-pixels takes a number of pixels",
     takeMaxPixels},
};

unsigned subcommandBit(const std::string &command) {
  return command == "convert"   ? kConvert
         : command == "explain" ? kExplain
         : command == "unpack"  ? kUnpack
                                : kShow;
}

// The option `arg` names, and where a value joined to it starts (0 where
// none is: "--prefix=icon_" and "-ofolder" have one), or null.
const OptionSpec *optionNamed(const std::string &arg, size_t *joined) {
  *joined = 0;
  for (const OptionSpec &o : kOptions) {
    const size_t n = std::strlen(o.name);
    if (arg == o.name || (o.alias != nullptr && arg == o.alias)) return &o;
    if (o.wants != nullptr && arg.size() > n && arg.compare(0, n, o.name) == 0 && arg[n] == '=') {
      *joined = n + 1;
      return &o;
    }
    if (o.alias != nullptr && o.wants != nullptr && arg.size() > 2 && arg.compare(0, 2, o.alias) == 0) {
      *joined = 2;
      return &o;
    }
  }
  return nullptr;
}

// The palette of --palette FILE into the colour options: kOk, or the
// status of the message told.
int withPalette(const Options &options, ColourOptions *reduction) {
  *reduction = options.reduction;
  if (!options.paletteGiven) return kOk;
  ByteSource in(options.paletteFile);
  std::vector<Rgb> palette;
  const Result r = readPalette(in, options.paletteFile, &palette, options.maxPixels);
  if (!r.ok()) return told(r, options.paletteFile, options.paletteFile);
  reduction->palette = palette;
  reduction->paletteName = options.paletteFile;
  return kOk;
}

ConvertOptions convertOptionsOf(const Options &options) {
  ConvertOptions o;
  o.background = options.background;
  o.constant = options.constant;
  o.prefix = options.prefix;
  o.maxPixels = options.maxPixels;
  return o;
}

// convert IN [OUT [NAME]]: OUT is IN's stem and .qel here, and the name is
// made from OUT's file name (IN's, for standard output).
int convertFile(const std::vector<std::string> &args, const Options &options) {
  if (args.empty() || args.size() > 3) return usage("convert takes IN [OUT.qel [NAME]], or -o DIR IN...");
  if (options.jobs != 0 || !options.manifest.empty()) return usage("-j and --manifest go with -o DIR");
  const std::string &inPath = args[0];
  if (args.size() == 1 && inPath == "-")
    return usage("convert - takes OUT: standard input has no name to make one of");
  const std::string outPath = args.size() >= 2 ? args[1] : stemOf(inPath) + ".qel";
  ConvertOptions o = convertOptionsOf(options);
  const int read = withPalette(options, &o.reduction);
  if (read != kOk) return read;
  if (args.size() == 3) {
    if (options.prefixGiven) return usage("--prefix begins made names, and NAME is given whole");
    o.name = args[2];
  } else {
    if (outPath == "-" && inPath == "-")
      return usage("convert - - takes NAME: no file has a name to make one of");
    o.makeName = true;
    o.nameFrom = outPath == "-" ? inPath : outPath;
  }
  ByteSource in(inPath);
  FileDestination out(outPath);
  return told(convert(in, o, out), inPath, outPath);
}

// The folder `dir` with a separator after it.
std::string within(const std::string &dir) {
  const char last = dir.back();
#if defined(_WIN32)
  if (last == '\\' || last == ':') return dir;
#endif
  return last == '/' ? dir : dir + "/";
}

std::string folded(const std::string &text) {
  std::string f = text;
  for (char &c : f) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return f;
}

// One file of many converted: what came of it, and the icon it gave.
struct Converted {
  Result result;
  ManifestIcon icon;
};

// convert -o DIR IN...: every IN into DIR/STEM.qel, on threads, each by
// the front's convert; then the manifest, when every one converted.
int convertFiles(const std::vector<std::string> &ins, const Options &options) {
  if (ins.empty()) return usage("-o DIR takes at least one IN");
  const std::string dir = within(options.outputDir);
  ConvertOptions base = convertOptionsOf(options);
  const int read = withPalette(options, &base.reduction);
  if (read != kOk) return read;
  std::vector<std::string> outs;
  std::vector<ConvertOptions> each;
  // Nothing is written where two would meet: in one OUT, in any case (as
  // on a system whose file names do not tell case apart), or in one name.
  std::map<std::string, size_t> outsSeen, namesSeen;
  std::string clash;
  for (size_t i = 0; i < ins.size(); ++i) {
    if (ins[i] == "-") return usage("-o DIR converts files: standard input (-) has no name to make OUT of");
    outs.push_back(dir + stemOf(ins[i]) + ".qel");
    ConvertOptions o = base;
    o.makeName = true;
    o.nameFrom = outs.back();
    each.push_back(o);
    const std::string name = iconNameOf(o);
    const auto out = outsSeen.emplace(folded(outs.back()), i);
    const auto named = namesSeen.emplace(name, i);
    if (!out.second) {
      clash += messageLine(ins[i] + ": would be written to " + outs.back() + ", as " +
                           ins[out.first->second] + " would; rename one of them");
    } else if (!named.second) {
      clash += messageLine(ins[i] + ": gives the icon name " + name + ", as " + ins[named.first->second] +
                           " does; rename one of them");
    }
  }
  if (!clash.empty()) {
    fputs(clash.c_str(), stderr);
    return kUsage;
  }
  std::vector<ManifestIcon> icons(ins.size());
  for (size_t i = 0; i < ins.size(); ++i) {
    icons[i].name = iconNameOf(each[i]);
    icons[i].file = stemOf(outs[i]) + ".qel";
  }
  ManifestTexts texts;
  if (!options.manifest.empty()) {
    // The manifest's name is held to the rule before anything is written.
    const Result r = manifest(options.manifest, icons, options.constant, &texts);
    if (!r.ok()) return told(r, options.manifest, options.manifest);
  }
  const Result made = makeFolder(options.outputDir);
  if (!made.ok()) return told(made, options.outputDir, options.outputDir);

  std::vector<Converted> done(ins.size());
  std::atomic<size_t> next{0};
  const unsigned threads = options.jobs != 0 ? options.jobs : processorCount();
  runOnThreads(static_cast<unsigned>(std::min<size_t>(threads, ins.size())), [&] {
    for (size_t i; (i = next++) < ins.size();) {
      ByteSource in(ins[i]);
      FileDestination out(outs[i]);
      done[i].result = convert(in, each[i], out, &done[i].icon);
    }
  });
  int status = kOk;
  for (size_t i = 0; i < ins.size(); ++i) {
    const Told t = toldOf(done[i].result, ins[i], outs[i]);
    fputs(t.message.c_str(), stderr);
    if (t.status != kOk) status = kFailed;
    done[i].icon.file = icons[i].file;
    icons[i] = done[i].icon;
  }
  if (status != kOk || options.manifest.empty()) return status;
  const Result r = manifest(options.manifest, icons, options.constant, &texts);
  if (!r.ok()) return told(r, options.manifest, options.manifest);
  for (const auto &text : {std::make_pair(dir + options.manifest + ".h", &texts.header),
                           std::make_pair(dir + options.manifest + ".c", &texts.source)}) {
    FileDestination out(text.first);
    const int s = told(writeText(*text.second, out), text.first, text.first);
    if (s != kOk) return s;
  }
  return kOk;
}

int explainFile(const std::string &inPath, const Options &options) {
  ByteSource in(inPath);
  ExplainOptions explain_;
  explain_.file = inPath;
  explain_.background = options.background;
  explain_.maxPixels = options.maxPixels;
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
  const int read = withPalette(options, &show_.reduction);
  if (read != kOk) return read;
  useUtf8(stdout);
  // Held until the drawing is done, as any output is: a file refused on
  // the way draws nothing.
  FileDestination out("-");
  return told(show(in, show_, out), inPath, "standard output");
}

// Runs one subcommand on its arguments (options taken out).
int run(const std::string &command, const std::vector<std::string> &args, const Options &options) {
  const size_t n = args.size();
  if (command == "convert")
    return options.outputDirGiven ? convertFiles(args, options) : convertFile(args, options);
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
  size_t joined = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      return printed(helpOf(command));
    } else if (const OptionSpec *o = options ? optionNamed(arg, &joined) : nullptr) {
      if (!(o->subcommands & subcommandBit(command))) return usage(command + " has no option " + arg);
      std::string value;
      if (o->wants != nullptr && joined == 0) {
        if (i + 1 == argc) return usage(o->wants);
        value = argv[++i];
      } else if (o->wants != nullptr) {
        value = arg.substr(joined);
      }
      const std::string problem = o->take(value, &given);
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
