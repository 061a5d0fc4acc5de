// Throughput of the row decoders and of the pixel value emission, each
// alone, and of the whole conversion, over in-memory input. Reported as
// bytes of pixel data per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bmp2qel.h"
#include "emit.h"

namespace {

constexpr uint32_t kSide = 1024;

std::vector<unsigned char> randomBytes(size_t size) {
  std::mt19937 rng(2048);
  std::vector<unsigned char> bytes(size);
  for (auto &b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// Bytes of one stored row: the pixels' bits padded to 32-bit words.
size_t storedRow(uint32_t width, int bits) { return (size_t{width} * bits + 31) / 32 * 4; }

void Decoder(benchmark::State &state) {
  const int bits = static_cast<int>(state.range(0));
  const std::vector<unsigned char> file = randomBytes(storedRow(kSide, bits) * kSide);
  std::vector<unsigned char> buf(size_t{kSide} * kSide * (bits == 24 ? 3 : 1));
  for (auto _ : state) {
    FILE *in = fmemopen(const_cast<unsigned char *>(file.data()), file.size(), "rb");
    int ok = 0;
    switch (bits) {
      case 1: ok = rdBMP1(in, buf.data(), kSide, kSide); break;
      case 4: ok = rdBMP4(in, buf.data(), kSide, kSide, 0); break;
      case 8: ok = rdBMP8(in, buf.data(), kSide, kSide, 0); break;
      default: ok = rdBMP24(in, buf.data(), kSide, kSide); break;
    }
    fclose(in);
    if (!ok) state.SkipWithError("decoder failed");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(Decoder)->ArgName("bits")->Arg(1)->Arg(4)->Arg(8)->Arg(24);

void Emission(benchmark::State &state) {
  const std::vector<unsigned char> buf = randomBytes(size_t{kSide} * kSide);
  FILE *out = fopen("/dev/null", "w");
  for (auto _ : state) writePixelValues(out, buf.data(), kSide, kSide, true);
  fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(Emission);

// A whole 8-bit bitmap with a 256-entry palette, built in memory.
std::vector<unsigned char> bitmap8() {
  std::vector<unsigned char> f;
  auto put = [&f](uint32_t v, int size) {
    for (int i = 0; i < size; ++i) f.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  const uint32_t offBits = 14 + 40 + 4 * 256;
  f.push_back('B');
  f.push_back('M');
  put(offBits + kSide * kSide, 4);
  put(0, 4);
  put(offBits, 4);
  for (uint32_t v : {40u, kSide, kSide}) put(v, 4);
  put(1, 2);
  put(8, 2);
  for (uint32_t v : {0u, kSide * kSide, 2835u, 2835u, 256u, 0u}) put(v, 4);
  for (uint32_t i = 0; i < 256; ++i) put(i * 0x010101u, 4);
  const std::vector<unsigned char> pixels = randomBytes(size_t{kSide} * kSide);
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

void Conversion(benchmark::State &state) {
  std::vector<unsigned char> file = bitmap8();
  FILE *out = fopen("/dev/null", "w");
  for (auto _ : state) {
    FILE *in = fmemopen(file.data(), file.size(), "rb");
    if (!bmp2qel(in, out, "icon")) state.SkipWithError("conversion failed");
    fclose(in);
  }
  fclose(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSide * kSide));
}
BENCHMARK(Conversion);

}  // namespace

BENCHMARK_MAIN();
