// libFuzzer target: reads the fuzzer's bytes as an icon source file, with
// the vector reader and its portable twin, which must agree. Text that
// reads as an icon must make a bitmap that converts back to the same icon:
// the same size, palette and pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bmp2qel.h"
#include "filter.h"
#include "icon.h"
#include "system.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto *input = reinterpret_cast<const char *>(data);
  Icon icon;
  ReadError error;
  const bool read = readIcon(input, size, icon, error);
  // The portable reader, twin of the vector one, must read the same.
  Icon twin;
  ReadError twinError;
  if (readIcon(input, size, twin, twinError, ValueReader::Portable) != read) abort();
  if (!read) {
    if (error.line == 0 || error.what.empty()) abort();  // a refusal names its line
    if (twinError.line != error.line || twinError.what != error.what) abort();
    return 0;
  }
  if (twin.pixels != icon.pixels || twin.palette != icon.palette) abort();
  std::vector<unsigned char> bitmap = bitmapOf(icon);
  FILE *in = openBytes(bitmap.data(), bitmap.size());
  Capture out;
  const int converted = bmp2qel(in, out.stream(), icon.name.c_str());
  fclose(in);
  const std::string text = out.finish();
  Icon again;
  if (!converted || !readIcon(text.data(), text.size(), again, error)) abort();
  if (again.width != icon.width || again.height != icon.height ||
      again.indexed != icon.indexed || again.highest != icon.highest ||
      again.palette != icon.palette || again.pixels != icon.pixels) {
    abort();
  }
  return 0;
}
