// The way back: an icon source file read again, and the bitmap made from
// it converting to the same text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bmp/writer.h"
#include "helpers.h"
#include "process.h"
#include "scratch.h"
#include "qel/reader.h"

namespace {

// Every value of the text again, through a bitmap made from it.
void expectRoundTrip(const Bytes &bitmap, const std::string &what) {
  SCOPED_TRACE(what);
  const Converted first = convert(bitmap, "icon");
  ASSERT_EQ(1, first.result) << first.outcome.describe();
  QelIcon icon;
  const Result error = readIconText(first.text, &icon);
  ASSERT_TRUE(error.ok())
      << error.line << ": " << error.what;
  const Converted again = convert(bmpOf(icon.image), "icon");
  EXPECT_EQ(1, again.result) << again.outcome.describe();
  EXPECT_EQ(first.text, again.text);
}

// Every depth, odd widths, both row orders, no rows and no columns.
TEST(RoundTrip, GeneratedBitmapsGiveTheirTextAgain) {
  unsigned seed = 1;
  for (int bits : {1, 4, 8, 24}) {
    for (int32_t width : {0, 1, 3, 7, 13, 31, 33, 65, 100}) {
      for (int32_t height : {0, 1, 2, -3, 5}) {
        const uint32_t top = bits == 24 ? 0 : (1u << bits) - 1;
        expectRoundTrip(makeBmp(randomBitmap(bits, width, height, seed++, 0, top)),
                        std::to_string(bits) + " bits, " + std::to_string(width) + " x " +
                            std::to_string(height));
      }
    }
  }
}

// No columns and two billion rows: nothing to write, and at once.
TEST(RoundTrip, NoColumnsAndTwoBillionRows) {
  for (int bits : {1, 24}) {
    BmpLayout s = randomBitmap(bits, 0, 0, 5, 0, 1);
    s.height = INT32_MAX;
    expectRoundTrip(makeBmp(s), std::to_string(bits) + " bits");
  }
}

// Palette counts the depth does not allow, none at all, and indices
// beyond the palette: the conversion writes them, so the way back keeps them.
TEST(RoundTrip, PaletteCountsAndIndicesAsWritten) {
  struct Case {
    int bits;
    int32_t clrUsed;
    uint32_t maxIndex;
  };
  const Case cases[] = {{8, 1, 0},       {8, 2, 1},     {1, 3, 1},  {8, 300, 255},
                        {4, 16, 15},     {8, 16, 200},  {1, 1, 1},  {8, 65536, 255},
                        {8, -1, 255},    {4, -5, 15},   {8, INT32_MIN, 7}};
  unsigned seed = 100;
  for (const Case &c : cases) {
    BmpLayout s = randomBitmap(c.bits, 9, 4, seed++, c.clrUsed, c.maxIndex);
    if (c.clrUsed < 0) s.palette.clear();
    expectRoundTrip(makeBmp(s), std::to_string(c.bits) + " bits, biClrUsed " +
                                    std::to_string(c.clrUsed));
  }
}

// The bitmap an icon source makes is at the fewest bits that hold its
// largest index and its palette: 1 for 2 entries, 4 up to 16, then 8, so
// that other programs read it. A palette of more than 256 entries, or
// none, keeps its count, and the largest index alone decides; 24 bits for
// direct colour.
TEST(RoundTrip, BitmapsTakeTheFewestBits) {
  struct Case {
    int bits;
    int32_t clrUsed;
    uint32_t largest;
    int expected;
  };
  const Case cases[] = {{8, 2, 0, 1},    {8, 2, 1, 1},    {8, 3, 1, 4},    {8, 16, 2, 4},   {8, 16, 15, 4},
                        {8, 17, 3, 8},   {8, 32, 16, 8},  {4, 16, 15, 4},  {8, 256, 3, 8},  {1, 2, 1, 1},
                        {8, 300, 1, 1},  {8, 300, 200, 8}, {8, -1, 1, 1},  {8, -1, 9, 4},   {24, 0, 0, 24}};
  for (const Case &c : cases) {
    BmpLayout s = randomBitmap(c.bits, 5, 2, c.largest, c.clrUsed, 0);
    if (c.bits != 24) s.rows[1][3] = c.largest;
    if (c.clrUsed < 0) s.palette.clear();
    const Converted converted = convert(makeBmp(s));
    QelIcon icon;
    const Result error = readIconText(converted.text, &icon);
    ASSERT_TRUE(error.ok()) << error.what;
    const Bytes bitmap = bmpOf(icon.image);
    ASSERT_GT(bitmap.size(), 30u);
    EXPECT_EQ(c.expected, bitmap[28] | bitmap[29] << 8)
        << c.clrUsed << " entries, largest index " << c.largest;
    // And it converts back to the same text.
    EXPECT_EQ(converted.text, convert(bitmap).text);
  }
}

// A destination that takes bytes only in order, as a pipe does.
class InOrder : public Destination {
 public:
  Result write(const void *data, size_t size) override {
    bytes.append(static_cast<const char *>(data), size);
    return Result::done();
  }
  int64_t position() const override { return -1; }
  bool placeable() const override { return false; }
  Result writeAt(uint64_t, const void *, size_t) override { return Result::writeFailed(ESPIPE); }
  Result readAt(uint64_t, void *, size_t) override { return Result::readFailed(ESPIPE); }
  std::string bytes;
};

// A bitmap written a chunk of rows at a time, where each goes, holds the
// bytes of the one held whole and written in order; so does one whose
// index turns out beyond what the palette's depth holds (the rows already
// written are read back), and one with no palette of 1 to 256 (held whole
// from the start).
TEST(RoundTrip, RowsWhereTheyGoGiveTheBytesOfTheWholeBitmap) {
  struct Case {
    int bits;
    int32_t width, height, clrUsed;
    uint32_t maxIndex;
  };
  const Case cases[] = {{8, 37, 300, 0, 255}, {24, 701, 5, 0, 0},   {4, 5, 1000, 0, 15},  {1, 33, 40000, 0, 1},
                        {8, 2, 3, 16, 15},    {8, 9, 4, 2, 7},      {8, 9, 4, -1, 3},     {8, 9, 4, 300, 255},
                        {8, 0, 5, 0, 255},    {24, 4, 0, 0, 0},     {8, 300000, 2, 0, 255}, {8, 700, 4000, 2, 9}};
  std::vector<BmpLayout> layouts;
  for (const Case &c : cases) {
    layouts.push_back(randomBitmap(c.bits, c.width, c.height, 77, c.clrUsed, c.maxIndex));
    if (c.clrUsed < 0) layouts.back().palette.clear();
  }
  // Rows of indices that 1 bit holds, written where they go, until the
  // bottom row's 5: they are read back in their order.
  BmpLayout late = sample(8, 9, 4);
  late.palette = {0x000000, 0xFFFFFF};
  late.clrUsed = 2;
  late.rows = {{1, 0, 0, 5, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 0, 0, 0, 0},
               {0, 1, 1, 1, 0, 0, 0, 0, 0}};
  layouts.push_back(late);
  for (const BmpLayout &s : layouts) {
    SCOPED_TRACE(std::to_string(s.bits) + " bits, " + std::to_string(s.width) + " x " + std::to_string(s.height));
    const Converted converted = convert(makeBmp(s));
    QelIcon icon;
    ASSERT_TRUE(readIconText(converted.text, &icon).ok());
    InOrder whole;
    BmpWriter held(whole);
    giveImage(icon.image, held);
    ASSERT_TRUE(held.finish().ok());
    FILE *out = temporaryFile();
    ASSERT_NE(nullptr, out);
    StreamDestination file(out);
    BmpWriter rows(file);
    ByteSource text(reinterpret_cast<const unsigned char *>(converted.text.data()), converted.text.size());
    ASSERT_TRUE(readQelInto(text, rows).ok());
    ASSERT_TRUE(rows.finish().ok());
    std::string written(whole.bytes.size() + 1, '\0');
    rewind(out);
    EXPECT_EQ(whole.bytes.size(), fread(&written[0], 1, written.size(), out));
    written.resize(whole.bytes.size());
    EXPECT_TRUE(whole.bytes == written);
    EXPECT_TRUE(Bytes(whole.bytes.begin(), whole.bytes.end()) == bmpOf(icon.image));
    fclose(out);
  }
}

TEST(RoundTrip, BmpsuiteFilesThatConvert) {
  size_t converted = 0;
  for (const char *folder : {"g", "q", "b"}) {
    for (const auto &e : std::filesystem::directory_iterator(
             std::string(MKQEL_TEST_DATA) + "/bmpsuite/" + folder)) {
      const Bytes bitmap = asBytes(readFile(e.path().string()));
      if (convert(bitmap).result != 1) continue;
      expectRoundTrip(bitmap, e.path().filename().string());
      ++converted;
    }
  }
  EXPECT_GE(converted, 20u);
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The text with other line ends, other white space and comments reads as
// the same icon.
TEST(ReadIcon, TakesReflowedText) {
  const Converted c = convert(makeBmp(randomBitmap(4, 23, 3, 7, 0, 15)), "icon");
  ASSERT_EQ(1, c.result);
  QelIcon plain;
  ASSERT_TRUE(readIconText(c.text, &plain).ok());
  // What a C compiler reads as the same: other line ends, a byte-order
  // mark, line splices within a directive, a name and a number (and one
  // of a backslash and a lone CR), comments a splice carries on or that
  // hold a '*', and no first line.
  const std::string variants[] = {
      replaced(c.text, "\n", "\r\n"),
      replaced(c.text, "\n", "\r"),
      replaced(replaced(c.text, ",", " , "), "{", "{ /* palette\n and pixels */\n\t"),
      "/* made by hand */\n" + replaced(c.text, "\n", "\n\n  // a comment\n"),
      replaced(c.text, "0};", "0,};"),
      "\xEF\xBB\xBF" + c.text,
      replaced(c.text, "#define icon_height", "#define \\\nicon_height"),
      replaced(c.text, "#define icon_width 23", "#define icon_width 2\\\r\n3"),
      replaced(c.text, "#define icon_height", "#define icon_he\\\night"),
      replaced(replaced(c.text, "#define icon_height", "#define \\\nicon_height"), "\n", "\r"),
      "/* 2 * 3 */\n" + c.text,
      replaced(c.text, "//qel8\n", "// a comment \\\n carried on\n"),
      c.text.substr(c.text.find('\n') + 1),
      replaced(c.text, "#define icon_height 3", "# define /* a comment */ icon_height 3 // and one more")};
  for (const std::string &text : variants) {
    QelIcon icon;
    const Result error = readIconText(text, &icon);
    ASSERT_TRUE(error.ok()) << error.line << ": " << error.what << "\n" << text.substr(0, 300);
    EXPECT_EQ(plain.image.pixels, icon.image.pixels);
    EXPECT_EQ(plain.image.info.palette, icon.image.info.palette);
    EXPECT_EQ(bmpOf(plain.image), bmpOf(icon.image));
  }
}

// What one reading gives: the icon, or the line and the reason.
std::string reading(const QelIcon &icon, const Result &error) {
  if (!error.ok()) return std::to_string(error.line) + ": " + error.describe();
  std::string palette;
  for (const PaletteEntry &e : icon.image.info.palette) {
    palette += std::to_string(e.red) + " " + std::to_string(e.green) + " " + std::to_string(e.blue) + " ";
  }
  return icon.name + " " + std::to_string(icon.image.info.width) + "x" +
         std::to_string(icon.image.info.height) + " " + palette + "|" +
         std::string(icon.image.pixels.begin(), icon.image.pixels.end());
}

// The readers: each kernel set's block reader, and none at all, which
// reads every value one at a time like any other token: the reference
// that the block readers are held to.
struct Reader {
  const char *name;
  const Kernels *blocks;
};

std::vector<Reader> readers() {
  std::vector<Reader> all{{"no block reader", nullptr}};
  for (const auto &[name, set] : {std::pair{"portable", KernelSet::Portable},
                                  std::pair{"SSSE3", KernelSet::Ssse3}, std::pair{"AVX2", KernelSet::Avx2}}) {
    if (const Kernels *k = kernelSet(set)) all.push_back({name, k});
  }
  return all;
}

std::string readingOf(const std::string &text, const Kernels *blocks) {
  QelIcon icon;
  const Result error = readIconText(text, &icon, blocks);
  return reading(icon, error);
}

// The same through a file, read a window at a time.
std::string readingOfFile(const std::string &text) {
  FILE *file = temporaryFile();
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  QelIcon icon;
  ByteSource in(file);
  const Result error = readQel(in, &icon);
  fclose(file);
  return reading(icon, error);
}

// Every reader of a text, and the file reader, must give what the
// reference gives.
void expectSameReadings(const std::string &text) {
  const std::string reference = readingOf(text, nullptr);
  for (const Reader &r : readers()) {
    EXPECT_EQ(reference, readingOf(text, r.blocks)) << r.name << ": " << text.substr(0, 200);
  }
  EXPECT_EQ(reference, readingOfFile(text)) << text.substr(0, 200);
}

// Texts of every depth, their CRLF and reflowed forms, and each with bytes
// changed at random places into what the readers look for; long enough
// for many blocks.
TEST(ValueReaders, AgreeOnEveryText) {
  std::mt19937 rng(12);
  const char changes[] = "0123456789,\n\r }/*90";
  size_t texts = 0;
  for (int bits : {1, 4, 8, 24}) {
    for (int32_t width : {1, 20, 37, 160}) {
      const Converted c = convert(makeBmp(randomBitmap(bits, width, 9, rng(), 0, bits == 24 ? 0 : (1u << bits) - 1)), "icon");
      ASSERT_EQ(1, c.result);
      std::vector<std::string> variants{c.text, replaced(c.text, "\n", "\r\n"),
                                        replaced(c.text, ",", ", ")};
      for (int k = 0; k < 60; ++k) {
        std::string changed = c.text;
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
          changed[rng() % changed.size()] = changes[rng() % (sizeof changes - 1)];
        }
        variants.push_back(changed);
      }
      for (const std::string &text : variants) {
        expectSameReadings(text);
        ++texts;
      }
    }
  }
  EXPECT_GT(texts, 900u);
}

// A leading zero anywhere in a long run of values, which C reads as octal,
// is refused by every reader at its line; at each place in a block.
TEST(ValueReaders, RefuseALeadingZeroWhereverItFalls) {
  const Converted c = convert(makeBmp(randomBitmap(8, 40, 12, 31, 0, 255)), "icon");
  ASSERT_EQ(1, c.result);
  const size_t start = c.text.find("// begin bitmap\n") + 16;
  size_t refused = 0;
  for (size_t at = start; at < start + 400; ++at) {
    // A value's first digit: after a comma or a line end.
    if ((c.text[at - 1] != ',' && c.text[at - 1] != '\n') || c.text[at] == '\n') continue;
    for (const char *zero : {"0", "00"}) {
      std::string text = c.text;
      text.insert(at, zero);
      expectSameReadings(text);
      const std::string r = readingOf(text, nullptr);
      EXPECT_NE(std::string::npos, r.find("leading 0")) << r;
      ++refused;
    }
  }
  EXPECT_GT(refused, 100u);
}

// A text larger than the file reader's window, with a comment across the
// window's edge, reads as it does from memory.
TEST(ValueReaders, FileWindowsGiveTheTextFromMemory) {
  const Converted c = convert(makeBmp(randomBitmap(8, 1200, 700, 3, 0, 255)), "big");
  ASSERT_EQ(1, c.result);
  ASSERT_GT(c.text.size(), size_t{2} << 20);
  std::string text = c.text;
  text.insert(size_t{1} << 20, "/* a comment\n across the window */ ");
  EXPECT_EQ(readingOf(text, nullptr), readingOfFile(text));
  text.insert((size_t{1} << 20) + 7, "\r\n999,");
  EXPECT_EQ(readingOf(text, nullptr), readingOfFile(text));
}

struct MalformedCase {
  const char *name;
  std::string text;
  size_t line;
  const char *what;
};

void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, NamesTheLineAndWhatIsWrong) {
  const MalformedCase &c = GetParam();
  QelIcon icon;
  const Result error = readIconText(c.text, &icon);
  EXPECT_EQ(Result::Kind::Refused, error.kind);
  EXPECT_EQ(c.line, error.line);
  EXPECT_EQ(c.what, error.what);
}

