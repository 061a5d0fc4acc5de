// The formats, in one table each. An input format is its name, how its
// first bytes are recognised, its reader and its explainer; each job reads
// the formats it takes, by their first bytes and not by a file's name, and
// what none of them recognises as the one it falls back on. An output is
// chosen by the job and OUT's name. Each format's room defines its own
// entries (bmp/entry.cpp, png/entry.cpp, webp/entry.cpp, qel/entry.cpp,
// terminal/entry.cpp; the kinds only told by name in
// front/told_by_name.cpp), declared below;
// formats.cpp holds their order and the rules over the tables. Adding a
// format is its room, its entry here and its place in the order.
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
#include "image/resize.h"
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
  // The frame of an animation, 0 the first.
  uint32_t frame = 0;
  // The box the image will be scaled to fit, for a drawing that is drawn
  // at that size rather than scaled (SVG); 0 x 0 for its own.
  FitBox size;
};

// What an input's header says before its pixels are read, for show: its
// width and height, and whether some of its pixels may not be opaque.
struct Glance {
  uint64_t width = 0;
  uint64_t height = 0;
  bool seeThrough = false;
};

// How far a pipe of a format is read before its reader reads it: a walk
// over the bytes held so far, called again as more come, which keeps its
// own place here.
struct Reach {
  uint64_t at = 0;     // where the walk has come to
  uint64_t count = 0;  // a count of the format's own
  int state = 0;       // a state of the format's own
  // Set by the walk: the file ends at `at`, or from `at` on is no file of
  // the format, which its reader refuses by what it holds so far.
  bool ends = false;
  // Set by the walk: the most bytes a file of it can take, by what it has
  // seen (its header, or a cap of the format's own).
  uint64_t most = UINT64_MAX;
};

struct InputFormat {
  const char *name;  // "PNG"
  // Whether this build reads it (PNG needs libpng); `unavailable` says so,
  // in `missing`'s words (null: "this qeltool was built without NAME
  // support").
  bool (*available)();
  const char *missing;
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
  // Whether a file of it may hold more than one frame, which its reader
  // takes ReadOptions::frame of; of any other, only frame 0 is read.
  bool frames = false;
  // The extensions a file of it is named with, each with its dot, in
  // lower case, space-separated (".jpg .jpeg"); null for none. A file is
  // read by its first bytes: these only pick the images of a folder and
  // tell an OUT that names an image.
  const char *extensions = nullptr;
  // The walk of a pipe of it (see Reach). Null: a pipe is read no further
  // than its first bytes (kFirstBytes of ByteSource), which tell it.
  void (*reach)(const unsigned char *held, size_t count, const ReadOptions &options, Reach *walk) = nullptr;
};

// How many of a file's first bytes tell its format: an SVG's svg element
// may come after a few KiB of XML declaration, comments and doctype.
constexpr size_t kFirstBytes = 4096;

// The input format of `in` (memory or a regular file): the first format
// that recognises its first bytes, whether or not `job` takes it, or the
// one the job reads anything else as. A format the job does not take is
// refused by notReadBy().
const InputFormat &inputFormatFor(Job job, const ByteSource &in);
// The refusal of a frame other than the first of a format that has one
// ("has 1 frame; --frame takes only 0"); Done for any other.
Result frameRefusal(const InputFormat &format, const ReadOptions &options);

// Whether `format`'s reader gives the image already at the size
// ReadOptions::size asks (fitInside() of its own size), drawn at that
// size: the resize stage passes such an image on as it is (SVG).
bool drawnAtSize(const InputFormat &format);
// Whether `job` reads `format`; and the refusal of one it does not read,
// in words that name the format, what the job reads, and the way on.
bool reads(Job job, const InputFormat &format);
Result notReadBy(Job job, const InputFormat &format);
// The kind of image whose first bytes these are ("PNG"), or null for
// what is no image the table knows.
const char *imageKindOf(const unsigned char *first, size_t count);
// The image format whose extensions hold `path`'s (in any case), whether
// or not a job reads it, or null.
const InputFormat *imageNamedBy(const std::string &path);
// The extensions of the images `job` reads, in the table's order: ".bmp,
// .dib, .png, ...".
std::string imageExtensionsReadBy(Job job);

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
  const char *missing;  // as an input format's
  bool binary;  // written as bytes, not as text with the system's line ends
  bool listed;  // named among what this build writes
  std::unique_ptr<ImageWriter> (*writer)(Destination &out, const WriteOptions &options);
};

