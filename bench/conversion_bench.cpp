// Throughput of the row decoders and of the pixel value emission, each
// alone, and of the whole conversion, over in-memory input. Reported as
// bytes of pixel data per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bmp_builder.h"
#include "bmp/decoders.h"
#include "bmp/format.h"
#include "front/front.h"
#include "kernels/kernels.h"
#include "qel/lines.h"
#include "qel/writer.h"
#include "system.h"

namespace {

constexpr uint32_t kSide = 1024;

Bytes randomBytes(size_t size) {
  std::mt19937 rng(2048);
  Bytes bytes(size);
  for (auto &b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

void Decoder(benchmark::State &state) {
  const int bits = static_cast<int>(state.range(0));
  Bytes file = randomBytes(static_cast<size_t>(strideOf(kSide, static_cast<unsigned>(bits))) * kSide);
  std::vector<unsigned char> buf(size_t{kSide} * kSide * (bits == 24 ? 3 : 1));
  for (auto _ : state) {
    FILE *in = openBytes(file.data(), file.size());
    ByteSource input(in);
    if (!rdPixelRows(input, bits, buf.data(), kSide, kSide, 0)) {
      state.SkipWithError("decoder failed");
    }
    fclose(in);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(Decoder)->ArgName("bits")->Arg(1)->Arg(4)->Arg(8)->Arg(24);

using Lines = char *(*)(const unsigned char *, size_t, char *);

// The portable line formats, and each kernel set's: 0 table, 1 pairs,
// 2 quads, 3 portable kernels, 4 SSSE3, 5 AVX2.
Lines linesOf(int64_t format) {
  switch (format) {
    case 0: return tableLines;
    case 1: return pairLines;
    case 2: return quadLines;
    default: {
      const KernelSet set = format == 3 ? KernelSet::Portable : format == 4 ? KernelSet::Ssse3 : KernelSet::Avx2;
      const Kernels *k = kernelSet(set);
      return k ? k->formatLines : nullptr;
    }
  }
}

// Whole lines of random values below `maxValue` + 1, in each line format.
void LineFormats(benchmark::State &state) {
  const Lines lines = linesOf(state.range(0));
  const auto maxValue = static_cast<unsigned>(state.range(1));
  if (!lines) {
    state.SkipWithError("not run by this processor");
    return;
  }
  Bytes values = randomBytes(size_t{kSide} * 20);
  for (auto &v : values) v = static_cast<uint8_t>(v % (maxValue + 1));
  std::vector<char> text(kSide * 81 + 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lines(values.data(), kSide, text.data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(LineFormats)
    ->ArgNames({"format", "max"})
    ->Args({0, 255})
    ->Args({4, 255})
    ->Args({5, 255})
    ->Args({0, 15})
    ->Args({1, 15})
    ->Args({0, 1})
    ->Args({2, 1});

// Whole lines of random pixels as 1- and 4-bit rows store them: 1 bit from
// the tables, 4 bits with the portable kernels and with SSSE3.
void PackedLines(benchmark::State &state) {
  const int bits = static_cast<int>(state.range(1));
  const Kernels *k = kernelSet(state.range(0) == 0 ? KernelSet::Portable : KernelSet::Ssse3);
  if (!k) {
    state.SkipWithError("not run by this processor");
    return;
  }
  const Bytes packed = randomBytes(size_t{kSide} * 20 * bits / 8);
  std::vector<char> text(kSide * 81 + 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bits == 1 ? bitLines(packed.data(), 0, kSide, text.data())
                                       : k->formatNibbleLines(packed.data(), kSide, text.data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * 20));
}
BENCHMARK(PackedLines)
    ->ArgNames({"kernels", "bits"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 4});

// The writer given an image's values a row at a time.
void Emission(benchmark::State &state) {
  const Bytes buf = randomBytes(size_t{kSide} * kSide);
  FILE *out = temporaryFile();  // rewound after each run
  ImageInfo info;
  info.width = kSide;
  info.height = kSide;
  info.paletteCount = -1;
  for (auto _ : state) {
    StreamDestination destination(out);
    QelWriter writer(destination, "icon");
    writer.begin(info);
    for (uint32_t row = 0; row < kSide; ++row) giveValues(writer, buf.data() + size_t{row} * kSide, kSide);
    writer.end();
    rewind(out);
  }
  fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(Emission);

// A whole 8-bit bitmap with a 256-entry palette.
void Conversion(benchmark::State &state) {
  BmpLayout layout;
  layout.width = kSide;
  layout.height = kSide;
  layout.bits = 8;
  for (uint32_t i = 0; i < 256; ++i) layout.palette.push_back(i * 0x010101u);
  layout.storedRows = randomBytes(size_t{kSide} * kSide);
  Bytes file = makeBmp(layout);
  FILE *out = temporaryFile();  // rewound after each run
  for (auto _ : state) {
    FILE *in = openBytes(file.data(), file.size());
    if (!bmp2qel(in, out, "icon")) state.SkipWithError("conversion failed");
    fclose(in);
    rewind(out);
  }
  fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(Conversion);

}  // namespace

BENCHMARK_MAIN();
