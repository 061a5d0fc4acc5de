// qeltool show: the exact characters drawn for a small image in each kind
// of terminal, scaling, the caption, and what a refused file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "process.h"
#include "scratch.h"
#include "terminal/writer.h"

namespace {

// Draws `image` as qeltool show would, into a string.
std::string drawn(const Image &image, Colours colours, unsigned columns = 80) {
  MemoryDestination out;
  TerminalOptions options;
  options.name = "three";
  options.colours = colours;
  options.columns = columns;
  TerminalWriter writer(out, options);
  giveImage(image, writer);
  EXPECT_TRUE(writer.finish().ok());
  return out.pending();
}

// 3 x 3 pixels of direct colour: red, green, blue; white, black, grey;
// yellow, cyan, magenta.
Image threeByThree() {
  Image image;
  image.info.form = Form::Direct;
  image.info.width = 3;
  image.info.height = 3;
  image.pixels = {255, 0,   0,   0,   255, 0,   0,   0,   255, 255, 255, 255, 0,   0,
                  0,   128, 128, 128, 255, 255, 0,   0,   255, 255, 255, 0,   255};
  return image;
}

TEST(Show, DrawsTwoPixelsToACellInTrueColour) {
  EXPECT_EQ("\x1b[38;2;255;0;0;48;2;255;255;255m\xE2\x96\x80"
            "\x1b[38;2;0;255;0;48;2;0;0;0m\xE2\x96\x80"
            "\x1b[38;2;0;0;255;48;2;128;128;128m\xE2\x96\x80\x1b[0m\n"
            "\x1b[38;2;255;255;0;49m\xE2\x96\x80"
            "\x1b[38;2;0;255;255;49m\xE2\x96\x80"
            "\x1b[38;2;255;0;255;49m\xE2\x96\x80\x1b[0m\n"
            "three: 3 x 3 pixels, direct colour, 24 bits\n",
            drawn(threeByThree(), Colours::TrueColour));
}

TEST(Show, DrawsInTheColourCube) {
  EXPECT_EQ("\x1b[38;5;196;48;5;231m\xE2\x96\x80"
            "\x1b[38;5;46;48;5;16m\xE2\x96\x80"
            "\x1b[38;5;21;48;5;145m\xE2\x96\x80\x1b[0m\n"
            "\x1b[38;5;226;49m\xE2\x96\x80"
            "\x1b[38;5;51;49m\xE2\x96\x80"
            "\x1b[38;5;201;49m\xE2\x96\x80\x1b[0m\n"
            "three: 3 x 3 pixels, direct colour, 24 bits\n",
            drawn(threeByThree(), Colours::Cube));
}

// Without colour: the light of each cell's two pixels as a shade.
TEST(Show, DrawsShadesWithoutColour) {
  EXPECT_EQ("+-:\n"
            "%#:\n"
            "three: 3 x 3 pixels, direct colour, 24 bits\n",
            drawn(threeByThree(), Colours::Plain));
}

// An image wider than the terminal is the mean of squares of its pixels.
TEST(Show, ScalesDownByAWholeFactor) {
  Image image;
  image.info.form = Form::Indexed;
  image.info.width = 6;
  image.info.height = 2;
  image.info.paletteCount = 2;
  image.info.palette = {{0, 0, 0}, {200, 100, 40}};
  image.pixels = {1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1};
  EXPECT_EQ("\x1b[38;2;200;100;40;49m\xE2\x96\x80"
            "\x1b[38;2;0;0;0;49m\xE2\x96\x80"
            "\x1b[38;2;100;50;20;49m\xE2\x96\x80\x1b[0m\n"
            "three: 6 x 2 pixels, indexed, 2 palette entries, drawn at 1/2\n",
            drawn(image, Colours::TrueColour, 3));
  // An odd width: the last drawn pixel takes the one column left.
  image.info.width = 5;
  image.pixels = {1, 1, 0, 0, 1, 0, 1, 1, 0, 0};
  EXPECT_EQ("\x1b[38;2;150;75;30;49m\xE2\x96\x80"
            "\x1b[38;2;50;25;10;49m\xE2\x96\x80"
            "\x1b[38;2;100;50;20;49m\xE2\x96\x80\x1b[0m\n"
            "three: 5 x 2 pixels, indexed, 2 palette entries, drawn at 1/2\n",
            drawn(image, Colours::TrueColour, 3));
}

// An icon source may index beyond its palette: such a pixel is black.
TEST(Show, DrawsAnIndexBeyondThePaletteBlack) {
  Image image;
  image.info.form = Form::Indexed;
  image.info.width = 2;
  image.info.height = 1;
  image.info.paletteCount = 2;
  image.info.palette = {{10, 20, 30}, {200, 100, 40}};
  image.pixels = {1, 5};
  EXPECT_EQ("\x1b[38;2;200;100;40;49m\xE2\x96\x80"
            "\x1b[38;2;0;0;0;49m\xE2\x96\x80\x1b[0m\n"
            "three: 2 x 1 pixels, indexed, 2 palette entries\n",
            drawn(image, Colours::TrueColour));
}

class ShowCommand : public ScratchFolder {
 protected:
  RunResult show(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    std::vector<std::string> all{"show"};
    all.insert(all.end(), args.begin(), args.end());
    return runQeltool(all, options);
  }
};

// Not a terminal: shades; --colour: colour all the same, here the cube.
TEST_F(ShowCommand, DrawsABitmapAndAnIconSource) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("arrow.qel"), kArrowText);
  setEnvironment("COLORTERM", "");
  setEnvironment("NO_COLOR", "");
  for (const char *file : {"arrow.bmp", "arrow.qel"}) {
    RunResult r = show({file});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(": : : : +:+\n" + std::string(file) + ": 11 x 2 pixels, indexed, 2 palette entries\n", r.out);
    r = show({"--colour", file});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(0u, r.out.find("\x1b[38;5;214;48;5;16m\xE2\x96\x80\x1b[38;5;16;48;5;16m")) << r.out;
  }
}

