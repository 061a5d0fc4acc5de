// qeltool with PNG files: convert from any input into any output, the
// background option, explain, show, unpack to PNG and back, and memory
// that grows with what a file holds, not with what its header claims.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "helpers.h"
#include "memory_limit.h"
#include "png_builder.h"
#include "process.h"
#include "scratch.h"

namespace {

std::string suite(const std::string &name) {
  return readFile(std::string(MKQEL_TEST_DATA) + "/pngsuite/" + name);
}

class PngCommand : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  RunResult piped(const std::vector<std::string> &args, const std::string &input) const {
    RunOptions options;
    options.input = input;
    options.pipedInput = true;
    return qeltool(args, options);
  }
};

// 2 x 1 pixels of a palette of 2: the text, by hand.
const char *const kTwoText =
    "//qel8\n"
    "#define two_height 1\n"
    "#define two_width 2\n"
    "unsigned char two_bits[] = {\n"
    "1,\n"
    "16,32,48,64,80,96,// begin bitmap\n"
    "1,0,0};\n";

PngImage two() {
  PngImage p = pngImage(3, 8, 2, 1, {1, 0});
  p.palette = {0x102030, 0x405060};
  return p;
}

// A PNG is told by its first bytes: from a file of any name, a pipe, into
// a file or standard output, the same text.
TEST_F(PngCommand, ConvertsFromAnyInputIntoAnyOutput) {
  const std::string png = asString(makePng(two()));
  writeFile(path("two.png"), png);
  writeFile(path("two.bmp"), png);
  for (const char *in : {"two.png", "two.bmp"}) {
    RunResult r = qeltool({"convert", in, "two.qel", "two"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(nativeText(kTwoText), readFile(path("two.qel")));
  }
  RunResult r = piped({"convert", "-", "-", "two"}, png);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(nativeText(kTwoText), r.out);
}

// libpng's warnings stay its own: a text chunk with a wrong CRC, which
// libpng warns of and passes over, converts with nothing on standard error.
TEST_F(PngCommand, SaysNothingOfLibpngsWarnings) {
  PngImage p = two();
  p.chunks.push_back({"tEXt", asBytes(std::string("Title\0two", 9))});
  Bytes file = makePng(p);
  file[8 + 25 + 8 + 9 + 3] ^= 0xFF;  // the tEXt chunk's CRC, after the signature and IHDR
  writeFile(path("two.png"), asString(file));
  const RunResult r = qeltool({"convert", "two.png", "two.qel", "two"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(nativeText(kTwoText), readFile(path("two.qel")));
}

// explain names a PNG by its file name with control characters escaped,
// as every other explanation does.
TEST_F(PngCommand, ExplainShowsControlCharactersInTheNameEscaped) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows takes no control characters in file names";
#endif
  writeFile(path("a\x1b]0;owned\x07.png"), asString(makePng(two())));
  const RunResult r = qeltool({"explain", "a\x1b]0;owned\x07.png"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("a\\x1b]0;owned\\x07.png: ")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find('\x1b')) << r.out;
}

// Pixels that are not opaque refuse the file, leaving OUT as it was,
// unless --background (RRGGBB or #RRGGBB, either case) puts them on a
// colour; the option changes nothing for a BMP.
TEST_F(PngCommand, RefusesWhatIsNotOpaqueUnlessGivenABackground) {
  PngImage p = two();
  p.transparency = {255, 0};
  writeFile(path("see.png"), asString(makePng(p)));
  writeFile(path("see.qel"), "old");
  RunResult r = qeltool({"convert", "see.png", "see.qel", "two"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: see.png: 1 pixel is not opaque; pass --background RRGGBB to put it on a colour\n",
            r.err);
  EXPECT_EQ("old", readFile(path("see.qel")));
  EXPECT_EQ((std::vector<std::string>{"see.png", "see.qel"}), files());
  // Into standard output, nothing before the file is known to convert.
  r = qeltool({"convert", "see.png", "-", "two"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  // Entry 0 is opaque; entry 1, fully transparent, becomes the colour.
  const std::string onBlue =
      "//qel8\n#define two_height 1\n#define two_width 2\nunsigned char two_bits[] = {\n1,\n"
      "16,32,48,0,0,255,// begin bitmap\n1,0,0};\n";
  for (const std::vector<std::string> &option : {std::vector<std::string>{"--background", "0000FF"},
                                                 std::vector<std::string>{"--background=#0000ff"}}) {
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), option.begin(), option.end());
    args.insert(args.end(), {"see.png", "see.qel", "two"});
    r = qeltool(args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(nativeText(onBlue), readFile(path("see.qel")));
  }
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  r = qeltool({"convert", "--background", "123456", "arrow.bmp", "arrow.qel", "arrow"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(nativeText(kArrowText), readFile(path("arrow.qel")));
}

TEST_F(PngCommand, BackgroundsThatAreNoColourAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {{"convert", "--background", "12345", "a.png", "a.qel", "a"},
       "qeltool: --background takes a colour as RRGGBB or #RRGGBB, not \"12345\"\n"},
      {{"convert", "--background=#12345G", "a.png", "a.qel", "a"},
       "qeltool: --background takes a colour as RRGGBB or #RRGGBB, not \"#12345G\"\n"},
      {{"explain", "--background", "FFFFFF0", "a.png"},
       "qeltool: --background takes a colour as RRGGBB or #RRGGBB, not \"FFFFFF0\"\n"},
      {{"show", "a.png", "--background"}, "qeltool: --background takes a colour, RRGGBB\n"},
      {{"unpack", "--background", "123456", "a.qel", "a.png"},
       "qeltool: unpack has no option --background\n"},
  };
  for (const Case &c : cases) {
    const RunResult r = qeltool(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(std::string(c.err) + "Try 'qeltool --help'.\n", r.err);
  }
  EXPECT_EQ(std::vector<std::string>{}, files());
}

// A damaged file is refused through a pipe as from a file.
TEST_F(PngCommand, RefusesADamagedFileFromAPipeToo) {
  const std::string cut = asString(cutBy(makePng(two()), 12));
  writeFile(path("cut.png"), cut);
  const std::string said = ": the file is cut short: it ends before its IEND chunk\n";
  RunResult r = qeltool({"convert", "cut.png", "-", "cut"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: cut.png" + said, r.err);
  EXPECT_EQ("", r.out);
  r = piped({"convert", "-", "cut.qel", "cut"}, cut);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: -" + said, r.err);
  EXPECT_EQ(std::vector<std::string>{"cut.png"}, files());
}

struct ExplainCase {
  const char *name;
  Bytes file;
  std::vector<std::string> options;
  int status;
  std::string text;  // after the line of the file's size
};

void PrintTo(const ExplainCase &c, std::ostream *os) { *os << c.name; }

class PngExplain : public PngCommand, public testing::WithParamInterface<ExplainCase> {};

TEST_P(PngExplain, TellsWhatThePngIsAndWhatConvertSays) {
  const ExplainCase &c = GetParam();
  writeFile(path("in.png"), asString(c.file));
  std::vector<std::string> args{"explain"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("in.png");
  const RunResult r = qeltool(args);
  EXPECT_EQ(c.status, r.status) << r.err;
  EXPECT_EQ("in.png: " + std::to_string(c.file.size()) + " bytes\n" + c.text, withoutSizes(r.out));
}

const char *const kMkqelLine =
    "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";

std::vector<ExplainCase> explainCases() {
  std::vector<ExplainCase> cases;
  PngImage keyed = pngImage(0, 4, 3, 1, {1, 5, 5});
  keyed.transparency = {0, 5};
  PngImage see = two();
  see.transparency = {255, 0};
  PngImage alpha = pngImage(6, 16, 2, 1, {1, 2, 3, 65535, 1, 2, 3, 0});
  PngImage decorated = two();
  decorated.chunks = {
      {"gAMA", {0, 0, 0xB1, 0x8F}}, {"acTL", {0, 0, 0, 1, 0, 0, 0, 0}}, {"tEXt", {'a', 0, 'b'}}};
  Bytes damaged = makePng(two());
  damaged[4] = '\n';
  cases.push_back(
      {"palette",
       makePng(two()),
       {},
       0,
       std::string("header: PNG\n"
                   "size: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE)\n"
                   "transparency: every pixel is opaque\n") +
           kMkqelLine + "qeltool convert: converts it, to the indexed form with 2 palette entries\n"});
  cases.push_back(
      {"paletteSeeThrough",
       makePng(see),
       {},
       1,
       std::string("header: PNG\n"
                   "size: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE), "
                   "alphas for its first 2 entries (tRNS)\n"
                   "transparency: 1 of 2 pixels is not opaque\n") +
           kMkqelLine +
           "qeltool convert: refuses it: 1 pixel is not opaque; pass --background RRGGBB to put it on a "
           "colour\n"});
  cases.push_back(
      {"paletteOnBackground",
       makePng(see),
       {"--background", "#00ff00"},
       0,
       std::string("header: PNG\n"
                   "size: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE), "
                   "alphas for its first 2 entries (tRNS)\n"
                   "transparency: 1 of 2 pixels is not opaque\n") +
           kMkqelLine +
           "qeltool convert --background 00FF00: converts it, to the indexed form with 2 palette "
           "entries\n"});
  cases.push_back(
      {"greyKey",
       makePng(keyed),
       {},
       1,
       std::string("header: PNG\n"
                   "size: 3 x 1 pixels, not interlaced\n"
                   "pixels: colour type 0 (grey), 4 bits per sample, one grey that is transparent (tRNS)\n"
                   "transparency: 2 of 3 pixels are not opaque\n") +
           kMkqelLine +
           "qeltool convert: refuses it: 2 pixels are not opaque; pass --background RRGGBB to put them "
           "on a colour\n"});
  cases.push_back(
      {"alpha",
       makePng(alpha),
       {"--background", "000000"},
       0,
       std::string("header: PNG\n"
                   "size: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 6 (colour with alpha), 16 bits per sample, and an alpha sample "
                   "for each pixel\n"
                   "transparency: 1 of 2 pixels is not opaque\n") +
           kMkqelLine + "qeltool convert --background 000000: converts it, to the direct-colour form\n"});
  cases.push_back(
      {"chunksAndAnimation",
       makePng(decorated),
       {},
       0,
       std::string("header: PNG\n"
                   "size: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE)\n"
                   "other chunks: gAMA, tEXt (they change nothing: the samples are taken as stored)\n"
                   "animation: an animated PNG (acTL): its first frame, the IDAT image, is read\n"
                   "transparency: every pixel is opaque\n") +
           kMkqelLine + "qeltool convert: converts it, to the indexed form with 2 palette entries\n"});
  cases.push_back(
      {"damagedSignature",
       damaged,
       {},
       1,
       std::string("header: a damaged PNG signature: 89 50 4E 47 0A 0A 1A 0A, not 89 50 4E 47 0D 0A 1A "
                   "0A\n") +
           kMkqelLine +
           "qeltool convert: refuses it: its first 8 bytes are not the PNG signature (89 50 4E 47 0D 0A "
           "1A 0A): the file is damaged, perhaps by a transfer in text mode\n"});
  cases.push_back(
      {"cut",
       cutBy(makePng(two()), 12),
       {},
       1,
       std::string("header: PNG\n"
                   "size: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE)\n") +
           kMkqelLine +
           "qeltool convert: refuses it: the file is cut short: it ends before its IEND chunk\n"});
  cases.push_back(
      {"cutInItsHeader",
       fromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"),
       {},
       1,
       std::string("header: PNG, but the file ends before its IHDR chunk does\n") + kMkqelLine +
           "qeltool convert: refuses it: the file is cut short: it ends before its IEND chunk\n"});
  // PLTE before IHDR.
  const Bytes file = makePng(two());
  Bytes swapped(file.begin(), file.begin() + 8);
  swapped.insert(swapped.end(), file.begin() + 33, file.begin() + 51);
  swapped.insert(swapped.end(), file.begin() + 8, file.begin() + 33);
  swapped.insert(swapped.end(), file.begin() + 51, file.end());
  cases.push_back({"noHeaderFirst",
                   swapped,
                   {},
                   1,
                   std::string("header: PNG, its IHDR chunk after 1 other chunk (PLTE)\n"
                               "size: 2 x 1 pixels, not interlaced\n"
                               "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE)\n") +
                       kMkqelLine +
                       "qeltool convert: refuses it: it does not begin with an IHDR chunk\n"});
  // What convert passes over, explain names: an acTL before IHDR, image
  // data beyond the rows, in a chunk of its own or in the stream, bytes
  // after IEND; and a palette longer than the depth indexes, kept whole.
  const std::string twoHead = "size: 2 x 1 pixels, not interlaced\n"
                              "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE)\n";
  const std::string converts = "qeltool convert: converts it, to the indexed form with 2 palette entries\n";
  const Bytes acTL = pngChunk("acTL", {0, 0, 0, 1, 0, 0, 0, 0});
  Bytes actlFirst(file.begin(), file.begin() + 8);
  actlFirst.insert(actlFirst.end(), acTL.begin(), acTL.end());
  actlFirst.insert(actlFirst.end(), file.begin() + 8, file.end());
  cases.push_back({"animationBeforeItsHeader", actlFirst, {}, 0,
                   "header: PNG, its IHDR chunk after 1 other chunk (acTL)\n" + twoHead +
                       "animation: an animated PNG (acTL): its first frame, the IDAT image, is read\n"
                       "transparency: every pixel is opaque\n"
                       "passed over: acTL before IHDR, which comes first in a PNG\n" +
                       kMkqelLine + converts});
  Bytes extraChunk(file.begin(), file.end() - 12);
  const Bytes more = pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  extraChunk.insert(extraChunk.end(), more.begin(), more.end());
  extraChunk.insert(extraChunk.end(), file.end() - 12, file.end());
  cases.push_back({"imageDataAfterItsEnd", extraChunk, {}, 0,
                   "header: PNG\n" + twoHead +
                       "transparency: every pixel is opaque\n"
                       "passed over: IDAT chunks after the end of its image data\n" +
                       kMkqelLine + converts});
  // The same with the image data in two chunks: its end is found across
  // them.
  const Bytes whole = pngImageData(two());
  const size_t half = (whole.size() - 12) / 2;
  const Bytes splitData = pngOf({pngHeader(two()), pngChunk("PLTE", {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}),
                                 pngChunk("IDAT", Bytes(whole.begin() + 8, whole.begin() + 8 + half)),
                                 pngChunk("IDAT", Bytes(whole.begin() + 8 + half, whole.end() - 4)), more,
                                 pngChunk("IEND", {})});
  cases.push_back({"imageDataInTwoChunksAfterItsEnd", splitData, {}, 0,
                   "header: PNG\n" + twoHead +
                       "transparency: every pixel is opaque\n"
                       "passed over: IDAT chunks after the end of its image data\n" +
                       kMkqelLine + converts});
  PngImage longer = two();
  longer.height = 2;
  longer.samples = {1, 0, 0, 1};
  // The header of the image of 2 rows, the data of 1 more: the stream
  // holds a row the header has no room for.
  Bytes tooMuch = pngSignature();
  for (const Bytes &part : {pngHeader(two()), pngChunk("PLTE", {0x10, 0x20, 0x30, 0x40, 0x50, 0x60})}) {
    tooMuch.insert(tooMuch.end(), part.begin(), part.end());
  }
  const Bytes longerIdat = pngImageData(longer);
  tooMuch.insert(tooMuch.end(), longerIdat.begin(), longerIdat.end());
  const Bytes iend = pngChunk("IEND", {});
  tooMuch.insert(tooMuch.end(), iend.begin(), iend.end());
  cases.push_back({"imageDataBeyondTheRows", tooMuch, {}, 0,
                   "header: PNG\n" + twoHead +
                       "transparency: every pixel is opaque\n"
                       "passed over: image data beyond what its rows take\n" +
                       kMkqelLine + converts});
  Bytes trailing = file;
  for (const char c : std::string("trailing")) trailing.push_back(static_cast<uint8_t>(c));
  cases.push_back({"bytesAfterTheEnd", trailing, {}, 0,
                   "header: PNG\n" + twoHead +
                       "transparency: every pixel is opaque\n"
                       "passed over: 8 bytes after IEND\n" +
                       kMkqelLine + converts});
  // Each in the order of the file.
  Bytes both = extraChunk;
  for (const char c : std::string("trailing")) both.push_back(static_cast<uint8_t>(c));
  cases.push_back({"imageDataAfterItsEndAndBytesAfterTheEnd", both, {}, 0,
                   "header: PNG\n" + twoHead +
                       "transparency: every pixel is opaque\n"
                       "passed over: IDAT chunks after the end of its image data\n"
                       "passed over: 8 bytes after IEND\n" +
                       kMkqelLine + converts});
  cases.push_back({"paletteLongerThanTheDepth",
                   [] {
                     PngImage p = pngImage(3, 1, 2, 1, {0, 1});
                     p.palette = {0, 0x111111, 0x222222, 0x333333};
                     return makePng(p);
                   }(),
                   {},
                   0,
                   "header: PNG\nsize: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 3 (palette), 1 bits per index, a palette of 4 entries (PLTE), more than 1 "
                   "bit indexes: all are kept, though other programs may keep 2\n"
                   "transparency: every pixel is opaque\n" +
                       std::string(kMkqelLine) +
                       "qeltool convert: converts it, to the indexed form with 4 palette entries\n"});
  cases.push_back({"damagedTransparency",
                   [] {
                     Bytes f = makePng([] {
                       PngImage see = two();
                       see.transparency = {255, 0};
                       return see;
                     }());
                     f[33 + 12 + 6 + 8 + 2] ^= 1;  // tRNS's CRC
                     return f;
                   }(),
                   {},
                   1,
                   "header: PNG\nsize: 2 x 1 pixels, not interlaced\n"
                   "pixels: colour type 3 (palette), 8 bits per index, a palette of 2 entries (PLTE), alphas "
                   "for its first 2 entries (tRNS)\n" +
                       std::string(kMkqelLine) +
                       "qeltool convert: refuses it: the CRC of its tRNS chunk is wrong: the file is damaged\n"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, PngExplain, testing::ValuesIn(explainCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// 2 x 2 pixels: red; green, fully transparent; blue at alpha 128; and an
// opaque one. On the checkerboard's dark grey (102) the second is 102,
// the third (0 x 128 + 102 x 127 + 127) / 255 = 51 and (255 x 128 + 102 x
// 127 + 127) / 255 = 179.
TEST_F(PngCommand, ShowsWhatIsNotOpaqueOnACheckerboardOrTheBackground) {
  writeFile(path("see.png"),
            asString(makePng(
                pngImage(6, 8, 2, 2, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 10, 20, 30, 255}))));
  setEnvironment("COLORTERM", "truecolor");
  setEnvironment("COLUMNS", "80");
  RunResult r = qeltool({"show", "--colour", "see.png"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "\x1b[38;2;255;0;0;48;2;51;51;179m\xE2\x96\x80\x1b[38;2;102;102;102;48;2;10;20;30m\xE2\x96\x80\x1b[0m\n"
      "see.png: 2 x 2 pixels, direct colour, 24 bits, what is not opaque on a checkerboard\n",
      r.out);
  // On white: (255 x 128 + 255 x 127 + 127) / 255 = 255 and (0 + 255 x 127
  // + 127) / 255 = 127.
  r = qeltool({"show", "--colour", "--background", "FFFFFF", "see.png"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(
      "\x1b[38;2;255;0;0;48;2;127;127;255m\xE2\x96\x80\x1b[38;2;255;255;255;48;2;10;20;30m\xE2\x96\x80\x1b["
      "0m\n"
      "see.png: 2 x 2 pixels, direct colour, 24 bits, what is not opaque on FFFFFF\n",
      r.out);
  // An opaque palette image is drawn from its palette, with no note.
  writeFile(path("two.png"), asString(makePng(two())));
  r = qeltool({"show", "--colour", "two.png"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "\x1b[38;2;64;80;96;49m\xE2\x96\x80\x1b[38;2;16;32;48;49m\xE2\x96\x80\x1b[0m\n"
      "two.png: 2 x 1 pixels, indexed, 2 palette entries\n",
      r.out);
  writeFile(path("cut.png"), asString(cutBy(makePng(two()), 12)));
  r = qeltool({"show", "cut.png"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: cut.png: the file is cut short: it ends before its IEND chunk\n", r.err);
}

// 8 x 8 pixels, none opaque, are drawn as the checkerboard alone: squares
// of 4 pixels, dark grey (102) first, light grey (153) beside and below.
TEST_F(PngCommand, ShowsTheCheckerboardInSquares) {
  writeFile(path("clear.png"), asString(makePng(pngImage(6, 8, 8, 8, std::vector<uint16_t>(8 * 8 * 4, 0)))));
  setEnvironment("COLORTERM", "truecolor");
  setEnvironment("COLUMNS", "80");
  const RunResult r = qeltool({"show", "--colour", "clear.png"});
  EXPECT_EQ(0, r.status) << r.err;
  auto cells = [](const char *greys) {  // D dark, L light: one cell each
    std::string row;
    for (const char *g = greys; *g != '\0'; ++g) {
      const std::string v = *g == 'D' ? "102" : "153";
      row += "\x1b[38;2;" + v + ";" + v + ";" + v + ";48;2;" + v + ";" + v + ";" + v + "m\xE2\x96\x80";
    }
    return row + "\x1b[0m\n";
  };
  EXPECT_EQ(cells("DDDDLLLL") + cells("DDDDLLLL") + cells("LLLLDDDD") + cells("LLLLDDDD") +
                "clear.png: 8 x 8 pixels, direct colour, 24 bits, what is not opaque on a checkerboard\n",
            r.out);
}

// The rows of show's bitmap test (ShowCommand.DrawsOneRowOfEachSquareOfABitmap)
// in a PNG of each kind: its reader passes over rows as a bitmap's does,
// and says how many, with or without the compositing
// stage putting pixels on the background between it and the drawing.
TEST_F(PngCommand, ShowsOneRowOfEachSquareAsABitmapDoes) {
  const std::vector<uint16_t> grey = {0, 200, 255, 255, 100, 100, 100, 100, 200, 200, 0, 0, 255, 255, 255, 255};
  struct Case {
    const char *name;
    int colourType;
    const char *form;
  } cases[] = {{"palette", 3, "indexed, 4 palette entries"},
               {"grey", 0, "indexed, 256 palette entries"},
               {"rgb", 2, "direct colour, 24 bits"},
               {"rgba", 6, "direct colour, 24 bits"}};
  setEnvironment("COLORTERM", "truecolor");
  setEnvironment("COLUMNS", "2");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> samples;
    for (const uint16_t v : grey) {
      if (c.colourType == 3) {
        samples.push_back(v == 0 ? 0 : v == 100 ? 1 : v == 200 ? 2 : 3);
      } else {
        for (int k = 0; k < (c.colourType == 0 ? 1 : 3); ++k) samples.push_back(v);
        if (c.colourType == 6) samples.push_back(255);
      }
    }
    PngImage image = pngImage(c.colourType, 8, 4, 4, samples);
    if (c.colourType == 3) image.palette = {0x000000, 0x646464, 0xC8C8C8, 0xFFFFFF};
    writeFile(path("rows.png"), asString(makePng(image)));
    const RunResult r = qeltool({"show", "--colour", "--background", "FF0000", "rows.png"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string("\x1b[38;2;100;100;100;48;2;200;200;200m\xE2\x96\x80"
                          "\x1b[38;2;255;255;255;48;2;0;0;0m\xE2\x96\x80\x1b[0m\n"
                          "rows.png: 4 x 4 pixels, ") +
                  c.form + ", drawn at 1/2" +
                  (c.colourType == 6 ? ", what is not opaque on FF0000" : "") + "\n",
              r.out);
  }
  // The next test in this process (as the valgrind shards run them) gets
  // the terminal as none was set.
  setEnvironment("COLORTERM", "");
  setEnvironment("COLUMNS", "");
}

// A grey PNG of 1, 2 or 4 bits with a tRNS grey, drawn on the
// checkerboard: a sample v of d bits is the grey v x 255 / (2^d - 1), and
// a pixel of the tRNS grey is the checkerboard's, dark (102) in the first
// square of 4 pixels, light (153) in the next. Row 0 holds every level
// from the left, row 1 every level from the right, so that each level is
// drawn, as the upper and the lower pixel of a cell, in one of the two
// images of each depth (one with the darkest grey see-through, one with
// the lightest), and see-through pixels fall on both greys of the board.
TEST_F(PngCommand, ShowsTheGreysOfFewBitsAndTheirTrnsGreyOnTheCheckerboard) {
  const struct {
    int depth;
    uint16_t key;
    std::vector<int> upper, lower;  // the greys drawn, left to right
  } cases[] = {
      {1, 0, {102, 255, 102, 255, 153, 255, 153, 255}, {255, 102, 255, 102, 255, 153, 255, 153}},
      {1, 1, {0, 102, 0, 102, 0, 153, 0, 153}, {102, 0, 102, 0, 153, 0, 153, 0}},
      {2, 0, {102, 85, 170, 255, 153, 85, 170, 255}, {255, 170, 85, 102, 255, 170, 85, 153}},
      {2, 3, {0, 85, 170, 102, 0, 85, 170, 153}, {102, 170, 85, 0, 153, 170, 85, 0}},
      {4,
       0,
       {102, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255},
       {255, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 153}},
      {4,
       15,
       {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 153},
       {102, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0}},
  };
  setEnvironment("COLORTERM", "truecolor");
  setEnvironment("COLUMNS", "80");
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " bits, tRNS grey " + std::to_string(c.key));
    const uint32_t levels = 1u << c.depth;
    const uint32_t width = levels < 8 ? 8 : levels;
    std::vector<uint16_t> samples;
    for (uint32_t x = 0; x < width; ++x) samples.push_back(static_cast<uint16_t>(x % levels));
    for (uint32_t x = 0; x < width; ++x) samples.push_back(static_cast<uint16_t>(levels - 1 - x % levels));
    PngImage p = pngImage(0, c.depth, width, 2, samples);
    p.transparency = {0, static_cast<uint8_t>(c.key)};
    writeFile(path("grey.png"), asString(makePng(p)));
    const RunResult r = qeltool({"show", "--colour", "grey.png"});
    EXPECT_EQ(0, r.status) << r.err;
    std::string drawn;
    for (size_t x = 0; x < c.upper.size(); ++x) {
      const std::string u = std::to_string(c.upper[x]), l = std::to_string(c.lower[x]);
      drawn += "\x1b[38;2;" + u + ";" + u + ";" + u + ";48;2;" + l + ";" + l + ";" + l + "m\xE2\x96\x80";
    }
    EXPECT_EQ(drawn + "\x1b[0m\ngrey.png: " + std::to_string(width) +
                  " x 2 pixels, direct colour, 24 bits, what is not opaque on a checkerboard\n",
              r.out);
  }
}

// unpack to a name ending in .png (any case) writes a PNG that converts
// back to the same text: from a bitmap's text, and from a PNG's.
TEST_F(PngCommand, UnpacksToAPngThatConvertsBackToTheSameText) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("colours.bmp"), asString(exampleBitmap("colours.bmp")));
  writeFile(path("basn3p02.png"), suite("basn3p02.png"));
  writeFile(path("basn2c16.png"), suite("basn2c16.png"));
  for (const char *name : {"arrow.bmp", "colours.bmp", "basn3p02.png", "basn2c16.png"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(0, qeltool({"convert", name, "a.qel", "icon"}).status);
    RunResult r = qeltool({"unpack", "a.qel", "back.PNG"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, readFile(path("back.PNG")).find("\x89PNG\r\n\x1A\n"));
    ASSERT_EQ(0, qeltool({"convert", "back.PNG", "b.qel", "icon"}).status);
    EXPECT_EQ(readFile(path("a.qel")), readFile(path("b.qel")));
  }
}

// The palette PNG has the fewest bits that hold the palette: 2 entries
// take 1 bit, 3 take 2, 5 take 4, 17 take 8.
TEST_F(PngCommand, UnpacksAtTheFewestBitsThatHoldThePalette) {
  const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    std::string text = "#define a_height 1\n#define a_width 1\nunsigned char a_bits[] = {\n" +
                       std::to_string(c.first - 1) + ",\n";
    for (int i = 0; i < c.first; ++i) text += "1,2,3,";
    text += "\n0,0};\n";
    writeFile(path("a.qel"), text);
    ASSERT_EQ(0, qeltool({"unpack", "a.qel", "a.png"}).status);
    const std::string png = readFile(path("a.png"));
    EXPECT_EQ(c.second, png[24]) << "the bit depth in IHDR";
    EXPECT_EQ(3, png[25]) << "the colour type";
  }
}

TEST_F(PngCommand, UnpackRefusesWhatNoPngHolds) {
  auto paletteOf = [](int count) {
    std::string text = "#define a_height 1\n#define a_width 1\nunsigned char a_bits[] = {\n" +
                       std::to_string(count - 1) + ",\n";
    for (int i = 0; i < count; ++i) text += "1,2,3,";
    return text + "\n0,0};\n";
  };
  struct Case {
    const char *name;
    std::string text;
    const char *err;
  } cases[] = {
      {"palette300", paletteOf(300),
       "qeltool: out.png: a palette of 300 entries, which no PNG holds (it holds 1 to 256): unpack to a .bmp "
       "instead\n"},
      {"palette257", paletteOf(257),
       "qeltool: out.png: a palette of 257 entries, which no PNG holds (it holds 1 to 256): unpack to a .bmp "
       "instead\n"},
      {"indexBeyond",
       "#define a_height 1\n#define a_width 2\nunsigned char a_bits[] = {\n1,\n1,2,3,4,5,6,\n1,2,0};\n",
       "qeltool: out.png: pixel index 2 is beyond the palette of 2 entries, which no PNG holds: unpack to a "
       ".bmp "
       "instead\n"},
      {"empty", "#define a_height 0\n#define a_width 3\nunsigned char a[] = {\n0};\n",
       "qeltool: out.png: an image of 3 x 0 pixels, which no PNG holds: unpack to a .bmp instead\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("in.qel"), c.text);
    RunResult r = qeltool({"unpack", "in.qel", "out.png"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(std::vector<std::string>{"in.qel"}, files());
    // The same text unpacks to a bitmap.
    r = qeltool({"unpack", "in.qel", "out.bmp"});
    EXPECT_EQ(0, r.status) << r.err;
    std::remove(path("out.bmp").c_str());
  }
}

using PngMemory = MemoryLimited;

// A few hundred bytes whose header claims 46340 x 46340 pixels (2 GB):
// refused from its header, in every command, at little cost; with the
// limit raised, since its image data cannot inflate to its rows.
TEST_F(PngMemory, AHeaderThatClaimsGigabytesCostsLittle) {
  PngImage huge = pngImage(3, 8, 46340, 46340, {});
  huge.palette = {0, 0xFFFFFF};
  expectRefusedAtLittleCost("huge.png", asString(pngClaiming(huge)),
                            "46340 x 46340 pixels are 2147395600, more than the limit of 178956970; pass "
                            "--max-pixels N to raise it\n");
  expectRefusedAtLittleCost("huge.png", asString(pngClaiming(huge)),
                            "too little image data: 10 bytes of IDAT inflate to 10320 bytes at most, and its "
                            "rows take 2147441940\n",
                            {"--max-pixels", "3000000000"});
  // As the file of --palette, by the same limit.
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  RunResult r = qeltool({"convert", "--palette", "huge.png", "arrow.bmp", "out.qel"}, 32);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: huge.png: 46340 x 46340 pixels are 2147395600, more than the limit of 178956970; pass "
            "--max-pixels N to raise it\n",
            r.err);
  r = qeltool({"show", "--palette", "huge.png", "--max-pixels", "3000000000", "arrow.bmp"}, 32);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: huge.png: too little image data: 10 bytes of IDAT inflate to 10320 bytes at most, and its "
            "rows take 2147441940\n",
            r.err);
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "huge.png"}), files());
}

// 8192 x 8192 pixels (64 MiB of indices) read a row at a time under a
// limit of 32 MiB, into a null device where one can be made.
TEST_F(PngMemory, ReadsALargeImageARowAtATime) {
  PngImage large = pngImage(3, 8, 8192, 8192, {});
  large.palette = {0x102030};
  writeFile(path("large.png"), asString(makePng(large)));
  RunResult r = qeltool({"explain", "large.png"}, 32);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("transparency: every pixel is opaque\n")) << r.out;
  r = qeltool({"show", "large.png"}, 32);
  EXPECT_EQ(0, r.status) << r.err;
  const std::string null = makeDevice(dir_, Device::Null);
  if (null.empty()) return;  // making a device node needs root
  r = qeltool({"convert", "large.png", null, "large"}, 32);
  EXPECT_EQ(0, r.status) << r.err;
}

// show holds its drawing until the file is read: a PNG of 64 rows whose
// last holds an index beyond the palette draws nothing, though every line
// was drawn before that was found.
TEST_F(PngCommand, ShowDrawsNothingOfAFileRefusedAtItsEnd) {
  // A PNG of 64 rows whose last holds an index beyond the palette: every
  // line is drawn before it is found.
  std::vector<uint16_t> samples(4 * 64, 1);
  samples.back() = 7;
  PngImage beyond = pngImage(3, 8, 4, 64, samples);
  beyond.palette = {0x000000, 0xFFFFFF};
  writeFile(path("beyond.png"), asString(makePng(beyond)));
  const RunResult r = qeltool({"show", "--rows", "2", "beyond.png"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: beyond.png: pixel index 7 is beyond the palette of 2 entries\n", r.err);
  EXPECT_EQ("", r.out);
}

// The IHDR chunk of an image of these fields, interlaced or not.
Bytes headerOf(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced) {
  const Bytes data = {static_cast<uint8_t>(width >> 24), static_cast<uint8_t>(width >> 16),
                      static_cast<uint8_t>(width >> 8),  static_cast<uint8_t>(width),
                      static_cast<uint8_t>(height >> 24), static_cast<uint8_t>(height >> 16),
                      static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                      static_cast<uint8_t>(depth),       static_cast<uint8_t>(colourType),
                      0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)};
  return pngChunk("IHDR", data);
}

// `count` bytes of 0, deflated into one IDAT chunk: the image data of an
// image all of whose samples are 0, filtered with type 0.
Bytes zeroImageData(uint64_t count) {
  z_stream z{};
  deflateInit(&z, 9);
  Bytes zeros(size_t{1} << 20, 0), out, piece(size_t{1} << 16);
  for (uint64_t left = count;;) {
    const size_t n = static_cast<size_t>(left < zeros.size() ? left : zeros.size());
    left -= n;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = piece.data();
      z.avail_out = static_cast<uInt>(piece.size());
      deflate(&z, flush);
      out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    } while (z.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&z);
  return pngChunk("IDAT", out);
}

// The bytes of the filtered rows of an Adam7 image of `bits` bits a pixel,
// pass by pass, worked out from the passes' first pixels and steps.
uint64_t adam7Bytes(uint64_t width, uint64_t height, uint64_t bits) {
  const uint64_t pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto &p : pass) {
    const uint64_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
    if (w > 0) total += h * (1 + (w * bits + 7) / 8);
  }
  return total;
}

// An image of 0 samples: its header, and image data as it says (`rows`
// bytes of filtered rows), or of `claimed` bytes of rows where that is
// fewer.
Bytes zeroPng(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced, uint64_t rows) {
  Bytes file = pngSignature();
  for (const Bytes &part : {headerOf(width, height, depth, colourType, interlaced), zeroImageData(rows),
                            pngChunk("IEND", {})}) {
    file.insert(file.end(), part.begin(), part.end());
  }
  return file;
}

// Hostile PNGs, each made here, some of a few dozen bytes that claim
// gigabytes: each is refused from its header, or read, by convert,
// explain and show alike, within 64 MiB beyond what its pixels need to be
// held (nothing for a file read a row at a time, the image for an
// interlaced one), whatever it claims.
struct Hostile {
  const char *name;
  // Made when its test runs: some take a second to make, which every run
  // of the test program would pay if they were made with the table.
  std::function<Bytes()> file;
  std::vector<std::string> options;
  unsigned long needMiB;  // what the pixels need held
  std::string refusal;    // "": read
  bool convert;           // converted too (else its text is too long for a test)
};

void PrintTo(const Hostile &h, std::ostream *os) { *os << h.name; }

class HostilePng : public MemoryLimited, public testing::WithParamInterface<Hostile> {};

TEST_P(HostilePng, IsRefusedOrReadInBoundedMemory) {
  const Hostile &h = GetParam();
  const Bytes made = h.file();
  writeFile(path("in.png"), asString(made));
  const unsigned long limit = h.needMiB + 64;
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, h.options.begin(), h.options.end());
    return args;
  };
  const std::string said = h.refusal.empty() ? "" : "qeltool: in.png: " + h.refusal + "\n";
  RunResult r = qeltool(with({"explain", "in.png"}), limit);
  EXPECT_EQ(h.refusal.empty() ? 0 : 1, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find(h.refusal.empty() ? ": converts it" : "qeltool convert: refuses it: " + h.refusal))
      << r.out;
  r = qeltool(with({"show", "in.png"}), limit);
  EXPECT_EQ(h.refusal.empty() ? 0 : 1, r.status) << r.err;
  EXPECT_EQ(said, r.err);
  if (!h.refusal.empty()) {
    EXPECT_EQ("", r.out);
  }
  if (h.convert || !h.refusal.empty()) {
    r = qeltool(with({"convert", "in.png", "out.qel", "hostile"}), limit);
    EXPECT_EQ(h.refusal.empty() ? 0 : 1, r.status) << r.err;
    EXPECT_EQ(said, r.err);
  }
  // Through a pipe, what the header decides is decided before the rest is
  // read.
  if (!h.refusal.empty()) {
    const std::string file = asString(made);
    r = qeltool(with({"convert", "-", "out.qel", "hostile"}), limit, &file);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: -: " + h.refusal + "\n", r.err);
  }
}

const char *const kRaised = "4611686018427387904";  // 2^62

std::vector<Hostile> hostileCases() {
  const std::string limit = ", more than the limit of 178956970; pass --max-pixels N to raise it";
  return {
      // 2^31 - 1 pixels in one row: the row takes 2 GiB, and libpng
      // holds two more.
      {"wideGrey", [] { return zeroPng(2147483647, 1, 8, 0, false, 1000); }, {}, 0,
       "2147483647 x 1 pixels are 2147483647" + limit, false},
      {"wideGreyRaised", [] { return zeroPng(2147483647, 1, 8, 0, false, 1000); }, {"--max-pixels", kRaised}, 0,
       "2147483647 x 1 pixels take 12884901885 bytes; fewer than 2^31 are read", false},
      // Interlaced, the image is held whole.
      {"tallInterlaced", [] { return zeroPng(1, 200000000, 8, 0, true, 1000); }, {}, 0,
       "1 x 200000000 pixels are 200000000" + limit, false},
      {"tallInterlacedRaised", [] { return zeroPng(1, 200000000, 8, 0, true, 1000); }, {"--max-pixels", kRaised}, 0,
       "too little image data: " + std::to_string(zeroImageData(1000).size() - 12) +
           " bytes of IDAT inflate to " + std::to_string(1032 * (zeroImageData(1000).size() - 12)) +
           " bytes at most, and its rows take 400000000",
       false},
      // 16-bit colour with alpha, interlaced: 8 bytes a pixel held.
      {"deepInterlaced", [] { return zeroPng(26700, 26700, 16, 6, true, 1000); }, {}, 0, "26700 x 26700 pixels are 712890000" + limit,
       false},
      {"deepInterlacedRaised", [] { return zeroPng(26700, 26700, 16, 6, true, 1000); }, {"--max-pixels", kRaised}, 0,
       "26700 x 26700 pixels take 5703840903 bytes; fewer than 2^31 are read", false},
      // A whole image of 268 million pixels from 260 KB: refused unless
      // the limit is raised, then read a row at a time.
      {"bomb", [] { return zeroPng(16384, 16384, 8, 0, false, uint64_t{16384} * 16385); }, {}, 0,
       "16384 x 16384 pixels are 268435456" + limit, false},
      {"bombRaised", [] { return zeroPng(16384, 16384, 8, 0, false, uint64_t{16384} * 16385); }, {"--max-pixels", "300000000"}, 0,
       "", false},
      // A whole interlaced image, held: 4096 x 4096 pixels of 8 bytes.
      {"deepInterlacedWhole", [] { return zeroPng(4096, 4096, 16, 6, true, adam7Bytes(4096, 4096, 64)); },
       {"--background", "FFFFFF"}, 128, "", false},
      {"greyInterlacedWhole", [] { return zeroPng(2048, 2048, 8, 0, true, adam7Bytes(2048, 2048, 8)); }, {}, 4, "", true},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, HostilePng, testing::ValuesIn(hostileCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Ancillary chunks are passed over, not held: a 24 MiB text chunk, or one
// that claims 1.9 GB in a file that ends inside it, costs a few MiB (held,
// the claim took 1.8 GiB; AddressSanitizer alone takes some 270 MiB).
TEST_F(PngCommand, TextChunksAreNotHeld) {
  PngImage withText = two();
  Bytes text(24u << 20, 'a');
  text[7] = 0;  // "aaaaaaa" is the keyword
  withText.chunks.push_back({"tEXt", text});
  writeFile(path("text.png"), asString(makePng(withText)));

  Bytes claiming = pngSignature();
  const Bytes header = pngHeader(two());
  claiming.insert(claiming.end(), header.begin(), header.end());
  const Bytes start = {0x73, 0x00, 0x00, 0x00, 'i', 'T', 'X', 't', 'T', 'i', 't', 'l', 'e', 0, 0, 0};
  claiming.insert(claiming.end(), start.begin(), start.end());
  writeFile(path("claiming.png"), asString(claiming));

  const struct {
    const char *file;
    int status;
    const char *err;
  } cases[] = {
      {"text.png", 0, ""},
      {"claiming.png", 1, "qeltool: claiming.png: the file is cut short: it ends before its IEND chunk\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult r = qeltool({"convert", c.file, "two.qel", "two"});
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    if (r.status == 0) {
      EXPECT_EQ(kTwoText, readFile(path("two.qel")));
    }
    if (r.peakKiB > 0 && !underWrapper()) {
      EXPECT_LT(r.peakKiB, 512 * 1024);
    }
  }
}

}  // namespace
