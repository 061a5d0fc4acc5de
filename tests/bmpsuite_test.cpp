// The command over bmpsuite, a public set of bitmaps written by many
// programs: good ones (g/), questionable ones (q/) and broken ones (b/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "helpers.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

const std::string kSuite = MKQEL_TEST_DATA "/bmpsuite";
const std::string kExpected = MKQEL_TEST_DATA "/expected";

int32_t field(const Bytes &b, size_t at, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size && at + i < b.size(); ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return static_cast<int32_t>(v);
}

// The bitmaps the command reads, judged from the header alone: "BM", an
// info header of 40 or 64 bytes, one plane, 1, 4, 8 or 24 bits, no
// compression.
bool inSubset(const Bytes &b) {
  if (b.size() < 34 || b[0] != 'B' || b[1] != 'M') return false;
  const int32_t infoSize = field(b, 14, 4);
  const int32_t planes = field(b, 26, 2);
  const int32_t bits = field(b, 28, 2);
  const int32_t compression = field(b, 30, 4);
  return (infoSize == 40 || infoSize == 64) && planes == 1 &&
         (bits == 1 || bits == 4 || bits == 8 || bits == 24) && compression == 0;
}

// An icon source read back: the size, the palette and every pixel as
// 0xRRGGBB, top row first.
struct Picture {
  int32_t width = -1;
  int32_t height = -1;
  std::vector<uint32_t> palette;
  std::vector<uint32_t> pixels;
};

int32_t defined(const std::string &text, const std::string &suffix) {
  const size_t at = text.find(suffix + " ");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + suffix.size() + 1);
}

// Parses the text and applies its palette; records a test failure and
// returns what it has when the text is not a well-formed icon source.
Picture picture(std::string text) {
  Picture p;
  const bool direct = text.rfind("//qel24\n", 0) == 0;
  if (!direct && text.rfind("//qel8\n", 0) != 0) {
    ADD_FAILURE() << "no //qel line:\n" << text.substr(0, 200);
    return p;
  }
  p.width = defined(text, "_width");
  p.height = defined(text, "_height");
  const size_t marker = text.find("// begin bitmap\n");
  if (marker != std::string::npos) text.replace(marker, 15, "");
  std::vector<long> values;
  const char *s = text.c_str() + text.find('{') + 1;
  for (char *end = nullptr;; s = end + 1) {
    values.push_back(std::strtol(s, &end, 10));
    if (end == s || *end != ',') break;
  }
  const size_t pixelCount = size_t(p.width) * size_t(p.height);
  size_t at = 0;
  if (!direct) {
    const long count = values.at(0) + 1;
    at = 1;
    for (long i = 0; i < count && at + 2 < values.size(); ++i, at += 3)
      p.palette.push_back(uint32_t(values[at] << 16 | values[at + 1] << 8 | values[at + 2]));
  }
  const size_t expected = at + pixelCount * (direct ? 3 : 1) + 1;
  if (values.size() != expected || values.back() != 0 || text.substr(text.size() - 4) != "0};\n") {
    ADD_FAILURE() << values.size() << " values, expected " << expected;
    return p;
  }
  for (size_t i = 0; i < pixelCount; ++i) {
    if (direct) {
      const long *v = &values[at + 3 * i];
      p.pixels.push_back(uint32_t(v[0] << 16 | v[1] << 8 | v[2]));
    } else {
      const auto index = size_t(values[at + i]);
      p.pixels.push_back(index < p.palette.size() ? p.palette[index] : 0xFF000000u);
    }
  }
  return p;
}

Picture converted(const std::string &file) {
  const Converted c = convert(asBytes(readFile(kSuite + "/" + file)));
  EXPECT_EQ(1, c.result) << file;
  return picture(c.text);
}

