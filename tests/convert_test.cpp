#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"

// The nothrow new[] the conversion allocates with, replaced in this program
// so that a test can make large requests fail: from failNewFrom bytes up.
namespace {
size_t failNewFrom = SIZE_MAX;
}  // namespace

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  if (size >= failNewFrom) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint32_t> greys(size_t n) {
  std::vector<uint32_t> p;
  for (size_t i = 0; i < n; ++i) p.push_back(static_cast<uint32_t>(i % 256) * 0x010101u);
  return p;
}

// A small bitmap of each depth with distinct pixel values.
BmpLayout sample(int bits, int32_t width = 5, int32_t height = 3) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  if (bits != 24) s.palette = greys(size_t{1} << bits);
  const uint32_t mask = bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
  for (int32_t y = 0; y < height; ++y) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < width; ++x)
      row.push_back(static_cast<uint32_t>(y * 7 + x * 3 + 1) * 0x2F1D3u & mask);
    s.rows.push_back(row);
  }
  return s;
}

TEST(Examples, GiveTheTextExactly) {
  for (const auto &[file, name, text] :
       {std::tuple{"arrow.bmp", "arrow", kArrowText},
        std::tuple{"colours.bmp", "colours", kColoursText}}) {
    const Converted c = convert(exampleBitmap(file), name);
    EXPECT_EQ(1, c.result) << file;
    EXPECT_EQ(text, c.text) << file;
  }
}

// The builder the other tests use writes the sample bitmaps byte for byte.
TEST(Examples, BuilderMakesTheSameFiles) {
  BmpLayout arrow;
  arrow.width = 11;
  arrow.height = 2;
  arrow.bits = 1;
  arrow.palette = {0x000000, 0xFF8000};
  arrow.rows = {{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}};
  EXPECT_EQ(exampleBitmap("arrow.bmp"), makeBmp(arrow));
  BmpLayout colours;
  colours.width = 2;
  colours.height = 2;
  colours.bits = 24;
  colours.rows = {{0x0000FF, 0xFFFFFF}, {0xFF0000, 0x00FF00}};
  EXPECT_EQ(exampleBitmap("colours.bmp"), makeBmp(colours));
}

struct PaletteCase {
  int bits;
  int32_t clrUsed;
  size_t entries;                // entries stored in the file
  int firstValue;
  std::vector<size_t> lineValues;  // values on each palette line, marker line included
  bool markerAlone;                // "// begin bitmap" on a line of its own
};

void PrintTo(const PaletteCase &c, std::ostream *os) {
  *os << c.bits << " bits, biClrUsed " << c.clrUsed;
}

class PaletteLines : public testing::TestWithParam<PaletteCase> {};

// Seven entries a line; the marker follows the last entry directly.
TEST_P(PaletteLines, BreakAfterSevenEntries) {
  const PaletteCase &c = GetParam();
  BmpLayout s = sample(c.bits, 1, 1);
  s.clrUsed = c.clrUsed;
  s.palette = greys(c.entries);
  const Converted out = convert(makeBmp(s));
  ASSERT_EQ(1, out.result);
  const auto lines = linesOf(out.text);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(std::to_string(c.firstValue) + ",", lines[4]);
  std::vector<size_t> counts;
  size_t i = 5;
  for (; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    counts.push_back(static_cast<size_t>(std::count(l.begin(), l.end(), ',')));
    if (l.find("// begin bitmap") != std::string::npos) break;
  }
  ASSERT_LT(i, lines.size()) << "no marker line";
  EXPECT_EQ(c.markerAlone, lines[i] == "// begin bitmap");
  EXPECT_EQ(c.lineValues, counts);
}

std::vector<size_t> fullLines(size_t n, size_t last) {
  std::vector<size_t> v(n, 21);
  v.push_back(last);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PaletteLines,
    testing::Values(PaletteCase{1, 0, 2, 1, {6}, false},
                    PaletteCase{8, 0, 256, 255, fullLines(36, 12), false},
                    PaletteCase{4, 7, 7, 6, {21, 0}, true},
                    PaletteCase{4, 6, 6, 5, {18}, false},
                    PaletteCase{4, 8, 8, 7, {21, 3}, false},
                    PaletteCase{1, 3, 3, 2, {9}, false},
                    PaletteCase{8, 300, 300, 299, fullLines(42, 18), false},
                    PaletteCase{8, 65536, 65536, 65535, fullLines(9362, 6), false},
                    PaletteCase{8, -1, 0, -2, {0}, true}));

