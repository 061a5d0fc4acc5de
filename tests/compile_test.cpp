// The icon source compiles as C, and its array has one element per value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "helpers.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

struct CompileCase {
  const char *name;
  BmpLayout layout;
  // The indexed forms name their array icon_bits and the 24-bit form names it icon, so each case
  // says which one to measure.
  const char *array;
  long elements;
};

// Builds a C program around the icon source that prints the array's size
// and the two dimensions.
std::string compileAndRun(const std::string &dir, const std::string &qel,
                          const std::string &array) {
  writeFile(dir + "/icon.qel", qel);
  writeFile(dir + "/main.c",
            "#include <stdio.h>\n#include \"icon.qel\"\n"
            "int main(void) {\n"
            "  printf(\"%lu %d %d\", (unsigned long)sizeof " + array +
                ", icon_width, icon_height);\n"
            "  return 0;\n}\n");
  // With -Werror, a mere warning about the icon source fails the case too.
  const RunResult cc = run(MKQEL_C_COMPILER, {"-std=c99", "-Wall", "-Werror", "-o",
                                              dir + "/icon", dir + "/main.c"});
  // An ASSERT would not compile here, since it returns no value and this function must return a
  // string.
  EXPECT_EQ(0, cc.status) << cc.err;
  return runUnderTest(dir + "/icon", {}).out;
}

// The last argument follows the palette: 199 for 200 entries, 255 when clrUsed is 0.
BmpLayout image(int bits, int32_t width, int32_t height, int32_t clrUsed) {
  return randomBitmap(bits, width, height, static_cast<uint32_t>(width * height), clrUsed,
                      clrUsed != 0 ? static_cast<uint32_t>(clrUsed - 1) : 255);
}

TEST(GeneratedSource, CompilesWithOneElementPerValue) {
  if (!runsBuildCompiler()) {
    GTEST_SKIP() << "under wine, the build machine's C compiler runs without the streams and the "
                    "exit status it is given";
  }
  const std::string dir = makeScratchFolder("mkqel-cc");
  // An indexed array holds the first value, three per palette entry, one per pixel and the closing
  // 0: oneBit gives 1 + 6 + 22 + 1 = 30. A 24-bit array has only three per pixel and the 0. In
  // direct20 the 60 values fill three lines of twenty exactly, leaving the 0 on its own line.
  const CompileCase cases[] = {
      {"oneBit", image(1, 11, 2, 0),
       "icon_bits", 1 + 3 * 2 + 11 * 2 + 1},
      {"palette200", image(8, 7, 5, 200), "icon_bits", 1 + 3 * 200 + 7 * 5 + 1},
      {"nibbles", image(4, 13, 3, 0), "icon_bits", 1 + 3 * 16 + 13 * 3 + 1},
      {"direct", image(24, 7, 3, 0), "icon", 3 * 7 * 3 + 1},
      {"direct20", image(24, 20, 1, 0), "icon", 3 * 20 + 1},
  };
  for (const CompileCase &c : cases) {
    const Converted out = convert(makeBmp(c.layout));
    ASSERT_EQ(1, out.result) << c.name;
    // The elements are unsigned char, so sizeof is their count; oneBit must print "30 11 2".
    EXPECT_EQ(std::to_string(c.elements) + " " + std::to_string(c.layout.width) + " " +
                  std::to_string(c.layout.height),
              compileAndRun(dir, out.text, c.array))
        << c.name;
  }
  fs::remove_all(dir);
}

}  // namespace
