/*
 * Runs tables of cases against the pixel row decoders, the two integer field readers and the
 * search for a stored row's largest index. Input is written as hexadecimal text that fromHex turns
 * into bytes; for the decoders and field readers a MemInput offers those bytes as a stdio stream,
 * and a ByteSource reads from it. The decoder test checks the result, the stream position, the
 * stored pixels and the bytes behind them. Tests share no mutable state, as each builds its own
 * input. A case's name becomes part of the test's name, so it must be unique in its table and hold
 * just letters, digits and underscores.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bmp/decoders.h"
#include "bmp/rows.h"
#include "helpers.h"
#include "kernels/kernels.h"

namespace {

// Fills the buffer before the call. No decode case has this byte in its input, and a missing byte
// is stored as 255 or 15, so a stray pixel cannot pass for an untouched byte. Keep that true when
// adding cases.
constexpr uint8_t kUntouched = 0xEE;
// Bytes checked behind the expected pixels. They also give the cases that store nothing a real
// buffer to pass.
constexpr size_t kGuard = 64;

// One call of rdPixelRows and its observable effects. The expected pixels may be fewer than width
// times height: bits4_endsInRow has rows of 4 pixels but stores 1, 2 and 15, so the fourth pixel's
// place must stay untouched.
struct DecodeCase {
  const char *name;
  int bits;
  uint32_t width, height;
  const char *input;            // hexadecimal bytes
  std::vector<int> stored;      // the buffer's first bytes after the call
  // 1 when the rows were read whole, padding included, or there were none to read; 0 for input
  // that ended early, a stream already at its end, or a nonzero compression.
  int result;
  long pos;                     // bytes read
  uint32_t compression = 0;
  // Needs an empty input. The flag alone turns the result to 0: bits1_height0 expects 1, while
  // bits1_atEofNoRows, also without rows, expects 0.
  bool atEof = false;           // the stream's end-of-file flag is already set
};

// GoogleTest finds this overload through the argument's type and prints the name in place of a
// dump of the object's bytes.
void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; }

class Decoders : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoders, StoresReadsAndReports) {
  const DecodeCase &c = GetParam();
  MemInput in(fromHex(c.input));
  if (c.atEof) {
    // The flag is set only by a read that fails, so an empty stream alone is not enough; one byte
    // has to be asked for first. With input present this would return a byte and stop the test.
    ASSERT_EQ(EOF, fgetc(in.get()));
  }
  std::vector<unsigned char> buf(c.stored.size() + kGuard, kUntouched);
  ByteSource input(in.get());
  EXPECT_EQ(c.result, rdPixelRows(input, c.bits, buf.data(), c.width, c.height,
                                  c.compression));
  // Many cases carry an extra byte at the end that must stay unread: bits1_width1 has five bytes
  // and expects 4. The source is still alive here, so the stream's own position has to be right
  // already, and it must agree with the source's count.
  EXPECT_EQ(c.pos, in.pos());
  EXPECT_EQ(c.pos, static_cast<long>(input.consumed()));
  // Widened to int because the expected pixels are ints, and vectors of different element types do
  // not compare.
  const std::vector<int> stored(buf.begin(), buf.begin() + c.stored.size());
  EXPECT_EQ(c.stored, stored);
  // ASSERT rather than EXPECT, so that an overrun is reported once, at its first byte.
  for (size_t i = c.stored.size(); i < buf.size(); ++i) {
    ASSERT_EQ(kUntouched, buf[i]) << "written behind the stored pixels at " << i;
  }
}

// Parentheses matter: braces would make a vector of the two values 32 and 1.
const std::vector<int> kOnes32(32, 1);
std::vector<int> ones(size_t n) { return std::vector<int>(n, 1); }

// Rows are padded to a multiple of four bytes, and widths on both sides of that edge are tried. At
// 24 bits, 3 pixels take 9 bytes and 12 are read, while 4 pixels take exactly 12. At 1 bit, 32
// pixels fit in 4 bytes and the 33rd makes it 8. Stored rows carry no padding, and 24-bit pixels
// come out with their three bytes reversed: 10 20 30 becomes 30 20 10.
INSTANTIATE_TEST_SUITE_P(
    Rows, Decoders,
    testing::Values(
        DecodeCase{"bits1_A0", 1, 3, 1, "A0 00 00 00", {1, 0, 1}, 1, 4},
        DecodeCase{"bits1_60", 1, 3, 1, "60 00 00 00", {0, 1, 1}, 1, 4},
        DecodeCase{"bits1_width1", 1, 1, 1, "80 00 00 00 FF", {1}, 1, 4},
        DecodeCase{"bits1_width32", 1, 32, 1, "FF FF FF FF FF", kOnes32, 1, 4},
        DecodeCase{"bits1_width33", 1, 33, 1, "FF FF FF FF 80 00 00 00 FF",
                   ones(33), 1, 8},
        DecodeCase{"bits4_width3", 4, 3, 1, "AB C0 00 00 FF", {10, 11, 12}, 1, 4},
        DecodeCase{"bits4_width5", 4, 5, 1, "12 34 50 00", {1, 2, 3, 4, 5}, 1, 4},
        DecodeCase{"bits8_width5", 8, 5, 1, "01 02 03 04 05 06 07 08 09",
                   {1, 2, 3, 4, 5}, 1, 8},
        DecodeCase{"bits8_value200", 8, 1, 1, "C8 00 00 00", {200}, 1, 4},
        DecodeCase{"bits8_twoRows", 8, 2, 2, "01 02 00 00 03 04 00 00 09",
                   {1, 2, 3, 4}, 1, 8},
        DecodeCase{"bits24_width1", 24, 1, 1, "10 20 30 00 FF",
                   {0x30, 0x20, 0x10}, 1, 4},
        DecodeCase{"bits24_width2", 24, 2, 1, "01 02 03 04 05 06 00 00 FF",
                   {3, 2, 1, 6, 5, 4}, 1, 8},
        DecodeCase{"bits24_width3", 24, 3, 1,
                   "01 02 03 04 05 06 07 08 09 00 00 00 FF",
                   {3, 2, 1, 6, 5, 4, 9, 8, 7}, 1, 12},
        DecodeCase{"bits24_width4", 24, 4, 1,
                   "01 02 03 04 05 06 07 08 09 0A 0B 0C FF",
                   {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}, 1, 12}),
    [](const auto &info) { return std::string(info.param.name); });

// No rows: a height of 0 or with the top bit set, or a width of 0.
INSTANTIATE_TEST_SUITE_P(
    NoRows, Decoders,
    testing::Values(DecodeCase{"bits1_height0", 1, 8, 0, "FF", {}, 1, 0},
                    DecodeCase{"bits4_height0", 4, 8, 0, "FF", {}, 1, 0},
                    DecodeCase{"bits8_height0", 8, 8, 0, "FF", {}, 1, 0},
                    DecodeCase{"bits24_height0", 24, 8, 0, "FF", {}, 1, 0},
                    DecodeCase{"bits1_height2pow31", 1, 8, 0x80000000u, "FF", {}, 1, 0},
                    DecodeCase{"bits8_heightAllOnes", 8, 8, 0xFFFFFFFFu, "FF", {}, 1, 0},
                    DecodeCase{"bits24_height2pow31", 24, 8, 0x80000000u, "FF", {}, 1, 0},
                    DecodeCase{"bits1_width0", 1, 0, 3, "FF", {}, 1, 0},
                    DecodeCase{"bits4_width0", 4, 0, 3, "FF", {}, 1, 0},
                    DecodeCase{"bits8_width0", 8, 0, 3, "FF", {}, 1, 0},
                    DecodeCase{"bits24_width0", 24, 0, 3, "FF", {}, 1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Input that ends early: what each decoder stores from the missing bytes,
// and that it stops behind them.
INSTANTIATE_TEST_SUITE_P(
    ShortInput, Decoders,
    testing::Values(
        // 1 bit: the rest of the row is read as missing bytes, all ones.
        DecodeCase{"bits1_endsInRow", 1, 12, 2, "F0",
                   {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 0, 1},
        DecodeCase{"bits4_endsInRow", 4, 4, 2, "12", {1, 2, 15}, 0, 1},
        DecodeCase{"bits8_endsInRow", 8, 3, 2, "05 06", {5, 6, 255}, 0, 2},
        DecodeCase{"bits8_endsInSecondRow", 8, 2, 2, "01 02 00 00 03", {1, 2, 3, 255}, 0, 5},
        DecodeCase{"bits8_endsInPadding", 8, 2, 2, "01 02 00", {1, 2}, 0, 3},
        DecodeCase{"bits24_endsInRow", 24, 2, 2, "01 02 03 04",
                   {3, 2, 1, 255, 255, 4}, 0, 4},
        DecodeCase{"bits24_endsInSecondRow", 24, 1, 2, "01 02 03 00 04",
                   {3, 2, 1, 255, 255, 4}, 0, 5},
        // Only the last row's padding is missing.
        DecodeCase{"bits1_noLastPadding", 1, 1, 1, "80", {1}, 0, 1},
        DecodeCase{"bits4_noLastPadding", 4, 1, 1, "10", {1}, 0, 1},
        DecodeCase{"bits8_noLastPadding", 8, 1, 1, "07", {7}, 0, 1},
        DecodeCase{"bits24_noLastPadding", 24, 1, 1, "01 02 03", {3, 2, 1}, 0, 3},
        // The stream had already ended when the decoder was called.
        DecodeCase{"bits1_atEof", 1, 3, 2, "", {1, 1, 1}, 0, 0, 0, true},
        DecodeCase{"bits4_atEof", 4, 3, 2, "", {15}, 0, 0, 0, true},
        DecodeCase{"bits8_atEof", 8, 3, 2, "", {255}, 0, 0, 0, true},
        DecodeCase{"bits24_atEof", 24, 1, 2, "", {255, 255, 255}, 0, 0, 0, true},
        DecodeCase{"bits1_atEofNoRows", 1, 3, 0, "", {}, 0, 0, 0, true},
        DecodeCase{"bits8_atEofNoRows", 8, 3, 0, "", {}, 0, 0, 0, true},
        DecodeCase{"bits24_atEofNoRows", 24, 3, 0, "", {}, 0, 0, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

// With a compression of 0 these same bytes would decode, to 1, 1 at 4 bits and to 17, 0 at 8 bits.
// The refusal thus rests on the compression value alone, and it must come before the first byte is
// read or stored.
INSTANTIATE_TEST_SUITE_P(
    Compressed, Decoders,
    testing::Values(DecodeCase{"bits4_rle", 4, 2, 1, "11 00 00 00", {}, 0, 0, 1},
                    DecodeCase{"bits8_rle", 8, 2, 1, "11 00 00 00", {}, 0, 0, 2},
                    DecodeCase{"bits8_bitfields", 8, 2, 1, "11 00 00 00", {}, 0, 0, 3}),
    [](const auto &info) { return std::string(info.param.name); });

struct FieldCase {
  const char *input;
  // Not sign-extended: FF FF gives 65535. It goes negative only through a missing byte, as 01
  // alone gives 1 - 256 = -255.
  int value16;
  // The fourth byte carries the sign, so FF FF FF FF is -1. With no input each byte adds -1 at its
  // own weight: -1 - 256 - 65536 - 16777216 = -16843009.
  int value32;
};

void PrintTo(const FieldCase &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class FieldReaders : public testing::TestWithParam<FieldCase> {};

// Both readers are little-endian; a missing byte counts as -1.
TEST_P(FieldReaders, ReadLittleEndian) {
  const FieldCase &c = GetParam();
  MemInput in16(fromHex(c.input));
  ByteSource input16(in16.get());
  EXPECT_EQ(c.value16, rdInt16(input16));
  // A second stream over the same bytes, since the 16-bit read has already moved the first one on
  // by two.
  MemInput in32(fromHex(c.input));
  ByteSource input32(in32.get());
  EXPECT_EQ(c.value32, rdInt32(input32));
}

INSTANTIATE_TEST_SUITE_P(
    Values, FieldReaders,
    testing::Values(FieldCase{"34 12 00 00", 0x1234, 0x1234},
                    FieldCase{"78 56 34 12", 0x5678, 0x12345678},
                    FieldCase{"FF FF FF 7F", 65535, 0x7FFFFFFF},
                    FieldCase{"FF FF FF FF", 65535, -1},
                    FieldCase{"00 00 00 80", 0, INT32_MIN},
                    FieldCase{"01", 1 - 256, 1 - 256 - 65536 - 16777216},
                    FieldCase{"", -257, -16843009}));

struct LargestCase {
  const char *name;
  int bits;
  // Counts pixels, not bytes. With 0 the answer is 0, even though a byte of FF is there.
  size_t pixels;
  const char *stored;  // hexadecimal bytes: the pixels, then what follows them
  unsigned largest;
};

void PrintTo(const LargestCase &c, std::ostream *os) { *os << c.name; }

class LargestIndex : public testing::TestWithParam<LargestCase> {};

// The largest index of a stored row: the bits behind its last pixel, in
// its last byte and in the padding, do not count.
TEST_P(LargestIndex, CountsThePixelsAlone) {
  const LargestCase &c = GetParam();
  const Bytes stored = fromHex(c.stored);
  EXPECT_EQ(c.largest, largestIndex(c.bits, stored.data(), c.pixels));
}

// Most cases put the highest bits just behind the last pixel. 1F is 0001 1111, so its first three
// 1-bit pixels are 0 and the answer is 0, whereas 20 has the third one set. For five 4-bit pixels
// in 00 00 0F, the fifth is the high nibble 0 and the F is padding. In bits8_width33 only the last
// pixel, one past 32 bytes, is nonzero.
INSTANTIATE_TEST_SUITE_P(
    Rows, LargestIndex,
    testing::Values(LargestCase{"bits1_paddingBitsSet", 1, 3, "1F FF FF FF", 0},
                    LargestCase{"bits1_lastPixel", 1, 3, "20 00 00 00", 1},
                    LargestCase{"bits1_firstPixel", 1, 3, "80 00 00 00", 1},
                    LargestCase{"bits1_wholeByte", 1, 8, "01 FF", 1},
                    LargestCase{"bits1_ninthPixelClear", 1, 9, "00 7F FF FF", 0},
                    LargestCase{"bits1_ninthPixelSet", 1, 9, "00 80 00 00", 1},
                    LargestCase{"bits1_width17", 1, 17, "00 00 7F FF", 0},
                    LargestCase{"bits1_none", 1, 0, "FF", 0},
                    LargestCase{"bits4_lowNibblePadding", 4, 1, "3F FF FF FF", 3},
                    LargestCase{"bits4_width3", 4, 3, "12 3F FF FF", 3},
                    LargestCase{"bits4_width2", 4, 2, "12 FF FF FF", 2},
                    LargestCase{"bits4_lowNibbleCounts", 4, 2, "1E FF", 14},
                    LargestCase{"bits4_width5", 4, 5, "00 00 0F FF", 0},
                    LargestCase{"bits4_width7", 4, 7, "01 23 45 6F", 6},
                    LargestCase{"bits8_paddingByte", 8, 3, "01 02 03 FF", 3},
                    LargestCase{"bits8_width1", 8, 1, "C8 FF FF FF", 200},
                    LargestCase{"bits8_width33", 8, 33,
                                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                "00 00 00 00 00 00 00 00 00 00 00 00 07 FF FF FF",
                                7}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