TEST(Palette, WritesRedGreenBlueFromTheFilesBlueGreenRed) {
  BmpLayout s = sample(1, 1, 1);
  s.palette = {0x102030, 0xA0B0C0};
  s.reserved = 0x77;  // the fourth byte of each entry is ignored
  EXPECT_THAT(convert(makeBmp(s)).text,
              HasSubstr("{\n1,\n16,32,48,160,176,192,// begin bitmap\n"));
}

// Wherever bfOffBits points, the pixels come from the right place: a gap
// behind the palette is skipped, and an offset that points before the end
// of the headers and palette skips nothing.
TEST(PixelDataOffset, GivesTheSameOutputAsTheExactOffset) {
  for (int bits : {1, 4, 8, 24}) {
    const BmpLayout base = sample(bits);
    const auto exact = static_cast<int32_t>(14 + 40 + 4 * base.palette.size());
    const std::string expected = convert(makeBmp(base)).text;
    std::vector<BmpLayout> variants;
    BmpLayout gap = base;
    gap.gap = {9, 9, 9, 9, 9};
    variants.push_back(gap);
    for (int32_t off : {exact - 4, 54, 14, 0, -100}) {
      BmpLayout v = base;
      v.offBits = off;
      variants.push_back(v);
    }
    BmpLayout longHeader = base;
    longHeader.infoSize = 64;
    variants.push_back(longHeader);
    for (const BmpLayout &v : variants) {
      const Converted c = convert(makeBmp(v));
      EXPECT_EQ(1, c.result) << bits << " bits, offset " << v.offBits.value_or(0);
      EXPECT_EQ(expected, c.text) << bits << " bits, offset " << v.offBits.value_or(0);
    }
  }
}

// With biClrUsed -1 no palette is read, so the bytes that look like one
// are passed over by the skip count.
TEST(PixelDataOffset, NegativePaletteCountSkipsWhatFollowsTheHeader) {
  BmpLayout s = sample(8, 2, 1);
  s.palette.clear();
  s.clrUsed = -1;
  s.gap = Bytes(8, 0x33);
  s.rows = {{7, 9}};
  const Converted c = convert(makeBmp(s));
  EXPECT_EQ(1, c.result);
  EXPECT_THAT(c.text, EndsWith("{\n-2,\n// begin bitmap\n7,9,0};\n"));
}

TEST(PixelDataOffset, TwentyFourBitsPassOverAColourTable) {
  BmpLayout plain = sample(24);
  BmpLayout table = plain;
  table.clrUsed = 5;
  table.gap = Bytes(20, 0x44);
  const Converted c = convert(makeBmp(table));
  EXPECT_EQ(1, c.result);
  EXPECT_EQ(convert(makeBmp(plain)).text, c.text);
}

TEST(PixelDataOffset, BeyondTheEndFailsWithTheWholeText) {
  BmpLayout s = sample(8, 2, 1);
  s.palette = {0x010203};
  s.clrUsed = 1;
  s.offBits = 1000;
  const Converted c = convert(makeBmp(s));
  EXPECT_EQ(0, c.result);
  // The decoder stores 255 from the first missing byte; the rest stays 0.
  EXPECT_THAT(c.text, EndsWith("{\n0,\n1,2,3,// begin bitmap\n255,0,0};\n"));
  EXPECT_EQ(Outcome::Kind::Truncated, c.outcome.kind);
  EXPECT_EQ(Stage::Gap, c.outcome.stage);
  EXPECT_EQ(1000u + 4u, c.outcome.neededBytes);
  EXPECT_EQ(makeBmp(s).size(), c.outcome.fileBytes);
}

#if defined(__GLIBC__)
// A stream that serves a header and then fails every read, counting reads.
// After a bounded number of failures it reports the end of input instead,
// so that a loop that ignores failures ends too, and the count shows it.
struct FailingInput {
  Bytes data;
  size_t pos = 0;
  long failedReads = 0;
};

