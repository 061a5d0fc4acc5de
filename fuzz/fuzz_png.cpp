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
#include "png/explain.h"
#include "png/reader.h"
#include "png/writer.h"
#include "qel/reader.h"
#include "qel/writer.h"
#include "system.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

namespace {

struct Read {
  PngOutcome outcome;
  std::string text;
};

Read readInto(const PngInput &in, const PngReadOptions &options) {
  Capture out;
  QelWriter writer(out.stream(), "fuzz");
  Read r;
  r.outcome = readPng(in, &writer, options);
  writer.finish();
  r.text = out.finish();
  return r;
}

PngInput inMemory(const uint8_t *data, size_t size) {
  PngInput in;
  in.data = data;
  in.size = size;
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowPng(data, size)) return 0;
  const PngInput memory = inMemory(data, size);
  const Read plain = readInto(memory, PngReadOptions());

  {
    const SourceStream file(Source::File, data, size);
    PngInput fromFile;
    fromFile.file = file.get();
    const Read again = readInto(fromFile, PngReadOptions());
    if (again.outcome.kind != plain.outcome.kind || again.outcome.reason != plain.outcome.reason) abort();
    if (plain.outcome.converted() && again.text != plain.text) abort();
  }

  PngReadOptions onGrey;
  onGrey.hasBackground = true;
  onGrey.background = Rgb{0x80, 0x80, 0x80};
  const Read mixed = readInto(memory, onGrey);
  if (plain.outcome.converted() && (!mixed.outcome.converted() || mixed.text != plain.text)) abort();
  if (explainPng(memory, "fuzz.png", onGrey).converts != mixed.outcome.converted()) abort();

  if (!mixed.outcome.converted()) return 0;
  // The text, through a PNG of its own, comes back the same.
  QelIcon icon;
  Error err;
  if (!readQel(mixed.text.data(), mixed.text.size(), &icon, &err)) abort();
  Capture png;
  if (!writePng(png.stream(), icon.image, &err)) abort();
  const std::string written = png.finish();
  const Read back =
      readInto(inMemory(reinterpret_cast<const uint8_t *>(written.data()), written.size()), PngReadOptions());
  if (!back.outcome.converted() || back.text != mixed.text) abort();
  return 0;
}
