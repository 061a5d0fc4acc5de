// A qeltool built without libwebp: convert and show say so for a WebP
// file, with status 1 and nothing written, explain says what to do, and
// --version says what it reads. Where libwebp is found, the tests build a
// second qeltool without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "kinds.h"
#include "process.h"
#include "scratch.h"
#include "png/reader.h"

namespace {

// A lossless WebP of 2 x 1 pixels, red and half-transparent blue.
const std::string kTwoPixels(
    "RIFF\x20\0\0\0WEBPVP8L\x13\0\0\0\x2f\x01\0\0\x10\x0f\x10\xfb\x3f\xff\x0f\xfc\x8f\x0a\x15\x88\xe8\x7f\0\0", 40);

class WithoutWebp : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    writeFile(path("icon.webp"), kTwoPixels);
  }
  RunResult run(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runUnderTest(QELTOOL_WITHOUT_WEBP_PATH, args, options);
  }
};

TEST_F(WithoutWebp, SaysSoForEachSubcommand) {
  const std::string said =
      "qeltool: icon.webp: this qeltool was built without WebP support: build it where libwebp is installed "
      "(Debian: libwebp-dev)\n";
  RunResult r = run({"convert", "icon.webp", "icon.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(said, r.err);
  r = run({"show", "icon.webp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(said, r.err);
  r = run({"convert", "--frame", "1", "icon.webp", "icon.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(said, r.err);
  EXPECT_EQ((std::vector<std::string>{"icon.webp"}), files());
  r = run({"explain", "icon.webp"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "icon.webp: 40 bytes\n"
      "header: WebP\n"
      "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
      "qeltool convert: refuses it: this qeltool was built without WebP support: build it where libwebp is "
      "installed (Debian: libwebp-dev); make a PNG of it with libwebp's dwebp: dwebp IN.webp -o OUT.png\n",
      r.out);
}

TEST_F(WithoutWebp, SaysWhatItReads) {
  const RunResult r = run({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string("qeltool ") + MKQEL_VERSION + "\nreads: " + versionReads({"WebP"}) +
                "\nwrites: icon source, BMP" + (pngSupported() ? ", PNG" : "") + "\n",
            r.out);
}

}  // namespace
