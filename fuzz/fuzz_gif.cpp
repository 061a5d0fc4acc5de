// libFuzzer target: reads the fuzzer's bytes as a GIF file, its first and
// second frames, from memory and from a regular file, into the icon source
// writer. The two must agree; a background must change nothing for a frame
// that converts without one; and explain's verdict must be the reading's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filter.h"
#include "gif/explain.h"
#include "gif/reader.h"
#include "image/compositing.h"
#include "qel/writer.h"
#include "system.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

namespace {

struct Read {
  Result outcome;
  std::string reason;
  std::string text;
  bool converted() const { return outcome.ok(); }
};

// Small limits, so that the fuzzer spends its time on faults rather than
// on large screens and long animations.
GifReadOptions optionsFor(uint32_t frame) {
  GifReadOptions options;
  options.maxPixels = uint64_t{1} << 16;
  options.decodedMost = uint64_t{1} << 20;
  options.frame = frame;
  return options;
}

// Read through the compositing stage, as convert reads.
Read readInto(ByteSource &in, uint32_t frame, const CompositeOptions &composite = CompositeOptions()) {
  Capture out;
  StreamDestination stream(out.stream());
  Compositing stage(composite, std::unique_ptr<ImageWriter>(new QelWriter(stream, "fuzz")));
  Read r;
  r.outcome = readGif(in, &stage, optionsFor(frame));
  const Result composited = stage.finish();
  if (r.outcome.ok()) r.outcome = composited;
  r.reason = r.outcome.describe();
  r.text = out.finish();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ByteSource memory(data, size);
  CompositeOptions onGrey;
  onGrey.hasBackground = true;
  onGrey.background = Rgb{0x80, 0x80, 0x80};
  for (uint32_t frame = 0; frame < 2; ++frame) {
    const Read plain = readInto(memory, frame);
    {
      const SourceStream file(Source::File, data, size);
      ByteSource fromFile(file.get());
      const Read again = readInto(fromFile, frame);
      if (again.outcome.kind != plain.outcome.kind || again.reason != plain.reason) abort();
      if (plain.converted() && again.text != plain.text) abort();
    }
    const Read mixed = readInto(memory, frame, onGrey);
    if (plain.converted() && (!mixed.converted() || mixed.text != plain.text)) abort();
    if (explainGif(memory, "fuzz.gif", optionsFor(frame), onGrey).converts != mixed.converted()) abort();
  }
  std::vector<PaletteEntry> entries;
  gifPaletteOf(memory, &entries);
  if (entries.size() > 256) abort();
  return 0;
}
