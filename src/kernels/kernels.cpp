// The kernel sets, and the one place that chooses among them: the portable
// loops, and on x86 the SSSE3 and AVX2 forms where the processor runs them.
#include "kernels/kernels.h"

#include <initializer_list>

#include "kernels/blocks.h"
#include "qel/lines.h"
#include "kernels/x86.h"

namespace {

void swapTriples(unsigned char *dst, const unsigned char *src, size_t bytes) {
  for (size_t i = 0; i < bytes; i += 3) {
    const unsigned char blue = src[i];
    dst[i] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = blue;
  }
}

unsigned largestByte(const unsigned char *bytes, size_t size) {
  unsigned largest = 0;
  for (size_t i = 0; i < size; ++i) largest = bytes[i] > largest ? bytes[i] : largest;
  return largest;
}

constexpr Kernels kPortable{"portable", tableLines, nibbleLines, swapTriples, largestByte,
                            readBlocksPortable};

#if MKQEL_X86

// Four lines at a time, then the rest from the table.
char *linesSsse3(const unsigned char *values, size_t lines, char *out) {
  out = formatBlocksSsse3(values, lines / 4, out);
  const size_t done = lines / 4 * 4;
  return tableLines(values + done * kValuesPerLine, lines - done, out);
}

// Eight lines at a time, then four, then the rest from the table.
char *linesAvx2(const unsigned char *values, size_t lines, char *out) {
  out = formatBlocksAvx2(values, lines / 8, out);
  const size_t done = lines / 8 * 8;
  return linesSsse3(values + done * kValuesPerLine, lines - done, out);
}

constexpr Kernels kSsse3{"SSSE3", linesSsse3, formatNibbleLinesSsse3, swapTriplesSsse3,
                         largestByteSsse3, readBlocksSsse3};
constexpr Kernels kAvx2{"AVX2", linesAvx2, formatNibbleLinesSsse3, swapTriplesSsse3,
                        largestByteSsse3, readBlocksAvx2};

bool runs(KernelSet set) {
  switch (set) {
    case KernelSet::Portable: return true;
    case KernelSet::Ssse3: return __builtin_cpu_supports("ssse3");
    case KernelSet::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }
  return false;
}

#endif

}  // namespace

const Kernels *kernelSet(KernelSet set) {
#if MKQEL_X86
  if (!runs(set)) return nullptr;
  return set == KernelSet::Avx2 ? &kAvx2 : set == KernelSet::Ssse3 ? &kSsse3 : &kPortable;
#else
  return set == KernelSet::Portable ? &kPortable : nullptr;
#endif
}

const Kernels &kernels() {
  static const Kernels *const chosen = [] {
    for (const KernelSet set : {KernelSet::Avx2, KernelSet::Ssse3}) {
      if (const Kernels *k = kernelSet(set)) return k;
    }
    return &kPortable;
  }();
  return *chosen;
}