std::vector<std::string> filesIn(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(kSuite + "/" + folder))
    names.push_back(folder + "/" + e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string testName(const testing::TestParamInfo<std::string> &info) {
  std::string name = info.param.substr(0, info.param.size() - 4);  // no ".bmp"
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Runs the command on one suite file, writing into a fresh folder.
class SuiteFile : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    dir_ = makeScratchFolder("mkqel-suite");
    bitmap_ = kSuite + "/" + GetParam();
    before_ = readFile(bitmap_);
    ASSERT_FALSE(before_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult mkqel(double hangSeconds) const {
    RunOptions options;
    options.cwd = dir_;
    options.hangSeconds = hangSeconds;
    return runMkqel({bitmap_, output(), "icon"}, options);
  }
  std::string output() const { return dir_ + "/icon.qel"; }
  bool inSubset() const { return ::inSubset({before_.begin(), before_.end()}); }

  std::string dir_, bitmap_, before_;
};

// g/ and q/: every file the command reads converts to an icon of the size
// its header gives; every other one is refused with an empty output.
using GoodOrQuestionable = SuiteFile;

TEST_P(GoodOrQuestionable, ConvertsWhenInTheSubsetAndIsRefusedOtherwise) {
  const RunResult r = mkqel(60);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  const std::string text = readFile(output());
  if (inSubset()) {
    EXPECT_EQ("", r.err);
    const Bytes b(before_.begin(), before_.end());
    // The file holds the library's text, in the system's line ends.
    const Converted c = convert(b);
    EXPECT_EQ(nativeText(c.text), text);
    const Picture p = picture(c.text);
    EXPECT_EQ(field(b, 18, 4), p.width);
    EXPECT_EQ(std::abs(field(b, 22, 4)), p.height);
  } else {
    EXPECT_EQ("Conversion failed\n", r.err);
    EXPECT_EQ("", text);
  }
  EXPECT_EQ(before_, readFile(bitmap_));
}

INSTANTIATE_TEST_SUITE_P(Good, GoodOrQuestionable, testing::ValuesIn(filesIn("g")), testName);
INSTANTIATE_TEST_SUITE_P(Questionable, GoodOrQuestionable, testing::ValuesIn(filesIn("q")),
                         testName);

// b/: whatever the bytes, the command ends at once with its status 0,
// either quietly (the broken field is one it does not read) or with its
// one failure message. The bitmap is left as it was.
using Broken = SuiteFile;

TEST_P(Broken, EndsWithinASecondWithTheCommandsOwnMessage) {
  // Fields the command passes over: file size, image size, density, and
  // palette indices beyond the palette.
  static const std::set<std::string> kConverts = {
      "b/badbitssize.bmp", "b/baddens1.bmp", "b/baddens2.bmp", "b/badfilesize.bmp",
      "b/pal8badindex.bmp"};
  const RunResult r = mkqel(1);
  ASSERT_NE(-2, r.status) << "still running after a second";
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(kConverts.count(GetParam()) ? "" : "Conversion failed\n", r.err);
  EXPECT_EQ(before_, readFile(bitmap_));
}

INSTANTIATE_TEST_SUITE_P(Broken, Broken, testing::ValuesIn(filesIn("b")), testName);

// Forms of one picture that differ in the file only: palette size, header
// size, row order, a gap before the pixels, a palette in a 24-bit file.
TEST(BmpsuiteVariants, GiveThePixelsOfTheirReference) {
  struct Case {
    const char *reference, *variant;
  };
  const Case cases[] = {
      {"g/pal8.bmp", "g/pal8-0.bmp"},
      {"g/pal8.bmp", "g/pal8topdown.bmp"},
      {"g/pal8.bmp", "q/pal8offs.bmp"},
      {"g/pal8.bmp", "q/pal8oversizepal.bmp"},
      {"g/pal8.bmp", "q/pal8os2v2.bmp"},
      {"g/pal8.bmp", "q/pal8os2v2-40sz.bmp"},
      {"g/pal8.bmp", "q/pal8os2v2-sz.bmp"},
      {"g/rgb24.bmp", "g/rgb24pal.bmp"},
      {"g/rgb24.bmp", "q/rgb24largepal.bmp"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.variant);
    const Picture reference = converted(c.reference);
    const Picture variant = converted(c.variant);
    EXPECT_EQ(reference.width, variant.width);
    EXPECT_EQ(reference.height, variant.height);
    EXPECT_EQ(reference.pixels, variant.pixels);
  }
}

// pal8nonsquare is the picture resampled to half the height: the same
// palette, a different size.
TEST(BmpsuiteVariants, NonSquareKeepsThePaletteAndItsOwnSize) {
  const Picture reference = converted("g/pal8.bmp");
  const Picture nonSquare = converted("g/pal8nonsquare.bmp");
  EXPECT_EQ(127, nonSquare.width);
  EXPECT_EQ(32, nonSquare.height);
  EXPECT_EQ(reference.palette, nonSquare.palette);
  EXPECT_EQ(size_t{127 * 32}, nonSquare.pixels.size());
}

// A top-down file gives exactly the text of the same picture bottom-up.
TEST(BmpsuiteVariants, TopDownGivesTheSameText) {
  EXPECT_EQ(convert(asBytes(readFile(kSuite + "/g/pal8.bmp"))).text,
            convert(asBytes(readFile(kSuite + "/g/pal8topdown.bmp"))).text);
}

// Outputs checked by eye (rendered back to an image) and kept.
TEST(BmpsuiteExpected, MatchesTheReviewedOutput) {
  for (const char *name : {"pal1", "pal4", "pal8", "rgb24"}) {
    SCOPED_TRACE(name);
    const Converted c = convert(asBytes(readFile(kSuite + "/g/" + name + ".bmp")), name);
    EXPECT_EQ(1, c.result);
    EXPECT_EQ(readFile(kExpected + "/" + name + ".qel"), c.text);
  }
}

}  // namespace
