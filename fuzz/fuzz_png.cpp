// libFuzzer target: reads the fuzzer's bytes as a PNG file, from memory
// and from a regular file, into the icon source writer. The two must
// agree; a background must change nothing for an image that converts
// without one; explain's verdict must be the reading's; and a text that
// was written must come back the same through a PNG of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filter.h"
#include "image/compositing.h"
#include "png/explain.h"
#include "png/reader.h"
#include "png/writer.h"
#include "qel/reader.h"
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

// Read through the compositing stage, as convert reads.
Read readInto(ByteSource &in, const CompositeOptions &composite = CompositeOptions()) {
  Capture out;
  StreamDestination stream(out.stream());
  Compositing stage(composite, std::unique_ptr<ImageWriter>(new QelWriter(stream, "fuzz")));
  Read r;
  r.outcome = readPng(in, &stage, PngReadOptions());
  const Result composited = stage.finish();
  if (r.outcome.ok()) r.outcome = composited;
  r.reason = r.outcome.describe();
  r.text = out.finish();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowPng(data, size)) return 0;
  ByteSource memory(data, size);
  const Read plain = readInto(memory);

  {
    const SourceStream file(Source::File, data, size);
    ByteSource fromFile(file.get());
    const Read again = readInto(fromFile);
    if (again.outcome.kind != plain.outcome.kind || again.reason != plain.reason) abort();
    if (plain.converted() && again.text != plain.text) abort();
  }

  CompositeOptions onGrey;
  onGrey.hasBackground = true;
  onGrey.background = Rgb{0x80, 0x80, 0x80};
  const Read mixed = readInto(memory, onGrey);
  if (plain.converted() && (!mixed.converted() || mixed.text != plain.text)) abort();
  if (explainPng(memory, "fuzz.png", PngReadOptions(), onGrey).converts != mixed.converted()) abort();

  if (!mixed.converted()) return 0;
  // The text, through a PNG of its own, comes back the same.
  QelIcon icon;
  ByteSource text(reinterpret_cast<const unsigned char *>(mixed.text.data()), mixed.text.size());
  if (!readQel(text, &icon).ok()) abort();
  MemoryDestination png;
  PngWriter writer(png);
  giveImage(icon.image, writer);
  if (!writer.finish().ok()) abort();
  png.commit();
  const std::string &written = png.bytes();
  ByteSource again(reinterpret_cast<const unsigned char *>(written.data()), written.size());
  const Read back = readInto(again);
  if (!back.converted() || back.text != mixed.text) abort();
  return 0;
}
