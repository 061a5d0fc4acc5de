// Throughput of the row decoders and of the pixel value emission, each
// alone, and of the whole conversion, over in-memory input. Reported as
// bytes of pixel data per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bmp2qel.h"
#include "bmp_writer.h"
#include "decoders.h"
#include "emit.h"
#include "system.h"

namespace {

constexpr uint32_t kSide = 1024;

Bytes randomBytes(size_t size) {
  std::mt19937 rng(2048);
  Bytes bytes(size);
  for (auto &b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Bytes of one stored row: the pixels' bits padded to 32-bit words.
size_t storedRow(uint32_t width, int bits) { return (size_t{width} * bits + 31) / 32 * 4; }

void Decoder(benchmark::State &state) {
  const int bits = static_cast<int>(state.range(0));
  Bytes file = randomBytes(storedRow(kSide, bits) * kSide);
  std::vector<unsigned char> buf(size_t{kSide} * kSide * (bits == 24 ? 3 : 1));
  for (auto _ : state) {
    FILE *in = openBytes(file.data(), file.size());
    Input input(in);
    if (!rdPixelRows(input, bits, buf.data(), kSide, kSide, 0)) {
      state.SkipWithError("decoder failed");
    }
    fclose(in);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(Decoder)->ArgName("bits")->Arg(1)->Arg(4)->Arg(8)->Arg(24);

// Whole lines of random values below `maxValue` + 1, in each line format.
void LineFormats(benchmark::State &state) {
  const auto format = static_cast<LineFormat>(state.range(0));
  const auto maxValue = static_cast<unsigned>(state.range(1));
  if (!available(format)) {
    state.SkipWithError("not run by this processor");
    return;
  }
  Bytes values = randomBytes(size_t{kSide} * 20);
  for (auto &v : values) v = static_cast<uint8_t>(v % (maxValue + 1));
  std::vector<char> text(kSide * 81 + 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatLines(format, values.data(), kSide, text.data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(LineFormats)
    ->ArgNames({"format", "max"})
    ->Args({int(LineFormat::Table), 255})
    ->Args({int(LineFormat::Ssse3), 255})
    ->Args({int(LineFormat::Avx2), 255})
    ->Args({int(LineFormat::Table), 15})
    ->Args({int(LineFormat::Pairs), 15})
    ->Args({int(LineFormat::Table), 1})
    ->Args({int(LineFormat::Quads), 1});

// Whole lines of random pixels as 1- and 4-bit rows store them.
void PackedLines(benchmark::State &state) {
  const auto format = static_cast<LineFormat>(state.range(0));
  const int bits = static_cast<int>(state.range(1));
  if (!available(format)) {
    state.SkipWithError("not run by this processor");
    return;
  }
  const Bytes packed = randomBytes(size_t{kSide} * 20 * bits / 8);
  std::vector<char> text(kSide * 81 + 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatPackedLines(format, bits, packed.data(), 0, kSide, text.data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSide * 20));
}
BENCHMARK(PackedLines)
    ->ArgNames({"format", "bits"})
    ->Args({int(LineFormat::Quads), 1})
    ->Args({int(LineFormat::Pairs), 4})
    ->Args({int(LineFormat::Ssse3), 4});

void Emission(benchmark::State &state) {
  const Bytes buf = randomBytes(size_t{kSide} * kSide);
  FILE *out = fopen(kNullDevice, "w");
  for (auto _ : state) {
    PixelWriter writer(out, buf.size(), 255);
    emitPixelRows(writer, buf.data(), kSide, kSide, true);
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
  FILE *out = fopen(kNullDevice, "w");
  for (auto _ : state) {
    FILE *in = openBytes(file.data(), file.size());
    if (!bmp2qel(in, out, "icon")) state.SkipWithError("conversion failed");
    fclose(in);
  }
  fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(Conversion);

}  // namespace

BENCHMARK_MAIN();
