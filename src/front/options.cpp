// The table of options, and the reading of a command's arguments by it.
#include "front/options.h"

#include <cstdlib>
#include <cstring>

#include "front/formats.h"

namespace {

// Each taker has this shape so that the option table can hold it: it gets the value's text, stores
// what it means in `given`, and returns done, or a bad option that parseArguments() passes
// straight back. `given` is set only once the colour has been read, so a refused value never
// switches the background on.
Result takeBackground(const std::string &colour, GivenOptions *given) {
  if (!parseColour(colour, &given->reading.background.colour)) {
    return badOption("--background takes a colour as RRGGBB or #RRGGBB, not \"" + colour + "\"");
  }
  given->reading.background.given = true;
  return Result::done();
}

Result takeKey(const std::string &colour, GivenOptions *given) {
  if (!parseColour(colour, &given->reading.key.colour)) {
    return badOption("--key takes a colour as RRGGBB or #RRGGBB, not \"" + colour + "\"");
  }
  given->reading.key.given = true;
  return Result::done();
}

// The text goes unnamed because this option takes no value; parseArguments() passes an empty
// string to such takers.
Result takeColour(const std::string &, GivenOptions *given) {
  given->colour = true;
  return Result::done();
}

Result takeConst(const std::string &, GivenOptions *given) {
  given->constant = true;
  return Result::done();
}

Result takePrefix(const std::string &prefix, GivenOptions *given) {
  if (!takesPrefix(prefix)) {
    return badOption("--prefix takes letters, digits and underscores, to begin icon names, not \"" + prefix +
                     "\"");
  }
  given->prefix = prefix;
  // Kept apart from the text so that convertOptionsOf() can refuse --prefix beside a whole NAME by
  // the fact that it was given, whatever it holds.
  given->prefixGiven = true;
  return Result::done();
}

Result takeOutputDir(const std::string &dir, GivenOptions *given) {
  if (dir.empty() || dir == "-") return badOption("-o takes a folder, not \"" + dir + "\"");
  given->outputDir = dir;
  given->outputDirGiven = true;
  return Result::done();
}

// A count: decimal digits alone, 1 or more, and no more than 2^62.
bool parseCount(const std::string &text, uint64_t *count) {
  // The largest number of 19 digits, 9999999999999999999, is below 2^64, so the sum below cannot
  // wrap. Leading zeros count towards the length: a 1 behind nineteen zeros is refused.
  if (text.empty() || text.size() > 19) return false;
  uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // 2^62 is 4611686018427387904, itself 19 digits long, so the length test alone would let larger
  // numbers through. `count` is written only past this line, and callers rely on it keeping its
  // old value on a refusal.
  if (n == 0 || n > (uint64_t{1} << 62)) return false;
  *count = n;
  return true;
}

// A count of at most `most`, as parseCount reads one.
bool parseCountTo(const std::string &text, uint64_t most, uint64_t *count) {
  uint64_t n = 0;
  if (!parseCount(text, &n) || n > most) return false;
  *count = n;
  return true;
}

// -j N: read as strtol reads a number that starts with a digit, to the
// end of the argument.
Result takeJobs(const std::string &count, GivenOptions *given) {
  char *end = nullptr;
  // strtol would skip leading blanks and take a sign, so " 4" and "+4" are turned away here by
  // their first character.
  const bool digits = !count.empty() && count[0] >= '0' && count[0] <= '9';
  const long n = digits ? std::strtol(count.c_str(), &end, 10) : 0;
  // The order matters: without a leading digit `end` is still null, but n is then 0 and the first
  // test ends the condition before `end` is read. "4x" stops at the x and is refused, and a number
  // too long for a long comes back as LONG_MAX, above 128.
  if (n < 1 || n > 128 || *end != '\0')
    return badOption("-j takes a count of threads, 1 to 128, not \"" + count + "\"");
  given->jobs = static_cast<unsigned>(n);
  return Result::done();
}

Result takeManifest(const std::string &name, GivenOptions *given) {
  if (name.empty()) return badOption("--manifest takes a name, not \"\"");
  given->manifest = name;
  return Result::done();
}

// --colours N: digits only; the front holds the count to 2 to 256, and a
// longer number than any count is told as it was given.
Result takeColours(const std::string &count, GivenOptions *given) {
  // Digits alone and at most six of them mean that std::stoul below can neither throw nor
  // overflow. A count such as 300 passes here and is left for the front to judge.
  if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos) {
    return badOption("--colours takes a number of colours from 2 to 256, not \"" + count + "\"");
  }
  given->reading.reduction.colours = static_cast<unsigned>(std::stoul(count));
  return Result::done();
}

