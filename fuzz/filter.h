// Which fuzz inputs are worth the time: headers that the conversion accepts
// but that take long to write are passed over, so that the fuzzer spends
// its time on faults rather than on large valid outputs.
#ifndef MKQEL_FUZZ_FILTER_H
#define MKQEL_FUZZ_FILTER_H

#include <cstddef>
#include <cstdint>

// Pixels above 64 KiB, palettes above 4096 entries. Larger headers still
// reach the conversion, which refuses them at once.
inline bool slowButAccepted(const uint8_t *data, size_t size) {
  if (size < 54) return false;  // ends in the headers: refused before any buffer
  auto field = [data](size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= uint32_t{data[at + i]} << (8 * i);
    return v;
  };
  const auto width = static_cast<int32_t>(field(18, 4));
  const auto height = static_cast<int32_t>(field(22, 4));
  const uint64_t rows = height < 0 ? 0u - uint64_t(int64_t{height}) : uint64_t(height);
  const uint64_t perPixel = field(28, 2) == 24 ? 3 : 1;
  const uint64_t bytes = (width < 0 ? 0 : uint64_t(width)) * rows * perPixel;
  const auto palette = static_cast<int32_t>(field(46, 4));
  return (bytes > (uint64_t{64} << 10) && bytes < (uint64_t{1} << 31)) ||
         (palette > 4096 && palette <= 65536);
}

// A PNG whose IHDR claims more than 64 Ki pixels: libpng reads row after
// row of it, which takes long and finds little.
inline bool slowPng(const uint8_t *data, size_t size) {
  if (size < 24) return false;
  auto big = [data](size_t at) {
    return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
  };
  return uint64_t{big(16)} * big(20) > (uint64_t{64} << 10);
}

// AddressSanitizer keeps freed memory aside to catch its later use; 256 MB
// of it by default, which is most of a run's memory when every input frees
// a few buffers. 32 MB still covers thousands of recent inputs.
#define MKQEL_FUZZ_SANITIZER_OPTIONS \
  extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32"; }

#endif
