// libFuzzer target: reads the fuzzer's bytes as a WebP file, from memory
// and from a regular file, into the icon source writer, as its first and
// its second frame. The two sources must agree; a background must change
// nothing for an image that converts without one; and explain's verdict
// must be the reading's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "filter.h"
#include "image/compositing.h"
#include "qel/writer.h"
#include "system.h"
#include "webp/explain.h"
#include "webp/reader.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

namespace {

struct Read {
  Result outcome;
  std::string reason;
  std::string text;
  bool converted() const { return outcome.ok(); }
};

// Read through the compositing stage, as convert reads.
Read readInto(ByteSource &in, const WebpReadOptions &options, const CompositeOptions &composite = CompositeOptions()) {
  Capture out;
  StreamDestination stream(out.stream());
  Compositing stage(composite, std::unique_ptr<ImageWriter>(new QelWriter(stream, "fuzz")));
  Read r;
  r.outcome = readWebp(in, &stage, options);
  const Result composited = stage.finish();
  if (r.outcome.ok()) r.outcome = composited;
  r.reason = r.outcome.describe();
  r.text = out.finish();
  return r;
}

// A canvas of more than 64 Ki pixels: decoded at length, it finds little.
bool slowWebp(const uint8_t *data, size_t size) {
  WebpHeader header;
  webpHeaderOf(data, size, &header);
  return header.sizeKnown && uint64_t{header.width} * header.height > (uint64_t{64} << 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowWebp(data, size)) return 0;
  for (uint32_t frame = 0; frame < 2; ++frame) {
    WebpReadOptions options;
    options.frame = frame;
    ByteSource memory(data, size);
    const Read plain = readInto(memory, options);
    {
      const SourceStream file(Source::File, data, size);
      ByteSource fromFile(file.get());
      const Read again = readInto(fromFile, options);
      if (again.outcome.kind != plain.outcome.kind || again.reason != plain.reason) abort();
      if (plain.converted() && again.text != plain.text) abort();
    }
    CompositeOptions onGrey;
    onGrey.hasBackground = true;
    onGrey.background = Rgb{0x80, 0x80, 0x80};
    const Read mixed = readInto(memory, options, onGrey);
    if (plain.converted() && (!mixed.converted() || mixed.text != plain.text)) abort();
    if (explainWebp(memory, "fuzz.webp", options, onGrey).converts != mixed.converted()) abort();
  }
  return 0;
}
