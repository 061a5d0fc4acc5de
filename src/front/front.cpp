// The jobs, step by step: open the input, make it readable at offsets,
// choose its reader and the writer from the format tables, open the
// output once the input is known to be readable, read into the writer,
// and put the output in place only when both went well.
#include "front/front.h"

#include <cstdint>
#include <memory>
#include <new>

#include "front/formats.h"
#include "qel/names.h"

namespace {

ReadOptions readOptions(const Background &background, uint64_t maxPixels) {
  ReadOptions read;
  read.hasBackground = background.given;
  read.background = background.colour;
  read.maxPixels = maxPixels;
  return read;
}

// The input opened, checked not to be where the output goes, and made
// readable at offsets (a pipe read whole, up to the first byte `stop`).
// For `job`, with `read`, what the first bytes of a pipe decide is decided
// before the rest is read (none for explain, which tells all of it).
Result openInput(ByteSource &in, const Destination *out, int stop, Job job, const ReadOptions *read) {
  Result r = in.open();
  if (!r.ok()) return r;
  if (out != nullptr && out->isSourceOf(in)) {
    return Result::misused("is the input file; name another output", Result::About::Output);
  }
  if (read == nullptr) return in.buffer(stop);
  return in.buffer(stop, [&](const unsigned char *first, size_t count) {
    const ByteSource head(first, count);
    const InputFormat &format = inputFormatFor(job, head);
    if (format.screen == nullptr || !format.available()) return Result::done();
    return format.screen(first, count, *read);
  });
}

// Reads `in` by `format` into a writer of `output`, opened on `out`; what
// the reading says comes first, then what the writing says, then putting
// the output in place.
Result write(ByteSource &in, const InputFormat &format, const ReadOptions &read, const OutputFormat &output,
             const WriteOptions &options, Destination &out) {
  Result r = out.open(output.binary);
  if (!r.ok()) return r;
  std::unique_ptr<ImageWriter> writer = output.writer(out, options);
  const Result reading = format.read(in, writer.get(), read);
  const Result writing = writer->finish();
  writer.reset();
  if (!reading.ok()) return reading;
  if (!writing.ok()) return writing;
  return out.commit();
}

}  // namespace

Result convert(ByteSource &in, const ConvertOptions &options, Destination &out) {
  return withMemoryChecked([&] {
    Result named = checkIconName(options.name);
    if (!named.ok()) {
      named.what = "icon name \"" + options.name + "\" " + named.what;
      return named;
    }
    const ReadOptions read = readOptions(options.background, options.maxPixels);
    Result r = openInput(in, &out, -1, Job::Convert, &read);
    if (!r.ok()) return r;
    const InputFormat &format = inputFormatFor(Job::Convert, in);
    if (!format.available()) return unavailable(format.name, Result::About::Input);
    WriteOptions write_;
    write_.name = options.name;
    return write(in, format, read, convertOutput(), write_, out);
  });
}

Result explain(ByteSource &in, const ExplainOptions &options, Explanation *explanation) {
  return withMemoryChecked([&] {
    Result r = openInput(in, nullptr, -1, Job::Explain, nullptr);
    if (!r.ok()) return r;
    const InputFormat &format = inputFormatFor(Job::Explain, in);
    *explanation = format.explain(in, options.file, readOptions(options.background, options.maxPixels));
    return Result::done();
  });
}

Result unpack(ByteSource &in, const UnpackOptions &options, Destination &out) {
  return withMemoryChecked([&] {
    const OutputFormat &output = unpackOutputFor(options.outName);
    if (!output.available()) return unavailable(output.name, Result::About::Output);
    // No icon source holds a NUL: reading a pipe stops at the first.
    const ReadOptions read;
    Result r = openInput(in, &out, 0, Job::Unpack, &read);
    if (!r.ok()) return r;
    return write(in, inputFormatFor(Job::Unpack, in), read, output, WriteOptions(), out);
  });
}

Result show(ByteSource &in, const ShowOptions &options, Destination &out) {
  return withMemoryChecked([&] {
    ReadOptions read = readOptions(options.background, options.maxPixels);
    Result r = openInput(in, nullptr, -1, Job::Show, &read);
    if (!r.ok()) return r;
    const InputFormat &format = inputFormatFor(Job::Show, in);
    if (!format.available()) return unavailable(format.name, Result::About::Input);
    WriteOptions write_;
    write_.terminal = options.terminal;
    if (format.glance != nullptr) {
      // Pixels that are not opaque go on a checkerboard of squares of 4
      // drawn pixels, or on the background, and the caption says which.
      const Glance g = format.glance(in);
      const uint64_t square = 4 * showScale(g.width, g.height, options.terminal.columns, options.terminal.rows);
      read.checkerSquare = square < UINT32_MAX ? static_cast<uint32_t>(square) : UINT32_MAX;
      if (g.seeThrough) {
        write_.terminal.note = options.background.given
                                   ? "what is not opaque on " + colourText(options.background.colour)
                                   : "what is not opaque on a checkerboard";
      }
    }
    return write(in, format, read, showOutput(), write_, out);
  });
}

std::string buildFormats() { return formatsText(); }
