// The jobs, step by step: open the input, make it readable at offsets,
// choose its reader and the writer from the format tables, open the
// output once the input is known to be readable, read into the writer,
// and put the output in place only when both went well.
#include "front/front.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/limits.h"
#include "common/paths.h"
#include "front/colours.h"
#include "front/explain_reading.h"
#include "front/fixes.h"
#include "front/formats.h"
#include "image/compositing.h"
#include "image/resize.h"
#include "qel/names.h"
#include "qel/writer.h"
#include "system/system.h"

namespace {

// What a job's reading options ask of the reader, and of the compositing
// stage between it and the writer: each made by one function.
ReadOptions readOptionsOf(const ReadingOptions &reading) {
  return ReadOptions{reading.maxPixels, reading.frame, reading.size};
}

CompositeOptions compositeOptionsOf(const ReadingOptions &reading) {
  CompositeOptions composite;
  composite.hasBackground = reading.background.given;
  composite.background = reading.background.colour;
  composite.hasKey = reading.key.given;
  composite.key = reading.key.colour;
  return composite;
}

ResizeOptions resizeOptionsOf(const ReadingOptions &reading) {
  return ResizeOptions{reading.size, reading.filter, reading.maxPixels};
}

// What the resize stage is asked of an image of `format`: nothing of one
// its reader draws at the size asked (an SVG), which is then whole.
ResizeOptions stageResize(const ResizeOptions &resize, const InputFormat &format) {
  if (!drawnAtSize(format)) return resize;
  ResizeOptions none = resize;
  none.box = FitBox();
  return none;
}

// The refusal of --size by a build that cannot resample.
Result checkResize(const ReadingOptions &reading) {
  return reading.size.any() && !resizeSupported() ? resizeUnavailable() : Result::done();
}

// The stages every image goes through between its reader and `writer`: the
// resize, then what is not opaque put on the background or a
// checkerboard, or refused.
std::unique_ptr<ImageWriter> composited(const CompositeOptions &composite, std::unique_ptr<ImageWriter> writer,
                                        const ResizeOptions &resize = ResizeOptions()) {
  std::unique_ptr<ImageWriter> stage(new Compositing(composite, std::move(writer)));
  return std::unique_ptr<ImageWriter>(new Resizing(resize, std::move(stage)));
}

// A refusal to put a text where a regular file holds an image.
Result holdsAnImage(const Destination &out, const char *what) {
  unsigned char first[kFirstBytes];
  const size_t n = out.heldFirst(first, sizeof first);
  const char *kind = imageKindOf(first, n);
  if (kind == nullptr) return Result::done();
  return Result::refused("holds a " + std::string(kind) + " image; not writing " + what + " over it",
                         Result::About::Output);
}

// The input opened, checked not to be where the output goes (nor, where
// `over` says what is written, an image there that it would go over), and
// made readable at offsets (a pipe read whole, up to the first byte
// `stop`). For `job`, with `read`, what the first bytes of a pipe decide
// is decided before the rest is read (none for explain, which tells all
// of it): a kind the job does not read, or what the format's reader
// refuses from those bytes alone.
Result openInput(ByteSource &in, const Destination *out, int stop, Job job, const ReadOptions *read,
                 const char *over = nullptr) {
  Result r = in.open();
  if (!r.ok()) return r;
  if (out != nullptr && out->isSourceOf(in)) {
    return Result::misused("is the input file; name another output", Result::About::Output);
  }
  if (out != nullptr && over != nullptr) {
    r = holdsAnImage(*out, over);
    if (!r.ok()) return r;
  }
  // A pipe is read as far as its format says it goes.
  const ReadOptions none;
  const ReadOptions &walking = read != nullptr ? *read : none;
  const InputFormat *format = nullptr;
  Reach walk;
  const auto extent = [&](const unsigned char *held, size_t count) -> uint64_t {
    if (format == nullptr) {
      const ByteSource head(held, count < kFirstBytes ? count : kFirstBytes);
      format = &inputFormatFor(job, head);
    }
    if (format->reach == nullptr && !walk.ends) {
      walk.ends = true;
      walk.at = count;
    }
    // Once the walk has found the end, it stays there.
    if (!walk.ends) format->reach(held, count, walking, &walk);
    if (!walk.ends) return walk.most;
    const uint64_t end = walk.at < walk.most ? walk.at : walk.most;
    return end > UINT64_MAX - kPipePastTheEnd ? UINT64_MAX : end + kPipePastTheEnd;
  };
  if (read == nullptr) return in.buffer(stop, nullptr, extent);
  return in.buffer(stop, [&](const unsigned char *first, size_t count) {
    const ByteSource head(first, count);
    const InputFormat &format = inputFormatFor(job, head);
    if (!reads(job, format)) return notReadBy(job, format);
    const Result frames = frameRefusal(format, *read);
    if (!frames.ok()) return frames;
    if (format.screen == nullptr || !format.available()) return Result::done();
    return format.screen(first, count, *read);
  }, extent);
}

// Holds an icon name to the rule for the form its image turns out to
// have (a direct-colour icon's array takes the name alone), before the
// writer writes anything; and notes what it converts, for a manifest.
class NameChecked : public ImageWriter {
 public:
  NameChecked(std::unique_ptr<ImageWriter> inner, std::string name)
      : inner_(std::move(inner)), name_(std::move(name)) {}
  Needs needs(const ImageInfo &info) override { return inner_->needs(info); }
  void begin(const ImageInfo &info) override {
    size_ = withoutEntries(info);  // for a manifest
    bytes_ = arrayBytes(info);
    refused_ = checkIconName(name_, info.form);
    if (!refused_.ok()) {
      refused_.what = "icon name \"" + name_ + "\" " + refused_.what;
      return;
    }
    inner_->begin(info);
  }
  void values(const Run &run) override {
    if (refused_.ok()) inner_->values(run);
  }
  void end() override {
    if (refused_.ok()) inner_->end();
  }
  Result finish() override {
    const Result written = inner_->finish();
    return refused_.ok() ? written : refused_;
  }
  const ImageInfo &info() const { return size_; }
  uint64_t bytes() const { return bytes_; }

