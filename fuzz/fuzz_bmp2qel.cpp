// libFuzzer target: converts the fuzzer's bytes as a bitmap, through an
// in-memory input and an output that only counts what is written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmp2qel.h"

namespace {

// Headers that the conversion accepts but that take long to write are
// passed over, so that the fuzzer spends its time on faults rather than on
// large valid outputs: pixels above 64 KiB, palettes above 4096 entries.
// Larger headers still reach the conversion, which refuses them at once.
constexpr uint64_t kMaxFuzzPixels = uint64_t{64} << 10;
constexpr uint64_t kMaxAccepted = uint64_t{1} << 31;
constexpr int64_t kMaxFuzzPalette = 4096;

uint32_t field(const uint8_t *data, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint32_t{data[at + i]} << (8 * i);
  return v;
}

bool slowButAccepted(const uint8_t *data, size_t size) {
  if (size < 54) return false;  // ends in the headers: refused before any buffer
  const auto width = static_cast<int32_t>(field(data, 18, 4));
  const auto height = static_cast<int32_t>(field(data, 22, 4));
  const uint64_t rows = height < 0 ? 0u - uint64_t(int64_t{height}) : uint64_t(height);
  const uint64_t perPixel = field(data, 28, 2) == 24 ? 3 : 1;
  const uint64_t bytes = (width < 0 ? 0 : uint64_t(width)) * rows * perPixel;
  const auto palette = static_cast<int32_t>(field(data, 46, 4));
  return (bytes > kMaxFuzzPixels && bytes < kMaxAccepted) ||
         (palette > kMaxFuzzPalette && palette <= 65536);
}

// Keeps the count and the last bytes written, to check how the text ends.
struct Sink {
  size_t written = 0;
  char tail[4] = {};
};

ssize_t sinkWrite(void *cookie, const char *buf, size_t size) {
  auto *sink = static_cast<Sink *>(cookie);
  for (size_t i = size > 4 ? size - 4 : 0; i < size; ++i) {
    memmove(sink->tail, sink->tail + 1, 3);
    sink->tail[3] = buf[i];
  }
  sink->written += size;
  return static_cast<ssize_t>(size);
}

}  // namespace

// AddressSanitizer keeps freed memory aside to catch its later use; 256 MB
// of it by default, which is most of a run's memory when every input frees
// a few buffers. 32 MB still covers thousands of recent inputs.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowButAccepted(data, size)) return 0;
  FILE *in = size == 0 ? fopen("/dev/null", "rb")
                       : fmemopen(const_cast<uint8_t *>(data), size, "rb");
  Sink sink;
  cookie_io_functions_t io{nullptr, sinkWrite, nullptr, nullptr};
  FILE *out = fopencookie(&sink, "w", io);
  if (!in || !out) abort();
  const int result = bmp2qel(in, out, "fuzz");
  fclose(in);
  fclose(out);
  // A finished conversion always ends with the closing line.
  if (result != 0 && memcmp(sink.tail, "0};\n", 4) != 0) abort();
  return 0;
}