const std::string kHead = "//qel8\n#define a_height 1\n#define a_width 2\n";
const std::string kArray = "unsigned char a_bits[] = {\n";

// `text` with each LF made `end`.
std::string withLineEnds(const std::string &text, const std::string &end) {
  std::string out;
  for (const char c : text) out += c == '\n' ? end : std::string(1, c);
  return out;
}

const std::string kTooFew = kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,0};\n";
const char *const kTooFewWhat = "the array holds 6 values; the #defines and the first value call for 7";

INSTANTIATE_TEST_SUITE_P(
    Texts, Malformed,
    testing::Values(
        MalformedCase{"empty", "", 1, "expected '#', found the end of the text"},
        MalformedCase{"notC", "hello\n", 1, "expected '#', found \"hello\""},
        MalformedCase{"oneDefine", "//qel8\n#define a_height 1\nunsigned char a_bits[] = {\n", 3,
                      "expected '#', found \"unsigned char a_\""},
        MalformedCase{"otherPrefix", "#define a_height 1\n#define b_width 2\n" + kArray + "0,\n1,2,0};\n",
                      2, "#define b_width does not match #define a_height"},
        MalformedCase{"notASize", "#define a_height 1\n#define a_depth 2\n", 2,
                      "expected #define NAME_height and #define NAME_width, found a_height and a_depth"},
        MalformedCase{"negativeWidth", "#define a_height 1\n#define a_width -2\n", 2,
                      "a size of -2 x 1; widths and heights are 0 to 2147483647"},
        MalformedCase{"otherArray", kHead + "unsigned char b[] = {\n0,0};\n", 4,
                      "the array b is not a or a_bits"},
        MalformedCase{"failedConversion",
                      kHead + kArray + "1,\n-1,-1,-1,-1,-1,-1,// begin bitmap\n", 6,
                      "value -1 is no colour or pixel value (0 to 255): the text of a failed "
                      "conversion"},
        MalformedCase{"overByte", kHead + kArray + "0,\n1,2,3,// begin bitmap\n0,256,0};\n", 7,
                      "value 256 is no colour or pixel value (0 to 255): the text of a failed "
                      "conversion"},
        MalformedCase{"tooFew", kTooFew, 7, kTooFewWhat},
        // Lines are counted as a compiler counts them, whatever ends them.
        MalformedCase{"tooFewCrlf", withLineEnds(kTooFew, "\r\n"), 7, kTooFewWhat},
        MalformedCase{"tooFewCr", withLineEnds(kTooFew, "\r"), 7, kTooFewWhat},
        MalformedCase{"tooFewSpliced", kHead + kArray + "0, \\\r\n1,2,3,// begin bitmap\n7,0};\n", 7,
                      kTooFewWhat},
        MalformedCase{"tooMany", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,8,9,0};\n", 7,
                      "the array holds more values than the #defines and the first value call "
                      "for (7)"},
        MalformedCase{"noClosingZero", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,8,5};\n", 7,
                      "the array ends with 5, not with 0"},
        MalformedCase{"noSemicolon", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,8,0}\n", 8,
                      "expected ';', found the end of the text"},
        MalformedCase{"textAfter", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,8,0};\nint x;\n", 8,
                      "text after the array: \"int x;\""},
        MalformedCase{"openComment", kHead + kArray + "0, /* never closed\n1,2,3,\n", 5,
                      "a comment that does not end"},
        MalformedCase{"paletteOfNone", kHead + kArray + "-1,\n7,8,0};\n", 5,
                      "a first value of -1 gives a palette of 0 entries; a converted bitmap has 1 "
                      "to 65536, or none"},
        MalformedCase{"octal", kHead + kArray + "0,\n1,2,03,// begin bitmap\n7,8,0};\n", 6,
                      "a number with a leading 0, which C reads as octal: \"03,// begin bitm\""},
        MalformedCase{"hugeSizeSmallFile",
                      "#define a_height 46340\n#define a_width 46340\n" + kArray + "0,\n", 4,
                      "the #defines and the first value call for 2147395605 values, more than "
                      "the 1 bytes left can hold"},
        // What a C compiler refuses.
        MalformedCase{"twoDefinesOnALine", "#define a_height 1 #define a_width 2\n" + kArray + "0,\n1,2,3,0,0,0};\n", 1,
                      "text after the #define on its line: \"#define a_width \""},
        MalformedCase{"arrayOnTheDefineLine", "#define a_height 1\n#define a_width 2 " + kArray + "0,\n", 2,
                      "text after the #define on its line: \"unsigned char a_\""},
        MalformedCase{"defineOverTwoLines", "#define\na_height 1\n", 1,
                      "expected a name, found the end of the line"},
        MalformedCase{"defineWithoutValue", "#define a_height\n1\n", 1,
                      "expected a number, found the end of the line"},
        MalformedCase{"nul", "#define a_height 1\n#define a_width 2\n" + std::string(1, '\0') + kArray, 3,
                      "a NUL byte, which no icon source holds"},
        MalformedCase{"nulInAComment", "/* a " + std::string(1, '\0') + " */\n" + kHead, 1,
                      "a NUL byte, which no icon source holds"},
        MalformedCase{"markerOfNoForm", "//qel9\n#define a_height 1\n", 1,
                      "the first line, //qel9, names no form of icon source (//qel8 or //qel24)"},
        MalformedCase{"markerOfTheDirectForm",
                      "//qel24\n#define a_height 1\n#define a_width 1\n" + kArray + "0,\n1,2,3,// begin bitmap\n0,0};\n", 1,
                      "the first line, //qel24, names the direct-colour form, but the array is the indexed one"},
        MalformedCase{"markerOfTheIndexedForm",
                      "//qel8\n#define a_height 1\n#define a_width 1\nunsigned char a[] = {\n1,2,3,0};\n", 1,
                      "the first line, //qel8, names the indexed form, but the array is the direct-colour one"},
        MalformedCase{"reservedName", "#define __a_height 1\n#define __a_width 1\n", 1,
                      "the icon name \"__a\" is reserved for the compiler and its library"},
        MalformedCase{"keywordName", "#define int_height 1\n#define int_width 1\n", 1,
                      "the icon name \"int\" is a C keyword"},
        // Trigraphs, which compilers read by their standard and flags:
        // "??" and "/" splice a line in C89 and C11 (-std=c11) but not in gnu11 or
        // C++17. Refused wherever they stand, in comments too.
        MalformedCase{"trigraphSplice", kHead + kArray + "0,\n1,2,3,// begin bitmap ?\?/\n7,8,0};\n", 6,
                      "a trigraph, ?\?/, which compilers read differently by standard and flags"},
        MalformedCase{"trigraphInABlockComment", "/* a\n ?\?= */\n" + kHead, 2,
                      "a trigraph, ?\?=, which compilers read differently by standard and flags"},
        MalformedCase{"trigraphAfterAValue", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,8?\?)0};\n", 7,
                      "a trigraph, ?\?), which compilers read differently by standard and flags"},
        MalformedCase{"trigraphBeforeADefine", "?\?=define a_height 1\n", 1,
                      "a trigraph, ?\?=, which compilers read differently by standard and flags"},
        // Control characters quoted from the text are shown escaped.
        MalformedCase{"numberRunIntoAName", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,8ab,0};\n", 7,
                      "expected a number, found \"8ab,0};\""},
        // A minus sign the text ends after lacks its number; one with a
        // line after it is quoted.
        MalformedCase{"minusAtTheEnd", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7, -", 7,
                      "expected a number, found the end of the text"},
        MalformedCase{"minusAndASpliceAtTheEnd", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,-\\\n", 7,
                      "expected a number, found the end of the text"},
        MalformedCase{"minusAtALineEnd", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,-\n8,0};\n", 7,
                      "expected a number, found \"-\""},
        MalformedCase{"quotedUpToACr", kHead + kArray + "0,\n1,2,3,// begin bitmap\n7,x\r8,0};\n", 7,
                      "expected a number, found \"x\""},
        MalformedCase{"spliceInALineComment", "// a \\\n b\nhello\n", 3, "expected '#', found \"hello\""},
        MalformedCase{"longName", "#define " + std::string(5000, 'a') + "_height 1\n", 1,
                      "a name of more than 4095 characters"},
        MalformedCase{"controlCharacters", "\x1b]0;title\x07\n", 1,
                      "expected '#', found \"\\x1b]0;title\\x07\""},
        MalformedCase{"markerWithAnEscape", "//qel8\x1b[2J\n", 1,
                      "the first line, //qel8\\x1b[2J, names no form of icon source (//qel8 or //qel24)"}),
    [](const auto &info) { return std::string(info.param.name); });