ssize_t failingRead(void *cookie, char *buf, size_t size) {
  auto *f = static_cast<FailingInput *>(cookie);
  if (f->pos < f->data.size()) {
    const size_t n = std::min(size, f->data.size() - f->pos);
    std::copy_n(f->data.begin() + static_cast<long>(f->pos), n, buf);
    f->pos += n;
    return static_cast<ssize_t>(n);
  }
  return ++f->failedReads > 1000 ? 0 : -1;
}

// The file ends 38 bytes into a skip of about 2^31 bytes.
TEST(PixelDataOffset, SkipStopsWhereTheInputEnds) {
  BmpLayout s = sample(8, 4, 1);
  s.palette = {0x010203};
  s.clrUsed = 1;
  s.offBits = INT32_MAX;
  FailingInput f{makeBmp(s)};
  f.data.resize(100);
  cookie_io_functions_t io{failingRead, nullptr, nullptr, nullptr};
  FILE *in = fopencookie(&f, "rb", io);
  ASSERT_NE(nullptr, in);
  FILE *out = fopen(kNullDevice, "w");
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(0, bmp2qel(in, out, "icon"));
  fclose(out);
  fclose(in);
  EXPECT_LT(f.failedReads, 10);
}
#else
TEST(PixelDataOffset, SkipStopsWhereTheInputEnds) {
  GTEST_SKIP() << "a stream whose reads fail needs glibc's fopencookie";
}
#endif

TEST(PixelDataOffset, HugeOffsetOnASmallFileFails) {
  BmpLayout s = sample(8, 4, 1);
  s.palette = {0x010203};
  s.clrUsed = 1;
  s.offBits = INT32_MAX;
  Bytes b = makeBmp(s);
  b.resize(100, 0);
  const Converted c = convert(b);
  EXPECT_EQ(0, c.result);
  EXPECT_THAT(c.text, EndsWith("// begin bitmap\n255,0,0,0,0};\n"));
}

TEST(Reading, StopsBehindThePixelData) {
  for (int bits : {1, 4, 8, 24}) {
    const Bytes exact = makeBmp(sample(bits));
    Bytes longer = exact;
    longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    const Converted c = convert(longer);
    EXPECT_EQ(1, c.result);
    EXPECT_EQ(convert(exact).text, c.text);
    EXPECT_EQ(static_cast<long>(exact.size()), c.inputPos) << bits << " bits";
  }
}

TEST(Pixels, IndicesBeyondThePaletteAreWrittenUnchanged) {
  BmpLayout s = sample(8, 2, 1);
  s.palette = greys(16);
  s.clrUsed = 16;
  s.rows = {{200, 15}};
  EXPECT_THAT(convert(makeBmp(s)).text, EndsWith("// begin bitmap\n200,15,0};\n"));
}

