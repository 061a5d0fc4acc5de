// libFuzzer target: reads the fuzzer's bytes as an SVG text, from memory
// and from a regular file, through the compositing stage into the icon
// source writer. The two must agree; what the sniffing tells must not
// depend on bytes past its bound; the scan must refuse whatever the
// reading refuses for a reference outside the file; and explain's
// verdict must be the reading's. Drawings are kept small: a size of more
// than 64 Ki pixels is refused by the limit, as a user's --max-pixels
// would, so that the fuzzer spends its time on the parsing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filter.h"
#include "image/compositing.h"
#include "qel/writer.h"
#include "svg/explain.h"
#include "svg/reader.h"
#include "svg/text.h"
#include "system.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

namespace {

struct Read {
  Result outcome;
  std::string reason;
  std::string text;
};

SvgReadOptions small() {
  SvgReadOptions options;
  options.maxPixels = 64 << 10;
  return options;
}

Read readInto(ByteSource &in, const CompositeOptions &composite) {
  Capture out;
  StreamDestination stream(out.stream());
  Compositing stage(composite, std::unique_ptr<ImageWriter>(new QelWriter(stream, "fuzz")));
  Read r;
  r.outcome = readSvg(in, &stage, small());
  const Result composited = stage.finish();
  if (r.outcome.ok()) r.outcome = composited;
  r.reason = r.outcome.describe();
  r.text = out.finish();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The sniffing reads no further than its bound.
  const bool svg = sniffSvg(data, size);
  if (size > kSvgSniffBytes && sniffSvg(data, kSvgSniffBytes) != svg) abort();
  const SvgScan scan = scanSvg(reinterpret_cast<const char *>(data), size);

  CompositeOptions onGrey;
  onGrey.hasBackground = true;
  onGrey.background = Rgb{0x80, 0x80, 0x80};
  ByteSource memory(data, size);
  const Read plain = readInto(memory, onGrey);
  // What the scan refuses is refused, in its words, before librsvg reads it.
  if (!scan.refusal.empty() && plain.reason != scan.refusal) abort();
  {
    const SourceStream file(Source::File, data, size);
    ByteSource fromFile(file.get());
    const Read again = readInto(fromFile, onGrey);
    if (again.outcome.kind != plain.outcome.kind || again.reason != plain.reason || again.text != plain.text) abort();
  }
  if (explainSvg(memory, "fuzz.svg", small(), onGrey).converts != plain.outcome.ok()) abort();
  return 0;
}
