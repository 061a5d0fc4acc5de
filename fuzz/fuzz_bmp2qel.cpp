// libFuzzer target: converts the fuzzer's bytes as a bitmap, through an
// in-memory input and an output that only counts what is written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmp2qel.h"

namespace {

// Inputs whose pixel buffer would be above this are passed over, so that
// the fuzzer spends its time on faults rather than on huge valid outputs.
constexpr uint64_t kMaxFuzzBuffer = uint64_t{4} << 20;

int32_t field32(const uint8_t *data, size_t at) {
  return static_cast<int32_t>(uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 |
                              uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24);
}

bool tooLarge(const uint8_t *data, size_t size) {
  if (size < 30) return false;  // refused before any buffer is sized
  const int64_t width = field32(data, 18);
  const int64_t height = field32(data, 22);
  const uint64_t bytes = static_cast<uint64_t>(width < 0 ? -width : width) *
                         static_cast<uint64_t>(height < 0 ? -height : height) * 3;
  return bytes > kMaxFuzzBuffer;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (tooLarge(data, size)) return 0;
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