// The writer of a format whose writer needs nothing but its destination.
template <typename Writer>
std::unique_ptr<ImageWriter> writerOn(Destination &out, const WriteOptions &) {
  return std::unique_ptr<ImageWriter>(new Writer(out));
}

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
// without PNG support"), code Unavailable.
Result unavailable(const InputFormat &format, Result::About about);
Result unavailable(const OutputFormat &format, Result::About about);

// What `job` reads, in words, from the table: "BMP and PNG files" (those
// this build reads), and "a BMP or PNG file" (those it reads where built
// with every library); the kinds only told by name, "JPEG, GIF, TIFF,
// ICO, SVG or QOI".
std::string readByJob(Job job);
std::string kindsReadBy(Job job);
std::string kindsToldByName();

// Each room's entries, in formats.cpp's order.
extern const InputFormat kPngInput, kBmpInput, kIconSourceInput;
extern const InputFormat kJpegInput, kGifInput, kWebpInput, kTiffInput, kIcoInput, kSvgInput, kQoiInput;
extern const OutputFormat kIconSourceOutput, kBmpOutput, kPngOutput, kTerminalOutput;

// What the rooms' entries share. The jobs as bits, for InputFormat::jobs;
// those of an image that convert takes.
constexpr unsigned jobBit(Job job) { return 1u << static_cast<unsigned>(job); }
constexpr unsigned kImageJobs = jobBit(Job::Convert) | jobBit(Job::Explain) | jobBit(Job::Show) | jobBit(Job::Palette);
bool always();
// Whether `first` (`count` bytes) holds `text` at `at`.
bool startsWith(const unsigned char *first, size_t count, const char *text, size_t at = 0);

// Keeps the palette a reader begins with, and nothing of the pixels.
class PaletteCatcher : public ImageSink {
 public:
  void begin(const ImageInfo &info) override {
    begun = true;
    indexed = info.form == Form::Indexed;
    entries = info.palette;
  }
  void values(const Run &) override {}
  void end() override {}

  bool begun = false;
  bool indexed = false;
  std::vector<PaletteEntry> entries;
};

// The palette once a reading (`read`) has begun to give pixels into
// `caught`: what the reading says after that (a pixel that is not opaque,
// rows cut short) is about the image, not its palette. A palette cut
// short is the reading's fault. With `paletted` false, the image's palette
// is none of the file's (a grey PNG's levels), and none is given.
Result caughtPalette(const Result &read, const PaletteCatcher &caught, bool paletted,
                     std::vector<PaletteEntry> *entries);

// What a room's reader takes of the reading options, in its own options
// (`Own`): the limit of pixels, and, for a format of frames, the frame.
template <typename Own>
Own limitOf(const ReadOptions &options) {
  Own own;
  own.maxPixels = options.maxPixels;
  return own;
}
template <typename Own>
Own limitAndFrameOf(const ReadOptions &options) {
  Own own = limitOf<Own>(options);
  own.frame = options.frame;
  return own;
}

// A room's functions, which take its own options (made by `ownOf`), as the
// entries of the tables, which give ReadOptions: its reader, its screen,
// its explainer, and the palette of an image that holds none of the
// file's (a grey one is given with a palette of its levels): a reading
// that fails says why, else none.
template <typename Own, Own (*ownOf)(const ReadOptions &)>
struct OwnOptions {
  template <Result (*read)(ByteSource &, ImageSink *, const Own &)>
  static Result reader(ByteSource &in, ImageSink *sink, const ReadOptions &options) {
    return read(in, sink, ownOf(options));
  }
  template <Result (*screen)(const unsigned char *, size_t, const Own &)>
  static Result screener(const unsigned char *first, size_t count, const ReadOptions &options) {
    return screen(first, count, ownOf(options));
  }
  template <Explanation (*explain)(ByteSource &, const std::string &, const Own &, const CompositeOptions &)>
  static Explanation explainer(ByteSource &in, const std::string &file, const ReadOptions &options,
                               const CompositeOptions &composite) {
    return explain(in, file, ownOf(options), composite);
  }
  template <Result (*read)(ByteSource &, ImageSink *, const Own &)>
  static Result noPalette(ByteSource &in, const ReadOptions &options, std::vector<PaletteEntry> *entries) {
    PaletteCatcher caught;
    return caughtPalette(read(in, &caught, ownOf(options)), caught, false, entries);
  }
};

// The icon source's first bytes, which tell it (recognises) and which
// refuse a pipe already (screen), for the icon source's entry.
bool recognisesIconSource(const unsigned char *first, size_t count);
Result screenIconSource(const unsigned char *first, size_t count, const ReadOptions &);

// The formats this build reads and writes, for --version: "reads: BMP,
// PNG, icon source" and "writes: icon source, BMP, PNG", each on a line.
std::string formatsText();

#endif