 private:
  std::unique_ptr<ImageWriter> inner_;
  std::string name_;
  Result refused_;
  ImageInfo size_;
  uint64_t bytes_ = 0;
};

// Reads `in` by `format` into `writer`, writing to `out`; what the reading
// says comes first, then what the writing says, then putting the output
// in place.
Result writeWith(ByteSource &in, const InputFormat &format, const ReadOptions &read, ImageWriter &writer,
                 Destination &out) {
  const Result reading = format.read(in, &writer, read);
  const Result writing = writer.finish();
  if (!reading.ok()) return reading;
  if (!writing.ok()) return writing;
  return out.commit();
}

// Reads `in` by `format` into a writer of `output`, opened on `out`,
// through the compositing stage, and the colour step where the colour
// options ask for one.
Result write(ByteSource &in, const InputFormat &format, const ReadOptions &read,
             const CompositeOptions &composite, const OutputFormat &output, const WriteOptions &options,
             Destination &out, const ColourOptions &colours = ColourOptions(),
             const ResizeOptions &resize = ResizeOptions()) {
  Result r = out.open(output.binary);
  if (!r.ok()) return r;
  std::unique_ptr<ImageWriter> writer = output.writer(out, options);
  if (colours.any()) writer.reset(new ColourStep(colours, std::move(writer)));
  writer = composited(composite, std::move(writer), resize);
  return writeWith(in, format, read, *writer, out);
}

}  // namespace

std::string iconNameOf(const ConvertOptions &options) {
  return options.makeName ? madeIconName(options.nameFrom, options.prefix) : options.name;
}

std::string stemOf(const std::string &path) { return pathStem(path); }

bool takesPrefix(const std::string &prefix) { return isNamePrefix(prefix); }

namespace {

// A failure to read an input that is a folder, marked as one (code
// Folder): convert reads one file, and the set job the images of a folder.
Result markedFolder(const ByteSource &in, Result r) {
  if (r.ok() || r.about != Result::About::Input || in.path().empty() || in.path() == "-") return r;
  Result why;
  if (kindOf(in.path(), &why) == PathKind::Directory) r.code = Result::Code::Folder;
  return r;
}

}  // namespace

