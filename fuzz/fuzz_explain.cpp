// libFuzzer target: explains the fuzzer's bytes as a bitmap. What explain
// says of the strict conversion must be what that conversion does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bmp/reader.h"
#include "bmp/explain.h"
#include "filter.h"
#include "system.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (slowButAccepted(data, size)) return 0;
  FILE *in = openBytes(data, size);
  const Explanation e = explain(in, "fuzz.bmp");
  if (e.text.empty() || e.text.back() != '\n') abort();
  rewind(in);
  BmpReadOptions strict;
  strict.strict = true;
  if (readBmp(in, nullptr, strict).converted() != e.converts) abort();
  fclose(in);
  return 0;
}
