// A qeltool built without libpng: each subcommand says so for a PNG file,
// with status 1 and nothing written, and --version says what it reads.
// Where libpng is found, the tests build a second qeltool without it, and
// without libqoi and libwebp, so that --version names them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/reader.h"
#include "helpers.h"
#include "kinds.h"
#include "process.h"
#include "scratch.h"

namespace {

class WithoutPng : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    writeFile(path("icon.png"), readFile(std::string(MKQEL_TEST_DATA) + "/pngsuite/basn3p08.png"));
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  }
  RunResult run(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runUnderTest(QELTOOL_WITHOUT_PNG_PATH, args, options);
  }
};

TEST_F(WithoutPng, SaysSoForEachSubcommand) {
  const std::string said =
      "qeltool: icon.png: this qeltool was built without PNG support: build it where libpng is installed "
      "(Debian: libpng-dev)\n";
  RunResult r = run({"convert", "icon.png", "icon.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(said, r.err);
  r = run({"show", "icon.png"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(said, r.err);
  ASSERT_EQ(0, run({"convert", "arrow.bmp", "arrow.qel", "arrow"}).status);
  r = run({"unpack", "arrow.qel", "arrow.png"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "qeltool: arrow.png: this qeltool was built without PNG support: build it where libpng is installed "
      "(Debian: libpng-dev)\n",
      r.err);
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "arrow.qel", "icon.png"}), files());
  // explain still tells what the chunks say, and what to do.
  r = run({"explain", "icon.png"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "icon.png: 1286 bytes\n"
      "header: PNG\n"
      "size: 32 x 32 pixels, not interlaced\n"
      "pixels: colour type 3 (palette), 8 bits per index, a palette of 256 entries (PLTE)\n"
      "other chunks: gAMA (they change nothing: the samples are taken as stored)\n"
      "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
      "qeltool convert: refuses it: this qeltool was built without PNG support: build it where libpng is "
      "installed (Debian: libpng-dev); make a BMP of it with "
      "ImageMagick: convert IN.png -compress none BMP3:OUT.bmp\n",
      r.out);
}

TEST_F(WithoutPng, SaysWhatItReads) {
  const RunResult r = run({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string("qeltool ") + MKQEL_VERSION + "\nreads: " +
                versionReads({"PNG", "JPEG", "WebP", "QOI", "SVG"}) + "\nwrites: icon source, BMP\n",
            r.out);
}

}  // namespace