Result convert(ByteSource &in, const ConvertOptions &options, Destination &out, ManifestIcon *made) {
  return markedFolder(in, withMemoryChecked([&] {
    const std::string name = iconNameOf(options);
    Result named = checkIconName(name);
    if (!named.ok()) {
      named.what = "icon name \"" + name + "\" " + named.what;
      return named;
    }
    Result r = checkColourOptions(options.reading.reduction, options.reading.key);
    if (r.ok()) r = checkResize(options.reading);
    if (!r.ok()) return r;
    const ReadOptions read = readOptionsOf(options.reading);
    r = openInput(in, &out, -1, Job::Convert, &read, "an icon source");
    if (!r.ok()) return r;
    const InputFormat &format = inputFormatFor(Job::Convert, in);
    if (!reads(Job::Convert, format)) return notReadBy(Job::Convert, format);
    if (!format.available()) return unavailable(format, Result::About::Input);
    r = frameRefusal(format, read);
    if (!r.ok()) return r;
    WriteOptions write_;
    write_.name = name;
    write_.constant = options.constant;
    const OutputFormat &output = convertOutput();
    r = out.open(output.binary);
    if (!r.ok()) return r;
    // The name is held to the rule of the form that is written: the
    // indexed form, where the colour step makes it.
    std::unique_ptr<NameChecked> checked(new NameChecked(output.writer(out, write_), name));
    const NameChecked &written = *checked;
    std::unique_ptr<ImageWriter> writer = std::move(checked);
    if (options.reading.reduction.any()) writer.reset(new ColourStep(options.reading.reduction, std::move(writer)));
    writer = composited(compositeOptionsOf(options.reading), std::move(writer),
                        stageResize(resizeOptionsOf(options.reading), format));
    r = writeWith(in, format, read, *writer, out);
    if (r.ok() && made != nullptr) {
      made->name = name;
      made->width = written.info().width;
      made->height = written.info().height;
      made->form = written.info().form;
      if (written.info().keyed) {
        const Rgb &key = written.info().key;
        made->key = long{key.red} << 16 | long{key.green} << 8 | key.blue;
        made->keyIndex = written.info().keyIndex;
      }
      made->bytes = written.bytes();
    }
    return r;
  }));
}

Result manifest(const std::string &name, const std::vector<ManifestIcon> &icons, bool constant,
                ManifestTexts *texts) {
  return withMemoryChecked([&] { return manifestTexts(name, icons, constant, texts); });
}

Result openForText(Destination &out) {
  const Result r = holdsAnImage(out, "a text");
  return r.ok() ? out.open(false) : r;
}

Result writeText(const std::string &text, Destination &out) {
  return withMemoryChecked([&] {
    Result r = openForText(out);
    if (!r.ok()) return r;
    r = out.write(text.data(), text.size());
    return r.ok() ? out.commit() : r;
  });
}

namespace {

// Bytes counted and let go: what explain learns of the text convert
// writes, in no more memory than the writer's own, as this system writes
// a text file (each line end CR LF on Windows).
class CountingDestination : public Destination {
 public:
  Result open(bool binary) override {
    binary_ = binary;
    return Result::done();
  }
  Result write(const void *data, size_t size) override {
    count_ += size;
#if defined(_WIN32)
    if (!binary_) {
      const char *text = static_cast<const char *>(data);
      for (size_t i = 0; i < size; ++i) count_ += text[i] == '\n' ? 1 : 0;
    }
#else
    (void)data;
#endif
    return Result::done();
  }
  int64_t position() const override { return static_cast<int64_t>(count_); }
  bool placeable() const override { return false; }
  Result writeAt(uint64_t, const void *, size_t) override { return Result::writeFailed(0); }
  Result readAt(uint64_t, void *, size_t) override { return Result::readFailed(0); }
  uint64_t count() const { return count_; }

