// libFuzzer target: reads the fuzzer's bytes as a JPEG file, from memory
// and from a regular file, into the icon source writer. The two must
// agree; what the first bytes refuse (a pipe's screen) the reading must
// refuse in the same words; a background must change nothing, as no JPEG
// pixel is transparent; and explain's verdict must be the reading's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filter.h"
#include "image/compositing.h"
#include "jpeg/explain.h"
#include "jpeg/markers.h"
#include "jpeg/reader.h"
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
  r.outcome = readJpeg(in, &stage, JpegReadOptions());
  const Result composited = stage.finish();
  if (r.outcome.ok()) r.outcome = composited;
  r.reason = r.outcome.describe();
  r.text = out.finish();
  return r;
}

// A header that claims more than 64 Ki pixels: libjpeg decodes row after
// row of it, which takes long and finds little.
bool slowJpeg(const uint8_t *data, size_t size) {
  const JpegLayout l = jpegLayoutOf(data, size);
  return uint64_t{l.width} * l.height > (uint64_t{64} << 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowJpeg(data, size)) return 0;
  ByteSource memory(data, size);
  const Read plain = readInto(memory);

  {
    const SourceStream file(Source::File, data, size);
    ByteSource fromFile(file.get());
    const Read again = readInto(fromFile);
    if (again.outcome.kind != plain.outcome.kind || again.reason != plain.reason) abort();
    if (plain.converted() && again.text != plain.text) abort();
  }

  const Result screened = screenJpeg(data, size < (size_t{64} << 10) ? size : size_t{64} << 10, JpegReadOptions());
  if (!screened.ok() && (plain.converted() || screened.describe() != plain.reason)) abort();

  CompositeOptions onGrey;
  onGrey.hasBackground = true;
  onGrey.background = Rgb{0x80, 0x80, 0x80};
  const Read mixed = readInto(memory, onGrey);
  if (mixed.converted() != plain.converted() || mixed.text != plain.text) abort();
  if (explainJpeg(memory, "fuzz.jpg", JpegReadOptions(), onGrey).converts != mixed.converted()) abort();
  return 0;
}