// Where a bitmap's rows can be passed over, a drawn row is one of the
// image's: the first of each square, across which the pixels are averaged.
TEST_F(ShowCommand, DrawsOneRowOfEachSquareOfABitmap) {
  BmpLayout s;
  s.bits = 8;
  s.width = 4;
  s.height = 4;
  s.clrUsed = 4;
  s.palette = {0x000000, 0x646464, 0xC8C8C8, 0xFFFFFF};
  // File order: bottom row first; the top row is the last.
  s.rows = {{3, 3, 3, 3}, {2, 2, 0, 0}, {1, 1, 1, 1}, {0, 2, 3, 3}};
  writeFile(path("rows.bmp"), asString(makeBmp(s)));
  setEnvironment("COLORTERM", "truecolor");
  setEnvironment("COLUMNS", "2");
  const RunResult r = show({"--colour", "rows.bmp"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("\x1b[38;2;100;100;100;48;2;200;200;200m\xE2\x96\x80"
            "\x1b[38;2;255;255;255;48;2;0;0;0m\xE2\x96\x80\x1b[0m\n"
            "rows.bmp: 4 x 4 pixels, indexed, 4 palette entries, drawn at 1/2\n",
            r.out);
}

// The 256-colour cube, where the terminal does not say it takes 24 bits:
// each component of each pixel is the nearest of 6 levels, 0 to 5 for 0
// to 255 with the steps at 25/26, 76/77, 127/128, 178/179 and 229/230, and
// the colour is 16 + 36 x red + 6 x green + blue. The upper pixel of a
// cell is its foreground and the lower its background, each with levels
// unlike the other's in every component; the last line of an odd image
// has only upper pixels.
TEST_F(ShowCommand, DrawsBothPixelsOfACellInTheColourCube) {
  BmpLayout s;
  s.bits = 24;
  s.width = 4;
  s.height = 3;
  // File order: the bottom row first. Levels in the comments.
  s.rows = {{0xE6007F, 0xE5FF80, 0xB24CB3, 0xB3194D},   // 5 0 2, 4 5 3, 3 1 4, 4 0 2
            {0xFFE5B2, 0x1A80B3, 0x4DB200, 0x7FE51A},   // 5 4 3, 1 3 4, 2 3 0, 2 4 1
            {0x001A4D, 0x197FE6, 0x4CB3FF, 0x80E619}};  // 0 1 2, 0 2 5, 1 4 5, 3 5 0
  writeFile(path("cube.bmp"), asString(makeBmp(s)));
  setEnvironment("COLUMNS", "80");
  for (const char *colourTerm : {"", "yes"}) {
    SCOPED_TRACE(colourTerm);
    setEnvironment("COLORTERM", colourTerm);
    const RunResult r = show({"--colour", "cube.bmp"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("\x1b[38;5;24;48;5;223m\xE2\x96\x80"
              "\x1b[38;5;33;48;5;74m\xE2\x96\x80"
              "\x1b[38;5;81;48;5;106m\xE2\x96\x80"
              "\x1b[38;5;154;48;5;113m\xE2\x96\x80\x1b[0m\n"
              "\x1b[38;5;198;49m\xE2\x96\x80"
              "\x1b[38;5;193;49m\xE2\x96\x80"
              "\x1b[38;5;134;49m\xE2\x96\x80"
              "\x1b[38;5;162;49m\xE2\x96\x80\x1b[0m\n"
              "cube.bmp: 4 x 3 pixels, direct colour, 24 bits\n",
              r.out);
  }
}

// Refusals are convert's and unpack's, with their statuses.
TEST_F(ShowCommand, RefusesAsConvertAndUnpackDo) {
  writeFile(path("cut.bmp"), asString(cutBy(exampleBitmap("arrow.bmp"), 2)));
  writeFile(path("bad.qel"), "#define a_height 1 #define a_width 1\n");
  RunResult r = show({"cut.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: cut.bmp: the file is 2 bytes short of the end of its pixel data\n", r.err);
  EXPECT_EQ("", r.out);
  r = show({"bad.qel"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: bad.qel:1: text after the #define on its line: \"#define a_width \"\n", r.err);
  r = show({"missing.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: missing.bmp: cannot open: No such file or directory\n", r.err);
}

// The drawing fits the terminal's height as well as its width: --rows,
// else LINES less a line for the caption (COLUMNS and LINES stand for the
// terminal's own size, which a captured output has not), else 24.
TEST_F(ShowCommand, FitsTheTerminalsHeight) {
  BmpLayout s = filled(8, 2, 40, 1, 2);
  s.palette = {0x000000, 0xFFFFFF};
  writeFile(path("tall.bmp"), asString(makeBmp(s)));
  setEnvironment("COLORTERM", "");
  setEnvironment("NO_COLOR", "");
  setEnvironment("COLUMNS", "80");
  struct Case {
    const char *lines;
    std::vector<std::string> options;
    int drawn;  // lines drawn
    const char *scale;
  } cases[] = {
      {"", {}, 20, ""},                              // 24 lines: 23 for the drawing
      {"11", {}, 10, ", drawn at 1/2"},              // 10 for the drawing
      {"6", {}, 5, ", drawn at 1/4"},                // 5 for the drawing: 40 rows at 1/4
      {"6", {"--rows", "20"}, 20, ""},               // --rows is the drawing's
      {"", {"--rows=1"}, 1, ", drawn at 1/20"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    setEnvironment("LINES", c.lines);
    std::vector<std::string> args = c.options;
    args.push_back("tall.bmp");
    const RunResult r = show(args);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string caption = std::string("tall.bmp: 2 x 40 pixels, indexed, 2 palette entries") + c.scale + "\n";
    ASSERT_GE(r.out.size(), caption.size());
    EXPECT_EQ(caption, r.out.substr(r.out.size() - caption.size()));
    EXPECT_EQ(c.drawn + 1, std::count(r.out.begin(), r.out.end(), '\n'));
  }
  setEnvironment("LINES", "");
}

// A terminal that says it is dumb gets plain shades; --colour still draws
// in colour.
TEST_F(ShowCommand, DrawsPlainShadesOnADumbTerminal) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  setEnvironment("COLORTERM", "");
  setEnvironment("NO_COLOR", "");
  setEnvironment("COLUMNS", "80");
  setEnvironment("LINES", "");
  setEnvironment("TERM", "dumb");
  RunResult r = show({"arrow.bmp"});
  EXPECT_EQ(": : : : +:+\narrow.bmp: 11 x 2 pixels, indexed, 2 palette entries\n", r.out);
  r = show({"--colour", "arrow.bmp"});
  EXPECT_EQ(0u, r.out.find("\x1b[38;5;214;48;5;16m")) << r.out;
  // On a terminal too (util-linux's script gives the command one): plain
  // for dumb, and in colour for any other.
  if (hasSignals() && std::filesystem::exists("/usr/bin/script")) {
    const auto command = underTest(QELTOOL_PATH, {"show", "arrow.bmp"});
    std::string line = "exec '" + command.first + "'";
    for (const std::string &word : command.second) line += " '" + word + "'";
    RunOptions options;
    options.cwd = dir_;
    for (const char *term : {"dumb", "xterm"}) {
      SCOPED_TRACE(term);
      setEnvironment("TERM", term);
      r = run("/usr/bin/script", {"-q", "-e", "-c", line, path("typescript")}, options);
      EXPECT_EQ(0, r.status) << r.err;
      r.out.erase(std::remove(r.out.begin(), r.out.end(), '\r'), r.out.end());
      if (std::string(term) == "dumb") {
        EXPECT_EQ(": : : : +:+\narrow.bmp: 11 x 2 pixels, indexed, 2 palette entries\n", r.out);
      } else {
        EXPECT_EQ(0u, r.out.find("\x1b[38;5;214;48;5;16m")) << r.out;
      }
    }
  }
  setEnvironment("TERM", "xterm");
}

// A write that fails says so, of standard output, as before.
TEST_F(ShowCommand, SaysWhenStandardOutputCannotBeWritten) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  if (makeDevice(dir_, Device::Full).empty()) GTEST_SKIP() << "making a device node needs root";
  RunOptions options;
  options.cwd = dir_;
  // Through the wrapper or emulator the tests run under, as any command.
  const auto command = underTest(QELTOOL_PATH, {"show", "arrow.bmp"});
  std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" > full", command.first};
  args.insert(args.end(), command.second.begin(), command.second.end());
  const RunResult r = run("sh", args, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: standard output: cannot write: No space left on device\n", r.err);
}

// What show keeps grows with what it draws: a bitmap of 16384 x 16384
// pixels is drawn in a few MiB.
TEST_F(ShowCommand, DrawsAHugeBitmapInLittleMemory) {
  if (!canLimitMemory()) GTEST_SKIP() << "no memory limit holds the command here (wine, or AddressSanitizer)";
  if (underWrapper()) GTEST_SKIP() << "a wrapper reads the 256 MiB too slowly";
  BmpLayout s = filled(8, 16384, 1, 1, 2);
  s.height = 16384;
  const Bytes head = makeBmp(s);  // and its first row
  writeFile(path("huge.bmp"), asString(head));
  std::filesystem::resize_file(path("huge.bmp"), head.size() + uint64_t{16384} * 16383);
  RunOptions options;
  options.addressSpaceMiB = 64;
  // 80 x 24 cells: 23 lines of 2 pixels, and the caption.
  setEnvironment("COLUMNS", "80");
  setEnvironment("LINES", "");
  const RunResult r = show({"huge.bmp"}, options);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("huge.bmp: 16384 x 16384 pixels, indexed, 2 palette entries, drawn at 1/357\n"));
}

}  // namespace
