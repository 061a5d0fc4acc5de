// A qeltool whose image libraries, loaded on first use, cannot be loaded:
// every job that reads such a file refuses it, naming the library, why it
// could not be loaded and the package to install where the build knows
// it, with status 1 and nothing written, and explain says so in its
// verdict; a BMP still converts. The tests build it to load giflib and
// libjpeg from files no system has (giflib's with a package named, so
// that the message names it; libjpeg's with none), and libwebpdemux from
// libwebp's own file, which has none of its calls: a still WebP and an
// animation, whose header libwebpdemux would read, are refused alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "jpeg_builder.h"
#include "process.h"
#include "scratch.h"

namespace {

const char kGif[] = "cannot load giflib (libmkqel-absent-giflib.so.0: cannot open shared object file: No such "
                    "file or directory): install it (Debian: mkqel-test-giflib)";
const char kJpeg[] = "cannot load libjpeg (libmkqel-absent-libjpeg.so.0: cannot open shared object file: No such "
                     "file or directory): install it";
const char kWebp[] = "cannot load libwebpdemux: it has no WebPDemuxInternal()";

struct Case {
  const char *file;
  const char *said;
  // What explain says before its verdicts, after the file's line, and
  // after its verdict.
  const char *told;
  const char *fix;
};

const Case kCases[] = {
    {"a.gif", kGif, "", ""},
    {"a.jpg", kJpeg,
     "header: JPEG, JFIF 1.01\n"
     "size: 8 x 8 pixels, baseline, Huffman coding (SOF0)\n"
     "pixels: 3 components of 8 bits, YCbCr, made RGB, sampled 2x2, 1x1, 1x1 (4:2:0)\n",
     "; make a BMP of it with ImageMagick: convert IN.jpg -compress none BMP3:OUT.bmp"},
    {"a.webp", kWebp, "header: WebP\n", "; make a PNG of it with libwebp's dwebp: dwebp IN.webp -o OUT.png"},
    {"b.webp", kWebp, "header: WebP\n", "; make a PNG of it with libwebp's dwebp: dwebp IN.webp -o OUT.png"},
};

class Unloadable : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    // 1 x 1 pixels, a table of 2 entries, one frame.
    writeFile(path("a.gif"), std::string("GIF89a\1\0\1\0\x80\0\0\0\0\0\xFF\xFF\xFF"
                                         ",\0\0\0\0\1\0\1\0\0\2\2D\1\0;",
                                         32));
    const Bytes jpeg = encodeJpeg(JpegPlan(), std::vector<unsigned char>(8 * 8 * 3, 200));
    writeFile(path("a.jpg"), std::string(jpeg.begin(), jpeg.end()));
    // A lossless WebP of 2 x 1 pixels.
    writeFile(path("a.webp"), std::string("RIFF\x20\0\0\0WEBPVP8L\x13\0\0\0\x2f\x01\0\0\x10\x0f\x10\xfb\x3f\xff\x0f"
                                          "\xfc\x8f\x0a\x15\x88\xe8\x7f\0\0",
                                          40));
    // An animation of one frame, that one: its header is read through
    // libwebpdemux.
    writeFile(path("b.webp"), std::string("RIFFX\0\0\0WEBPVP8X\n\0\0\0\x12\0\0\0\1\0\0\0\0\0"
                                          "ANIM\6\0\0\0\0\0\0\0\0\0ANMF,\0\0\0\0\0\0\0\0\0\1\0\0\0\0\0d\0\0\0"
                                          "VP8L\x13\0\0\0\x2f\x01\0\0\x10\x0f\x10\xfb\x3f\xff\x0f\xfc\x8f\x0a\x15\x88"
                                          "\xe8\x7f\0\0",
                                          96));
    writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  }
  RunResult run(const std::vector<std::string> &args, const std::string &in = "") const {
    RunOptions options;
    options.cwd = dir_;
    options.input = in;
    options.pipedInput = !in.empty();
    return runUnderTest(QELTOOL_UNLOADABLE_PATH, args, options);
  }
};

TEST_F(Unloadable, EachJobSaysWhichLibraryAndPackage) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string file = c.file;
    const std::string said = "qeltool: " + file + ": " + c.said + "\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"convert", file, "out.qel", "icon"}, {"show", file},
          {"unpack", file, "out.bmp"}, {"convert", "--palette", file, "arrow.bmp", "out.qel", "icon"}}) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      const RunResult r = run(args);
      EXPECT_EQ(1, r.status);
      if (args[0] != "unpack") {
        EXPECT_EQ(said, r.err);
      }
      EXPECT_EQ("", r.out);
    }
    RunResult r = run({"convert", "-", "out.qel", "icon"}, readFile(path(file)));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: -: " + std::string(c.said) + "\n", r.err);
    r = run({"convert", "-o", "set", file});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(said + "qeltool: set: 1 of 1 icon not converted\n", r.err);
    r = run({"explain", file});
    EXPECT_EQ(1, r.status);
    const std::string bytes = std::to_string(readFile(path(file)).size());
    EXPECT_EQ(file + ": " + bytes + " bytes\n" + c.told +
                  "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
                  "qeltool convert: refuses it: " + c.said + c.fix + "\n",
              r.out);
  }
  EXPECT_EQ((std::vector<std::string>{"a.gif", "a.jpg", "a.webp", "arrow.bmp", "b.webp", "set"}), files());
  EXPECT_EQ((std::vector<std::string>{}), files(path("set")));
}

TEST_F(Unloadable, ABitmapStillConverts) {
  const RunResult r = run({"convert", "arrow.bmp", "-", "icon"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(runQeltool({"convert", MKQEL_EXAMPLES "/arrow.bmp", "-", "icon"}).out, r.out);
}

}  // namespace