 private:
  uint64_t count_ = 0;
  bool binary_ = false;
};

// What explain says of --size: "qeltool convert --size 32: scales it to
// fit 32 x 32: 32 x 24, Mitchell filter", or what refuses it.
std::string resizeLine(const ResizeOptions &resize, const Resizing &sizing, const Result &r,
                       const std::string &converted) {
  const FitBox box = resize.box;
  std::string line = "qeltool convert --size " + std::to_string(box.width);
  if (box.height != box.width) line += "x" + std::to_string(box.height);
  line += ": ";
  const std::string fits = std::to_string(box.width) + " x " + std::to_string(box.height);
  if (!r.ok()) return line + "refuses it: " + escapedControls(describedForCommand(r)) + "\n";
  if (!sizing.scales()) return line + "keeps its own size, which fits " + fits + "\n";
  return line + "scales it to fit " + fits + ": " + std::to_string(sizing.width()) + " x " +
         std::to_string(sizing.height()) + ", " + filterTitle(resize.filter) + " filter" + converted + "\n";
}

// What explain says of --key, from a reading through the stages convert
// puts before the colour step: "key FF00FF: 12 pixels below half alpha
// take it, palette entry 0; no opaque pixel has its colour", or that the
// image needs no key.
std::string keyLine(const Compositing &stage, const Rgb &key) {
  std::string line = "key " + colourText(key) + ": ";
  const uint64_t keyed = stage.keyed(), moved = stage.moved();
  if (keyed == 0) return line + "not needed: no pixel is below half alpha, and it is written as without --key\n";
  line += counted(keyed, "pixel", "pixels") + " below half alpha " + (keyed == 1 ? "takes" : "take") + " it";
  if (stage.given().form == Form::Indexed) line += ", palette entry " + std::to_string(stage.given().keyIndex);
  if (moved == 0) return line + "; no opaque pixel has its colour\n";
  return line + "; " + counted(moved, "opaque pixel", "opaque pixels") + " of its colour " +
         (moved == 1 ? "is" : "are") + " moved to " + colourText(besideKey(key)) + "\n";
}

}  // namespace

Result explain(ByteSource &in, const ExplainOptions &options, Explanation *explanation) {
  return withMemoryChecked([&] {
    Result r = checkColourOptions(options.reading.reduction, options.reading.key);
    if (r.ok()) r = checkResize(options.reading);
    if (!r.ok()) return r;
    r = openInput(in, nullptr, -1, Job::Explain, nullptr);
    if (!r.ok()) return r;
    const InputFormat &format = inputFormatFor(Job::Explain, in);
    if (!reads(Job::Explain, format)) {
      // A kind no job reads: the file's size, and why.
      uint64_t bytes = 0;
      in.size(&bytes);
      const Result why = notReadBy(Job::Convert, format);
      explanation->text =
          escapedControls(options.file) + ": " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
          "\nmkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only"
          "\nqeltool convert: refuses it: it " +
          describedForCommand(why) + "\n";
      explanation->converts = false;
      return Result::done();
    }
    const ReadOptions read = readOptionsOf(options.reading);
    r = frameRefusal(format, read);
    if (!r.ok()) return r;
    const CompositeOptions composite = compositeOptionsOf(options.reading);
    *explanation = format.explain(in, options.file, read, composite);
    const ResizeOptions resize = stageResize(resizeOptionsOf(options.reading), format);
    if (resize.box.any()) {
      // The size convert scales it to, for an image that reads (what
      // else refuses it, such as pixels that are not opaque, is said
      // above).
      Resizing sizing(resize, nullptr);
      Result reading = in.restart();
      if (reading.ok()) reading = format.read(in, &sizing, read);
      r = reading.ok() ? sizing.finish() : reading;
      // A scaled image is another image: the form convert writes is that
      // of the scaled one, not the one said above of the image at its own
      // size.
      std::string converted;
      if (r.ok() && sizing.scales() && explanation->converts) {
        std::unique_ptr<Compositing> owned(new Compositing(composite, nullptr));
        const Compositing &stage = *owned;
        Resizing scaled(resize, std::move(owned));
        Result again = in.restart();
        if (again.ok()) again = format.read(in, &scaled, read);
        if (again.ok()) again = scaled.finish();
        if (again.ok()) converted = "; " + verdict(again, stage);
      }
      if (reading.ok() || explanation->converts) explanation->text += resizeLine(resize, sizing, r, converted);
      if (!r.ok()) {
        // convert would refuse it at that size.
        explanation->converts = false;
        return Result::done();
      }
    }
    if (options.reading.key.given && explanation->converts) {
      // What the key makes of the pixels convert reads.
      std::unique_ptr<Compositing> owned(new Compositing(composite, nullptr));
      const Compositing &stage = *owned;
      Resizing sizing(resize, std::move(owned));
      r = in.restart();
      if (r.ok()) r = format.read(in, &sizing, read);
      if (r.ok() && stage.ended()) explanation->text += keyLine(stage, options.reading.key.colour);
    }
    if (options.reading.reduction.any() && explanation->converts) {
      // What the colour options make of the pixels convert would write.
      std::unique_ptr<ColourStep> owned(new ColourStep(options.reading.reduction, nullptr));
      const ColourStep &step = *owned;
      Resizing stage(resize, std::unique_ptr<ImageWriter>(new Compositing(composite, std::move(owned))));
      r = in.restart();
      if (r.ok()) r = format.read(in, &stage, read);
      if (r.ok() && step.ended())
        explanation->text += colourLines(options.reading.reduction, step, options.reading.background);
    }
    if (explanation->converts && format.image) {
      // What convert writes, as convert IN would name it: the text's
      // bytes, and the array's, which the program carries.
      ConvertOptions o;
      o.reading = options.reading;
      o.makeName = true;
      o.nameFrom = options.file == "-" || options.file.empty() ? std::string("icon") : options.file;
      CountingDestination text;
      ManifestIcon made;
      r = in.restart();
      if (r.ok()) r = convert(in, o, text, &made);
      if (r.ok()) {
        explanation->text += "icon source: " + counted(text.count(), "byte", "bytes") + " of text (as " +
                             made.name + "), an array of " + counted(made.bytes, "byte", "bytes") +
                             " in the program\n";
      }
    }
    return Result::done();
  });
}

