// qeltool as a build tool runs it: statuses, messages that say why, and an
// output that is replaced whole or left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "names.h"
#include "process.h"
#include "refusals.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

class Qeltool : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  }
  RunResult qeltool(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  RunResult mkqel(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runMkqel(args, options);
  }
};

TEST_F(Qeltool, ConvertsToMkqelsTextQuietly) {
  for (const bool existed : {false, true}) {
    if (existed) writeFile(path("arrow.qel"), "an older text, longer than the new one will be" + std::string(500, 'x'));
    const RunResult r = qeltool({"convert", "arrow.bmp", "arrow.qel", "arrow"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(nativeText(kArrowText), readFile(path("arrow.qel")));
    EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "arrow.qel"}), files());
  }
}

// A new output gets a new file's permissions; an old one keeps its own.
TEST_F(Qeltool, GivesTheOutputItsPermissions) {
  if (!hasPermissionBits()) GTEST_SKIP() << "this system's files have no permission bits to give";
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "new.qel", "arrow"}).status);
  EXPECT_EQ(fs::perms(newFileMode()), fs::status(path("new.qel")).permissions() & fs::perms::all);
  writeFile(path("old.qel"), "old");
  fs::permissions(path("old.qel"), fs::perms(0640));
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "old.qel", "arrow"}).status);
  EXPECT_EQ(fs::perms(0640), fs::status(path("old.qel")).permissions() & fs::perms::all);
}

class QeltoolRefusals : public ScratchFolder, public testing::WithParamInterface<Refusal> {};