struct LineCase {
  const char *name;
  int bits;
  int32_t width, height;
  const char *pixelText;  // everything behind the head and palette
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class PixelLines : public testing::TestWithParam<LineCase> {};

// Twenty values a line, rows running on; the closing 0 follows directly.
TEST_P(PixelLines, BreakAfterTwentyValues) {
  const LineCase &c = GetParam();
  BmpLayout s;
  s.bits = c.bits;
  s.width = c.width;
  s.height = c.height;
  s.clrUsed = c.bits == 24 ? 0 : 1;
  if (c.bits != 24) s.palette = {0};
  uint32_t v = 1;
  for (int32_t y = 0; y < c.height; ++y) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < c.width; ++x, ++v) row.push_back(c.bits == 24 ? v * 0x010101u : v);
    s.rows.push_back(row);
  }
  const Converted out = convert(makeBmp(s));
  EXPECT_EQ(1, out.result);
  const std::string head = c.bits == 24 ? "[] = {\n" : "// begin bitmap\n";
  const size_t at = out.text.find(head);
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ(c.pixelText, out.text.substr(at + head.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PixelLines,
    testing::Values(
        LineCase{"twenty", 8, 20, 1,
                 "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,\n0};\n"},
        LineCase{"twentyOne", 8, 21, 1,
                 "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,\n21,0};\n"},
        LineCase{"rowsRunOnTopRowFirst", 8, 3, 7,
                 "19,20,21,16,17,18,13,14,15,10,11,12,7,8,9,4,5,6,1,2,\n3,0};\n"},
        LineCase{"pixelSplitOverLines", 24, 7, 1,
                 "1,1,1,2,2,2,3,3,3,4,4,4,5,5,5,6,6,6,7,7,\n7,0};\n"},
        LineCase{"noRows", 8, 4, 0, "0};\n"},
        LineCase{"widthZero", 8, 0, 5, "0};\n"},
        LineCase{"widthZero24", 24, 0, 5, "0};\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct CutCase {
  const char *name;
  BmpLayout layout;
  long keep;            // bytes kept from the start; negative: dropped from the end
  const char *textEnd;  // how the text ends
  Stage stage;          // where the input ended
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class ShortFiles : public testing::TestWithParam<CutCase> {};

// A cut file fails. What was written stays: the head and palette when the
// input ended before the pixels, the whole text when it ended in them.
TEST_P(ShortFiles, FailWithWhatWasReadWritten) {
  const CutCase &c = GetParam();
  const Bytes whole = makeBmp(c.layout);
  Bytes b = whole;
  b.resize(c.keep >= 0 ? size_t(c.keep) : whole.size() - size_t(-c.keep));
  const Converted out = convert(b);
  EXPECT_EQ(0, out.result);
  EXPECT_THAT(out.text, EndsWith(c.textEnd));
  EXPECT_EQ(Outcome::Kind::Truncated, out.outcome.kind);
  EXPECT_EQ(c.stage, out.outcome.stage);
  EXPECT_EQ(b.size(), out.outcome.fileBytes);
  EXPECT_EQ(whole.size(), out.outcome.neededBytes);
}

BmpLayout with(BmpLayout s, void (*change)(BmpLayout &)) {
  change(s);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ShortFiles,
    testing::Values(
        CutCase{"afterTheInfoHeader", sample(1), 54,
                "_bits[] = {\n1,\n-1,-1,-1,-1,-1,-1,// begin bitmap\n", Stage::Palette},
        CutCase{"insideThePalette",
                with(sample(1), [](BmpLayout &s) { s.palette = {0x0A0B0C, 0x0D0E0F}; }),
                54 + 5, "{\n1,\n10,11,12,-1,-1,15,// begin bitmap\n", Stage::Palette},
        CutCase{"insideTheLongHeader", with(sample(24), [](BmpLayout &s) { s.infoSize = 64; }),
                60, "#define icon_width 5\nunsigned char icon[] = {\n", Stage::Headers},
        // Two bytes of the second pixel and the padding are missing.
        CutCase{"twentyFourBitPixels",
                with(sample(24), [](BmpLayout &s) {
                  s.width = 2;
                  s.height = 1;
                  s.rows = {{0x030201, 0x060504}};
                }),
                -4, "[] = {\n3,2,1,255,255,4,0};\n", Stage::PixelRows},
        // Only the first pixel is there; what the decoder did not reach is 0.
        CutCase{"pixelsNotReachedAreZero",
                with(sample(8, 2, 2), [](BmpLayout &s) {
                  s.palette = {0};
                  s.clrUsed = 1;
                  s.rows = {{5, 6}, {7, 8}};
                }),
                -7, "// begin bitmap\n0,0,5,255,0};\n", Stage::PixelRows}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase {
  const char *name;
  BmpLayout layout;
  Field field;
  int64_t found;
  size_t cutAt = 0;  // keep only this many bytes, when not 0: the input ends
                     // in the headers instead
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, LeavesTheOutputEmpty) {
  const RefusedCase &c = GetParam();
  Bytes b = makeBmp(c.layout);
  if (c.cutAt != 0) b.resize(c.cutAt);
  const Converted out = convert(b);
  EXPECT_EQ(0, out.result);
  EXPECT_EQ("", out.text);
  if (c.cutAt != 0) {
    EXPECT_EQ(Outcome::Kind::Truncated, out.outcome.kind);
    EXPECT_EQ(Stage::Headers, out.outcome.stage);
    EXPECT_EQ(c.cutAt, out.outcome.fileBytes);
  } else {
    EXPECT_EQ(Outcome::Kind::Refused, out.outcome.kind);
    EXPECT_EQ(c.field, out.outcome.field);
    EXPECT_EQ(c.found, out.outcome.found);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Refused,
    testing::Values(
        RefusedCase{"signatureMB", with(sample(8), [](BmpLayout &s) { s.signature = "MB"; }), Field::Signature, 0x424D},
        RefusedCase{"bits16", with(sample(8), [](BmpLayout &s) { s.bits = 16; }), Field::BitCount, 16},
        RefusedCase{"bits32", with(sample(24), [](BmpLayout &s) { s.bits = 32; }), Field::BitCount, 32},
        RefusedCase{"bits0", with(sample(8), [](BmpLayout &s) { s.bits = 0; }), Field::BitCount, 0},
        RefusedCase{"planes0", with(sample(8), [](BmpLayout &s) { s.planes = 0; }), Field::Planes, 0},
        RefusedCase{"planes2", with(sample(8), [](BmpLayout &s) { s.planes = 2; }), Field::Planes, 2},
        RefusedCase{"compression1", with(sample(8), [](BmpLayout &s) { s.compression = 1; }), Field::Compression, 1},
        RefusedCase{"compression2", with(sample(4), [](BmpLayout &s) { s.compression = 2; }), Field::Compression, 2},
        RefusedCase{"compression3", with(sample(24), [](BmpLayout &s) { s.compression = 3; }), Field::Compression, 3},
        RefusedCase{"infoSize12", with(sample(8), [](BmpLayout &s) { s.infoSize = 12; }), Field::InfoSize, 12},
        RefusedCase{"infoSize108", with(sample(8), [](BmpLayout &s) { s.infoSize = 108; }), Field::InfoSize, 108},
        RefusedCase{"infoSize124", with(sample(24), [](BmpLayout &s) { s.infoSize = 124; }), Field::InfoSize, 124},
        RefusedCase{"empty", sample(8), Field::Signature, 0, 1},
        RefusedCase{"cutInFileHeader", sample(8), Field::Signature, 0, 10},
        RefusedCase{"cutInInfoHeader", sample(8), Field::Signature, 0, 30},
        RefusedCase{"cutAtLastHeaderByte", sample(24), Field::Signature, 0, 53},
        RefusedCase{"widthNegative", with(sample(8), [](BmpLayout &s) { s.width = -1; }), Field::Width, -1},
        RefusedCase{"heightMinimum", with(sample(8), [](BmpLayout &s) { s.height = INT32_MIN; }), Field::Height, INT32_MIN},
        RefusedCase{"buffer2pow31", with(sample(8), [](BmpLayout &s) { s.width = 65536; s.height = 32768; }), Field::PixelBytes, int64_t{1} << 31},
        RefusedCase{"bufferWrapsToZero", with(sample(8), [](BmpLayout &s) { s.width = 65536; s.height = 65536; }), Field::PixelBytes, int64_t{1} << 32},
        RefusedCase{"bufferWrapsTopDown", with(sample(1), [](BmpLayout &s) { s.width = 65536; s.height = -65536; }), Field::PixelBytes, int64_t{1} << 32},
        RefusedCase{"buffer24Over2pow31", with(sample(24), [](BmpLayout &s) { s.width = 32768; s.height = 21846; }), Field::PixelBytes, int64_t{32768} * 21846 * 3},
        RefusedCase{"paletteOver65536", with(sample(8), [](BmpLayout &s) { s.clrUsed = 65537; }), Field::PaletteCount, 65537},
        RefusedCase{"paletteHuge", with(sample(4), [](BmpLayout &s) { s.clrUsed = 305402420; }), Field::PaletteCount, 305402420}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Refused, TwentyFourBitsIgnorePaletteCount) {
  BmpLayout s = sample(24);
  s.clrUsed = 305402420;
  EXPECT_EQ(1, convert(makeBmp(s)).result);
}

// A top-down bitmap converts to the same text as the bottom-up one.
TEST(TopDown, GivesTheSameOutputAsBottomUp) {
  for (int bits : {1, 4, 8, 24}) {
    const BmpLayout s = sample(bits, 37, 4);
    const Converted up = convert(makeBmp(s));
    const Converted down = convert(makeBmp(flipped(s)));
    EXPECT_EQ(1, up.result);
    EXPECT_EQ(1, down.result);
    EXPECT_THAT(down.text, HasSubstr("#define icon_height 4\n"));
    EXPECT_EQ(up.text, down.text) << bits << " bits";
  }
}

TEST(IconName, PrefixesEveryIdentifier) {
  EXPECT_THAT(convert(makeBmp(sample(8)), "tb_open").text,
              StartsWith("//qel8\n#define tb_open_height 3\n#define tb_open_width 5\n"
                         "unsigned char tb_open_bits[] = {\n255,\n"));
  EXPECT_THAT(convert(makeBmp(sample(24)), "tb_open").text,
              StartsWith("//qel24\n#define tb_open_height 3\n#define tb_open_width 5\n"
                         "unsigned char tb_open[] = {\n"));
  EXPECT_THAT(convert(makeBmp(sample(8)), "").text,
              StartsWith("//qel8\n#define _height 3\n#define _width 5\n"
                         "unsigned char _bits[] = {\n"));
}

struct ReasonCase {
  const char *name;
  Bytes input;
  const char *reason;
};

void PrintTo(const ReasonCase &c, std::ostream *os) { *os << c.name; }

Bytes cut(Bytes b, long drop) {
  b.resize(b.size() - size_t(drop));
  return b;
}

Bytes firstBytes(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

class Reasons : public testing::TestWithParam<ReasonCase> {};

// What a person is told: what was found, what is read, and the fix.
TEST_P(Reasons, SayWhatWasFoundAndWhatIsRead) {
  const ReasonCase &c = GetParam();
  EXPECT_EQ(c.reason, describe(convert(c.input).outcome));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Reasons,
    testing::Values(
        ReasonCase{"converted", makeBmp(sample(8)), ""},
        ReasonCase{"png", fromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"),
                   "not a BMP file (it starts like a PNG file)"},
        ReasonCase{"signatureMB", makeBmp(with(sample(8), [](BmpLayout &s) { s.signature = "MB"; })),
                   "not a BMP file (it starts with the bytes 4D 42, not \"BM\")"},
        ReasonCase{"version5", makeBmp(with(sample(24), [](BmpLayout &s) { s.infoSize = 124; })),
                   "version 5 info header (124 bytes); only 40- and 64-byte headers are read: "
                   "write it with ImageMagick's BMP3: prefix"},
        ReasonCase{"odd header", makeBmp(with(sample(8), [](BmpLayout &s) { s.infoSize = 41; })),
                   "info header of 41 bytes; only 40- and 64-byte headers are read: "
                   "write it with ImageMagick's BMP3: prefix"},
        ReasonCase{"bits32", makeBmp(with(sample(24), [](BmpLayout &s) { s.bits = 32; })),
                   "32 bits per pixel; 1, 4, 8 and 24 are read"},
        ReasonCase{"planes2", makeBmp(with(sample(8), [](BmpLayout &s) { s.planes = 2; })),
                   "2 planes; only bitmaps of 1 plane are read"},
        ReasonCase{"rle8", makeBmp(with(sample(8), [](BmpLayout &s) { s.compression = 1; })),
                   "run-length compression (RLE8); only uncompressed bitmaps are read: write it "
                   "with ImageMagick's -compress none and BMP3: prefix"},
        ReasonCase{"widthNegative", makeBmp(with(sample(8), [](BmpLayout &s) { s.width = -3; })),
                   "width -3; a width cannot be negative"},
        ReasonCase{"heightMinimum",
                   makeBmp(with(sample(8), [](BmpLayout &s) { s.height = INT32_MIN; })),
                   "height -2147483648, which has no row count"},
        ReasonCase{"pixelBytes",
                   makeBmp(with(sample(24), [](BmpLayout &s) { s.width = 32768; s.height = -21846; })),
                   "32768 x 21846 pixels take 2147549184 bytes; fewer than 2^31 are read"},
        ReasonCase{"palette", makeBmp(with(sample(8), [](BmpLayout &s) { s.clrUsed = 65537; })),
                   "a palette of 65537 entries; at most 65536 are read"},
        ReasonCase{"empty", {}, "the file is empty"},
        ReasonCase{"headers", firstBytes(makeBmp(sample(8)), 30),
                   "the file ends after 30 bytes, inside its headers of 54 bytes"},
        ReasonCase{"long header",
                   firstBytes(makeBmp(with(sample(8), [](BmpLayout &s) { s.infoSize = 64; })), 70),
                   "the file ends after 70 bytes, inside its headers of 78 bytes"},
        ReasonCase{"palette cut", firstBytes(makeBmp(sample(4)), 60),
                   "the file ends 70 bytes before its last pixel row (inside its palette)"},
        ReasonCase{"gap", makeBmp(with(sample(8, 2, 1), [](BmpLayout &s) { s.offBits = 2000; })),
                   "the file ends 922 bytes before its last pixel row (before its pixel data)"},
        ReasonCase{"pixels", cut(makeBmp(sample(8)), 5),
                   "the file ends 5 bytes before its last pixel row"}),
    [](const auto &info) {
      std::string name = info.param.name;
      for (char &ch : name) if (ch == ' ') ch = '_';
      return name;
    });

// A read that fails, here on a folder, is told with the system's reason.
TEST(Reasons, ReadErrorsGiveTheSystemsReason) {
  FILE *folder = fopen(MKQEL_EXAMPLES, "rb");
#if defined(_WIN32)
  if (!folder) GTEST_SKIP() << "Windows opens no folder as a stream";
#endif
  ASSERT_NE(nullptr, folder);
  Capture capture;
  FILE *out = capture.stream();
  const Outcome o = convertBitmap(folder, out, "icon");
  EXPECT_EQ(Outcome::Kind::ReadFailed, o.kind);
  EXPECT_EQ("cannot read: Is a directory", describe(o));
  EXPECT_EQ(0, ftell(out));
  fclose(folder);
}

struct MemoryCase {
  const char *name;
  bool complete;  // the file holds every row: they are read where they lie
  bool strict;
};

void PrintTo(const MemoryCase &c, std::ostream *os) { *os << c.name; }

class OutOfMemory : public testing::TestWithParam<MemoryCase> {
 protected:
  void TearDown() override { failNewFrom = SIZE_MAX; }
};

// When the memory for the pixels cannot be had, the conversion says so and
// how much it asked for; what it wrote before stays written.
TEST_P(OutOfMemory, SaysSoAndKeepsWhatWasWritten) {
  const MemoryCase &c = GetParam();
  BmpLayout s = sample(8, 300, 200);
  Bytes bytes = makeBmp(s);
  if (!c.complete) bytes.pop_back();
  const std::string whole = convert(bytes).text;
  FILE *in = temporaryFile();
  ASSERT_NE(nullptr, in);
  fwrite(bytes.data(), 1, bytes.size(), in);
  rewind(in);
  Capture out;
  ConvertOptions options;
  options.strict = c.strict;
  failNewFrom = 50000;  // the rows take 60000 bytes
  const Outcome o = convertBitmap(in, out.stream(), "icon", options);
  failNewFrom = SIZE_MAX;
  fclose(in);
  EXPECT_EQ(Outcome::Kind::OutOfMemory, o.kind);
  EXPECT_GE(o.requested, 50000u);
  EXPECT_EQ("no memory for the " + std::to_string(o.requested) + " bytes of its pixels", describe(o));
  const std::string head = whole.substr(0, whole.find("// begin bitmap\n") + 16);
  // Under the strict rules the caller throws away what a failure wrote.
  if (!c.strict) {
    EXPECT_EQ(head, out.finish());
  }
}

INSTANTIATE_TEST_SUITE_P(Conversion, OutOfMemory,
                         testing::Values(MemoryCase{"complete", true, false}, MemoryCase{"cut", false, false},
                                         MemoryCase{"completeStrict", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The conversion keeps its buffers off the stack, so that it runs on a
// thread whose stack is small.
void convertSamples(void *failures) {
  for (int bits : {1, 4, 8, 24}) {
    if (convert(makeBmp(sample(bits, 300, 40))).result != 1) ++*static_cast<int *>(failures);
  }
}

TEST(SmallStack, ConvertsOnAThreadOf64KiB) {
  int failures = 0;
  ASSERT_TRUE(runOnSmallStack(convertSamples, &failures, 64 * 1024));
  EXPECT_EQ(0, failures);
}

}  // namespace