Result unpack(ByteSource &in, const UnpackOptions &options, Destination &out) {
  return withMemoryChecked([&] {
    if (!unpackWrites(options.outName)) {
      return Result::misused(
          "unpack writes a BMP (OUT.bmp), a PNG (OUT.png, in any case) or - (standard output)",
          Result::About::Output);
    }
    const OutputFormat &output = unpackOutputFor(options.outName);
    if (!output.available()) return unavailable(output, Result::About::Output);
    // No icon source holds a NUL: reading a pipe stops at the first.
    const ReadOptions read;
    Result r = openInput(in, &out, 0, Job::Unpack, &read);
    if (!r.ok()) return r;
    const InputFormat &format = inputFormatFor(Job::Unpack, in);
    if (!reads(Job::Unpack, format)) return notReadBy(Job::Unpack, format);
    return write(in, format, read, CompositeOptions(), output, WriteOptions(), out);
  });
}

namespace {

// What show and picture draw with: the format that draws the input, and
// what its reader and the compositing stage are asked.
struct Drawing {
  const InputFormat *format = nullptr;
  ReadOptions read;
  CompositeOptions composite;
  ResizeOptions resize;
};

// The size an input will be drawn at, from what its header says.
Glance drawnGlance(const Drawing &drawing, const ByteSource &in) {
  Glance g = drawing.format->glance(in);
  if (!drawing.resize.box.any() || g.width > UINT32_MAX || g.height > UINT32_MAX) return g;
  const FitSize fit = fitInside(g.width, g.height, drawing.resize.box);
  g.width = fit.width;
  g.height = fit.height;
  return g;
}

// What show and picture do first: the colour options checked, the input
// opened for drawing, and what draws it.
Result openPicture(ByteSource &in, const ReadingOptions &reading, Drawing *drawing) {
  drawing->read = readOptionsOf(reading);
  drawing->composite = compositeOptionsOf(reading);
  drawing->resize = resizeOptionsOf(reading);
  const ColourOptions &reduction = reading.reduction;
  const ReadOptions &read = drawing->read;
  Result r = checkColourOptions(reduction, reading.key);
  if (r.ok()) r = checkResize(reading);
  if (!r.ok()) return r;
  r = openInput(in, nullptr, -1, Job::Show, &read);
  if (!r.ok()) return r;
  const InputFormat *&format = drawing->format;
  format = &inputFormatFor(Job::Show, in);
  if (!reads(Job::Show, *format)) return notReadBy(Job::Show, *format);
  if (!format->available()) return unavailable(*format, Result::About::Input);
  return frameRefusal(*format, read);
}

}  // namespace

