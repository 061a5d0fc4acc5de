// What the commands take grows with what arrives, not with what a header
// claims: each is run under a memory limit on inputs whose headers claim
// gigabytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gif/reader.h"
#include "helpers.h"
#include "kinds.h"
#include "memory_limit.h"
#include "process.h"
#include "qoi/reader.h"
#include "scratch.h"
#include "webp/reader.h"
#include "svg/reader.h"

namespace {

using Memory = MemoryLimited;

// 1,078 bytes: the headers and palette of 46340 x 46340 pixels, 2 GB.
Bytes claimsTwoGigabytes() {
  BmpLayout s = filled(8, 46340, 0, 0, 256);
  s.height = 46340;
  return makeBmp(s);
}

TEST_F(Memory, AHeaderThatClaimsGigabytesCostsLittleInEveryCommand) {
  expectRefusedAtLittleCost("huge.bmp", asString(claimsTwoGigabytes()),
                            "the file is 2147395600 bytes short of the end of its pixel data\n");
}

// unpack stops at the first byte no icon source holds: a NUL, on line 1
// of endless zeros.
TEST_F(Memory, UnpackStopsAtTheFirstNul) {
  const std::string zeros(64 << 10, '\0');
  RunResult r = qeltool({"unpack", "-", "out.bmp"}, 32, &zeros);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: -:1: a NUL byte, which no icon source holds\n", r.err);
  const std::string zero = makeDevice(dir_, Device::Zero);
  if (zero.empty()) return;  // making a device node needs root
  r = qeltool({"unpack", "zero", "out.bmp"}, 32);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: zero:1: a NUL byte, which no icon source holds\n", r.err);
}

// The same past the first bytes, which pass for an icon source's: an
// endless pipe whose NUL comes after 64 KiB of spaces is read up to the
// NUL, and no further.
TEST_F(Memory, UnpackStopsAtTheFirstNulOfAnEndlessPipe) {
  if (!hasSignals()) GTEST_SKIP() << "the writer of the pipe ends by SIGPIPE";
  ASSERT_TRUE(makeFifo(path("endless")));
  RunOptions options;
  options.cwd = dir_;
  Child writer("sh", {"-c", "(printf '#define x_width 1\\n%70000s\\0' ''; exec yes) > endless"}, options, false);
  const RunResult r = qeltool({"unpack", "endless", "out.bmp"}, 32);
  writer.wait();
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: endless:2: a NUL byte, which no icon source holds\n", r.err);
  EXPECT_EQ((std::vector<std::string>{"endless"}), files());
}

// An endless input (a device of zeros; a pipe of `yes`) is refused from its
// first bytes, before the rest is read into memory.
TEST_F(Memory, AnEndlessInputIsRefusedFromItsFirstBytes) {
  const std::string zero = makeDevice(dir_, Device::Zero);
  if (zero.empty()) GTEST_SKIP() << "making a device node needs root";
  RunResult r = qeltool({"convert", "zero", "out.qel", "zero"}, 32);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: zero: not a BMP file (it starts like an ICO or CUR file)\n", r.err);
  r = qeltool({"show", "zero"}, 32);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: zero:1: a NUL byte, which no icon source holds\n", r.err);
  EXPECT_EQ((std::vector<std::string>{"zero"}), files());
}

// An endless pipe of a kind the job does not read is refused from the
// bytes that tell its kind, before the rest is read into memory: a PNG
// to unpack, an icon source to convert; and a JPEG whose first bytes
// show a damaged header, to convert and as --palette's file.
TEST_F(Memory, AnEndlessPipeOfAnotherKindIsRefusedFromItsFirstBytes) {
  if (!hasSignals()) GTEST_SKIP() << "the writer of the pipe ends by SIGPIPE";
  // What convert and --palette read in this build.
  const std::string converts = kindsRead(false);
  const std::string palettes = kindsRead(true);
  struct Case {
    const char *first;  // as printf(1) takes it
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {
      {"\\377\\330\\377\\340",
       {"convert", "endless", "out.qel", "x"},
       "qeltool: endless: its header is damaged: byte 79 at offset 30990 where a marker must begin\n"},
      {"\\211PNG\\r\\n\\032\\n",
       {"unpack", "endless", "out.bmp"},
       "qeltool: endless: is a PNG image, not an icon source; unpack reads icon source files: qeltool convert "
       "makes one of it\n"},
      {"#define x_width 1\\n",
       {"convert", "endless", "out.qel", "x"},
       "qeltool: endless: is an icon source, not an image; convert reads " + converts +
           " files: qeltool unpack makes the image of an icon source\n"},
      // A PNG whose header alone refuses it: more pixels than the limit.
      {"\\211\\120\\116\\107\\015\\012\\032\\012\\000\\000\\000\\015\\111\\110\\104\\122\\000\\000\\265\\004"
       "\\000\\000\\265\\004\\010\\000\\000\\000\\000\\320\\013\\163\\144",
       {"convert", "endless", "out.qel", "x"},
       "qeltool: endless: 46340 x 46340 pixels are 2147395600, more than the limit of 178956970; pass "
       "--max-pixels N to raise it\n"},
      {"\\377\\330\\377\\340",
       {"show", "--palette", "endless", "arrow.bmp"},
       "qeltool: endless: its header is damaged: byte 79 at offset 30990 where a marker must begin\n"},
  };
  if (qoiSupported()) {
    // A QOI header that claims 2^32 - 1 x 2 pixels.
    cases.push_back({"qoif\\377\\377\\377\\377\\000\\000\\000\\002\\004\\000",
                     {"show", "endless"},
                     "qeltool: endless: 4294967295 x 2 pixels are 8589934590, more than the limit of 178956970; "
                     "pass --max-pixels N to raise it\n"});
  }
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    ASSERT_TRUE(makeFifo(path("endless")));
    RunOptions options;
    options.cwd = dir_;
    Child writer("sh", {"-c", std::string("(printf '") + c.first + "'; exec yes) > endless"}, options, false);
    const RunResult r = qeltool(c.args, 32);
    writer.wait();
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(c.message, r.err);
    EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "endless"}), files());
    std::filesystem::remove(path("endless"));
  }
}

// A text whose #defines call for 2 GB of pixels, and that is large enough
// to hold them (5 GB, sparse). Written into a file a chunk of rows at a
// time, it costs little, and is refused where its values end; with no
// palette, the bitmap's depth is known only from every index, and the
// memory for them cannot be had: that is said, with what was asked for.
TEST_F(Memory, SaysHowMuchItCouldNotHave) {
  const std::string head = "#define huge_height 46340\n#define huge_width 46340\nunsigned char huge_bits[] = {\n";
  writeFile(path("huge.qel"), head + "0,\n1,2,3,// begin bitmap\n");
  writeFile(path("none.qel"), head + "-2,\n// begin bitmap\n");
  std::filesystem::resize_file(path("huge.qel"), uint64_t{5} << 30);
  std::filesystem::resize_file(path("none.qel"), uint64_t{5} << 30);
  RunResult r = qeltool({"unpack", "huge.qel", "out.bmp"}, 256);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: huge.qel:6: a NUL byte, which no icon source holds\n", r.err);
  r = qeltool({"unpack", "none.qel", "out.bmp"}, 256);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: none.qel: out of memory (2147395600 bytes)\n", r.err);
  EXPECT_EQ((std::vector<std::string>{"huge.qel", "none.qel"}), files());
}

}  // namespace
