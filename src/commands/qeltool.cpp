// qeltool: the same conversion as mkqel under a strict contract, an
// explanation of any bitmap, the way back from an icon source file to a
// bitmap, and a look at an icon in the terminal: the arguments read by the
// front's table of options, one call to the front, and its results told.
// Every message is written here, on standard error, as "qeltool: FILE:
// reason"; the status, the front's, is 0 on success, 1 when an input or an
// output fails, and 2 for a usage error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "front/fixes.h"
#include "front/formats.h"
#include "front/front.h"
#include "front/options.h"
#include "front/folders.h"
#include "front/set.h"
#include "front/summary.h"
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
    "IN is {read}. IN and FILE may be - for standard input, OUT - for\n"
    "standard output. Without NAME the icon is named after OUT's file name, or IN's.\n"
    "COLOURS: --colours N (2 to 256) for the indexed form with at most N colours,\n"
    "--palette FILE for the palette of FILE, --dither to dither.\n"
    "--frame N reads frame N (from 0) of an animation (GIF, WebP);\n"
    "--size WxH or N (N x N) scales the image to fit that box first, and\n"
    "--filter NAME resamples with another filter (see qeltool help convert).\n"
    "--key RRGGBB makes each pixel below half alpha that colour, for a program to\n"
    "skip, and every other opaque (see qeltool help convert).\n";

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
     "  Converts the bitmap IN, {read}, into the icon source file\n"
     "  OUT.qel, with identifiers that begin with NAME: for a BMP the same text\n"
     "  mkqel writes, for a PNG the text of the BMP of the same pixels and palette.\n"
     "  A WebP (lossy or lossless; read where qeltool is built with libwebp,\n"
     "  Debian: libwebp-dev) gives the text of its pixels; of an animation, its\n"
     "  first frame, or with --frame N frame N (from 0), as its canvas shows it.\n"
     "  A JPEG is turned as its EXIF orientation says, as viewers show it; a grey\n"
     "  one gives the indexed form of 256 greys.\n"
     "  It refuses, before writing anything, what mkqel refuses and also a palette\n"
     "  count outside 1 to 256, a pixel index beyond the palette, a file too short\n"
     "  for its pixels, and an image's pixel that is not opaque, unless\n"
     "  --background puts such pixels on that colour (RRGGBB or #RRGGBB). An image\n"
     "  other than a BMP of more than 178956970 pixels is refused unless\n"
     "  --max-pixels N raises the limit. An SVG (read where qeltool is built with\n"
     "  librsvg) is drawn by librsvg at its own size, or at --size WxH directly, to\n"
     "  fit that box; it may not refer to another file or address, and is refused\n"
     "  over 64 MiB. A regular OUT.qel is replaced in one step\n"
     "  on success and left as it was on failure; a device, a pipe or - (standard\n"
     "  output) gets the text once it is whole. An OUT that holds an image (BMP,\n"
     "  PNG, JPEG, ...) is refused. NAME must be a C identifier of at most 255\n"
     "  characters, no C or C++ keyword, not reserved (__x, _X), and, for a\n"
     "  direct-colour icon, whose array is named NAME, not main or a name of the C\n"
     "  standard library.\n"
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
     "  An IN that is a folder stands for the images in it, by their names, sorted\n"
     "  (not its subfolders or hidden files; what it passes over is said).\n"
     "  Two INs that would give one OUT (in any case) or one NAME are refused\n"
     "  before anything is written (status 2); one that fails is named with its\n"
     "  reason, the others convert, the status is 1, and one line says how many\n"
     "  did not and what was not written. --manifest NAME also\n"
     "  writes DIR/NAME.h, which declares every icon (extern, its width and\n"
     "  height, and the table NAME[NAME_count] of name, width, height, form and\n"
     "  data), for C and C++, and DIR/NAME.c, which includes every icon source\n"
     "  once: compile NAME.c once and include NAME.h anywhere. They are written\n"
     "  when every IN converts. Its table gives each icon's image (source) and\n"
     "  its array's size in bytes (bytes).\n"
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
     "  same text on every system.\n"
     "  --size WxH (or N, for N x N; each 1 to 65535) scales the image to fit\n"
     "  inside W x H, its aspect ratio kept (the other side rounded to the nearest\n"
     "  pixel), before --background and the colours: in linear light, colours\n"
     "  weighted by their alpha, written in direct colour. An image that already\n"
     "  has the size it would take is written as without --size. The scaled size\n"
     "  counts against --max-pixels too. --filter NAME resamples with mitchell\n"
     "  (the default), catmull-rom, b-spline, triangle or box.\n"
     "  --key RRGGBB keeps transparency as a key colour that a program skips:\n"
     "  each pixel below half alpha (0 to 127 of 255, 0 to 32767 of 65535) becomes\n"
     "  RRGGBB, and every other is made opaque, its colour kept or put on\n"
     "  --background. The key is the transparent pixels' alone: an opaque pixel of\n"
     "  exactly RRGGBB is moved to RRGGBB with the lowest bit of its blue flipped\n"
     "  (FF00FF: FF00FE). In the indexed form the key is palette entry 0, counted\n"
     "  by --colours N and never merged with another entry or moved; --palette FILE\n"
     "  must hold it, and it keeps its entry there. An image with no pixel below\n"
     "  half alpha is written as without --key. A manifest gives each icon's key\n"
     "  (0xRRGGBB) and its palette index, -1 for none.\n"},
    {"explain",
     "qeltool explain [--background RRGGBB] [--colours N] [--palette FILE] [--dither]\n"
     "                [--max-pixels N] IN\n"
     "  Tells what IN is: for a BMP its size, header, pixels and where they lie,\n"
     "  its largest pixel index, and what mkqel writes for it or why it refuses or\n"
     "  cuts it short; for a PNG its size, header, pixels and transparency, the\n"
     "  chunks that change nothing and what convert passes over; for a GIF its\n"
     "  screen, colour tables, frames, disposals and loops; for a JPEG its size,\n"
     "  coding, components, colour space, sampling and EXIF orientation; for a WebP\n"
     "  its size, lossy or lossless, its alpha, an animation's frames and loops,\n"
     "  and its transparency (of frame N, with --frame N); for a QOI file its size,\n"
     "  channels, colour space and transparency; for an SVG the width, height and\n"
     "  viewBox it states, its own size and the size it is drawn at; then what\n"
     "  qeltool convert says of\n"
     "  it (with the options given). For an icon source its form, size, palette and\n"
     "  values, and what qeltool convert of its unpacked\n"
     "  image gives. For a {told} file, what it is and how to make a PNG\n"
     "  of it. With --colours N or --palette FILE (see qeltool help\n"
     "  convert), for an image that converts: how many distinct colours it has, on\n"
     "  the background given, and what qeltool convert does with the options:\n"
     "  keeps its palette, writes its own colours as an exact palette, reduces it,\n"
     "  or maps it to the palette given. With --size (and --filter), the size\n"
     "  qeltool convert scales it to. The status is 0 when qeltool convert would\n"
     "  convert it (an icon source: when its unpacked image converts again), else\n"
     "  1. With --key RRGGBB, how many pixels take the key and how many opaque\n"
     "  pixels of its colour are moved, and its palette entry, or that the image\n"
     "  needs no key.\n"},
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
     "  Draws FILE, {read} that qeltool convert accepts or an icon\n"
     "  source file, in the terminal: two pixels to a character cell, in 24-bit\n"
     "  colour (the 256-colour cube when COLORTERM says neither truecolor nor\n"
     "  24bit), scaled down by a whole factor to fit the terminal (its size, else\n"
     "  COLUMNS and LINES, else 80 x 24, a line left for the caption; --rows N:\n"
     "  N lines for the drawing), with a caption. An image's pixels that are not\n"
     "  opaque are drawn on a checkerboard, or on the --background colour; --frame\n"
     "  N draws frame N (from 0) of an animation.\n"
     "  Without a terminal, with NO_COLOR set or TERM=dumb, it draws shades in\n"
     "  plain characters; --colour draws in colour all the same. Nothing is drawn\n"
     "  of a file that is refused. With --colours N, --palette FILE or --dither\n"
     "  (see qeltool help convert), it draws the indexed form qeltool convert\n"
     "  writes with them; pixels drawn on the checkerboard are reduced with it.\n"
     "  With --size (and --filter), it draws the image scaled as qeltool convert\n"
     "  scales it. With --key RRGGBB, it draws what qeltool convert writes with\n"
     "  it: the pixels below half alpha in the key colour, every other opaque.\n"},
};

