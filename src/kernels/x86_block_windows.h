// The window table of the SSSE3 and AVX2 block readers (blocks.h), with
// internal linkage (see x86.h).
#ifndef MKQEL_KERNELS_X86_BLOCK_WINDOWS_H
#define MKQEL_KERNELS_X86_BLOCK_WINDOWS_H

namespace {

// Reading values back, 64 bytes of text at a time, as eight windows of 8
// bytes at fixed places. A window's key is which of its bytes, and of the
// 3 before it, are no digit; for each key the table holds the shuffle that
// puts the digits of each value ending in the window (at a comma) into a
// 4-byte slot of its own, right-aligned, and (as its size) how many values
// there are.
constexpr ShuffleTable<2048> makeWindowTable() {
  auto t = ShuffleTable<2048>::blank();
  for (int key = 0; key < 2048; ++key) {
    int n = 0;
    // Bits 0 to 2: the 3 bytes before the window; bits 3 to 10: its own.
    for (int at = 3; at < 11; ++at) {
      if (!(key >> at & 1) || (key >> (at - 1) & 1)) continue;  // no value ends here
      int start = at - 1;
      while (start > 0 && !(key >> (start - 1) & 1) && at - start < 3) --start;
      const int length = at - start;
      for (int d = 0; d < length; ++d) {
        t.order[key][4 * n + 4 - length + d] = static_cast<unsigned char>(start + d);
      }
      ++n;
    }
    t.size[key] = static_cast<unsigned char>(n);
  }
  return t;
}

constexpr ShuffleTable<2048> kWindows = makeWindowTable();

}  // namespace

#endif
