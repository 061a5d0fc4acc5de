// What the commands take grows with what arrives, not with what a header
// claims: each is run under a memory limit on inputs whose headers claim
// gigabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/limits.h"
#include "gif/reader.h"
#include "io/source.h"
#include "jpeg/reader.h"
#include "png/reader.h"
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

namespace {

// `args` (reading "endless") under 256 MiB, far below what reading it
// whole would take, while a writer gives the file `head`, then "yAyA..."
// for ever: bytes that read as the length and type of a PNG chunk of 2
// GB, and as no other format's.
RunResult onEndlessPipe(const std::string &dir, const std::string &head, const std::vector<std::string> &args) {
  RunOptions options;
  options.cwd = dir;
  Child writer("sh", {"-c", "(cat '" + head + "'; yes | tr '\\n' A) > endless"}, options, false);
  options.addressSpaceMiB = 256;
  const RunResult r = runQeltool(args, options);
  writer.wait();
  return r;
}

// The bytes of hex digits written together.
std::string unhex(const std::string &hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

// A file of each kind that ends where its format says, followed by
// endless bytes: every job reads the pipe as far as a piece past that end
// (kPipePastTheEnd) and gives what it gives for the file alone, explain
// telling the bytes it read; an SVG text, which no head ends, to one byte
// past the most the reader takes.
TEST_F(Memory, AValidHeadFollowedByEndlessBytesIsReadOnlyToItsEnd) {
  if (!hasSignals()) GTEST_SKIP() << "the writer of the pipe ends by SIGPIPE";
  ASSERT_TRUE(makeFifo(path("endless")));
  const Bytes bmp = exampleBitmap("arrow.bmp");
  writeFile(path("arrow.bmp"), asString(bmp));
  const struct {
    const char *file;
    bool read;
    std::string bytes;
  } heads[] = {
      {"arrow.bmp", true, asString(bmp)},
      {"one.gif", gifSupported(),
       unhex(("47494638396101000100800000000000ffffff2c00000000010001000002024401003b"))},
      {"one.qoi", qoiSupported(), unhex(("716f69660000000100000001030000fe01020300000000000000" "01"))},
      {"one.webp", webpSupported(),
       unhex(("5249464620000000574542505650384c140000002f00000000075081540820000a9afec78888fe07"))},
      {"one.jpg", jpegSupported(),
       unhex((
           "ffd8ffdb0043000302020302020303030304030304050805050404050a070706080c0a0c0c0b0a0b0b0d0e12100d0e110e0b"
           "0b1016101113141515150c0f171816141812141514ffc0000b080001000101011100ffc4001f00000105010101010101000000"
           "00000000000102030405060708090a0bffc400b5100002010303020403050504040000017d0102030004110512213141061351"
           "6107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a"
           "535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2"
           "b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda000801"
           "0100003f00fb02bfffd9"))},
  };
  std::vector<std::pair<std::string, bool>> files;
  for (const auto &h : heads) {
    writeFile(path(h.file), h.bytes);
    files.push_back({h.file, h.read});
  }
  // A PNG, as unpack writes one.
  ASSERT_EQ(0, qeltool({"convert", "arrow.bmp", "arrow.qel", "arrow"}, 256).status);
  ASSERT_EQ(0, qeltool({"unpack", "arrow.qel", "arrow.png"}, 256).status);
  files.push_back({"arrow.png", pngSupported()});
  for (const auto &[file, read] : files) {
    if (!read) continue;
    SCOPED_TRACE(file);
    const uint64_t size = std::filesystem::file_size(path(file));
    const auto named = [&](std::string text, const std::string &from, const std::string &to) {
      for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
      return text;
    };
    const std::vector<std::vector<std::string>> jobs = {
        {"convert", "@", "-", "x"}, {"show", "@"}, {"explain", "@"}, {"show", "--palette", "@", "arrow.bmp"}};
    for (const auto &job : jobs) {
      SCOPED_TRACE(job[0] + " " + job[1]);
      std::vector<std::string> alone = job, piped = job;
      std::replace(alone.begin(), alone.end(), std::string("@"), file);
      std::replace(piped.begin(), piped.end(), std::string("@"), std::string("endless"));
      const RunResult want = qeltool(alone, 256);
      const RunResult r = onEndlessPipe(dir_, file, piped);
      EXPECT_EQ(want.status, r.status) << r.err;
      EXPECT_EQ(named(want.err, file, "endless"), r.err);
      if (job[0] != "explain") {
        // show's caption names the image, not the palette's file.
        EXPECT_EQ(job[1] == "--palette" ? want.out : named(want.out, file, "endless"), r.out);
        continue;
      }
      // Its size and its verdict (what it tells of the bytes after the
      // end is of those it read).
      const std::string first = "endless: " + std::to_string(size + kPipePastTheEnd) + " bytes\n";
      EXPECT_EQ(first, r.out.substr(0, r.out.find('\n') + 1));
      const auto verdict = [](const std::string &out) { return out.substr(out.rfind("\nqeltool convert: ")); };
      EXPECT_EQ(verdict(withoutSizes(want.out)), verdict(withoutSizes(r.out))) << r.out;
    }
  }
  // An icon source is read to a bound its #defines give, and what follows
  // its array refused as in a file; an SVG is refused past its most.
  for (const char *job : {"unpack", "show", "explain"}) {
    std::vector<std::string> args = {job, "endless"};
    if (std::string(job) == "unpack") args.push_back("out.bmp");
    const RunResult r = onEndlessPipe(dir_, "arrow.qel", args);
    EXPECT_EQ(1, r.status) << job;
    const std::string said = std::string(job) == "explain" ? r.out : r.err;
    // Read to 16 bytes for each value it may hold: the flag, a palette of
    // 65536 entries, its 22 pixels and the closing 0.
    if (std::string(job) == "explain") {
      EXPECT_EQ(0u, r.out.find("endless: " +
                               std::to_string(ByteSource::kFirstBytes + (1 + 3 * 65536 + 22 + 1) * 16) +
                               " bytes\n"))
          << r.out.substr(0, 80);
    }
    const std::string where = std::string(job) == "explain" ? "line 9: " : "qeltool: endless:9: ";
    EXPECT_NE(std::string::npos, said.find(where + "text after the array: \"yAyAyAyAyAyAyAyA\"")) << said;
  }
  writeFile(path("one.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>");
  if (svgSupported()) {
    const RunResult r = onEndlessPipe(dir_, "one.svg", {"convert", "endless", "out.qel", "x"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: endless: it is more than 67108864 bytes (64 MiB), the most of an SVG read\n", r.err);
  }
}

// explain of endless bytes of no kind (a pipe of `yes`, a device of
// zeros made here) reads its first bytes and a piece more, and says what
// they are, where it read the pipe until memory ran out.
TEST_F(Memory, ExplainOfAnEndlessInputReadsAPieceOfIt) {
  if (!hasSignals()) GTEST_SKIP() << "the writer of the pipe ends by SIGPIPE";
  ASSERT_TRUE(makeFifo(path("endless")));
  writeFile(path("nothing"), "");
  RunResult r = onEndlessPipe(dir_, "nothing", {"explain", "endless"});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0u, r.out.find("endless: " + std::to_string(ByteSource::kFirstBytes + kPipePastTheEnd) + " bytes\n"))
      << r.out.substr(0, 80);
  const std::string zero = makeDevice(dir_, Device::Zero);
  if (zero.empty()) return;
  r = qeltool({"explain", "zero"}, 64);
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("zero: " + std::to_string(ByteSource::kFirstBytes + kPipePastTheEnd) + " bytes\n"))
      << r.out.substr(0, 80);
}

// The limit of pixels, exactly at a 3 x 2 image's 6 pixels and one below
// it, for every reader held to it, in every job that takes it, from the
// file and through a pipe: at it, the job is done; below it, the one
// refusal, which explain quotes. A bitmap and an icon source, whose
// pixels are their bytes, are held to none.
TEST_F(Memory, ThePixelLimitExactlyAtAnImageAndOneBelowInEveryReader) {
  const auto unhex = [](const std::string &hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
    return bytes;
  };
  BmpLayout bmp = filled(8, 3, 2, 1, 2);
  writeFile(path("bmp.bmp"), asString(makeBmp(bmp)));
  ASSERT_EQ(0, qeltool({"convert", "bmp.bmp", "qel.qel", "x"}, 256).status);
  ASSERT_EQ(0, qeltool({"unpack", "qel.qel", "png.png"}, 256).status);
  const struct {
    const char *file;
    bool read;
    bool limited;
    std::string bytes;  // "" for one made above
  } files[] = {
      {"bmp.bmp", true, false, ""},
      {"qel.qel", true, false, ""},
      {"png.png", pngSupported(), true, ""},
      {"gif.gif", gifSupported(), true, unhex("47494638396103000200800000000000ffffff2c00000000030002000002050443300453003b")},
      {"qoi.qoi", qoiSupported(), true, unhex("716f696600000003000000020300fe010203c40000000000000001")},
      {"webp.webp", webpSupported(), true,
       unhex("524946462e000000574542505650384c210000002f0240000017a010400014340a01044041a31040001434f31ff9df0f2589e87f0000")},
      {"jpeg.jpg", jpegSupported(), true,
       unhex("ffd8ffdb0043000302020302020303030304030304050805050404050a070706080c0a0c0c0b0a0b0b0d0e12100d0e110e0b0b101610"
             "1113141515150c0f171816141812141514ffc0000b080002000301011100ffc4001f000001050101010101010000000000000000"
             "0102030405060708090a0bffc400b5100002010303020403050504040000017d01020300041105122131410613516107227114"
             "328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a5354555657"
             "58595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7"
             "b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda0008010100003f00"
             "f9cbf685ff0092e1e36ffb0a4dff00a157ffd9")},
      {"svg.svg", svgSupported(), true, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" height=\"2\"/>"},
  };
  const std::string refusal = "3 x 2 pixels are 6, more than the limit of 5; pass --max-pixels N to raise it";
  for (const auto &f : files) {
    if (!f.read) continue;
    if (!f.bytes.empty()) writeFile(path(f.file), f.bytes);
    const std::string bytes = readFile(path(f.file));
    const bool source = std::string(f.file) == "qel.qel";
    for (const char *limit : {"6", "5"}) {
      for (const bool piped : {false, true}) {
        SCOPED_TRACE(std::string(f.file) + " --max-pixels " + limit + (piped ? " through a pipe" : ""));
        const std::string in = piped ? "-" : f.file;
        const std::string *input = piped ? &bytes : nullptr;
        const bool refused = f.limited && std::string(limit) == "5";
        const std::vector<std::string> given = {"--max-pixels", limit, "--background", "FFFFFF"};
        const auto with = [&](std::vector<std::string> args) {
          args.insert(args.begin() + 1, given.begin(), given.end());
          return args;
        };
        if (!source) {
          const RunResult r = qeltool(with({"convert", in, "out.qel", "x"}), 256, input);
          EXPECT_EQ(refused ? 1 : 0, r.status);
          EXPECT_EQ(refused ? "qeltool: " + in + ": " + refusal + "\n" : "", r.err);
        }
        RunResult r = qeltool(with({"show", in}), 256, input);
        EXPECT_EQ(refused ? 1 : 0, r.status);
        EXPECT_EQ(refused ? "qeltool: " + in + ": " + refusal + "\n" : "", r.err);
        r = qeltool(with({"explain", in}), 256, input);
        EXPECT_EQ(refused ? 1 : 0, r.status) << r.out;
        EXPECT_EQ(refused, r.out.find("qeltool convert --background FFFFFF: refuses it: " + refusal) != std::string::npos)
            << r.out;
      }
    }
  }
}
