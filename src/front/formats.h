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
#include <vector>

#include "common/explanation.h"
#include "common/limits.h"
#include "common/result.h"
#include "image/colour.h"
#include "image/compositing.h"
#include "image/image.h"
#include "io/destination.h"
#include "io/source.h"
#include "terminal/writer.h"

// Palette: a fixed palette read from a file, for --palette.
enum class Job { Convert, Explain, Unpack, Show, Palette };

// What every reader may be asked. A reader takes what it knows of and
// passes over the rest; where what is not opaque goes is the compositing
// stage's (image/compositing.h), not a reader's.
struct ReadOptions {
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
  // The jobs that take it, one bit each (1 << Job); none, for a kind of
  // image that is only told by name.
  unsigned jobs;
  // Whether the first `count` bytes of a file (up to kFirstBytes) are this
  // format's.
  bool (*recognises)(const unsigned char *first, size_t count);
  // Reads the whole input (from its start) into `sink`, or through with no
  // sink, under qeltool's rules.
  Result (*read)(ByteSource &in, ImageSink *sink, const ReadOptions &options);
  // Says what the input (memory or a regular file) is, calling it `file`,
  // and what convert makes of it, with `composite`'s background.
  Explanation (*explain)(ByteSource &in, const std::string &file, const ReadOptions &options,
                         const CompositeOptions &composite);
  // What its header says, where the format tells it before its pixels.
  Glance (*glance)(const ByteSource &in);
  // An image: what a file of it holds is an image, which convert never
  // writes an icon source over.
  bool image;
  // For a kind that no job reads: how to make a PNG of it.
  const char *toPng;
  // The palette the input holds, whole, as its file gives it (a bitmap's
  // may have more than 256 entries): none for an image without one. A
  // failure where the file cannot be read as far as its palette.
  Result (*palette)(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries);
  // The refusal that the first `count` bytes of an input (those of a pipe
  // read so far) already decide, as the reader would give it; Done where
  // they decide nothing. Null: the reader needs the whole input.
  Result (*screen)(const unsigned char *first, size_t count, const ReadOptions &options);
};

// How many of a file's first bytes tell its format.
constexpr size_t kFirstBytes = 256;

// The input format of `in` (memory or a regular file): the first format
// that recognises its first bytes, whether or not `job` takes it, or the
// one the job reads anything else as. A format the job does not take is
// refused by notReadBy().
const InputFormat &inputFormatFor(Job job, const ByteSource &in);
// Whether `job` reads `format`; and the refusal of one it does not read,
// in words that name the format, what the job reads, and the way on.
bool reads(Job job, const InputFormat &format);
Result notReadBy(Job job, const InputFormat &format);
// The kind of image whose first bytes these are ("PNG"), or null for
// what is no image the table knows.
const char *imageKindOf(const unsigned char *first, size_t count);

// What every writer may be asked: the name of an icon source's
// identifiers, and how a terminal draws.
struct WriteOptions {
  std::string name;
  bool constant = false;  // an icon source's array const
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
// Whether unpack writes an output of that name: one ending in ".bmp" or
// ".png" (in any case), one with no extension (a device, a pipe), or "-".
bool unpackWrites(const std::string &path);

// What a format this build does not have says ("this qeltool was built
// without PNG support").
Result unavailable(const char *format, Result::About about);

// The formats this build reads and writes, for --version: "reads: BMP,
// PNG, icon source" and "writes: icon source, BMP, PNG", each on a line.
std::string formatsText();

#endif