// Each refusal: status 1, the reason with the file's name, and no output
// at all, neither the file nor a temporary one.
TEST_P(QeltoolRefusals, SayWhyAndWriteNothing) {
  const Refusal &c = GetParam();
  writeFile(path("in.bmp"), asString(c.input));
  RunOptions options;
  options.cwd = dir_;
  const RunResult r = runQeltool({"convert", "in.bmp", "out.qel", "icon"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: in.bmp: " + std::string(c.reason) + "\n", r.err);
  EXPECT_EQ(std::vector<std::string>{"in.bmp"}, files());
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, QeltoolRefusals, testing::ValuesIn(refusals()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Qeltool, SaysWhyItCannotRead) {
  fs::create_directory(path("folder.bmp"));
  RunResult r = qeltool({"convert", "folder.bmp", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(opensFolders() ? "qeltool: folder.bmp: cannot read: Is a directory\n"
                           : "qeltool: folder.bmp: cannot open: Permission denied\n",
            r.err);
  r = qeltool({"convert", "missing.bmp", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: missing.bmp: cannot open: No such file or directory\n", r.err);
  r = qeltool({"convert", "arrow.bmp", "nowhere/out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: nowhere/out.qel: cannot create: No such file or directory\n", r.err);
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "folder.bmp"}), files());
}

TEST_F(Qeltool, SaysWhenPermissionIsDenied) {
  if (!permissionsBind()) {
    GTEST_SKIP() << "no permission here stops this user reading a file (Windows, or root)";
  }
  fs::permissions(path("arrow.bmp"), fs::perms::none);
  const RunResult r = qeltool({"convert", "arrow.bmp", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: arrow.bmp: cannot open: Permission denied\n", r.err);
}

// A failed conversion leaves an output that existed as it was.
TEST_F(Qeltool, LeavesTheOutputAsItWasOnFailure) {
  writeFile(path("out.qel"), "keep me");
  writeFile(path("cut.bmp"), asString(cutBy(exampleBitmap("arrow.bmp"), 2)));
  const RunResult r = qeltool({"convert", "cut.bmp", "out.qel", "arrow"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("keep me", readFile(path("out.qel")));
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "cut.bmp", "out.qel"}), files());
}

void expectRefusedAsTheInput(const RunResult &r, const std::string &out) {
  EXPECT_EQ(2, r.status) << out;
  EXPECT_EQ("qeltool: " + out + ": is the input file; name another output\n", r.err);
}

TEST_F(Qeltool, NeverWritesOverTheInput) {
  fs::create_hard_link(path("arrow.bmp"), path("hard.bmp"));
  const std::string original = readFile(path("arrow.bmp"));
  std::vector<std::string> outputs{"arrow.bmp", "./arrow.bmp", "hard.bmp"};
  for (const std::string &other : otherSpellings("arrow.bmp")) outputs.push_back(other);
  for (const std::string &out : outputs) {
    expectRefusedAsTheInput(qeltool({"convert", "arrow.bmp", out, "arrow"}), out);
    expectRefusedAsTheInput(qeltool({"unpack", "arrow.bmp", out}), out);
    EXPECT_EQ(original, readFile(path("arrow.bmp")));
  }
}

TEST_F(Qeltool, NeverWritesOverTheInputThroughASymbolicLink) {
  std::error_code error;
  fs::create_symlink("arrow.bmp", path("soft.bmp"), error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  const std::string original = readFile(path("arrow.bmp"));
  expectRefusedAsTheInput(qeltool({"convert", "arrow.bmp", "soft.bmp", "arrow"}), "soft.bmp");
  expectRefusedAsTheInput(qeltool({"unpack", "arrow.bmp", "soft.bmp"}), "soft.bmp");
  EXPECT_EQ(original, readFile(path("arrow.bmp")));
  EXPECT_TRUE(fs::is_symlink(path("soft.bmp")));
}

TEST_F(Qeltool, RefusesNamesThatAreNoCIdentifier) {
  for (const auto &[name, why] :
       {std::pair{"my-icon", "is not a C identifier"}, std::pair{"", "is not a C identifier"},
        std::pair{"9lives", "is not a C identifier"}, std::pair{"int", "is a C keyword"},
        std::pair{"_Bool", "is a C keyword"}, std::pair{"class", "is a C++ keyword"},
        std::pair{"caf\xc3\xa9", "is not a C identifier"}}) {
    const RunResult r = qeltool({"convert", "arrow.bmp", "out.qel", name});
    EXPECT_EQ(2, r.status) << name;
    EXPECT_EQ(0u, r.err.find(std::string("qeltool: icon name \"") + name + "\" " + why + "\n")) << r.err;
  }
  EXPECT_EQ(std::vector<std::string>{"arrow.bmp"}, files());
}

// mkqel_add_icon refuses a keyword when the build is configured, so that
// qeltool never refuses it later: its list must be the same words.
TEST(IconNames, MkqelAddIconRefusesTheSameKeywords) {
  const std::string text = readFile(MKQEL_ADD_ICON);
  const std::string start = "set(_MKQEL_KEYWORDS";
  const size_t from = text.find(start);
  ASSERT_NE(std::string::npos, from);
  const size_t to = text.find(')', from);
  ASSERT_NE(std::string::npos, to);
  std::istringstream listed(text.substr(from + start.size(), to - from - start.size()));
  const std::set<std::string> inCMake{std::istream_iterator<std::string>(listed),
                                      std::istream_iterator<std::string>()};
  const std::vector<std::string> known = iconKeywords();
  EXPECT_EQ(std::set<std::string>(known.begin(), known.end()), inCMake);
}

TEST_F(Qeltool, UsageErrorsEndWithStatus2) {
  const std::vector<std::vector<std::string>> cases{
      {}, {"convert", "arrow.bmp"}, {"convert", "a", "b", "c", "d"}, {"explain"},
      {"unpack", "x.qel"}, {"frobnicate"}, {"help", "frobnicate"}, {"--version", "x"}};
  for (const auto &args : cases) {
    const RunResult r = qeltool(args);
    EXPECT_EQ(2, r.status) << (args.empty() ? "" : args[0]);
    EXPECT_NE(std::string::npos, r.err.find("Usage: qeltool convert IN.bmp OUT.qel NAME\n"));
  }
  EXPECT_EQ(std::vector<std::string>{"arrow.bmp"}, files());
}

TEST_F(Qeltool, HelpAndVersion) {
  RunResult r = qeltool({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("qeltool " MKQEL_VERSION "\n", r.out);
  r = qeltool({"--help"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("Usage: qeltool convert IN.bmp OUT.qel NAME\n"));
  for (const char *sub : {"convert", "explain", "unpack"}) {
    r = qeltool({"help", sub});
    EXPECT_EQ(0, r.status) << sub;
    EXPECT_EQ(0u, r.out.find(std::string("qeltool ") + sub + " ")) << r.out;
  }
}

// Two conversions into one output at once: each works in a file of its
// own, and the output is one text or the other, whole.
TEST_F(Qeltool, ConversionsAtOnceKeepToTheirOwnFiles) {
  if (underWrapper()) GTEST_SKIP() << "a wrapper runs the command too slowly to race it";
  writeFile(path("big.bmp"), asString(makeBmp(filled(24, 300, 300, 77))));
  const std::string small = nativeText(kArrowText);
  const std::string bigStart = nativeText("//qel24\n#define arrow_height 300\n");
  RunOptions options;
  options.cwd = dir_;
  for (int round = 0; round < 20; ++round) {
    const auto results = runTogether({{QELTOOL_PATH, {"convert", "arrow.bmp", "out.qel", "arrow"}},
                                      {QELTOOL_PATH, {"convert", "big.bmp", "out.qel", "arrow"}}},
                                     options);
    for (const RunResult &r : results) {
      EXPECT_EQ(0, r.status) << r.err;
    }
    const std::string text = readFile(path("out.qel"));
    EXPECT_TRUE(text == small || text.rfind(bigStart, 0) == 0) << round;
    EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "big.bmp", "out.qel"}), files());
  }
}

TEST_F(Qeltool, UnpacksTheWayBack) {
  // The text with LF and with CRLF line ends: the same icon.
  std::string crlf;
  for (const char ch : std::string(kArrowText)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  writeFile(path("lf.qel"), kArrowText);
  writeFile(path("crlf.qel"), crlf);
  for (const char *qel : {"lf.qel", "crlf.qel"}) {
    const RunResult r = qeltool({"unpack", qel, "back.bmp"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    ASSERT_EQ(0, mkqel({"back.bmp", "again.qel", "arrow"}).status);
    EXPECT_EQ(nativeText(kArrowText), readFile(path("again.qel"))) << qel;
  }
}

TEST_F(Qeltool, UnpackRefusesWithTheLineAndWritesNothing) {
  writeFile(path("bad.qel"), "//qel8\n#define a_height 1\n#define a_width 2\n"
                             "unsigned char a_bits[] = {\n1,\n-1,-1,-1,-1,-1,-1,// begin bitmap\n");
  writeFile(path("out.bmp"), "old");
  const RunResult r = qeltool({"unpack", "bad.qel", "out.bmp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: bad.qel:6: value -1 is no colour or pixel value (0 to 255): the text of a "
            "failed conversion\n",
            r.err);
  EXPECT_EQ("old", readFile(path("out.bmp")));
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "bad.qel", "out.bmp"}), files());
}

struct ExplainCase {
  const char *name;
  Bytes input;
  int status;
  std::string text;  // what it prints after the file's name and size
};

void PrintTo(const ExplainCase &c, std::ostream *os) { *os << c.name; }

class Explain : public ScratchFolder, public testing::WithParamInterface<ExplainCase> {};

TEST_P(Explain, TellsWhatTheBitmapIsAndWhatEachCommandSays) {
  const ExplainCase &c = GetParam();
  writeFile(path("in.bmp"), asString(c.input));
  RunOptions options;
  options.cwd = dir_;
  const RunResult r = runQeltool({"explain", "in.bmp"}, options);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ("in.bmp: " + std::to_string(c.input.size()) +
                (c.input.size() == 1 ? " byte\n" : " bytes\n") + c.text,
            r.out);
}

INSTANTIATE_TEST_SUITE_P(
    Bitmaps, Explain,
    testing::Values(
        ExplainCase{"arrow", exampleBitmap("arrow.bmp"), 0,
                    "header: BMP with a 40-byte info header (Windows 3)\n"
                    "size: 11 x 2 pixels, stored bottom row first\n"
                    "pixels: 1 bit per pixel, no compression, a palette of 2 entries (all the "
                    "depth allows)\n"
                    "pixel data: starts at byte 62; its rows end at byte 70; the file holds 70 "
                    "bytes\n"
                    "largest pixel index: 1\n"
                    "mkqel: writes the indexed form: NAME_height, NAME_width and NAME_bits[], "
                    "with the palette and one index for each pixel\n"
                    "qeltool convert: converts it, to the same text as mkqel\n"},
        ExplainCase{"colours", exampleBitmap("colours.bmp"), 0,
                    "header: BMP with a 40-byte info header (Windows 3)\n"
                    "size: 2 x 2 pixels, stored bottom row first\n"
                    "pixels: 24 bits per pixel, no compression, no palette\n"
                    "pixel data: starts at byte 54; its rows end at byte 70; the file holds 70 "
                    "bytes\n"
                    "mkqel: writes the direct-colour form: NAME_height, NAME_width and NAME[], "
                    "red, green, blue for each pixel\n"
                    "qeltool convert: converts it, to the same text as mkqel\n"},
        ExplainCase{"png", fromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"), 1,
                    "mkqel: refuses it (\"Conversion failed\", an empty output): not a BMP file "
                    "(it starts like a PNG file)\n"
                    "qeltool convert: refuses it: not a BMP file (it starts like a PNG file)\n"},
        ExplainCase{"empty", {}, 1,
                    "mkqel: refuses it (\"Conversion failed\", an empty output): the file is "
                    "empty\n"
                    "qeltool convert: refuses it: the file is empty\n"},
        ExplainCase{"cutHeader", cutBy(exampleBitmap("arrow.bmp"), 50), 1,
                    "header: BMP with a 40-byte info header (Windows 3)\n"
                    "mkqel: refuses it (\"Conversion failed\", an empty output): the file ends "
                    "after 20 bytes, inside its headers of 54 bytes\n"
                    "qeltool convert: refuses it: the file ends after 20 bytes, inside its "
                    "headers of 54 bytes\n"},
        ExplainCase{"cutRows", cutBy(exampleBitmap("arrow.bmp"), 2), 1,
                    "header: BMP with a 40-byte info header (Windows 3)\n"
                    "size: 11 x 2 pixels, stored bottom row first\n"
                    "pixels: 1 bit per pixel, no compression, a palette of 2 entries (all the "
                    "depth allows)\n"
                    "pixel data: starts at byte 62; its rows end at byte 70; the file holds 68 "
                    "bytes\n"
                    "largest pixel index: 1 (of the rows the file holds)\n"
                    "mkqel: cuts it short (\"Conversion failed\", and the whole text with the "
                    "pixels it could not read written as its decoder leaves them): the file ends "
                    "2 bytes before its last pixel row\n"
                    "qeltool convert: refuses it: the file ends 2 bytes before its last pixel "
                    "row\n"},
        ExplainCase{"indexBeyond", makeBmp(indexedSquare(2, 7)), 1,
                    "header: BMP with a 40-byte info header (Windows 3)\n"
                    "size: 2 x 2 pixels, stored bottom row first\n"
                    "pixels: 8 bits per pixel, no compression, a palette of 2 entries\n"
                    "pixel data: starts at byte 62; its rows end at byte 70; the file holds 70 "
                    "bytes\n"
                    "largest pixel index: 7, beyond the palette\n"
                    "mkqel: writes the indexed form: NAME_height, NAME_width and NAME_bits[], "
                    "with the palette and one index for each pixel\n"
                    "qeltool convert: refuses it: pixel index 7 is beyond the palette of 2 "
                    "entries\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