Result takePalette(const std::string &file, GivenOptions *given) {
  // Only the file's name is kept and nothing is opened yet; withPalette() does the reading, under
  // the pixel limit in force when it is called.
  given->paletteFile = file;
  given->paletteGiven = true;
  return Result::done();
}

Result takeDither(const std::string &, GivenOptions *given) {
  given->reading.reduction.dither = true;
  return Result::done();
}

// --rows N: the lines the drawing may take.
Result takeRows(const std::string &count, GivenOptions *given) {
  uint64_t n = 0;
  if (!parseCountTo(count, 99999, &n))
    return badOption("--rows takes a number of lines, 1 to 99999, not \"" + count + "\"");
  given->rows = static_cast<unsigned>(n);
  return Result::done();
}

Result takeMaxPixels(const std::string &count, GivenOptions *given) {
  // Read straight into the option: parseCount() leaves it alone on a refusal, so the limit from
  // before stands.
  if (!parseCount(count, &given->reading.maxPixels)) {
    return badOption("--max-pixels takes a number of pixels, 1 to 2^62, not \"" + count + "\"");
  }
  return Result::done();
}

// --frame N: a frame of an animation, counted from 0.
Result takeFrame(const std::string &number, GivenOptions *given) {
  uint64_t n = 0;
  // parseCount() refuses 0, so the first frame is matched as text and n stays 0. Only a single "0"
  // does: "00" is refused.
  const bool first = number == "0";
  if (!first && !parseCountTo(number, 0x7fffffff, &n)) {
    return badOption("--frame takes a frame number, 0 for the first, to 2147483647, not \"" + number + "\"");
  }
  given->reading.frame = static_cast<uint32_t>(n);
  return Result::done();
}

// --size WxH, or N for N x N: the box to fit, each side 1 to 65535.
Result takeSize(const std::string &box, GivenOptions *given) {
  // With no x, `width` is the whole text and `height` a copy of it, so "64" gives 64 by 64. "64x"
  // leaves an empty height and "1x2x3" a height of "2x3", and parseCountTo() refuses both. Only a
  // small x divides the sides.
  const size_t x = box.find('x');
  const std::string width = box.substr(0, x);
  const std::string height = x == std::string::npos ? width : box.substr(x + 1);
  uint64_t w = 0, h = 0;
  // Both sides are read before either is stored, so a bad height does not leave a new width
  // behind.
  if (!parseCountTo(width, kFitBoxMost, &w) || !parseCountTo(height, kFitBoxMost, &h)) {
    return badOption("--size takes WxH or N, each 1 to 65535, not \"" + box + "\"");
  }
  given->reading.size.width = static_cast<uint32_t>(w);
  given->reading.size.height = static_cast<uint32_t>(h);
  return Result::done();
}

// --filter NAME: one of the resampling filters.
Result takeFilter(const std::string &name, GivenOptions *given) {
  std::string names;
  for (const FilterName &f : kFilterNames) {
    if (name == f.name) {
      given->reading.filter = f.filter;
      return Result::done();
    }
    // The list grows as the names fail to match, so it is complete exactly when the loop runs out
    // and the message needs it.
    names += std::string(names.empty() ? "" : ", ") + f.name;
  }
  return badOption("--filter takes one of " + names + ", not \"" + name + "\"");
}

// The module's checkerboard: squares of 1 to 65536 pixels.
Result takeChecker(const std::string &size, GivenOptions *given) {
  uint64_t n = 0;
  if (!parseCountTo(size, 65536, &n)) return badOption("checker takes a size of 1 to 65536 pixels");
  given->checkerSquare = static_cast<uint32_t>(n);
  return Result::done();
}

// --fixes cmake: the fixes worded in the terms of the CMake functions that
// run the command.
Result takeFixes(const std::string &terms, GivenOptions *given) {
  if (terms != "command" && terms != "cmake") {
    return badOption("--fixes takes command or cmake, not \"" + terms + "\"");
  }
  given->fixes = terms == "cmake" ? FixTerms::CMake : FixTerms::Command;
  return Result::done();
}

// The jobs that take the reading options. Unpack is not among them, and no row of the table names
// it either.
constexpr unsigned kReading = kConvertJob | kExplainJob | kShowJob | kPictureJob;

