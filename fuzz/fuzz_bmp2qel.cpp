// libFuzzer target: converts the fuzzer's bytes as a bitmap, from a stream
// over memory into one that keeps the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front/front.h"
#include "filter.h"
#include "system.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowButAccepted(data, size)) return 0;
  FILE *in = openBytes(data, size);
  Capture out;
  const int result = bmp2qel(in, out.stream(), "fuzz");
  fclose(in);
  const std::string text = out.finish();
  // A finished conversion always ends with the closing line.
  if (result != 0 && (text.size() < 4 || text.compare(text.size() - 4, 4, "0};\n") != 0)) abort();
  return 0;
}
