// The formats, in one table each. An input format is its name, how its
// first bytes are recognised, its reader and its explainer; each job reads
// the formats it takes, by their first bytes and not by a file's name, and
// what none of them recognises as the one it falls back on. An output is
// chosen by the job and OUT's name. Adding a format touches these tables
// and the format's own room, nothing else.
#ifndef MKQEL_FRONT_FORMATS_H
#define MKQEL_FRONT_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/explanation.h"
#include "common/limits.h"
#include "common/result.h"
#include "image/colour.h"
#include "image/image.h"
#include "io/destination.h"
#include "io/source.h"
#include "terminal/writer.h"

enum class Job { Convert, Explain, Unpack, Show };

// What every reader may be asked: where pixels that are not opaque go (on
// a background colour, or, for show, a checkerboard of squares that many
// pixels wide). A reader takes what it knows of and passes over the rest.
struct ReadOptions {
  bool hasBackground = false;
  Rgb background;
  uint32_t checkerSquare = 0;
  // The most pixels a compressed image may have (PNG).
  uint64_t maxPixels = kPngPixelsDefault;
};

// What an input's header says before its pixels are read, for show: its
// width and height, and whether some of its pixels may not be opaque.
struct Glance {
  uint64_t width = 0;
  uint64_t height = 0;
  bool seeThrough = false;
};

struct InputFormat {
  const char *name;  // "PNG"
  // Whether this build reads it (PNG needs libpng); `unavailable` says so.
  bool (*available)();
  // The jobs that take it, one bit each (1 << Job).
  unsigned jobs;
  // Whether the first `count` bytes of a file (up to 16) are this format's.
  bool (*recognises)(const unsigned char *first, size_t count);
  // Reads the whole input (from its start) into `sink`, or through with no
  // sink, under qeltool's rules.
  Result (*read)(ByteSource &in, ImageSink *sink, const ReadOptions &options);
  // Says what the input (memory or a regular file) is, calling it `file`.
  Explanation (*explain)(ByteSource &in, const std::string &file, const ReadOptions &options);
  // What its header says, where the format tells it before its pixels.
  Glance (*glance)(const ByteSource &in);
  // The refusal that the first `count` bytes of an input (those of a pipe
  // read so far) already decide, as the reader would give it; Done where
  // they decide nothing. Null: the reader needs the whole input.
  Result (*screen)(const unsigned char *first, size_t count, const ReadOptions &options);
};

// The input format `in` (memory or a regular file) is for `job`: the first
// of the job's formats that recognises its first bytes, or the one the job
// reads anything else as.
const InputFormat &inputFormatFor(Job job, const ByteSource &in);

// What every writer may be asked: the name of an icon source's
// identifiers, and how a terminal draws.
struct WriteOptions {
  std::string name;
  TerminalOptions terminal;
};

struct OutputFormat {
  const char *name;  // "PNG"
  bool (*available)();
  bool binary;  // written as bytes, not as text with the system's line ends
  bool listed;  // named among what this build writes
  std::unique_ptr<ImageWriter> (*writer)(Destination &out, const WriteOptions &options);
};

// What convert writes, what show draws with, and what unpack writes for an
// output named `path`: a PNG for a name ending in ".png" (in any case), a
// BMP for any other.
const OutputFormat &convertOutput();
const OutputFormat &showOutput();
const OutputFormat &unpackOutputFor(const std::string &path);

// What a format this build does not have says ("this qeltool was built
// without PNG support").
Result unavailable(const char *format, Result::About about);

// The formats this build reads and writes, for --version: "reads: BMP,
// PNG, icon source" and "writes: icon source, BMP, PNG", each on a line.
std::string formatsText();

#endif
