// Every message that describe and explain can print, with its exact text:
// what a person is told of a bitmap.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "helpers.h"
#include "process.h"
#include "refusals.h"
#include "scratch.h"

namespace {

// Pins the wording of bitmap verdicts at two levels, by tables of rows that each pair an input
// with its full expected text. For describe, small builders fill a BmpFacts by hand and wrap it in
// a Result, so a row reaches its message without any bitmap being parsed. For explain, the rows
// hold real bitmap bytes, which the program itself reads once from a file in a scratch folder and
// once from a pipe. A last suite feeds the bitmaps of bitmapRefusals to both explain and convert
// and compares their verdicts. The tables share fragments of text, so a change of wording in one
// fragment touches many rows.
Result withFacts(Result::Kind kind, const BmpFacts &facts) {
  Result r;
  r.kind = kind;
  r.facts = std::make_shared<BmpFacts>(facts);
  return r;
}

// The header matters only to messages that quote more than the offending value: the pixelIndex row
// needs the palette count, the pixelBytes row the width and height. Other rows leave it at its
// default. `found` has 64 bits, so 4294967295 and 2147549184 stay positive.
Result refusal(Field field, int64_t found, BmpHeader h = BmpHeader()) {
  BmpFacts o;
  o.field = field;
  o.found = found;
  o.header = h;
  return withFacts(Result::Kind::Refused, o);
}

Result signature(unsigned char first, unsigned char second) {
  BmpHeader h;
  h.signature[0] = first;
  h.signature[1] = second;
  // The shift binds tighter than the |, so the first byte is the low one, as in a little-endian
  // 16-bit field: 0x89 and 'P' (0x50) give 0x5089. The header carries the same two bytes one by
  // one, so both forms agree.
  return refusal(Field::Signature, first | second << 8, h);
}

// What `neededBytes` counts depends on the stage. For Headers it is the length of the headers, 14
// + infoSize: 54 for the default 40, 78 for 64, so a row that changes one must change the other.
// For the later stages it is the end of the pixel data, and the message gives the difference, as
// 2000 - 60 = 1940 in the gap row.
Result cut(Stage stage, uint64_t fileBytes, uint64_t neededBytes, int32_t infoSize = 40) {
  BmpFacts o;
  o.stage = stage;
  o.fileBytes = fileBytes;
  o.neededBytes = neededBytes;
  o.header.infoSize = infoSize;
  return withFacts(Result::Kind::Truncated, o);
}

// Sets just the header fields that a message may quote beside the refused value; the rest keep the
// defaults of BmpHeader.
BmpHeader sized(int32_t width, int32_t height, int32_t bits, int32_t clrUsed) {
  BmpHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = bits;
  h.clrUsed = clrUsed;
  return h;
}

// Holds a finished Result, not bytes to be read. `name` is a bare pointer, so it must point at
// text that outlives the table; the rows give string literals.
struct DescribeCase {
  const char *name;
  Result outcome;
  std::string text;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// DescribeCase. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const DescribeCase &c, std::ostream *os) { *os << c.name; }

class Describe : public testing::TestWithParam<DescribeCase> {};

TEST_P(Describe, SaysWhatWasFoundAndWhatIsRead) { EXPECT_EQ(GetParam().text, GetParam().outcome.describe()); }

// Begins with "; " because it is joined straight onto the name of the header that was found.
const std::string kBmp3 = "; only 40- and 64-byte headers are read: write it with ImageMagick's BMP3: prefix";
const std::string kUncompressed =
    "; only uncompressed bitmaps are read: write it with ImageMagick's -compress none and BMP3: prefix";
// Begins with a space, since a row puts the bare number before it: "16" + kTo24. The bits2 row
// spells out its own text, as the message for 2 bits stops at "are read" and offers no command.
const std::string kTo24 =
    " bits per pixel; 1, 4, 8 and 24 are read: write it at 24 bits with ImageMagick: convert IN.bmp "
    "-type TrueColor -compress none BMP3:OUT.bmp";

std::vector<DescribeCase> describeCases() {
  const Result memory = Result::outOfMemory(2147395600);
  // The row expects "Input/output error", which is how glibc words EIO; a C library with other
  // words for it would need another expectation.
  const Result readFailed = Result::readFailed(EIO);
  // Several rows sit on an edge. The pixelBytes row is 32768 x 3 x 21846 = 2147549184, just over
  // 2^31 = 2147483648, and its height of -21846 must be printed without the sign. INT32_MIN is
  // refused because its positive counterpart does not fit in 32 bits. 'P' followed by '6' is taken
  // for Netpbm, followed by '8' it is not. The oneByte and palette rows check the singular "1
  // byte", and the converted row checks that success has no text at all.
  std::vector<DescribeCase> cases{
      {"converted", Result(), ""},
      {"png", signature(0x89, 'P'),
       "not a BMP file (it starts like a PNG file): make a BMP of it with ImageMagick: convert IN.png "
       "-compress none BMP3:OUT.bmp"},
      {"unknown", signature('x', 'y'), "not a BMP file (it starts with the bytes 78 79, not \"BM\")"},
      {"netpbm", signature('P', '6'), "not a BMP file (it starts like a Netpbm file)"},
      {"notNetpbm", signature('P', '8'), "not a BMP file (it starts with the bytes 50 38, not \"BM\")"},
      {"os2Header", refusal(Field::InfoSize, 12), "OS/2 1.x info header (12 bytes)" + kBmp3},
      {"shortOs2Header", refusal(Field::InfoSize, 16), "short OS/2 2.x info header (16 bytes)" + kBmp3},
      {"version2", refusal(Field::InfoSize, 52), "version 2 info header (52 bytes)" + kBmp3},
      {"version3", refusal(Field::InfoSize, 56), "version 3 info header (56 bytes)" + kBmp3},
      {"version4", refusal(Field::InfoSize, 108), "version 4 info header (108 bytes)" + kBmp3},
      {"version5", refusal(Field::InfoSize, 124), "version 5 info header (124 bytes)" + kBmp3},
      {"oddHeader", refusal(Field::InfoSize, 41), "info header of 41 bytes" + kBmp3},
      {"bits16", refusal(Field::BitCount, 16), "16" + kTo24},
      {"bits32", refusal(Field::BitCount, 32), "32" + kTo24},
      {"bits2", refusal(Field::BitCount, 2), "2 bits per pixel; 1, 4, 8 and 24 are read"},
      {"planes", refusal(Field::Planes, 3), "3 planes; only bitmaps of 1 plane are read"},
      {"rle8", refusal(Field::Compression, 1), "run-length compression (RLE8)" + kUncompressed},
      {"rle4", refusal(Field::Compression, 2), "run-length compression (RLE4)" + kUncompressed},
      {"bitFields", refusal(Field::Compression, 3), "bit-field compression" + kUncompressed},
      {"jpeg", refusal(Field::Compression, 4), "JPEG compression" + kUncompressed},
      {"pngCompression", refusal(Field::Compression, 5), "PNG compression" + kUncompressed},
      {"alphaBitFields", refusal(Field::Compression, 6), "alpha bit-field compression" + kUncompressed},
      {"otherCompression", refusal(Field::Compression, 4294967295), "compression 4294967295" + kUncompressed},
      {"width", refusal(Field::Width, -3), "width -3; a width cannot be negative"},
      {"height", refusal(Field::Height, INT32_MIN), "height -2147483648, which has no row count"},
      {"pixelBytes", refusal(Field::PixelBytes, 2147549184, sized(32768, -21846, 24, 0)),
       "32768 x 21846 pixels take 2147549184 bytes; fewer than 2^31 are read"},
      {"paletteCount", refusal(Field::PaletteCount, 65537), "a palette of 65537 entries; at most 65536 are read"},
      {"paletteRange", refusal(Field::PaletteRange, 0),
       "a palette count of 0; an icon's palette holds 1 to 256 entries"},
      {"pixelIndex", refusal(Field::PixelIndex, 9, sized(2, 2, 8, 4)), "pixel index 9 is beyond the palette of 4 entries"},
      {"empty", cut(Stage::Headers, 0, 54), "the file is empty"},
      {"oneByte", cut(Stage::Headers, 1, 54), "the file ends after 1 byte, inside its headers of 54 bytes"},
      {"longHeader", cut(Stage::Headers, 70, 78, 64), "the file ends after 70 bytes, inside its headers of 78 bytes"},
      {"palette", cut(Stage::Palette, 60, 61),
       "the file is 1 byte short of the end of its pixel data (it ends inside its palette)"},
      {"gap", cut(Stage::Gap, 60, 2000),
       "the file is 1940 bytes short of the end of its pixel data (it ends before its pixel data)"},
      {"rows", cut(Stage::PixelRows, 60, 1466), "the file is 1406 bytes short of the end of its pixel data"},
      {"readFailed", readFailed, "cannot read: Input/output error"},
      {"memory", memory, "out of memory (2147395600 bytes)"},
  };
  // Every other format a BMP file could be taken for.
  struct Format {
    // Kept as int so that 0xFF and character literals can stand in one list. Each value fits in a
    // byte, so the cast to unsigned char below loses nothing.
    int first, second;
    // Serves twice, as the end of the expected message and as the row's name, so it may hold
    // spaces and brackets and may repeat.
    const char *kind;
  };
  const Format formats[] = {
      {0xFF, 0xD8, "a JPEG file"},      {'G', 'I', "a GIF file"},          {'I', 'I', "a TIFF file"},
      {'M', 'M', "a TIFF file"},        {'R', 'I', "a RIFF (WebP) file"},  {0x00, 0x00, "an ICO or CUR file"},
      {'B', 'A', "an OS/2 bitmap array"}, {'C', 'I', "an OS/2 icon"},      {'C', 'P', "an OS/2 pointer"},
      {'I', 'C', "an OS/2 icon"},       {'P', 'T', "an OS/2 pointer"},     {'%', 'P', "a PDF file"},
      {'<', '?', "an XML or SVG file"}, {'<', 's', "an SVG file"},         {'/', '/', "a C source file"}};
  for (const Format &f : formats) {
    // The name outlives the local array because `kind` points at a string literal; only the
    // pointer is copied into the row.
    cases.push_back({f.kind, signature(static_cast<unsigned char>(f.first), static_cast<unsigned char>(f.second)),
                     std::string("not a BMP file (it starts like ") + f.kind + ")"});
  }
  return cases;
}

// GoogleTest takes only letters, digits and underscores in a name, and wants each name once. "a
// RIFF (WebP) file" becomes "a_RIFF__WebP__file", and the index then tells apart rows of the same
// kind: the two TIFF rows end in _39 and _40.
INSTANTIATE_TEST_SUITE_P(Outcomes, Describe, testing::ValuesIn(describeCases()), [](const auto &info) {
  std::string name = info.param.name;
  for (char &c : name) {
    // std::isalnum is undefined for a negative char, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
});

// `input` is the whole content of the bitmap file, and `status` the exit status of explain. In
// these rows it is 1 wherever convert refuses the bitmap, even if mkqel would write it, as in
// indexBeyond.
struct ExplainCase {
  const char *name;
  Bytes input;
  int status;
  std::string text;  // what it prints after the file's name and size
};

void PrintTo(const ExplainCase &c, std::ostream *os) { *os << c.name; }

// ScratchFolder already brings GoogleTest's Test base, so the parameter comes from
// WithParamInterface; TestWithParam would bring a second Test.
class Explain : public ScratchFolder, public testing::WithParamInterface<ExplainCase> {};

// Each line explain can print; the same from a pipe as from the file.
TEST_P(Explain, TellsWhatTheBitmapIsAndWhatEachCommandSays) {
  const ExplainCase &c = GetParam();
  writeFile(path("in.bmp"), asString(c.input));
  RunOptions options;
  // Running inside the folder lets the plain name "in.bmp" be given, and so printed, whatever the
  // scratch folder is called.
  options.cwd = dir_;
  // Worked out from the input, so no row has to repeat its own size; an empty input reads "0
  // bytes".
  const std::string size = std::to_string(c.input.size()) + (c.input.size() == 1 ? " byte\n" : " bytes\n");
  const RunResult r = runQeltool({"explain", "in.bmp"}, options);
  EXPECT_EQ(c.status, r.status);
  // A refusal is part of explain's report and goes to standard output, so standard error stays
  // empty even where the status is 1.
  EXPECT_EQ("", r.err);
  EXPECT_EQ("in.bmp: " + size + c.text, withoutSizes(r.out));
  // The second run takes the same bytes through a pipe, which cannot be sought in or asked for its
  // size. Only the name may differ: "-" instead of "in.bmp".
  options.input = asString(c.input);
  options.pipedInput = true;
  const RunResult piped = runQeltool({"explain", "-"}, options);
  EXPECT_EQ(c.status, piped.status);
  EXPECT_EQ("-: " + size + c.text, withoutSizes(piped.out));
}

// A plain character pointer, as are the two below. Two of them cannot be added with +, which is
// why the rows wrap the next piece in std::string.
const char *const kHeader40 = "header: BMP with a 40-byte info header (Windows 3)\n";
// Also expected in rows that convert refuses, such as indexBeyond and noPalette: mkqel writes
// those bitmaps all the same.
const char *const kIndexed =
    "mkqel: writes the indexed form: NAME_height, NAME_width and NAME_bits[], with the palette and one index "
    "for each pixel\n";
const char *const kConverts = "qeltool convert: converts it, to the same text as mkqel\n";

std::vector<ExplainCase> explainCases() {
  // Its layout gives the numbers in the rows cut from it: 54 bytes of headers and 2 palette
  // entries of 4 bytes reach byte 62, and 2 rows of 11 bits, each padded to 4 bytes, end at 70.
  // Cutting 50 bytes leaves 20, enough to hold the info header's size but not its width. Keeping
  // 58 ends inside the palette, 12 bytes short.
  const Bytes arrow = exampleBitmap("arrow.bmp");
  const std::string pixels1 = "pixels: 1 bit per pixel, no compression, a palette of 2 entries (all the depth allows)\n";
  std::vector<ExplainCase> cases{
      {"arrow", arrow, 0,
       kHeader40 + std::string("size: 11 x 2 pixels, stored bottom row first\n") + pixels1 +
           "pixel data: starts at byte 62; its rows end at byte 70; the file holds 70 bytes\n"
           "largest pixel index: 1\n" + kIndexed + kConverts},
      {"colours", exampleBitmap("colours.bmp"), 0,
       kHeader40 + std::string("size: 2 x 2 pixels, stored bottom row first\n") +
           "pixels: 24 bits per pixel, no compression, no palette\n"
           "pixel data: starts at byte 54; its rows end at byte 70; the file holds 70 bytes\n"
           "mkqel: writes the direct-colour form: NAME_height, NAME_width and NAME[], red, green, blue for "
           "each pixel\n" + kConverts},
      {"empty", {}, 1,
       "mkqel: refuses it (\"Conversion failed\", an empty output): the file is empty\n"
       "qeltool convert: refuses it: the file is empty\n"},
      {"cutHeader", cutBy(arrow, 50), 1,
       kHeader40 + std::string("mkqel: refuses it (\"Conversion failed\", an empty output): the file ends after "
                               "20 bytes, inside its headers of 54 bytes\n"
                               "qeltool convert: refuses it: the file ends after 20 bytes, inside its headers "
                               "of 54 bytes\n")},
      {"cutPalette", firstBytes(arrow, 58), 1,
       kHeader40 + std::string("size: 11 x 2 pixels, stored bottom row first\n") + pixels1 +
           "pixel data: starts at byte 62; its rows end at byte 70; the file holds 58 bytes\n"
           "mkqel: writes the head and palette only (\"Conversion failed\"): the file is 12 bytes short of "
           "the end of its pixel data (it ends inside its palette)\n"
           "qeltool convert: refuses it: the file is 12 bytes short of the end of its pixel data (it ends "
           "inside its palette)\n"},
      {"cutRows", cutBy(arrow, 3), 1,
       kHeader40 + std::string("size: 11 x 2 pixels, stored bottom row first\n") + pixels1 +
           "pixel data: starts at byte 62; its rows end at byte 70; the file holds 67 bytes\n"
           "largest pixel index: 1 (counting what mkqel writes for the pixels the file lacks)\n"
           "mkqel: cuts it short (\"Conversion failed\"): the file is 3 bytes short of the end of its pixel "
           "data; it writes the whole text, with the pixels the file does not hold as 0, those of the row it "
           "ends in as 1\n"
           "qeltool convert: refuses it: the file is 3 bytes short of the end of its pixel data\n"},
      // Where the file holds no pixel at all, the largest index is the
      // one mkqel writes for the first pixel it lacks.
      {"cutAtItsRows", firstBytes(makeBmp(indexedSquare(2, 1)), 62), 1,
       kHeader40 + std::string("size: 2 x 2 pixels, stored bottom row first\n") +
           "pixels: 8 bits per pixel, no compression, a palette of 2 entries\n"
           "pixel data: starts at byte 62; its rows end at byte 70; the file holds 62 bytes\n"
           "largest pixel index: 255, beyond the palette (counting what mkqel writes for the pixels the file "
           "lacks)\n"
           "mkqel: cuts it short (\"Conversion failed\"): the file is 8 bytes short of the end of its pixel "
           "data; it writes the whole text, with the pixels the file does not hold as 0, the first of them as "
           "255\n"
           "qeltool convert: refuses it: the file is 8 bytes short of the end of its pixel data\n"},
      {"indexBeyond", makeBmp(indexedSquare(2, 7)), 1,
       kHeader40 + std::string("size: 2 x 2 pixels, stored bottom row first\n") +
           "pixels: 8 bits per pixel, no compression, a palette of 2 entries\n"
           "pixel data: starts at byte 62; its rows end at byte 70; the file holds 70 bytes\n"
           "largest pixel index: 7, beyond the palette\n" + kIndexed +
           "qeltool convert: refuses it: pixel index 7 is beyond the palette of 2 entries\n"},
      {"paletteBeyondTheDepth", makeBmp(with(sample(1, 2, 1), [](BmpLayout &s) {
         // Count and entries change together, so the pixel data starts at 54 + 3 x 4 = 66, as the
         // text says. One bit can index only 2 entries, so the third is out of reach, yet the
         // bitmap is still converted with status 0.
         s.clrUsed = 3;
         s.palette = greys(3);
       })),
       0,
       kHeader40 + std::string("size: 2 x 1 pixels, stored bottom row first\n") +
           "pixels: 1 bit per pixel, no compression, a palette of 3 entries, which other programs may refuse "
           "(1 bit indexes 2)\n"
           "pixel data: starts at byte 66; its rows end at byte 70; the file holds 70 bytes\n"
           "largest pixel index: 1\n" + kIndexed + kConverts},
      {"noPalette", makeBmp(indexedSquare(-1, 1)), 1,
       kHeader40 + std::string("size: 2 x 2 pixels, stored bottom row first\n") +
           "pixels: 8 bits per pixel, no compression, a palette of none (palette count -1), which other "
           "programs may refuse (8 bits index 256)\n"
           "pixel data: starts at byte 54; its rows end at byte 62; the file holds 62 bytes\n"
           "largest pixel index: 1, beyond the palette\n" + kIndexed +
           "qeltool convert: refuses it: a palette count of -1; an icon's palette holds 1 to 256 entries\n"},
      {"rle8", makeBmp(with(sample(8, 2, 2), [](BmpLayout &s) { s.compression = 1; })), 1,
       kHeader40 + std::string("size: 2 x 2 pixels, stored bottom row first\n") +
           "pixels: 8 bits per pixel, run-length compression (RLE8), a palette of 256 entries (all the depth "
           "allows)\n"
           "mkqel: refuses it (\"Conversion failed\", an empty output): run-length compression (RLE8); only "
           "uncompressed bitmaps are read: write it with ImageMagick's -compress none and BMP3: prefix\n"
           "qeltool convert: refuses it: run-length compression (RLE8); only uncompressed bitmaps are read: "
           "write it with ImageMagick's -compress none and BMP3: prefix\n"},
      {"version4", makeBmp(with(sample(8, 2, 2), [](BmpLayout &s) { s.infoSize = 108; })), 1,
       "header: BMP with a 108-byte info header (version 4)\n"
       "mkqel: refuses it (\"Conversion failed\", an empty output): version 4 info header (108 bytes); only "
       "40- and 64-byte headers are read: write it with ImageMagick's BMP3: prefix\n"
       "qeltool convert: refuses it: version 4 info header (108 bytes); only 40- and 64-byte headers are "
       "read: write it with ImageMagick's BMP3: prefix\n"},
      {"topDownWithMore", [] {
         // A lambda called on the spot, as the bitmap has to be changed after it is made and the
         // row needs a single expression.
         Bytes b = makeBmp(flipped(sample(24, 2, 2)));
         // Three bytes past the end of the rows: 54 + 2 x 8 = 70, and the file holds 73. Surplus
         // bytes are reported but are no reason to refuse.
         b.insert(b.end(), {1, 2, 3});
         return b;
       }(),
       0,
       kHeader40 + std::string("size: 2 x 2 pixels, stored top row first\n") +
           "pixels: 24 bits per pixel, no compression, no palette\n"
           "pixel data: starts at byte 54; its rows end at byte 70; the file holds 73 bytes, the rest not read\n"
           "mkqel: writes the direct-colour form: NAME_height, NAME_width and NAME[], red, green, blue for "
           "each pixel\n" + kConverts},
  };
  // What mkqel writes for the pixels a cut file lacks, at each depth.
  const char *const mkqelCuts =
      "mkqel: cuts it short (\"Conversion failed\"): the file is 3 bytes short of the end of its pixel data; "
      "it writes the whole text, with the pixels the file does not hold as 0, ";
  // Fits only bitmaps cut by 3 bytes, as does the text above it; the cut8 row loses 4 and spells
  // out its own.
  const char *const convertCuts =
      "qeltool convert: refuses it: the file is 3 bytes short of the end of its pixel data\n";
  // True of each sample made below from a depth alone: 5 x 3 pixels.
  const std::string size = "size: 5 x 3 pixels, stored bottom row first\n";
  // The palette ends at 54 + 16 x 4 = 118, and 5 pixels of 4 bits take 3 bytes, padded to 4, so
  // the last row starts at byte 126. With 127 bytes left, one byte of that row is held, which is
  // two pixels; the third is the first one missing and is expected as 15.
  cases.push_back({"cut4", cutBy(makeBmp(sample(4)), 3), 1,
                   kHeader40 + size +
                       "pixels: 4 bits per pixel, no compression, a palette of 16 entries (all the depth allows)\n"
                       "pixel data: starts at byte 118; its rows end at byte 130; the file holds 127 bytes\n"
                       "largest pixel index: 15 (counting what mkqel writes for the pixels the file lacks)\n" +
                       mkqelCuts + "the first of them as 15\n" + convertCuts});
  const std::string pixels8 =
      "pixels: 8 bits per pixel, no compression, a palette of 256 entries (all the depth allows)\n";
  // The palette ends at 54 + 256 x 4 = 1078 and rows take 8 bytes, so the last starts at 1094. The
  // 1098 bytes left hold four of its five pixels, and the fifth is expected as 255. A cut one byte
  // smaller would hold all five.
  cases.push_back({"cut8", cutBy(makeBmp(sample(8)), 4), 1,
                   kHeader40 + size + pixels8 +
                       "pixel data: starts at byte 1078; its rows end at byte 1102; the file holds 1098 bytes\n"
                       "largest pixel index: 255 (counting what mkqel writes for the pixels the file lacks)\n" +
                       "mkqel: cuts it short (\"Conversion failed\"): the file is 4 bytes short of the end of its "
                       "pixel data; it writes the whole text, with the pixels the file does not hold as 0, the first "
                       "of them as 255\n"
                       "qeltool convert: refuses it: the file is 4 bytes short of the end of its pixel data\n"});
  // The last row's 5 pixels are held, its 3 bytes of padding are not.
  cases.push_back({"cutInThePadding", cutBy(makeBmp(sample(8)), 3), 1,
                   kHeader40 + size + pixels8 +
                       "pixel data: starts at byte 1078; its rows end at byte 1102; the file holds 1099 bytes\n"
                       "largest pixel index: 214 (counting what mkqel writes for the pixels the file lacks)\n"
                       "mkqel: cuts it short (\"Conversion failed\"): the file is 3 bytes short of the end of its "
                       "pixel data; it writes the whole text, each pixel as the file holds it (only padding after "
                       "the last row's pixels is missing)\n" +
                       convertCuts});
  // Rows take 15 bytes padded to 16, so the last starts at byte 86. The 99 bytes left hold 13 of
  // it: four whole pixels and one byte of the fifth, so the cut falls inside a pixel. There is no
  // line for the largest index, as 24-bit pixels have none.
  cases.push_back({"cut24", cutBy(makeBmp(sample(24)), 3), 1,
                   kHeader40 + size + "pixels: 24 bits per pixel, no compression, no palette\n"
                       "pixel data: starts at byte 54; its rows end at byte 102; the file holds 99 bytes\n" +
                       mkqelCuts + "those of the row it ends in as 255\n" + convertCuts});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, Explain, testing::ValuesIn(explainCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// From a pipe, explain gives the verdict and status convert gives.
class PipedVerdicts : public ScratchFolder, public testing::WithParamInterface<Refusal> {};

// The two commands are compared with each other as well as with the listed reason, so they cannot
// drift apart in status or wording without a failure here.
TEST_P(PipedVerdicts, AreConvertsOwn) {
  const Refusal &c = GetParam();
  RunOptions options;
  options.cwd = dir_;
  // The input is kept as a string in the options, so each of the two runs gets all of it through a
  // pipe of its own.
  options.input = asString(c.input);
  options.pipedInput = true;
  const RunResult explained = runQeltool({"explain", "-"}, options);
  const RunResult converted = runQeltool({"convert", "-", "out.qel", "icon"}, options);
  // Compared with convert's own status, not with a fixed number.
  EXPECT_EQ(converted.status, explained.status);
  EXPECT_EQ("qeltool: -: " + std::string(c.reason) + "\n", converted.err);
  // A search, not an equality: explain may print the header and other facts before its verdict.
  // The closing line end makes sure that nothing follows the reason on its line.
  EXPECT_NE(std::string::npos, explained.out.find("qeltool convert: refuses it: " + std::string(c.reason) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, PipedVerdicts, testing::ValuesIn(bitmapRefusals()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