// Every option: a new one is a row and its taker.
const OptionSpec kOptions[] = {
    {"--background", nullptr, "background", kReading, OptionValue::Text,
     "--background takes a colour, RRGGBB", takeBackground},
    {nullptr, nullptr, "checker", kPictureJob, OptionValue::Number, nullptr, takeChecker},
    {"--colour", nullptr, nullptr, kShowJob, OptionValue::None, nullptr, takeColour},
    {"--color", nullptr, nullptr, kShowJob, OptionValue::None, nullptr, takeColour},
    {"--rows", nullptr, nullptr, kShowJob, OptionValue::Text, "--rows takes a number of lines", takeRows},
    {"--const", nullptr, "const", kConvertJob, OptionValue::None, nullptr, takeConst},
    {"--prefix", nullptr, "prefix", kConvertJob, OptionValue::Text, "--prefix takes the start of icon names",
     takePrefix},
    {"--output-dir", "-o", nullptr, kConvertJob, OptionValue::Text, "-o takes a folder", takeOutputDir},
    {"--jobs", "-j", nullptr, kConvertJob, OptionValue::Text, "-j takes a count of threads", takeJobs},
    {"--manifest", nullptr, nullptr, kConvertJob, OptionValue::Text, "--manifest takes a name", takeManifest},
    {"--colours", nullptr, "colours", kReading, OptionValue::Number, "--colours takes a number of colours, N",
     takeColours},
    {"--colors", nullptr, "colors", kReading, OptionValue::Number, "--colors takes a number of colours, N",
     takeColours},
    {"--palette", nullptr, "palette", kReading, OptionValue::File, "--palette takes a file, FILE",
     takePalette},
    {"--dither", nullptr, "dither", kReading, OptionValue::None, nullptr, takeDither},
    {"--frame", nullptr, "frame", kReading, OptionValue::Number, "--frame takes a frame number", takeFrame},
    {"--size", nullptr, "size", kReading, OptionValue::Text, "--size takes WxH or N", takeSize},
    {"--filter", nullptr, "filter", kReading, OptionValue::Text, "--filter takes the name of a filter",
     takeFilter},
    {"--max-pixels", nullptr, "maxPixels", kReading, OptionValue::Number,
     "--max-pixels takes a number of pixels", takeMaxPixels},
    {"--fixes", nullptr, nullptr, kConvertJob, OptionValue::Text, "--fixes takes command or cmake",
     takeFixes},
    {"--key", nullptr, "key", kReading, OptionValue::Text, "--key takes a colour, RRGGBB", takeKey},
};

// The option `arg` names, and where a value joined to it starts (0 where
// none is: "--prefix=icon_" and "-ofolder" have one), or null.
const OptionSpec *optionNamed(const std::string &arg, size_t *joined) {
  *joined = 0;
  for (const OptionSpec &o : kOptions) {
    // A row without a command line name, such as "checker", cannot be typed as an argument, and
    // strlen must not be given its null.
    if (o.name == nullptr) continue;
    const size_t n = std::strlen(o.name);
    const bool valued = o.value != OptionValue::None;
    if (arg == o.name || (o.alias != nullptr && arg == o.alias)) return &o;
    // For "--prefix=icon_" n is 8, the sign is at index 8 and the value starts at 9. Asking for
    // the sign keeps a longer word that merely begins with an option's name from matching, and an
    // option without a value does not match in this form: "--dither=1" is unknown.
    if (valued && arg.size() > n && arg.compare(0, n, o.name) == 0 && arg[n] == '=') {
      *joined = n + 1;
      return &o;
    }
    // Aliases are taken to be two characters long, so in "-j8" the value starts at 2. An alias of
    // another length would need this test changed.
    if (o.alias != nullptr && valued && arg.size() > 2 && arg.compare(0, 2, o.alias) == 0) {
      *joined = 2;
      return &o;
    }
  }
  return nullptr;
}

}  // namespace

// The place in the list sets the bit: convert 1, explain 2, unpack 4, show 8, picture 16. The job
// constants in the table must keep to the same order. An unknown job gets 0, which matches no row,
// so every option in the table is refused for it.
unsigned jobBitOf(const std::string &job) {
  const char *const names[] = {"convert", "explain", "unpack", "show", "picture"};
  for (unsigned i = 0; i < 5; ++i) {
    if (job == names[i]) return 1u << i;
  }
  return 0;
}

