#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "front/front.h"
#include "helpers.h"
#include "refusals.h"
#include "system/system.h"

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
    BmpReadOptions strict;
    strict.strict = true;
    for (const BmpLayout &v : variants) {
      for (const bool isStrict : {false, true}) {
        const Converted c = convert(makeBmp(v), "icon", isStrict ? strict : BmpReadOptions());
        EXPECT_EQ(1, c.result) << bits << " bits, offset " << v.offBits.value_or(0) << ", "
                               << c.outcome.describe();
        EXPECT_EQ(expected, c.text) << bits << " bits, offset " << v.offBits.value_or(0);
      }
    }
  }
}

// An offset past the end of the file: the skip reaches the end of input,
// which every decoder then notices, even with no row to read; a regular
// file's gap is passed over with a seek, which must notice it too.
TEST(PixelDataOffset, BeyondTheEndFailsEvenWithNoRows) {
  for (const int32_t height : {0, 1}) {
    BmpLayout s = sample(8, 2, height);
    s.palette = {0x010203};
    s.clrUsed = 1;
    s.offBits = 200000;
    const Converted c = convert(makeBmp(s));
    EXPECT_EQ(0, c.result) << height << " rows";
    EXPECT_EQ(Result::Kind::Truncated, c.outcome.kind);
    EXPECT_EQ(Stage::Gap, c.facts.stage);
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
  EXPECT_EQ(Result::Kind::Truncated, c.outcome.kind);
  EXPECT_EQ(Stage::Gap, c.facts.stage);
  EXPECT_EQ(1000u + 4u, c.facts.neededBytes);
  EXPECT_EQ(makeBmp(s).size(), c.facts.fileBytes);
}

// The file ends 38 bytes into a skip of about 2^31 bytes, and every read
// after it fails: the skip stops there.
TEST(PixelDataOffset, SkipStopsWhereTheInputEnds) {
  BmpLayout s = sample(8, 4, 1);
  s.palette = {0x010203};
  s.clrUsed = 1;
  s.offBits = INT32_MAX;
  Bytes bytes = makeBmp(s);
  bytes.resize(100);
  long failedReads = 0;
  FILE *in = failingStream(asString(bytes), &failedReads);
  if (!in) GTEST_SKIP() << "this system makes no stream whose reads fail";
  FILE *out = temporaryFile();
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(0, bmp2qel(in, out, "icon"));
  fclose(out);
  fclose(in);
  EXPECT_LT(failedReads, 10);
}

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

// Read from a regular file or forward through a stream, the conversion
// leaves the stream directly behind the last row.
TEST(Reading, StopsBehindThePixelData) {
  for (int bits : {1, 4, 8, 24}) {
    const Bytes exact = makeBmp(sample(bits));
    Bytes longer = exact;
    longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    const Converted c = convert(longer);
    EXPECT_EQ(1, c.result);
    EXPECT_EQ(convert(exact).text, c.text);
    EXPECT_EQ(static_cast<long>(exact.size()), c.inputPos) << bits << " bits";
    MemInput memory(longer);
    Capture out;
    EXPECT_TRUE(convertBitmap(memory.get(), out.stream(), "icon").ok());
    EXPECT_EQ(static_cast<long>(exact.size()), memory.pos()) << bits << " bits, from memory";
  }
}

// The pixel values a text lists, after its head and palette.
std::vector<unsigned> pixelValuesOf(const std::string &text, bool direct) {
  const std::string head = direct ? "[] = {\n" : "// begin bitmap\n";
  std::vector<unsigned> values;
  const char *p = text.c_str() + text.find(head) + head.size();
  for (char *end = nullptr;; p = end + 1) {
    values.push_back(static_cast<unsigned>(std::strtoul(p, &end, 10)));
    if (*end != ',') break;
  }
  values.pop_back();  // the closing 0
  return values;
}

// The values the stored rows of `s` hold, top row first, decoded here.
std::vector<unsigned> storedValuesOf(const BmpLayout &s) {
  const uint64_t stride = (uint64_t(s.width) * s.bits + 31) / 32 * 4;
  std::vector<unsigned> values;
  for (int32_t y = s.height - 1; y >= 0; --y) {
    const uint8_t *row = s.storedRows.data() + uint64_t(y) * stride;
    for (uint64_t x = 0; x < uint64_t(s.width); ++x) {
      if (s.bits == 24) {
        values.insert(values.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      } else {
        const uint64_t bit = x * s.bits;
        values.push_back(row[bit / 8] >> (8 - s.bits - bit % 8) & ((1u << s.bits) - 1));
      }
    }
  }
  return values;
}

// Rows larger than the 1 MiB a regular file is read in come in pieces,
// every piece from its own place, at each depth.
TEST(Reading, RowsLargerThanAChunk) {
  for (const auto &[bits, width] : {std::pair{8, (1 << 20) + 52}, std::pair{24, 350007},
                                    std::pair{4, (1 << 21) + 9}, std::pair{1, (1 << 23) + 17}}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    const BmpLayout s = randomRows(bits, width, 2, static_cast<uint32_t>(bits));
    const Converted c = convert(makeBmp(s));
    EXPECT_EQ(1, c.result);
    EXPECT_TRUE(storedValuesOf(s) == pixelValuesOf(c.text, bits == 24));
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
  EXPECT_EQ(Result::Kind::Truncated, out.outcome.kind);
  EXPECT_EQ(c.stage, out.facts.stage);
  EXPECT_EQ(b.size(), out.facts.fileBytes);
  EXPECT_EQ(whole.size(), out.facts.neededBytes);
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

class Refusals : public testing::TestWithParam<Refusal> {};

// Under the strict rules: the outcome, the reason, and no end to what was
// given, so that qeltool writes nothing (and the front leaves nothing in
// its destination). mkqel's own conversion refuses a bad header too, with
// the same reason and an empty output, cuts a short file short and
// converts the rest.
TEST_P(Refusals, SayWhatWasFoundAndWriteNothing) {
  const Refusal &c = GetParam();
  BmpReadOptions strict;
  strict.strict = true;
  const Converted out = convert(c.input, "icon", strict);
  EXPECT_EQ(0, out.result);
  EXPECT_THAT(out.text, testing::Not(EndsWith("0};\n")));
  if (c.input.size() >= 2 && c.input[0] == 'B' && c.input[1] == 'M') {
    ByteSource in(c.input.data(), c.input.size());
    MemoryDestination text;
    ConvertOptions options;
    options.name = "icon";
    const Result front = convert(in, options, text);
    EXPECT_EQ(c.kind, front.kind);
    EXPECT_EQ(c.reason, front.describe());
    EXPECT_EQ("", text.bytes());
  }
  EXPECT_EQ(c.kind, out.outcome.kind);
  if (c.kind == Result::Kind::Refused) {
    EXPECT_EQ(c.field, out.facts.field);
    EXPECT_EQ(c.found, out.facts.found);
  }
  EXPECT_EQ(c.reason, out.outcome.describe());

  const Converted lenient = convert(c.input);
  EXPECT_EQ(c.lenient == Refusal::Converts, lenient.result == 1);
  if (c.lenient == Refusal::RefusesToo) {
    EXPECT_EQ("", lenient.text);
    EXPECT_EQ(c.kind, lenient.outcome.kind);
    EXPECT_EQ(c.reason, lenient.outcome.describe());
  } else if (c.lenient == Refusal::CutsShort) {
    EXPECT_EQ(Result::Kind::Truncated, lenient.outcome.kind);
    EXPECT_NE("", lenient.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, Refusals, testing::ValuesIn(refusals()),
                         [](const auto &info) { return std::string(info.param.name); });

// The strict rules take palettes of 1 and of 256 entries, and an index
// just below the palette count.
TEST(StrictRules, AcceptTheirBounds) {
  BmpReadOptions strict;
  strict.strict = true;
  for (const auto &[count, pixel] : {std::pair{1, 0u}, std::pair{256, 255u}, std::pair{2, 1u}}) {
    BmpLayout s = indexedSquare(count, pixel);
    s.rows = {{0, 0}, {pixel, 0}};
    const Converted c = convert(makeBmp(s), "icon", strict);
    EXPECT_EQ(1, c.result) << count << " entries: " << c.outcome.describe();
  }
}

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

// A read that fails, here on a folder, is told with the system's reason.
TEST(Reasons, ReadErrorsGiveTheSystemsReason) {
  if (!opensFolders()) GTEST_SKIP() << "this system opens no folder as a stream";
  FILE *folder = fopen(MKQEL_EXAMPLES, "rb");
  ASSERT_NE(nullptr, folder);
  Capture capture;
  FILE *out = capture.stream();
  const Result o = convertBitmap(folder, out, "icon");
  EXPECT_EQ(Result::Kind::ReadFailed, o.kind);
  EXPECT_EQ("cannot read: Is a directory", o.describe());
  EXPECT_EQ(0, ftell(out));
  fclose(folder);
}

// A large text goes past the stream to the file: a write that fails there
// is kept in the outcome, as the stream keeps one of its own.
TEST(Writing, AFailedWriteIsKept) {
  const std::string dir = makeScratchFolder("mkqel-full");
  const std::string full = makeDevice(dir, Device::Full);
  if (full.empty()) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no device that is always full can be made here (it needs root)";
  }
  const Bytes bitmap = makeBmp(filled(8, 1024, 1024, 200, 1));
  SourceStream in(Source::File, bitmap.data(), bitmap.size());
  FILE *out = fopen(full.c_str(), "w");
  ASSERT_NE(nullptr, out);
  Result written;
  convertBitmap(in.get(), out, "big", BmpReadOptions(), &written);
  if (canWriteThrough(out)) {
    EXPECT_EQ(Result::Kind::WriteFailed, written.kind);
    EXPECT_EQ(ENOSPC, written.error);
  } else {
    EXPECT_NE(0, ferror(out));
  }
  fclose(out);
  std::filesystem::remove_all(dir);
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
  BmpReadOptions options;
  options.strict = c.strict;
  failNewFrom = 50000;  // the rows take 60000 bytes
  const Result o = convertBitmap(in, out.stream(), "icon", options);
  failNewFrom = SIZE_MAX;
  fclose(in);
  EXPECT_EQ(Result::Kind::OutOfMemory, o.kind);
  EXPECT_GE(o.bytes, 50000u);
  EXPECT_EQ("out of memory (" + std::to_string(o.bytes) + " bytes)", o.describe());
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
  if (!startsThreads()) GTEST_SKIP() << "no thread starts under this emulator here";
  int failures = 0;
  ASSERT_TRUE(runOnSmallStack(convertSamples, &failures, 64 * 1024));
  EXPECT_EQ(0, failures);
}

}  // namespace
