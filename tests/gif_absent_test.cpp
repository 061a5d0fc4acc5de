// A qeltool built without giflib: each subcommand says so for a GIF file,
// naming the package to install, with status 1 and nothing written; it
// still refuses --frame past 0 of a still image; --version says what it
// reads. Where giflib is found, the tests build a second qeltool without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "kinds.h"
#include "process.h"
#include "scratch.h"

namespace {

class WithoutGif : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    // 1 x 1 pixels, a table of 2 entries, one frame.
    writeFile(path("a.gif"), std::string("GIF89a\1\0\1\0\x80\0\0\0\0\0\xFF\xFF\xFF"
                                         ",\0\0\0\0\1\0\1\0\0\2\2D\1\0;",
                                         32));
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  }
  RunResult run(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runUnderTest(QELTOOL_WITHOUT_GIF_PATH, args, options);
  }
};

TEST_F(WithoutGif, SaysWhichPackageToInstall) {
  const std::string said =
      "this qeltool was built without GIF support: build it where giflib is installed (Debian: libgif-dev)";
  RunResult r = run({"convert", "a.gif", "a.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.gif: " + said + "\n", r.err);
  EXPECT_FALSE(std::filesystem::exists(path("a.qel")));
  r = run({"show", "a.gif"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.gif: " + said + "\n", r.err);
  r = run({"convert", "--palette", "a.gif", "arrow.bmp", "-", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.gif: " + said + "\n", r.err);
  r = run({"explain", "a.gif"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("a.gif: 32 bytes\n"
            "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
            "qeltool convert: refuses it: " + said + "\n",
            r.out);
  r = run({"convert", "--frame", "1", "arrow.bmp", "-", "icon"});
  EXPECT_EQ("qeltool: arrow.bmp: has 1 frame; --frame takes only 0\n", r.err);
  r = run({"--version"});
  EXPECT_EQ(std::string("qeltool ") + MKQEL_VERSION + "\nreads: " + versionReads({"GIF"}) + "\nwrites: icon source, BMP" +
                (pngSupported() ? ", PNG" : "") + "\n",
            r.out);
}

}  // namespace
