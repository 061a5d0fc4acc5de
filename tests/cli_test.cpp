// The command as a user runs it: arguments, files, messages, exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "process.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

const char *const kUsage = "Usage: mkqel in.bmp out.qel iconname\n";

class Command : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  }

  RunResult mkqel(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runMkqel(args, options);
  }
  // The sample arrow without its last row's padding: every pixel is there,
  // yet the file is cut short.
  std::string cutArrow() const {
    Bytes cut = exampleBitmap("arrow.bmp");
    cut.resize(cut.size() - 2);
    writeFile(path("cut.bmp"), asString(cut));
    return "cut.bmp";
  }
};

TEST_F(Command, ConvertsQuietly) {
  const RunResult r = mkqel({"arrow.bmp", "arrow.qel", "arrow"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(nativeText(kArrowText), readFile(path("arrow.qel")));
}

TEST_F(Command, AcceptsAnEmptyIconName) {
  const RunResult r = mkqel({"arrow.bmp", "arrow.qel", ""});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0u, readFile(path("arrow.qel")).find(nativeText("//qel8\n#define _height 2\n")));
}

TEST_F(Command, WrongArgumentCountsPrintUsageAndCreateNothing) {
  const std::vector<std::vector<std::string>> cases{
      {}, {"arrow.bmp"}, {"arrow.bmp", "out.qel"}, {"arrow.bmp", "out.qel", "a", "b"}};
  for (const auto &args : cases) {
    const RunResult r = mkqel(args);
    EXPECT_EQ(0, r.status) << args.size() << " arguments";
    EXPECT_EQ(kUsage, r.err) << args.size() << " arguments";
    EXPECT_EQ(std::vector<std::string>{"arrow.bmp"}, files());
  }
}

// A missing bitmap leaves the output as it was: absent, or with its text.
TEST_F(Command, MissingInputLeavesTheOutputAlone) {
  for (const bool existed : {false, true}) {
    if (existed) writeFile(path("out.qel"), "keep me");
    const RunResult r = mkqel({"missing.bmp", "out.qel", "x"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Input .bmp file missing.bmp not found.\n", r.err);
    EXPECT_EQ(existed, fs::exists(path("out.qel")));
    if (existed) {
      EXPECT_EQ("keep me", readFile(path("out.qel")));
    }
  }
}

TEST_F(Command, OutputInAMissingFolder) {
  const RunResult r = mkqel({"arrow.bmp", "nowhere/out.qel", "x"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Can't create output .qel file nowhere/out.qel.\n", r.err);
  EXPECT_EQ(std::vector<std::string>{"arrow.bmp"}, files());
}

TEST_F(Command, NotABitmapLeavesAnEmptyOutput) {
  writeFile(path("notes.txt"), "not a bitmap at all\n");
  writeFile(path("out.qel"), "old text");
  const RunResult r = mkqel({"notes.txt", "out.qel", "x"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Conversion failed\n", r.err);
  EXPECT_TRUE(fs::exists(path("out.qel")));
  EXPECT_EQ("", readFile(path("out.qel")));
}

TEST_F(Command, CutBitmapFailsWithTheWholeText) {
  const RunResult r = mkqel({cutArrow(), "out.qel", "arrow"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Conversion failed\n", r.err);
  EXPECT_EQ(nativeText(kArrowText), readFile(path("out.qel")));
}

// Nothing the conversion needs lives on the stack: it runs where threads
// get little of it.
TEST_F(Command, ConvertsOnA64KiBStack) {
  if (!canLimitStack()) {
    GTEST_SKIP() << "this system takes a program's stack size from the program file, not its starter";
  }
  if (underWrapper()) GTEST_SKIP() << "a wrapper needs more stack than the command";
  writeFile(path("colours.bmp"), asString(exampleBitmap("colours.bmp")));
  RunOptions options;
  options.stackKiB = 64;
  for (const auto &[file, text] : {std::pair{"arrow", kArrowText},
                                   std::pair{"colours", kColoursText}}) {
    const RunResult r = mkqel({std::string(file) + ".bmp", "out.qel", file}, options);
    EXPECT_EQ(0, r.status) << file;
    EXPECT_EQ("", r.err) << file;
    EXPECT_EQ(nativeText(text), readFile(path("out.qel"))) << file;
  }
}

// A header of width 0 and the largest height holds two billion empty rows:
// nothing to read or write, so the command must end at once, not walk them.
TEST_F(Command, EndsAtOnceOnAHugeHeightOfEmptyRows) {
  for (int bits : {1, 8, 24}) {
    BmpLayout s;
    s.bits = bits;
    s.width = 0;
    s.height = INT32_MAX;
    if (bits != 24) {
      s.palette = {0x112233, 0x445566};
      s.clrUsed = 2;
    }
    writeFile(path("empty.bmp"), asString(makeBmp(s)));
    RunOptions options;
    options.hangSeconds = 2;
    const RunResult r = mkqel({"empty.bmp", "out.qel", "e"}, options);
    ASSERT_NE(-2, r.status) << bits << " bits: still running";
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    const std::string head = "#define e_height 2147483647\n#define e_width 0\n";
    EXPECT_EQ(nativeText(bits == 24 ? "//qel24\n" + head + "unsigned char e[] = {\n0};\n"
                                    : "//qel8\n" + head +
                                          "unsigned char e_bits[] = {\n1,\n17,34,51,68,85,102,"
                                          "// begin bitmap\n0};\n"),
              readFile(path("out.qel")))
        << bits << " bits";
  }
}

// Naming the bitmap as the output would empty it before it is read: by
// its own name, another form of it, or a hard link.
TEST_F(Command, RefusesToOverwriteTheInput) {
  fs::create_hard_link(path("arrow.bmp"), path("hard.bmp"));
  const std::string original = readFile(path("arrow.bmp"));
  std::vector<std::pair<std::string, std::string>> cases{
      {"arrow.bmp", "arrow.bmp"}, {"arrow.bmp", "./arrow.bmp"},
      {"./arrow.bmp", "arrow.bmp"}, {"arrow.bmp", "hard.bmp"}};
  for (const std::string &other : otherSpellings("arrow.bmp")) cases.emplace_back("arrow.bmp", other);
  for (const auto &[in, out] : cases) {
    const RunResult r = mkqel({in, out, "arrow"});
    EXPECT_EQ(0, r.status) << in << " " << out;
    EXPECT_EQ("Can't create output .qel file " + out + ": it is the input file.\n", r.err);
    EXPECT_EQ(original, readFile(path("arrow.bmp"))) << in << " " << out;
  }
}

// ... or a symbolic link, either way round.
TEST_F(Command, RefusesToOverwriteTheInputThroughASymbolicLink) {
  std::error_code error;
  fs::create_symlink("arrow.bmp", path("soft.bmp"), error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  const std::string original = readFile(path("arrow.bmp"));
  for (const auto &[in, out] : {std::pair{"arrow.bmp", "soft.bmp"}, std::pair{"soft.bmp", "arrow.bmp"}}) {
    const RunResult r = mkqel({in, out, "arrow"});
    EXPECT_EQ(0, r.status) << in << " " << out;
    EXPECT_EQ("Can't create output .qel file " + std::string(out) + ": it is the input file.\n", r.err);
    EXPECT_EQ(original, readFile(path("arrow.bmp"))) << in << " " << out;
  }
}

// A device that is always full: small and large texts, whole and cut, go
// through different writes.
TEST_F(Command, ReportsAFullDisk) {
  const std::string full = makeDevice(dir_, Device::Full);
  if (full.empty()) GTEST_SKIP() << "no device that is always full can be made here (it needs root)";
  Bytes bigBytes = makeBmp(filled(24, 512, 512, 9));
  writeFile(path("big.bmp"), asString(bigBytes));
  bigBytes.pop_back();
  writeFile(path("bigcut.bmp"), asString(bigBytes));
  for (const auto &[in, failed] : {std::pair{"arrow.bmp", false}, std::pair{"big.bmp", false},
                                   std::pair{"bigcut.bmp", true}}) {
    const RunResult r = mkqel({in, full, "icon"});
    EXPECT_EQ(1, r.status) << in;
    EXPECT_EQ(std::string(failed ? "Conversion failed\n" : "") + "Can't write output .qel file " + full + ".\n",
              r.err);
  }
  const RunResult r = mkqel({cutArrow(), full, "arrow"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Conversion failed\nCan't write output .qel file " + full + ".\n", r.err);
}

// A large text goes past the stream to its file: a write that fails there
// is told as one through the stream is. Here the file may not grow beyond
// 2 MiB, which the head and the first writes fit in; mkqel leaves the
// signal such a write raises as it finds it, so it is ignored for it.
TEST_F(Command, ReportsAWriteThatFailsInALargeText) {
  if (!canLimitFileSize()) GTEST_SKIP() << "this system sets no limit on the size of a process's files";
  Bytes bytes = makeBmp(filled(8, 1024, 1024, 200, 1));
  RunOptions options;
  options.fileKiB = 2048;
  options.fileSizeSignalIgnored = true;
  for (const bool cut : {false, true}) {
    if (cut) bytes.resize(bytes.size() - 1);
    writeFile(path("big.bmp"), asString(bytes));
    const RunResult r = mkqel({"big.bmp", "big.qel", "big"}, options);
    EXPECT_EQ(1, r.status) << (cut ? "cut" : "whole");
    EXPECT_EQ(std::string(cut ? "Conversion failed\n" : "") +
                  "Can't write output .qel file big.qel.\n",
              r.err);
  }
}

// Pixel data 2 GB into a sparse file is found where it lies, and a file
// that ends inside such a gap fails as one that was read through would.
TEST_F(Command, PassesOverAGapOfTwoGigabytes) {
  BmpLayout s;
  s.bits = 8;
  s.width = 2;
  s.height = 1;
  s.palette = {0x010203};
  s.clrUsed = 1;
  s.offBits = 0x7FFFFF00;
  const Bytes head = makeBmp(s);  // headers and palette; no pixels
  for (const bool complete : {true, false}) {
    {
      std::ofstream f(path("gap.bmp"), std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char *>(head.data()), static_cast<long>(head.size()));
      f.seekp(complete ? *s.offBits : *s.offBits - 10);
      f.write(complete ? "\x07\x09\0\0" : "", complete ? 4 : 0);
      if (!complete) f.put('\0');
    }
    const RunResult r = mkqel({"gap.bmp", "out.qel", "g"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(complete ? "" : "Conversion failed\n", r.err);
    EXPECT_EQ(nativeText(std::string("//qel8\n#define g_height 1\n#define g_width 2\n"
                                     "unsigned char g_bits[] = {\n0,\n1,2,3,// begin bitmap\n") +
                         (complete ? "7,9,0};\n" : "255,0,0};\n")),
              readFile(path("out.qel")))
        << (complete ? "complete" : "cut");
    fs::remove(path("gap.bmp"));
  }
}

// 46340 x 46340 bytes is just below the 2^31-byte limit on the buffer;
// the bitmap is its headers and palette alone.
Bytes hugeHeader() {
  BmpLayout s;
  s.bits = 8;
  s.width = 46340;
  s.height = 46340;
  s.palette = {0x112233};
  s.clrUsed = 1;
  return makeBmp(s);
}

// Read through a pipe, the pixels need a buffer for the whole image.
TEST_F(Command, EndsWithStatus255WhenThePixelsDoNotFitInMemory) {
  if (!canLimitMemory()) {
    GTEST_SKIP() << "no memory limit holds the command here (wine, or AddressSanitizer)";
  }
  if (underWrapper()) GTEST_SKIP() << "address space limits do not work under a wrapper";
  RunOptions options;
  options.addressSpaceMiB = 256;
  options.input = asString(hugeHeader());
  options.pipedInput = true;
  const RunResult r = mkqel({"/dev/stdin", "out.qel", "h"}, options);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Virtual memory exceeded in `new'\n", r.err);
  EXPECT_EQ(nativeText("//qel8\n#define h_height 46340\n#define h_width 46340\n"
                       "unsigned char h_bits[] = {\n0,\n17,34,51,// begin bitmap\n"),
            readFile(path("out.qel")));
}

// A regular file cut short needs no such buffer: the pixels it lacks are
// known without it, and all 2147395600 of them are written.
TEST_F(Command, ConvertsACutFileInLittleMemory) {
  if (!canLimitMemory()) {
    GTEST_SKIP() << "no memory limit holds the command here (wine, or AddressSanitizer)";
  }
  if (underWrapper()) GTEST_SKIP() << "a wrapper writes the 4 GB text too slowly";
  const std::string null = makeDevice(dir_, Device::Null);
  if (null.empty()) GTEST_SKIP() << "no null device can be made here (it needs root)";
  writeFile(path("huge.bmp"), asString(hugeHeader()));
  RunOptions options;
  options.addressSpaceMiB = 64;
  const RunResult r = mkqel({"huge.bmp", null, "h"}, options);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Conversion failed\n", r.err);
}

}  // namespace
