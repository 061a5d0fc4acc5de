// The front as a library: every job from bytes in memory to a destination
// in memory, with no file and no process around it, gives the bytes,
// texts and reasons that the command gives for the same input.
#include "front/front.h"
#include "front/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "front/fixes.h"
#include "helpers.h"
#include "png/reader.h"
#include "process.h"
#include "scratch.h"

namespace {

enum class JobKind { Convert, Explain, Unpack, Show };

struct FrontCase {
  const char *name;
  JobKind job;
  const char *input;                 // a file of examples/, or one of the texts below
  std::vector<std::string> options;  // the command's, before IN
  const char *out;                   // OUT's name, for convert and unpack
  bool needsPng;
};

void PrintTo(const FrontCase &c, std::ostream *os) { *os << c.name; }

// Two icon sources: one that converts back to arrow.bmp, one refused on
// its fourth line.
const char *const kBadText =
    "//qel24\n#define bad_height 1\n#define bad_width 1\nunsigned char bad_bitz[] = {\n0,0,0,0};\n";

std::string inputOf(const std::string &name) {
  if (name == "arrow.qel") return kArrowText;
  if (name == "bad.qel") return kBadText;
  if (name == "cut.bmp") return asString(cutBy(exampleBitmap("arrow.bmp"), 3));
  return asString(exampleBitmap(name));
}

// The reading options of the command's options for `job`, by the front's
// table, as the command reads them.
ReadingOptions readingOf(const char *job, const std::vector<std::string> &options) {
  GivenOptions given;
  std::vector<std::string> args;
  bool help = false;
  EXPECT_TRUE(parseArguments(job, options, &given, &args, &help).ok());
  return given.reading;
}

class FrontJobs : public ScratchFolder, public testing::WithParamInterface<FrontCase> {};

TEST_P(FrontJobs, GiveWhatTheCommandGives) {
  const FrontCase &c = GetParam();
  if (c.needsPng && !pngSupported()) GTEST_SKIP() << "this build reads no PNG files";
  const std::string input = inputOf(c.input);
  writeFile(path(c.input), input);

  // The front, from memory into memory.
  ByteSource in(reinterpret_cast<const unsigned char *>(input.data()), input.size());
  MemoryDestination out;
  Result r;
  Explanation explanation;
  switch (c.job) {
    case JobKind::Convert: {
      ConvertOptions options;
      options.name = "icon";
      options.reading = readingOf("convert", c.options);
      r = convert(in, options, out);
      break;
    }
    case JobKind::Explain: {
      ExplainOptions options;
      options.file = c.input;
      options.reading = readingOf("explain", c.options);
      r = explain(in, options, &explanation);
      break;
    }
    case JobKind::Unpack: {
      UnpackOptions options;
      options.outName = c.out;
      r = unpack(in, options, out);
      break;
    }
    case JobKind::Show: {
      ShowOptions options;
      options.terminal.name = c.input;
      options.terminal.colours = Colours::TrueColour;
      options.terminal.columns = 6;
      options.reading = readingOf("show", c.options);
      r = show(in, options, out);
      break;
    }
  }

  // The command, from a file into a file or standard output (which the
  // tests read as it is written; a text file has the system's line ends).
  const char *const names[] = {"convert", "explain", "unpack", "show"};
  std::vector<std::string> args{names[static_cast<int>(c.job)]};
  if (c.job == JobKind::Show) args.push_back("--colour");
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(c.input);
  if (c.job == JobKind::Convert || c.job == JobKind::Unpack) args.push_back(c.out);
  if (c.job == JobKind::Convert) args.push_back("icon");
  setEnvironment("COLORTERM", "truecolor");
  setEnvironment("COLUMNS", "6");
  RunOptions options;
  options.cwd = dir_;
  const RunResult command = runQeltool(args, options);

  if (!r.ok()) {
    // The same reason, about the same file, and nothing written: the
    // command adds the fix of a refusal with a code.
    ASSERT_EQ(1, command.status) << command.err;
    const std::string file = r.about == Result::About::Output ? c.out : c.input;
    const std::string where = r.line != 0 ? file + ":" + std::to_string(r.line) : file;
    EXPECT_EQ("qeltool: " + where + ": " + describedForCommand(r) + "\n", command.err);
    EXPECT_EQ("", out.bytes());
    EXPECT_EQ("", command.out);
    return;
  }
  EXPECT_EQ("", command.err);
  switch (c.job) {
    case JobKind::Explain:
      EXPECT_EQ(explanation.converts ? 0 : 1, command.status);
      EXPECT_EQ(explanation.text, command.out);
      break;
    case JobKind::Show:
      EXPECT_EQ(0, command.status);
      EXPECT_EQ(out.bytes(), command.out);
      break;
    case JobKind::Convert:
      EXPECT_EQ(0, command.status);
      EXPECT_EQ(nativeText(out.bytes()), readFile(path(c.out)));
      break;
    case JobKind::Unpack:
      EXPECT_EQ(0, command.status);
      EXPECT_TRUE(out.bytes() == readFile(path(c.out))) << "the images differ";
      break;
  }
}

const FrontCase kCases[] = {
    {"convertBmp", JobKind::Convert, "arrow.bmp", {}, "out.qel", false},
    {"convertDirectColour", JobKind::Convert, "colours.bmp", {}, "out.qel", false},
    {"convertPngOnABackground", JobKind::Convert, "badge.png", {"--background", "336699"}, "out.qel", true},
    {"refuseAPngThatIsNotOpaque", JobKind::Convert, "badge.png", {}, "out.qel", true},
    {"refuseACutBmp", JobKind::Convert, "cut.bmp", {}, "out.qel", false},
    {"explainBmp", JobKind::Explain, "arrow.bmp", {}, nullptr, false},
    {"explainACutBmp", JobKind::Explain, "cut.bmp", {}, nullptr, false},
    {"explainPng", JobKind::Explain, "badge.png", {"--background", "FFFFFF"}, nullptr, true},
    {"unpackToBmp", JobKind::Unpack, "arrow.qel", {}, "out.bmp", false},
    {"unpackToPng", JobKind::Unpack, "arrow.qel", {}, "out.PNG", true},
    {"refuseABadIconSource", JobKind::Unpack, "bad.qel", {}, "out.bmp", false},
    {"showBmp", JobKind::Show, "colours.bmp", {}, nullptr, false},
    {"showIconSource", JobKind::Show, "arrow.qel", {}, nullptr, false},
    {"showPngOnTheCheckerboard", JobKind::Show, "badge.png", {}, nullptr, true},
    {"showPngOnABackground", JobKind::Show, "badge.png", {"--background", "FF0000"}, nullptr, true},
    {"refuseToShowACutBmp", JobKind::Show, "cut.bmp", {}, nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Memory, FrontJobs, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A usage error is told as one: what was asked, and no file touched.
TEST(Front, ANameNoIconTakesIsWhatWasAsked) {
  const Bytes bitmap = exampleBitmap("arrow.bmp");
  ByteSource in(bitmap.data(), bitmap.size());
  MemoryDestination out;
  ConvertOptions options;
  options.name = "2arrow";
  const Result r = convert(in, options, out);
  EXPECT_EQ(Result::Kind::Misused, r.kind);
  EXPECT_EQ(Result::About::Request, r.about);
  EXPECT_EQ("icon name \"2arrow\" is not a C identifier", r.describe());
  EXPECT_EQ("", out.bytes());
}

// What a job wrote stays only when it was done: a job that fails after
// one that worked leaves the destination as the one that worked left it,
// and the next job that works leaves its own bytes alone. The one that
// fails here is refused only once its last row is read, with its head and
// rows written on the way.
TEST(Front, ADestinationInMemoryKeepsOnlyAJobThatWasDone) {
  const Bytes arrow = exampleBitmap("arrow.bmp");
  const Bytes colours = exampleBitmap("colours.bmp");
  BmpLayout beyond = sample(8, 3, 3);
  beyond.palette = {0x102030, 0x405060};
  beyond.clrUsed = 2;
  beyond.rows = {{1, 0, 5}, {0, 1, 0}, {1, 1, 0}};  // bottom row first
  const Bytes cut = makeBmp(beyond);
  MemoryDestination out;
  ConvertOptions options;
  options.name = "arrow";
  ByteSource first(arrow.data(), arrow.size());
  ASSERT_TRUE(convert(first, options, out).ok());
  EXPECT_EQ(kArrowText, out.bytes());
  ByteSource second(cut.data(), cut.size());
  EXPECT_EQ("pixel index 5 is beyond the palette of 2 entries", convert(second, options, out).describe());
  EXPECT_NE("", out.pending());
  EXPECT_EQ(kArrowText, out.bytes());
  options.name = "colours";
  ByteSource third(colours.data(), colours.size());
  ASSERT_TRUE(convert(third, options, out).ok());
  EXPECT_EQ(kColoursText, out.bytes());
}

// A file is read by its first bytes, however few: a PNG cut inside its
// signature is told to be one.
TEST(Front, APngCutInItsSignatureIsOne) {
  if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG files";
  const unsigned char cut[] = {0x89, 'P', 'N', 'G', '\r', '\n'};
  ByteSource in(cut, sizeof cut);
  MemoryDestination out;
  ConvertOptions options;
  options.name = "icon";
  EXPECT_EQ("the file is cut short: it ends inside its signature", convert(in, options, out).describe());
}

// What the reader refuses is told before what the writer refuses: an icon
// source of a palette no PNG holds, which is no icon source either.
TEST(Front, TheReadersRefusalComesBeforeTheWriters) {
  if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG files";
  std::string text =
      "//qel8\n#define big_height 1\n#define big_width 1\nunsigned char big_bits[] = {\n256,\n";
  for (int i = 0; i < 257; ++i) text += "0,0,0,\n";
  text += "// begin bitmap\nx,0};\n";
  ByteSource in(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  MemoryDestination out;
  UnpackOptions options;
  options.outName = "big.png";
  const Result r = unpack(in, options, out);
  EXPECT_EQ(Result::About::Input, r.about);
  EXPECT_EQ(264u, r.line);
  EXPECT_EQ("expected a number, found \"x,0};\"", r.describe());
}

// A file is read by its first bytes: one that starts like a damaged PNG
// is told to be one, even where it starts "BM" as a bitmap does.
TEST(Front, AFileThatStartsLikeADamagedPngIsOne) {
  if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG files";
  const std::string damaged = std::string("BMNG\r\n\x1a\n", 8) + std::string(40, '\0');
  ByteSource in(reinterpret_cast<const unsigned char *>(damaged.data()), damaged.size());
  MemoryDestination out;
  ConvertOptions options;
  options.name = "icon";
  EXPECT_EQ(
      "its first 8 bytes are not the PNG signature (89 50 4E 47 0D 0A 1A 0A): the file is damaged, "
      "perhaps by a transfer in text mode",
      convert(in, options, out).describe());
}


// The picture of an image: red, green, blue and 255 for each pixel, rows
// top first, from the palette or the pixel's own values; an icon source's
// is the same as the image's it was made from.
std::vector<unsigned char> rgbaOf(const std::vector<std::vector<unsigned char>> &colours) {
  std::vector<unsigned char> rgba;
  for (const auto &c : colours) rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
  return rgba;
}

Result pictureOf(const std::string &bytes, Picture *p, const PictureOptions &options = PictureOptions()) {
  ByteSource in(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  return picture(in, options, p);
}

TEST(Front, APictureIsEachPixelsColour) {
  const std::vector<unsigned char> orange{255, 128, 0}, black{0, 0, 0};
  // arrow.bmp's rows, top first (kArrowText's indices).
  std::vector<std::vector<unsigned char>> arrow;
  for (int i = 0; i < 11; ++i) arrow.push_back(i % 2 == 0 ? orange : black);
  for (int i = 0; i < 11; ++i) arrow.push_back(i >= 8 ? orange : black);
  const std::vector<unsigned char> colours = rgbaOf({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
  struct Case {
    std::string bytes;
    const char *format;
    uint32_t width, height;
    std::vector<unsigned char> rgba;
  };
  const Case cases[] = {
      {asString(exampleBitmap("arrow.bmp")), "BMP", 11, 2, rgbaOf(arrow)},
      {kArrowText, "icon source", 11, 2, rgbaOf(arrow)},
      {asString(exampleBitmap("colours.bmp")), "BMP", 2, 2, colours},
      {kColoursText, "icon source", 2, 2, colours},
  };
  for (const Case &c : cases) {
    Picture p;
    ASSERT_TRUE(pictureOf(c.bytes, &p).ok()) << c.format;
    EXPECT_EQ(c.format, p.format);
    EXPECT_EQ(c.width, p.width);
    EXPECT_EQ(c.height, p.height);
    EXPECT_TRUE(std::vector<unsigned char>(p.rgba.begin(), p.rgba.end()) == c.rgba) << c.format;
  }
}

// A PNG's pixels that are not opaque: on the background, as convert puts
// them, or on a checkerboard of the squares asked for.
TEST(Front, APictureOfAPngThatIsNotOpaque) {
  if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG files";
  // arrow.bmp's pixels, with the black entry all see-through.
  const std::string png = readFile(MKQEL_TEST_DATA "/arrow-see-through.png");
  PictureOptions options;
  options.reading.background.given = true;
  options.reading.background.colour = {0x33, 0x66, 0x99};
  Picture onColour;
  ASSERT_TRUE(pictureOf(png, &onColour, options).ok());
  EXPECT_EQ("PNG", onColour.format);
  ByteSource in(reinterpret_cast<const unsigned char *>(png.data()), png.size());
  MemoryDestination out;
  ConvertOptions convertOptions;
  convertOptions.name = "arrow";
  convertOptions.reading.background = options.reading.background;
  ASSERT_TRUE(convert(in, convertOptions, out).ok());
  Picture embedded;
  ASSERT_TRUE(pictureOf(out.bytes(), &embedded).ok());
  EXPECT_TRUE(onColour.rgba == embedded.rgba);
  EXPECT_EQ((std::vector<unsigned char>{0xFF, 0x80, 0, 255, 0x33, 0x66, 0x99, 255}),
            std::vector<unsigned char>(onColour.rgba.begin(), onColour.rgba.begin() + 8));

  // Squares of 2 pixels: dark, dark, light, light, ... along the top row;
  // the even pixels of the top row are opaque orange.
  options = PictureOptions();
  options.checkerSquare = 2;
  Picture board;
  ASSERT_TRUE(pictureOf(png, &board, options).ok());
  const unsigned char greys[] = {0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99};
  for (uint32_t x = 0; x < 11; ++x) {
    const unsigned char *at = &board.rgba[4 * x];
    if (x % 2 == 0) {
      EXPECT_EQ(0xFF, at[0]) << x;
    } else {
      EXPECT_EQ(greys[x], at[0]) << x;
      EXPECT_EQ(greys[x], at[2]) << x;
    }
    EXPECT_EQ(255, at[3]) << x;
  }
  // With no size asked for, an eighth of the width, at least 1: squares of
  // one pixel along the see-through start of the second row, light first.
  options.checkerSquare = 0;
  ASSERT_TRUE(pictureOf(png, &board, options).ok());
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(x % 2 ? 0x66 : 0x99, board.rgba[4 * (11 + x)]) << x;
}

// With the colour options, the picture is the indexed form they make: the
// pixels of the icon source convert writes with them, from the image or
// from an icon source of the same pixels; what convert refuses of them,
// picture refuses in the same words.
TEST(Front, APictureOfTheColoursAskedFor) {
  const std::string image = asString(exampleBitmap("colours.bmp"));
  ColourOptions two;
  two.colours = 2u;
  ColourOptions dithered = two;
  dithered.dither = true;
  ColourOptions mapped;
  mapped.palette = std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}};
  mapped.paletteName = "bw.bmp";
  for (const ColourOptions &reduction : {two, dithered, mapped}) {
    ByteSource in(reinterpret_cast<const unsigned char *>(image.data()), image.size());
    MemoryDestination out;
    ConvertOptions convertOptions;
    convertOptions.name = "colours";
    convertOptions.reading.reduction = reduction;
    ASSERT_TRUE(convert(in, convertOptions, out).ok());
    Picture embedded, fromImage, fromSource, plain;
    ASSERT_TRUE(pictureOf(out.bytes(), &embedded).ok());
    PictureOptions options;
    options.reading.reduction = reduction;
    ASSERT_TRUE(pictureOf(image, &fromImage, options).ok());
    ASSERT_TRUE(pictureOf(kColoursText, &fromSource, options).ok());
    ASSERT_TRUE(pictureOf(image, &plain).ok());
    EXPECT_TRUE(fromImage.rgba == embedded.rgba);
    EXPECT_TRUE(fromSource.rgba == embedded.rgba);
    EXPECT_FALSE(plain.rgba == embedded.rgba);
    EXPECT_EQ("BMP", fromImage.format);
  }
  ColourOptions none;
  none.colours = 1u;
  ByteSource in(reinterpret_cast<const unsigned char *>(image.data()), image.size());
  MemoryDestination out;
  ConvertOptions convertOptions;
  convertOptions.name = "colours";
  convertOptions.reading.reduction = none;
  const Result converted = convert(in, convertOptions, out);
  ASSERT_FALSE(converted.ok());
  PictureOptions options;
  options.reading.reduction = none;
  Picture p;
  const Result drawn = pictureOf(image, &p, options);
  EXPECT_EQ(converted.describe(), drawn.describe());
  EXPECT_EQ(Result::About::Request, drawn.about);
}

// What convert and unpack refuse, picture refuses, in the same words.
TEST(Front, APictureIsRefusedAsConvertAndUnpackRefuse) {
  const std::string cut = asString(cutBy(exampleBitmap("arrow.bmp"), 3));
  ByteSource in(reinterpret_cast<const unsigned char *>(cut.data()), cut.size());
  MemoryDestination out;
  ConvertOptions options;
  options.name = "arrow";
  const Result converted = convert(in, options, out);
  ASSERT_FALSE(converted.ok());
  Picture p;
  EXPECT_EQ(converted.describe(), pictureOf(cut, &p).describe());
  EXPECT_EQ("BMP", p.format);
  const Result bad = pictureOf(kBadText, &p);
  EXPECT_EQ(4u, bad.line);
  EXPECT_EQ("icon source", p.format);
  ByteSource text(reinterpret_cast<const unsigned char *>(kBadText), std::strlen(kBadText));
  UnpackOptions unpackOptions;
  unpackOptions.outName = "out.bmp";
  EXPECT_EQ(unpack(text, unpackOptions, out).describe(), bad.describe());
}

}  // namespace

namespace {

// A set of icons from memory, as a front end with no files makes one: names
// made from file names, const arrays, what each icon is, and the manifest's
// texts, which are those the command writes.
class FrontSets : public ScratchFolder {};

TEST_F(FrontSets, GiveWhatTheCommandWrites) {
  writeFile(path("folder-open.bmp"), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("time.bmp"), asString(exampleBitmap("colours.bmp")));
  RunOptions options;
  options.cwd = dir_;
  ASSERT_EQ(0, runQeltool({"convert", "--const", "-o", "out", "--manifest", "set", "folder-open.bmp", "time.bmp"},
                          options)
                   .status);
  std::vector<ManifestIcon> icons;
  for (const char *file : {"folder-open.bmp", "time.bmp"}) {
    const std::string bytes = readFile(path(file));
    ByteSource in(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    MemoryDestination out;
    ConvertOptions o;
    o.makeName = true;
    o.nameFrom = file;
    o.constant = true;
    ManifestIcon made;
    ASSERT_TRUE(convert(in, o, out, &made).ok());
    const std::string stem = stemOf(file);
    EXPECT_EQ(readFile(path("out/" + stem + ".qel")), nativeText(out.bytes()));
    made.file = stem + ".qel";
    made.source = file;
    icons.push_back(made);
  }
  // The arrays' bytes: the highest index, 2 entries of 3 and 22 pixels,
  // and 4 pixels of 3, each and the closing 0.
  EXPECT_EQ(30u, icons[0].bytes);
  EXPECT_EQ(13u, icons[1].bytes);
  EXPECT_EQ("folder_open", icons[0].name);
  EXPECT_EQ(Form::Indexed, icons[0].form);
  EXPECT_EQ(11, icons[0].width);
  EXPECT_EQ("icon_time", icons[1].name);
  EXPECT_EQ(Form::Direct, icons[1].form);
  EXPECT_EQ(2, icons[1].height);
  ManifestTexts texts;
  ASSERT_TRUE(manifest("set", icons, true, &texts).ok());
  EXPECT_EQ(readFile(path("out/set.h")), nativeText(texts.header));
  EXPECT_EQ(readFile(path("out/set.c")), nativeText(texts.source));
  // Two icons of one name make no manifest.
  icons[1].name = "folder_open";
  icons[1].form = Form::Indexed;
  const Result twice = manifest("set", icons, true, &texts);
  EXPECT_EQ(Result::Kind::Misused, twice.kind);
  EXPECT_EQ("two icons declare folder_open_height; give one of them another name", twice.describe());
}

}  // namespace

// explain's palette line of an icon source, for first values around the
// one that gives no entries: a negative count reads none, and says so.
TEST(Front, AnIconSourcesPaletteLineForEveryFirstValueNearNone) {
  const struct {
    int first;
    const char *line;
  } cases[] = {
      {-3, "palette: none (a first value of -3, a palette count of -2)\n"},
      {-2, "palette: none (a first value of -2, a palette count of -1)\n"},
      {0, "palette: 1 entry (a first value of 0)\n"},
      {1, "palette: 2 entries (a first value of 1)\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    std::string text = "#define x_height 1\n#define x_width 1\nunsigned char x_bits[] = {\n" +
                       std::to_string(c.first) + ",\n";
    for (int i = 0; i <= c.first; ++i) text += "0,0,0,";
    text += "0,0};\n";
    ByteSource in(reinterpret_cast<const unsigned char *>(text.data()), text.size());
    ExplainOptions options;
    options.file = "x.qel";
    Explanation e;
    ASSERT_TRUE(explain(in, options, &e).ok());
    EXPECT_NE(std::string::npos, e.text.find("\n" + std::string(c.line))) << e.text;
  }
}

namespace {

// An icon of a manifest, as a set gives it.
ManifestIcon iconOf(const char *name, const char *file, int32_t width, int32_t height, Form form) {
  ManifestIcon icon;
  icon.name = name;
  icon.file = file;
  icon.width = width;
  icon.height = height;
  icon.form = form;
  return icon;
}

}  // namespace

// The manifest of any front holds each icon to what a set gives it: the
// name rule, sizes of 0 or more, and a file inside the manifest's folder;
// each refused on its own side of the rule.
TEST(Front, AManifestHoldsEveryIconToWhatASetGives) {
  const ManifestIcon good = iconOf("a", "a.qel", 1, 1, Form::Indexed);
  const struct {
    const char *name;
    const char *file;
    int32_t width, height;
    Form form;
    const char *refusal;  // "" for none
  } cases[] = {
      {"int", "b.qel", 1, 1, Form::Indexed, "icon name \"int\" is a C keyword"},
      {"", "b.qel", 1, 1, Form::Indexed, "icon name \"\" is not a C identifier"},
      {"time", "b.qel", 1, 1, Form::Direct, "icon name \"time\" would name the direct-colour array time, which the C standard library declares"},
      {"time", "b.qel", 1, 1, Form::Indexed, ""},
      {"b", "b.qel", -1, 1, Form::Indexed, "the icon b has a size of -1 x 1 pixels"},
      {"b", "b.qel", 1, -5, Form::Indexed, "the icon b has a size of 1 x -5 pixels"},
      {"b", "b.qel", 0, 0, Form::Indexed, ""},
      {"b", "../b.qel", 1, 1, Form::Indexed, "the icon source ../b.qel lies outside the manifest's folder"},
      {"b", "x/../../b.qel", 1, 1, Form::Indexed, "the icon source x/../../b.qel lies outside the manifest's folder"},
      {"b", "x/..", 1, 1, Form::Indexed, "the icon source x/.. lies outside the manifest's folder"},
      {"b", "/b.qel", 1, 1, Form::Indexed, "the icon source /b.qel lies outside the manifest's folder"},
      {"b", "C:b.qel", 1, 1, Form::Indexed, "the icon source C:b.qel lies outside the manifest's folder"},
      {"b", "x/...qel", 1, 1, Form::Indexed, ""},
      {"b", "..b.qel", 1, 1, Form::Indexed, ""},
      {"b", "x/b.qel", 1, 1, Form::Indexed, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.file);
    ManifestTexts texts;
    const Result r = manifest("icons", {good, iconOf(c.name, c.file, c.width, c.height, c.form)}, false, &texts);
    EXPECT_EQ(c.refusal, r.ok() ? std::string() : r.describe());
    EXPECT_EQ(std::string(c.refusal).empty(), !texts.header.empty());
  }
}