Result show(ByteSource &in, const ShowOptions &options, Destination &out) {
  return withMemoryChecked([&] {
    Drawing drawing;
    const Result r = openPicture(in, options.reading, &drawing);
    if (!r.ok()) return r;
    WriteOptions write_;
    write_.terminal = options.terminal;
    if (drawing.format->glance != nullptr) {
      // Pixels that are not opaque go on a checkerboard of squares of 4
      // drawn pixels, or on the background, and the caption says which.
      const Glance g = drawnGlance(drawing, in);
      const uint64_t square = 4 * showScale(g.width, g.height, options.terminal.columns, options.terminal.rows);
      drawing.composite.checkerSquare = square < UINT32_MAX ? static_cast<uint32_t>(square) : UINT32_MAX;
      if (g.seeThrough) {
        write_.terminal.note = options.reading.background.given
                                   ? "what is not opaque on " + colourText(options.reading.background.colour)
                                   : "what is not opaque on a checkerboard";
        if (options.reading.key.given)
          write_.terminal.note = "what is below half alpha in the key " + colourText(options.reading.key.colour);
      }
    }
    return write(in, *drawing.format, drawing.read, drawing.composite, showOutput(), write_, out,
                 options.reading.reduction, stageResize(drawing.resize, *drawing.format));
  });
}

Result readPalette(ByteSource &in, const std::string &file, std::vector<Rgb> *palette, uint64_t maxPixels) {
  return withMemoryChecked([&] {
    palette->clear();
    ReadOptions read;
    read.maxPixels = maxPixels;
    Result r = openInput(in, nullptr, -1, Job::Palette, &read);
    if (!r.ok()) return r;
    const InputFormat &format = inputFormatFor(Job::Palette, in);
    if (!reads(Job::Palette, format)) return notReadBy(Job::Palette, format);
    if (!format.available()) return unavailable(format, Result::About::Input);
    std::vector<PaletteEntry> entries;
    r = format.palette(in, read, &entries);
    if (!r.ok()) return r;
    if (entries.empty()) {
      return Result::misused("--palette " + file +
                                 " has no palette: give an indexed PNG, a BMP of 1, 4 or 8 bits, or an icon "
                                 "source of the indexed form",
                             Result::About::Request);
    }
    if (entries.size() > static_cast<size_t>(kIconPaletteMost)) {
      return Result::misused("--palette " + file + " has " + std::to_string(entries.size()) +
                                 " entries; a palette holds at most 256",
                             Result::About::Request);
    }
    for (const PaletteEntry &e : entries) {
      palette->push_back(Rgb{static_cast<unsigned char>(e.red), static_cast<unsigned char>(e.green),
                             static_cast<unsigned char>(e.blue)});
    }
    return Result::done();
  });
}

Result picture(ByteSource &in, const PictureOptions &options, Picture *picture) {
  return withMemoryChecked([&] {
    Drawing drawing;
    const Result r = openPicture(in, options.reading, &drawing);
    if (!r.ok()) return r;
    drawing.composite.checkerSquare = options.checkerSquare;
    if (drawing.composite.checkerSquare == 0) {
      // About eight squares across, whatever the width.
      const uint64_t width = drawing.format->glance != nullptr ? drawnGlance(drawing, in).width : 0;
      const uint64_t square = width / 8 > 0 ? width / 8 : 1;
      drawing.composite.checkerSquare = square < UINT32_MAX ? static_cast<uint32_t>(square) : UINT32_MAX;
    }
    *picture = Picture();
    picture->format = drawing.format->name;
    std::unique_ptr<ImageWriter> writer(new PictureWriter(picture));
    if (options.reading.reduction.any()) writer.reset(new ColourStep(options.reading.reduction, std::move(writer)));
    writer = composited(drawing.composite, std::move(writer), stageResize(drawing.resize, *drawing.format));
    const Result reading = drawing.format->read(in, writer.get(), drawing.read);
    if (!reading.ok()) return reading;
    return writer->finish();
  });
}

int statusOf(const Result &r) {
  if (r.ok()) return 0;
  return r.about == Result::About::Request || r.kind == Result::Kind::Misused ? 2 : 1;
}

std::string buildFormats() { return formatsText(); }
