// The one table of options, for every front: each option's spellings (its
// long name, its short one, a value joined as --prefix=x or -ofolder), the
// jobs that take it, its name in the JavaScript module, how its value is
// parsed and checked, and what it says of a value it does not take. The
// command reads its arguments through it, the module its options object;
// what each says of an option is said here, once.
#ifndef MKQEL_FRONT_OPTIONS_H
#define MKQEL_FRONT_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "front/fixes.h"
#include "front/front.h"

// The jobs an option is for, one bit each. The module's picture takes
// what show takes.
enum JobBit : unsigned { kConvertJob = 1, kExplainJob = 2, kUnpackJob = 4, kShowJob = 8, kPictureJob = 16 };
// The bit of a subcommand's name ("convert", ...), 0 for none.
unsigned jobBitOf(const std::string &job);

// Every option as given, for any job, before the palette's file is read:
// what the table fills.
struct GivenOptions {
  ReadingOptions reading;
  bool paletteGiven = false;
  std::string paletteFile;
  bool constant = false;
  bool prefixGiven = false;
  std::string prefix;
  bool colour = false;
  unsigned rows = 0;  // show: the lines the drawing takes at most; 0: the terminal's
  bool outputDirGiven = false;
  std::string outputDir;
  std::string manifest;
  unsigned jobs = 0;  // 0: as many as the machine runs at once
  uint32_t checkerSquare = 0;
  FixTerms fixes = FixTerms::Command;
};

// How an option's value is given: none (a switch: in the module, true or
// false), a text, a number (the module's number as its digits), or a
// file (the module's bytes, named by its `paletteFile`).
enum class OptionValue { None, Text, Number, File };

struct OptionSpec {
  const char *name;   // "--background"; null for the module's alone
  const char *alias;  // "-o", or null
  const char *key;    // the module's name, or null for the command's alone
  unsigned jobs;      // JobBit
  OptionValue value;
  const char *wants;  // what it says when its value is missing
  // Takes the value: a refusal (code BadOption) says why not.
  Result (*take)(const std::string &value, GivenOptions *given);
};

// Every option, in the order the module reads them: a plain table, which
// a run makes nothing of at start.
struct OptionRows {
  const OptionSpec *first;
  size_t count;
  const OptionSpec *begin() const { return first; }
  const OptionSpec *end() const { return first + count; }
};
OptionRows optionTable();

// A usage error about what was asked (code BadOption).
Result badOption(const std::string &what);

// The options of `job` in `arguments`, anywhere before "--" ("-" alone is
// a path), into `given`; the others into `args`. On --help or -h, `help`
// is set and nothing after it is read. A refusal is a usage error.
Result parseArguments(const std::string &job, const std::vector<std::string> &arguments, GivenOptions *given,
                      std::vector<std::string> *args, bool *help);

// The palette of --palette (`in`, called `file` in what is said) into the
// colour options, read with the reading options' limit of pixels.
Result withPalette(ByteSource &in, const std::string &file, ReadingOptions *reading);

// convert's options of those given, for IN `in` into OUT `out`: the icon
// named `name` whole, which --prefix cannot begin, or, with `name` null,
// named by the name rule after OUT's file name (IN's, for OUT -).
Result convertOptionsOf(const GivenOptions &given, const std::string *name, const std::string &in,
                        const std::string &out, ConvertOptions *options);
// convert IN's OUT when none is given: IN's stem and .qel, here.
std::string convertOutOf(const std::string &in);
// The refusal of convert's OUT, or of its NAME, named as an image by the
// tables of formats (b.png: a PNG): convert writes icon source, and
// several INs are the set job's (-o DIR); in CMake's terms, OUTPUT of
// mkqel_add_icon is named so. Done for any other.
Result checkConvertOut(const std::string &out, FixTerms terms = FixTerms::Command);
Result checkConvertName(const std::string &name);

#endif