OptionRows optionTable() { return OptionRows{kOptions, sizeof kOptions / sizeof kOptions[0]}; }

Result badOption(const std::string &what) {
  // The result is built as a usage error about the request, and then only its code is changed, so
  // that a bad option can be told from other misuse.
  Result r = Result::misused(what, Result::About::Request);
  r.code = Result::Code::BadOption;
  return r;
}

// Options take effect as they are met, left to right, so a repeated one ends with its last value.
// On a refusal, `given` and `args` keep what came before it. `args` is added to and not cleared,
// so it should come in empty.
Result parseArguments(const std::string &job, const std::vector<std::string> &arguments, GivenOptions *given,
                      std::vector<std::string> *args, bool *help) {
  *help = false;
  const unsigned bit = jobBitOf(job);
  bool options = true;
  size_t joined = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &arg = arguments[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      *help = true;
      // Help ends the reading at once: later arguments go unchecked, but a bad option before it
      // has already been refused.
      return Result::done();
    } else if (const OptionSpec *o = options ? optionNamed(arg, &joined) : nullptr) {
      if (!(o->jobs & bit)) return badOption(job + " has no option " + arg);
      std::string value;
      // With nothing joined, the next argument is the value whatever it looks like: after "-o",
      // even "--" is taken as the folder and does not end the options.
      if (o->value != OptionValue::None && joined == 0) {
        if (i + 1 == arguments.size()) return badOption(o->wants);
        value = arguments[++i];
      } else if (o->value != OptionValue::None) {
        value = arg.substr(joined);
      }
      const Result taken = o->take(value, given);
      if (!taken.ok()) return taken;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short for this test and goes on as a plain argument, as does anything
      // after "--".
      return badOption(job + " has no option " + arg);
    } else {
      args->push_back(arg);
    }
  }
  return Result::done();
}

Result withPalette(ByteSource &in, const std::string &file, ReadingOptions *reading) {
  std::vector<Rgb> palette;
  // Read into a local first, so a refused file leaves `reading` as it was. The pixel limit is
  // taken from `reading`, so it must be settled before this call.
  const Result r = readPalette(in, file, &palette, reading->maxPixels);
  if (!r.ok()) return r;
  reading->reduction.palette = palette;
  reading->reduction.paletteName = file;
  return Result::done();
}

// The folder goes as well as the extension: "icons/logo.png" gives "logo.qel", and a caller that
// wants it elsewhere puts the folder in front.
std::string convertOutOf(const std::string &in) { return stemOf(in) + ".qel"; }

Result checkConvertOut(const std::string &out, FixTerms terms) {
  // Judged by the name alone, whether or not such a file exists; convert() separately refuses to
  // write over a file that holds an image.
  const InputFormat *image = imageNamedBy(out);
  if (image == nullptr) return Result::done();
  if (terms == FixTerms::CMake) {
    return badOption("OUTPUT " + out + " is named as a " + image->name +
                     " image, and an icon source is C text: give OUTPUT a name that ends in .qel");
  }
  return badOption("OUT " + out + " is named as a " + image->name +
                   " image, and convert writes icon source: name it OUT.qel, or pass -o DIR to convert "
                   "several images (convert -o DIR IN...); qeltool unpack IN.qel OUT.png writes an image");
}

Result checkConvertName(const std::string &name) {
  const InputFormat *image = imageNamedBy(name);
  if (image == nullptr) return Result::done();
  return badOption("NAME " + name + " is named as a " + image->name +
                   " image: pass -o DIR to convert several images (convert -o DIR IN...)");
}

// `name` is null when no NAME was given, and the name is then to be made. `options` should come in
// fresh, since makeName is set on that path but not cleared on the other.
Result convertOptionsOf(const GivenOptions &given, const std::string *name, const std::string &in,
                        const std::string &out, ConvertOptions *options) {
  options->reading = given.reading;
  options->constant = given.constant;
  options->prefix = given.prefix;
  if (name != nullptr) {
    if (given.prefixGiven) return badOption("--prefix begins made names, and NAME is given whole");
    options->name = *name;
  } else {
    options->makeName = true;
    // An output of "-" has no file name to make an icon name from, so the input's is used:
    // "logo.png" to "-" is named from logo.png, while an output "art/mark.qel" is named from
    // mark.qel.
    options->nameFrom = out == "-" ? in : out;
  }
  return Result::done();
}
