// libFuzzer target: reads the fuzzer's bytes as a QOI file, from memory
// and from a regular file, into the icon source writer. The two must
// agree; a background must change nothing for an image that converts
// without one; explain's verdict must be the reading's; bytes after the
// end marker must change nothing; and the pixels of a file that reads,
// encoded again by libqoi, must read back the same.
#include <qoi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filter.h"
#include "image/compositing.h"
#include "qel/writer.h"
#include "qoi/explain.h"
#include "qoi/reader.h"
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
  r.outcome = readQoi(in, &stage, QoiReadOptions());
  const Result composited = stage.finish();
  if (r.outcome.ok()) r.outcome = composited;
  r.reason = r.outcome.describe();
  r.text = out.finish();
  return r;
}

// Every value the reader gives.
struct Values : ImageSink {
  void begin(const ImageInfo &i) override { info = i; }
  void values(const Run &run) override { held.insert(held.end(), run.data, run.data + run.count); }
  void end() override {}
  ImageInfo info;
  std::vector<unsigned char> held;
};

Values valuesOf(const uint8_t *data, size_t size) {
  ByteSource in(data, size);
  Values v;
  if (!readQoi(in, &v, QoiReadOptions()).ok()) abort();
  return v;
}

// A file whose header claims more than 64 Ki pixels: its text takes long
// to write and finds little.
bool slowQoi(const uint8_t *data, size_t size) {
  if (size < 12) return false;
  auto big = [data](size_t at) {
    return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 |
           data[at + 3];
  };
  return uint64_t{big(4)} * big(8) > (uint64_t{64} << 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowQoi(data, size)) return 0;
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
  if (explainQoi(memory, "fuzz.qoi", QoiReadOptions(), onGrey).converts != mixed.converted()) abort();
  if (!mixed.converted()) return 0;

  // A byte more after the end marker reads the same.
  std::vector<uint8_t> longer(data, data + size);
  longer.push_back(0);
  ByteSource after(longer.data(), longer.size());
  if (readInto(after, onGrey).text != mixed.text) abort();

  // The values, encoded again, read back the same.
  const Values first = valuesOf(data, size);
  qoi_desc desc;
  desc.width = static_cast<unsigned>(first.info.width);
  desc.height = static_cast<unsigned>(first.info.height);
  desc.channels = first.info.alpha ? 4 : 3;
  desc.colorspace = 0;
  int length = 0;
  void *encoded = qoi_encode(first.held.data(), &desc, &length);
  if (encoded == nullptr) abort();
  const Values back = valuesOf(static_cast<const uint8_t *>(encoded), static_cast<size_t>(length));
  std::free(encoded);
  if (back.held != first.held) abort();
  return 0;
}