// A help text with the kinds of file it names taken from the table of
// formats: {read} is what convert reads ("a BMP or PNG file"), {told} the
// kinds only told by name.
std::string withKinds(const char *text) {
  return filledIn(text, {{"{read}", kindsReadBy(Job::Convert)}, {"{told}", kindsToldByName()}}, 80);
}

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

// Whose terms fixes are worded in: the command's, or with --fixes cmake
// those of the CMake functions that run it.
FixTerms fixTerms = FixTerms::Command;

// The message and status of a job's result: a usage error for what was
// asked, else the file it is about (with the line, in a text) and why.
Told toldOf(const Result &r, const std::string &in, const std::string &out) {
  if (r.ok()) return Told();
  if (r.about == Result::About::Request)
    return {messageLine(r.describe()) + "Try 'qeltool --help'.\n", statusOf(r)};
  const std::string file = r.about == Result::About::Output ? out
                           : r.line != 0                    ? in + ":" + std::to_string(r.line)
                                                            : in;
  return {messageLine(file + ": " + describedFor(r, fixTerms)), statusOf(r)};
}

int told(const Result &r, const std::string &in, const std::string &out) {
  const Told t = toldOf(r, in, out);
  fputs(t.message.c_str(), stderr);
  return t.status;
}

int told(const SetResult &r) { return told(r.result, r.in, r.out); }

