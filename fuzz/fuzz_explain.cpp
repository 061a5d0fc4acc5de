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
  ByteSource in(data, size);
  const Explanation e = explainBmp(in, "fuzz.bmp");
  if (e.text.empty() || e.text.back() != '\n') abort();
  BmpReadOptions strict;
  strict.strict = true;
  ByteSource again(data, size);
  if (readBmp(again, nullptr, strict).ok() != e.converts) abort();
  return 0;
}
