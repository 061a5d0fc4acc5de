// The line formats and the SSSE3 kernels against the plain table and
// loops they stand in for: each must give the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "emit.h"
#include "system.h"
#include "platform.h"
#include "x86.h"

namespace {

// The text of values as the format has it: "v," each, 20 to a line.
std::string reference(const std::vector<unsigned char> &values, int onLine = 0) {
  // Builds the expected text one value at a time. A last line of fewer than 20 values ends in its
  // comma without a newline, which the PixelWriter test relies on, as its total need not fill
  // whole lines.
  std::string text;
  for (unsigned char v : values) {
    text += std::to_string(v) + ",";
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
  // The fixed seed and the plain remainder give the same values on each run and with each standard
  // library, so a failure can be repeated.
  std::mt19937 rng(maxValue);
  std::vector<unsigned char> v;
  for (size_t i = 0; i < lines * 20; ++i) v.push_back(static_cast<unsigned char>(rng() % (maxValue + 1)));
  for (unsigned shift = 0; shift < 16; ++shift) {
    // Each round holds every value once, moved one place forward from the round before. Up to 255
    // a round is 256 bytes, or 16 registers, so 0 stands at index 0 in the first round and at
    // index 255, a register's last position, in the second.
    for (unsigned x = 0; x <= maxValue; ++x) v.push_back(static_cast<unsigned char>((x + shift) % (maxValue + 1)));
  }
  // Whole lines, and a count that leaves some over eight-line blocks.
  v.resize(v.size() / 20 * 20);
  // With 64 random lines, values up to 255 make 5376, cut to 5360: 268 lines, or 33 blocks of
  // eight and 4 lines over. Values up to 1 make 65 lines, one over.
  return v;
}

std::string formatted(LineFormat format, const std::vector<unsigned char> &values) {
  // A line is at most 81 characters: twenty times "255," and the newline. The returned end pointer
  // sets the text's length, so the rest of the buffer is not compared.
  std::vector<char> text(values.size() / 20 * 81 + 16);
  char *end = formatLines(format, values.data(), values.size() / 20, text.data());
  return std::string(text.data(), end);
}

struct FormatCase {
  const char *name;
  LineFormat format;
  // Must suit the format: the table gives Pairs values only up to 15 and Quads only 0 and 1.
  unsigned maxValue;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class LineFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(LineFormats, GiveTheTextOfEachValue) {
  const FormatCase &c = GetParam();
  // Has to come before the call, because an instruction the processor lacks would end the whole
  // test program.
  if (!available(c.format)) GTEST_SKIP() << "this processor does not run " << c.name;
  const std::vector<unsigned char> values = valuesUpTo(c.maxValue, 64);
  EXPECT_EQ(reference(values), formatted(c.format, values));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LineFormats,
    testing::Values(FormatCase{"table", LineFormat::Table, 255},
                    FormatCase{"pairs", LineFormat::Pairs, 15},
                    FormatCase{"quads", LineFormat::Quads, 1},
                    FormatCase{"ssse3", LineFormat::Ssse3, 255},
                    FormatCase{"ssse3Small", LineFormat::Ssse3, 15},
                    FormatCase{"avx2", LineFormat::Avx2, 255},
                    FormatCase{"avx2Small", LineFormat::Avx2, 15}),
    [](const auto &info) { return std::string(info.param.name); });

// Rows as stored: 1-bit pixels from bit 7 down, 4-bit ones high nibble first.
std::vector<unsigned char> pack(int bits, const std::vector<unsigned char> &values) {
  // The extra byte holds a last group of pixels that does not fill a byte, and keeps the vector
  // from being empty when there are no values.
  std::vector<unsigned char> packed(values.size() * bits / 8 + 1, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t bit = i * bits;
    // At 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0; at 1 bit, pixel 9 goes to byte 1,
    // shifted by 6. A value too large for its bits would spill into the neighbouring pixel.
    packed[bit / 8] |= static_cast<unsigned char>(values[i] << (8 - bits - bit % 8));
  }
  return packed;
}

struct PackedCase {
  const char *name;
  LineFormat format;
  int bits;
  // May lie inside a byte: 4 at 1 bit is the low nibble of byte 0, while 6 at 4 bits is the start
  // of byte 3.
  size_t first;  // pixel the lines begin at
};

void PrintTo(const PackedCase &c, std::ostream *os) { *os << c.name; }

class PackedLines : public testing::TestWithParam<PackedCase> {};

TEST_P(PackedLines, GiveTheTextOfTheirPixels) {
  const PackedCase &c = GetParam();
  if (!available(c.format)) GTEST_SKIP() << "this processor does not run " << c.name;
  std::vector<unsigned char> values = valuesUpTo((1u << c.bits) - 1, 64);
  // Packed before the leading pixels are erased, so the kernel has to skip them by itself.
  const std::vector<unsigned char> packed = pack(c.bits, values);
  values.erase(values.begin(), values.begin() + static_cast<long>(c.first));
  // Dropping the first pixels breaks the last line, which is cut off here. At 4 bits, 1520 values
  // less 6 leave 1514, or 75 lines.
  const size_t lines = values.size() / 20;
  values.resize(lines * 20);
  std::vector<char> text(lines * 81 + 16);
  char *end = formatPackedLines(c.format, c.bits, packed.data(), c.first, lines, text.data());
  EXPECT_EQ(reference(values), std::string(text.data(), end));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PackedLines,
    testing::Values(PackedCase{"bit1", LineFormat::Quads, 1, 0},
                    PackedCase{"bit1FromANibble", LineFormat::Quads, 1, 4},
                    PackedCase{"bit1FromAByte", LineFormat::Quads, 1, 16},
                    PackedCase{"bits4Pairs", LineFormat::Pairs, 4, 0},
                    PackedCase{"bits4PairsLater", LineFormat::Pairs, 4, 6},
                    PackedCase{"bits4Ssse3", LineFormat::Ssse3, 4, 0},
                    PackedCase{"bits4Ssse3Later", LineFormat::Ssse3, 4, 6},
                    PackedCase{"bits4Avx2", LineFormat::Avx2, 4, 0},
                    PackedCase{"bits4Avx2Later", LineFormat::Avx2, 4, 6}),
    [](const auto &info) { return std::string(info.param.name); });

// The writer splits lines wherever calls end, through each path.
TEST(PixelWriter, CountsLinesAcrossCalls) {
  for (const unsigned maxValue : {1u, 15u, 255u}) {
    SCOPED_TRACE(maxValue);
    const int bits = maxValue == 1 ? 1 : maxValue == 15 ? 4 : 8;
    std::mt19937 rng(maxValue + 7);
    std::vector<unsigned char> all;
    FILE *out = temporaryFile();
    ASSERT_NE(nullptr, out);
    {
      // The inner block ends the writer's life before the file is measured. Nothing here flushes
      // it, so its text has to be in the file by then.
      PixelWriter writer(out, 1 << 20, maxValue);
      for (int call = 0; call < 400; ++call) {
        // Lengths from 0 to 299 let calls end anywhere in a line, and include empty ones.
        std::vector<unsigned char> span(rng() % 300);
        for (auto &v : span) v = static_cast<unsigned char>(rng() % (maxValue + 1));
        // Where packed input is taken, even calls use it and odd ones pass bytes, so each path
        // must continue a line the other left unfinished.
        if (bits < 8 && writer.takesPacked(bits) && call % 2 == 0) {
          // The packed bytes are a temporary that is gone after this statement. The length is in
          // pixels.
          writer.putPacked(bits, pack(bits, span).data(), span.size());
        } else {
          writer.put(span.data(), span.size());
        }
        all.insert(all.end(), span.begin(), span.end());
      }
    }
    std::string text(static_cast<size_t>(ftell(out)), '\0');
    // C requires a repositioning between writing a stream and reading it back.
    rewind(out);
    ASSERT_EQ(text.size(), fread(&text[0], 1, text.size(), out));
    fclose(out);
    EXPECT_EQ(reference(all), text);
  }
}

TEST(Ssse3, FindsTheLargestByteLikeTheLoop) {
  if (!haveSsse3()) GTEST_SKIP() << "this processor does not run SSSE3";
  std::mt19937 rng(8);
  // Covers no bytes at all, where 0 is expected, less than one 16-byte register, exact multiples,
  // and the leftovers between them.
  for (size_t size = 0; size <= 70; ++size) {
    // Tops of 200 and 255 bring in bytes above 127, which a signed comparison would rank below 0.
    for (unsigned top : {0u, 1u, 15u, 200u, 255u}) {
      std::vector<unsigned char> bytes(size);
      for (auto &b : bytes) b = static_cast<unsigned char>(rng() % (top + 1));
      unsigned expected = 0;
      for (unsigned char b : bytes) expected = b > expected ? b : expected;
      EXPECT_EQ(expected, largestByteSsse3(bytes.data(), bytes.size())) << size;
    }
  }
}

// Blue, green, red to red, green, blue, at every length up to 100 pixels,
// into another buffer and in place.
TEST(Ssse3, SwapsTriplesLikeTheLoop) {
  if (!haveSsse3()) GTEST_SKIP() << "this processor does not run SSSE3";
  std::mt19937 rng(3);
  for (size_t pixels = 0; pixels <= 100; ++pixels) {
    std::vector<unsigned char> src(pixels * 3);
    for (auto &b : src) b = static_cast<unsigned char>(rng());
    // Worked out on a copy, since the second call overwrites the source.
    std::vector<unsigned char> expected = src;
    for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
    std::vector<unsigned char> dst(src.size());
    // The size is in bytes, three per pixel. This call must come first, while the source still
    // holds its original order.
    swapTriplesSsse3(dst.data(), src.data(), src.size());
    EXPECT_EQ(expected, dst) << pixels;
    swapTriplesSsse3(src.data(), src.data(), src.size());
    EXPECT_EQ(expected, src) << pixels << " in place";
  }
}

}  // namespace