// The palette of --palette FILE into the reading options: kOk, or the
// status of the message told.
// Standard input is read once: it cannot give both the palette and IN
// (`stdinIn`: an IN is "-").
int withPaletteOf(const GivenOptions &options, ReadingOptions *reading, bool stdinIn) {
  *reading = options.reading;
  if (!options.paletteGiven) return kOk;
  if (stdinIn && options.paletteFile == "-")
    return usage("--palette - and IN - both read standard input; give one of them as a file");
  ByteSource in(options.paletteFile);
  return told(withPalette(in, options.paletteFile, reading), options.paletteFile, options.paletteFile);
}

// convert IN [OUT [NAME]]: OUT is IN's stem and .qel here, and the name is
// made from OUT's file name (IN's, for standard output).
int convertFile(const std::vector<std::string> &args, const GivenOptions &options) {
  if (args.empty() || args.size() > 3) return usage("convert takes IN [OUT.qel [NAME]], or -o DIR IN...");
  if (options.jobs != 0 || !options.manifest.empty()) return usage("-j and --manifest go with -o DIR");
  const std::string &inPath = args[0];
  if (args.size() == 1 && inPath == "-")
    return usage("convert - takes OUT: standard input has no name to make one of");
  const std::string outPath = args.size() >= 2 ? args[1] : convertOutOf(inPath);
  Result named = args.size() >= 2 ? checkConvertOut(outPath, fixTerms) : Result::done();
  if (named.ok() && args.size() == 3) named = checkConvertName(args[2]);
  if (!named.ok()) return told(named, inPath, outPath);
  GivenOptions given = options;
  const int read = withPaletteOf(options, &given.reading, inPath == "-");
  if (read != kOk) return read;
  if (args.size() < 3 && outPath == "-" && inPath == "-")
    return usage("convert - - takes NAME: no file has a name to make one of");
  ConvertOptions o;
  const Result r = convertOptionsOf(given, args.size() == 3 ? &args[2] : nullptr, inPath, outPath, &o);
  if (!r.ok()) return told(r, inPath, outPath);
  ByteSource in(inPath);
  FileDestination out(outPath);
  return told(convert(in, o, out), inPath, outPath);
}

