// libFuzzer target: converts the fuzzer's bytes as a bitmap, through an
// in-memory input and an output that only counts what is written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmp2qel.h"
#include "filter.h"

namespace {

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

MKQEL_FUZZ_SANITIZER_OPTIONS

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