// From a pipe, whose first bytes are screened before the rest is read, a
// text reads as from a file: an icon source larger than those bytes,
// after a byte-order mark or a // comment that a splice carries on to the
// next line; and text that is none, in the reader's words, even where
// it starts too near the end of those bytes for a message to quote.
class Piped : public ScratchFolder {};

TEST_F(Piped, TextsReadAsFromAFile) {
  const Converted c = convert(makeBmp(randomBitmap(8, 200, 200, 5)), "icon");
  ASSERT_EQ(1, c.result);
  ASSERT_GT(c.text.size(), size_t{64} << 10);
  const struct {
    std::string text;
    const char *refusal;  // what the pipe's reading says; null: it unpacks
  } cases[] = {
      {c.text, nullptr},
      {"\xEF\xBB\xBF" + c.text, nullptr},
      {replaced(c.text, "//qel8\n", "// a comment \\\n carried on\n"), nullptr},
      {std::string(65530, ' ') + "hello world, and more text\n",
       "qeltool: -:1: expected '#', found \"hello world, and\"\n"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.text.substr(0, 40));
    writeFile(path("in.h"), t.text);
    RunOptions options;
    options.cwd = dir_;
    const RunResult fromFile = runQeltool({"unpack", "in.h", "file.bmp"}, options);
    options.input = t.text;
    options.pipedInput = true;
    const RunResult fromPipe = runQeltool({"unpack", "-", "pipe.bmp"}, options);
    EXPECT_EQ(t.refusal == nullptr ? "" : t.refusal, fromPipe.err);
    EXPECT_EQ(t.refusal == nullptr ? 0 : 1, fromPipe.status);
    EXPECT_EQ(replaced(fromFile.err, "in.h:", "-:"), fromPipe.err);
    if (t.refusal == nullptr) {
      EXPECT_EQ(readFile(path("file.bmp")), readFile(path("pipe.bmp")));
    }
  }
}

}  // namespace