// convert -o DIR IN...: the set job, its results told in order.
int convertFiles(const std::vector<std::string> &ins, const GivenOptions &options) {
  if (ins.empty()) return usage("-o DIR takes at least one IN");
  GivenOptions given = options;
  const int read = withPaletteOf(options, &given.reading, std::find(ins.begin(), ins.end(), "-") != ins.end());
  if (read != kOk) return read;
  SetOptions set;
  convertOptionsOf(given, nullptr, "", "", &set.convert);
  set.folder = options.outputDir;
  set.manifest = options.manifest;
  set.jobs = options.jobs;
  // A folder among the INs stands for its images; what it holds besides
  // is said, and a folder with none is refused before anything is written.
  const SetFiles given_ = setFilesOf(ins);
  for (const FolderTaken &f : given_.folders) {
    if (!f.passedOver().empty()) fail(f.folder, f.passedOver(), kOk);
  }
  if (!given_.refused.empty()) {
    for (size_t i = 0; i < given_.refused.size(); ++i) told(given_.refused[i], given_.refusedFolders[i], "");
    return kFailed;
  }
  std::vector<SetInput> inputs;
  for (const std::string &in : given_.files) inputs.push_back(SetInput{in, ""});
  const SetPlan plan = planSet(inputs, set);
  if (!plan.refused.empty()) {
    for (const SetResult &r : plan.refused) told(r);
    return plan.status;
  }
  FileStore files;
  const SetOutcome done = runSet(plan, set, files);
  for (const SetResult &r : done.results) told(r);
  const std::string summary = setSummary(plan, set, done);
  if (!summary.empty()) fail(options.outputDir, summary);
  return done.status;
}

int explainFile(const std::string &inPath, const GivenOptions &options) {
  ByteSource in(inPath);
  ExplainOptions explain_;
  explain_.file = inPath;
  const int read = withPaletteOf(options, &explain_.reading, inPath == "-");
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

int showFile(const std::string &inPath, const GivenOptions &options) {
  ByteSource in(inPath);
  ShowOptions show_;
  show_.terminal = terminalHere(options.colour, options.rows);
  show_.terminal.name = inPath;
  const int read = withPaletteOf(options, &show_.reading, inPath == "-");
  if (read != kOk) return read;
  useUtf8(stdout);
  // Held until the drawing is done, as any output is: a file refused on
  // the way draws nothing.
  FileDestination out("-");
  return told(show(in, show_, out), inPath, "standard output");
}

// Runs one subcommand on its arguments (options taken out).
int run(const std::string &command, const std::vector<std::string> &args, const GivenOptions &options) {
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
    return argc == 2 ? printed(withKinds(kUsageText) + "See qeltool help SUBCOMMAND, and man qeltool.\n")
                     : usage(command + " takes nothing more");
  }
  if (command == "--version") {
    if (argc != 2) return usage("--version takes nothing more");
    return printed(std::string("qeltool ") + MKQEL_VERSION + "\n" + buildFormats());
  }
  if (command == "help") {
    if (argc == 2) return printed(withKinds(kUsageText) + "See qeltool help SUBCOMMAND, and man qeltool.\n");
    const char *help = argc == 3 ? helpOf(argv[2]) : nullptr;
    if (!help) return usage(argc == 3 ? "no help on \"" + std::string(argv[2]) + "\"" : "help takes one subcommand");
    return printed(withKinds(help));
  }
  if (!helpOf(command)) return usage("no subcommand \"" + command + "\"");
  // The subcommand's options, by the table of options.
  std::vector<std::string> args;
  GivenOptions given;
  bool help = false;
  const Result parsed = parseArguments(command, std::vector<std::string>(argv + 2, argv + argc), &given, &args, &help);
  if (help) return printed(withKinds(helpOf(command)));
  if (!parsed.ok()) return told(parsed, command, command);
  fixTerms = given.fixes;
  return run(command, args, given);
}
