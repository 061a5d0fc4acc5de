// The line formats and each kernel set against the plain loops they stand
// in for: each must give the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "kernels/kernels.h"
#include "qel/lines.h"
#include "qel/writer.h"
#include "system.h"

namespace {

// The text of values as the format has it: "v," each, 20 to a line.
std::string reference(const std::vector<unsigned char> &values, int onLine = 0) {
  std::string text;
  for (unsigned char v : values) {
    text += std::to_string(v) + ",";
    // `onLine` is the number of values the first line already holds: starting from 18, the first
    // break comes after two values.
    if (++onLine == 20) {
      text += '\n';
      onLine = 0;
    }
  }
  return text;
}

// Random values up to `maxValue`, then every value at each of the 16
// positions a register has.
std::vector<unsigned char> valuesUpTo(unsigned maxValue, size_t lines) {
  // The seed is fixed by `maxValue`, and the remainder is taken by hand instead of through a
  // distribution, so a failure repeats with the same values everywhere.
  std::mt19937 rng(maxValue);
  std::vector<unsigned char> v;
  for (size_t i = 0; i < lines * 20; ++i) v.push_back(static_cast<unsigned char>(rng() % (maxValue + 1)));
  for (unsigned shift = 0; shift < 16; ++shift) {
    // Each pass starts one value later than the one before. With `maxValue` 15 the passes begin 0,
    // 1, 2 and so on, so a given value moves through all 16 positions.
    for (unsigned x = 0; x <= maxValue; ++x) v.push_back(static_cast<unsigned char>((x + shift) % (maxValue + 1)));
  }
  // Whole lines, and a count that leaves some over eight-line blocks.
  v.resize(v.size() / 20 * 20);
  // With 64 random lines this gives 268 lines up to 255, 76 up to 15 and 65 up to 1, which leave
  // 4, 4 and 1 lines over after blocks of eight.
  return v;
}

using Lines = char *(*)(const unsigned char *, size_t, char *);

std::string formatted(Lines lines, const std::vector<unsigned char> &values) {
  // The longest line is 81 characters: 20 times "255," and the line end. The 16 bytes more also
  // give a call of no lines a buffer to point at.
  std::vector<char> text(values.size() / 20 * 81 + 16);
  char *end = lines(values.data(), values.size() / 20, text.data());
  // The text ends where the formatter says it does, so a wrong end pointer shows as a text too
  // long or too short.
  return std::string(text.data(), end);
}

// Rows as stored: 1-bit pixels from bit 7 down, 4-bit ones high nibble first.
std::vector<unsigned char> pack(int bits, const std::vector<unsigned char> &values) {
  // The extra byte holds a last group of pixels that does not fill a byte: 3 values at 1 bit need
  // 3 / 8 + 1 = 1. It starts at zero because pixels are ORed in.
  std::vector<unsigned char> packed(values.size() * bits / 8 + 1, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t bit = i * bits;
    // At 4 bits, value 0 is shifted by 4 and value 1 by 0, both in byte 0. At 1 bit, value 10 goes
    // to byte 1, shifted by 8 - 1 - 2 = 5. A value wider than `bits` would spill into its
    // neighbours.
    packed[bit / 8] |= static_cast<unsigned char>(values[i] << (8 - bits - bit % 8));
  }
  return packed;
}

TEST(LineFormats, PortableFormsGiveTheTextOfEachValue) {
  // Each form is tried up to the largest value paired with it here: 255 for the table, 15 for
  // pairs and 1 for quads.
  for (const auto &[name, lines, maxValue] :
       {std::tuple{"table", Lines{tableLines}, 255u}, std::tuple{"pairs", Lines{pairLines}, 15u},
        std::tuple{"quads", Lines{quadLines}, 1u}}) {
    const std::vector<unsigned char> values = valuesUpTo(maxValue, 64);
    EXPECT_EQ(reference(values), formatted(lines, values)) << name;
  }
}

TEST(LineFormats, OneBitRowsFromAnyNibble) {
  // Every start is a multiple of four pixels; 4 and 36 fall in the middle of a byte.
  for (size_t first : {0, 4, 8, 16, 36}) {
    std::vector<unsigned char> values = valuesUpTo(1, 64);
    const std::vector<unsigned char> packed = pack(1, values);
    // The packed row stays whole and only the expected values lose their front, so both begin at
    // the same pixel. What no longer fills a line is then dropped: from 36, 1264 values are left
    // and 63 lines are compared.
    values.erase(values.begin(), values.begin() + static_cast<long>(first));
    const size_t lines = values.size() / 20;
    values.resize(lines * 20);
    std::vector<char> text(lines * 81 + 16);
    char *end = bitLines(packed.data(), first, lines, text.data());
    EXPECT_EQ(reference(values), std::string(text.data(), end)) << first;
  }
}

class EachKernelSet : public testing::TestWithParam<KernelSet> {
 protected:
  // A set that cannot run here comes back null. Skipping in SetUp keeps the test bodies from
  // running, so they use kernels_ without a check.
  void SetUp() override {
    kernels_ = kernelSet(GetParam());
    if (!kernels_) GTEST_SKIP() << "this build or this processor has no such kernels";
  }
  const Kernels *kernels_ = nullptr;
};

TEST_P(EachKernelSet, FormatsLinesOfAnyValue) {
  for (unsigned maxValue : {255u, 15u, 1u}) {
    const std::vector<unsigned char> values = valuesUpTo(maxValue, 64);
    EXPECT_EQ(reference(values), formatted(kernels_->formatLines, values)) << maxValue;
    // Fewer lines than a block, too.
    for (size_t lines = 0; lines <= 9; ++lines) {
      // No lines must give an empty text, eight make exactly one block, and nine leave one line
      // over.
      const std::vector<unsigned char> few(values.begin(), values.begin() + static_cast<long>(20 * lines));
      EXPECT_EQ(reference(few), formatted(kernels_->formatLines, few)) << lines << " lines";
    }
  }
}

TEST_P(EachKernelSet, FormatsFourBitRowsFromTheirBytes) {
  for (size_t first : {0, 6, 20}) {
    std::vector<unsigned char> values = valuesUpTo(15, 64);
    const std::vector<unsigned char> packed = pack(4, values);
    values.erase(values.begin(), values.begin() + static_cast<long>(first));
    const size_t lines = values.size() / 20;
    values.resize(lines * 20);
    std::vector<char> text(lines * 81 + 16);
    // The kernel takes a byte pointer and no starting pixel, so `first` has to be even: pixel 6 is
    // the high nibble of byte 3.
    char *end = kernels_->formatNibbleLines(packed.data() + first / 2, lines, text.data());
    EXPECT_EQ(reference(values), std::string(text.data(), end)) << first;
  }
}

TEST_P(EachKernelSet, FindsTheLargestByte) {
  std::mt19937 rng(8);
  // The lengths include zero, where the expected answer is 0, and run past 16, 32 and 64 bytes
  // with every possible remainder.
  for (size_t size = 0; size <= 70; ++size) {
    for (unsigned top : {0u, 1u, 15u, 200u, 255u}) {
      std::vector<unsigned char> bytes(size);
      for (auto &b : bytes) b = static_cast<unsigned char>(rng() % (top + 1));
      unsigned expected = 0;
      for (unsigned char b : bytes) expected = b > expected ? b : expected;
      EXPECT_EQ(expected, kernels_->largestByte(bytes.data(), bytes.size())) << size;
    }
  }
}

// Blue, green, red to red, green, blue, at every length up to 100 pixels,
// into another buffer and in place.
TEST_P(EachKernelSet, SwapsTriples) {
  std::mt19937 rng(3);
  for (size_t pixels = 0; pixels <= 100; ++pixels) {
    std::vector<unsigned char> src(pixels * 3);
    for (auto &b : src) b = static_cast<unsigned char>(rng());
    std::vector<unsigned char> expected = src;
    for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
    std::vector<unsigned char> dst(src.size());
    kernels_->swapTriples(dst.data(), src.data(), src.size());
    EXPECT_EQ(expected, dst) << pixels;
    // The call in place comes last because it overwrites the source that the first call reads.
    kernels_->swapTriples(src.data(), src.data(), src.size());
    EXPECT_EQ(expected, src) << pixels << " in place";
  }
}

// The writer splits lines wherever calls end, through each path: values,
// and 1- and 4-bit pixels from their bytes wherever a call begins.
TEST_P(EachKernelSet, WriterCountsLinesAcrossCalls) {
  for (const unsigned maxValue : {1u, 15u, 255u}) {
    SCOPED_TRACE(maxValue);
    const int bits = maxValue == 1 ? 1 : maxValue == 15 ? 4 : 8;
    std::mt19937 rng(maxValue + 7);
    std::vector<unsigned char> all;
    FILE *out = temporaryFile();
    ASSERT_NE(nullptr, out);
    {
      ImageInfo info;
      // The row is wider than all the calls can fill: 400 calls of at most 299 values give 119,600
      // of 120,000 pixels, so the image never reaches its end.
      info.width = 400 * 300;
      info.height = 1;
      info.paletteCount = -1;  // no palette
      info.maxValue = maxValue;
      StreamDestination destination(out);
      QelWriter writer(destination, "x", *kernels_);
      writer.begin(info);
      for (int call = 0; call < 400; ++call) {
        // A span may be empty, and such a call must leave the count of values on the line as it
        // was.
        std::vector<unsigned char> span(rng() % 300);
        for (auto &v : span) v = static_cast<unsigned char>(rng() % (maxValue + 1));
        // Below 8 bits the even calls give packed bytes and the odd ones plain values, so a line
        // begun through one path is continued through the other.
        if (bits < 8 && call % 2 == 0) {
          const std::vector<unsigned char> packed = pack(bits, span);
          givePacked(writer, true, bits, packed.data(), span.size());
        } else {
          giveValues(writer, span.data(), span.size());
        }
        all.insert(all.end(), span.begin(), span.end());
      }
      EXPECT_TRUE(writer.finish().ok());
    }
    // The stream stands at the end of what was written, so its position is the length of the text;
    // it must be taken before the rewind.
    std::string text(static_cast<size_t>(ftell(out)), '\0');
    rewind(out);
    ASSERT_EQ(text.size(), fread(&text[0], 1, text.size(), out));
    fclose(out);
    const std::string head = "// begin bitmap\n";
    ASSERT_NE(std::string::npos, text.find(head));
    // The comparison runs to the end of the file, so anything after the values, even a closing
    // "0};", would fail it.
    EXPECT_EQ(reference(all), text.substr(text.find(head) + head.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, EachKernelSet,
                         testing::Values(KernelSet::Portable, KernelSet::Ssse3, KernelSet::Avx2),
                         [](const auto &info) {
                           return std::string(info.param == KernelSet::Portable ? "portable"
                                              : info.param == KernelSet::Ssse3  ? "ssse3"
                                                                                : "avx2");
                         });

// The choice is one of the sets, and the fastest this processor runs.
TEST(Kernels, TheChosenSetIsTheFastestThatRuns) {
  // The sets are tried from the fastest down, and a null one gives way to the next.
  const Kernels *fastest = kernelSet(KernelSet::Avx2);
  if (!fastest) fastest = kernelSet(KernelSet::Ssse3);
  if (!fastest) fastest = kernelSet(KernelSet::Portable);
  ASSERT_NE(nullptr, kernelSet(KernelSet::Portable));
  // Pointers are compared, so kernels() has to return the very object that kernelSet() gives, not
  // an equal copy.
  EXPECT_EQ(fastest, &kernels());
}

}  // namespace
