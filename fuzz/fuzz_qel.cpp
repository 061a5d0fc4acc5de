// libFuzzer target: reads the fuzzer's bytes as an icon source file with
// every block reader and with none, which must all agree. Text that reads
// as an icon must make a bitmap that converts back to the same icon: the
// same size, palette and pixels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bmp/writer.h"
#include "front/front.h"
#include "filter.h"
#include "qel/reader.h"
#include "system.h"

MKQEL_FUZZ_SANITIZER_OPTIONS

namespace {

bool sameIcon(const QelIcon &a, const QelIcon &b) {
  const ImageInfo &x = a.image.info, &y = b.image.info;
  return x.form == y.form && x.width == y.width && x.height == y.height &&
         x.paletteCount == y.paletteCount && x.palette == y.palette && a.image.pixels == b.image.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QelIcon icon;
  // The reference reads every value one at a time, with no block reader.
  ByteSource input(data, size);
  const Result error = readQel(input, &icon, nullptr);
  const bool read = error.ok();
  if (!read && (error.line == 0 || error.what.empty())) abort();  // a refusal names its line
  for (const KernelSet set : {KernelSet::Portable, KernelSet::Ssse3, KernelSet::Avx2}) {
    const Kernels *blocks = kernelSet(set);
    if (!blocks) continue;
    QelIcon twin;
    ByteSource twinInput(data, size);
    const Result twinError = readQel(twinInput, &twin, blocks);
    if (twinError.ok() != read) abort();
    if (!read && (twinError.line != error.line || twinError.what != error.what)) abort();
    if (read && !sameIcon(icon, twin)) abort();
  }
  if (!read) return 0;
  std::vector<unsigned char> bitmap = bmpOf(icon.image);
  FILE *in = openBytes(bitmap.data(), bitmap.size());
  Capture out;
  const int converted = bmp2qel(in, out.stream(), icon.name.c_str());
  fclose(in);
  const std::string text = out.finish();
  QelIcon again;
  ByteSource written(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  if (!converted || !readQel(written, &again).ok()) abort();
  if (!sameIcon(icon, again)) abort();
  return 0;
}
