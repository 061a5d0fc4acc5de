// What a program carries of an icon: the size explain gives of the text
// convert writes and of its array, held to what convert writes; and the
// manifest's table, which names each icon's image and its array's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "front/front.h"
#include "helpers.h"
#include "image/resize.h"
#include "png/reader.h"
#include "process.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

class ExplainSizes : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args, const std::string &input = "") const {
    RunOptions options;
    options.cwd = dir_;
    if (!input.empty()) {
      options.input = input;
      options.pipedInput = true;
    }
    return runQeltool(args, options);
  }
  // The bytes of what `convert IN` writes with `options`, named `name`.
  size_t textBytes(std::vector<std::string> options, const std::string &in, const std::string &name) const {
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {in, "sized.qel", name});
    EXPECT_EQ(0, qeltool(args).status);
    const size_t n = asBytes(readFile(path("sized.qel"))).size();
    fs::remove(path("sized.qel"));
    return n;
  }
};

// The last line of what explain says of an image that converts: the
// text's bytes under the name convert IN makes (from IN's file name; icon
// for standard input), and the array's, by hand: the indexed form's
// highest index, 3 for each palette entry, 1 for each pixel and the
// closing 0; the direct form's 3 for each pixel and the 0.
TEST_F(ExplainSizes, ExplainGivesTheTextsBytesAndTheArrays) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("my-colours.bmp"), asString(exampleBitmap("colours.bmp")));
  writeFile(path("badge.png"), asString(exampleBitmap("badge.png")));
  struct Case {
    std::vector<std::string> options;
    const char *file;
    const char *name;
    unsigned array;
  };
  const Case cases[] = {
      {{}, "arrow.bmp", "arrow", 1 + 2 * 3 + 22 + 1},
      {{}, "my-colours.bmp", "my_colours", 4 * 3 + 1},
      {{"--background", "FFFFFF"}, "badge.png", "badge", 1 + 3 * 3 + 64 + 1},
      {{"--background", "FFFFFF", "--colours", "2"}, "badge.png", "badge", 1 + 2 * 3 + 64 + 1},
      {{"--size", "22"}, "arrow.bmp", "arrow", 22 * 4 * 3 + 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // A build that reads no PNG, or resizes nothing, refuses those.
    if (std::string(c.file) == "badge.png" && !pngSupported()) continue;
    if (c.options.size() > 0 && c.options[0] == "--size" && !resizeSupported()) continue;
    std::vector<std::string> args{"explain"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.file);
    const RunResult r = qeltool(args);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string line = "icon source: " + std::to_string(textBytes(c.options, c.file, c.name)) +
                             " bytes of text (as " + c.name + "), an array of " + std::to_string(c.array) +
                             " bytes in the program\n";
    ASSERT_GE(r.out.size(), line.size());
    EXPECT_EQ(line, r.out.substr(r.out.size() - line.size()));
    EXPECT_EQ(r.out.substr(0, r.out.size() - line.size()), withoutSizes(r.out));
  }
  const RunResult piped = qeltool({"explain", "-"}, asString(exampleBitmap("arrow.bmp")));
  EXPECT_EQ(0, piped.status);
  const std::string line = "icon source: " + std::to_string(textBytes({}, "arrow.bmp", "icon")) +
                           " bytes of text (as icon), an array of 30 bytes in the program\n";
  EXPECT_EQ(line, piped.out.substr(piped.out.size() - line.size()));
}

// An image that convert refuses has no such line, nor has an icon source.
TEST_F(ExplainSizes, NoneForWhatDoesNotConvert) {
  writeFile(path("badge.png"), asString(exampleBitmap("badge.png")));
  writeFile(path("arrow.qel"), kArrowText);
  for (const char *file : {"badge.png", "arrow.qel"}) {
    // A build that reads no PNG refuses badge.png too, with no sizes.
    const RunResult r = qeltool({"explain", file});
    EXPECT_EQ(std::string::npos, r.out.find("icon source: ")) << r.out;
    EXPECT_EQ(r.out, withoutSizes(r.out));
  }
}

// The manifest's table names each icon's image by its file name alone (as
// C writes it in a string: quotes, backslashes, question marks, which
// could begin a trigraph, and bytes outside printable ASCII escaped, the
// last as three octal digits) and gives its array's bytes.
TEST_F(ExplainSizes, TheManifestNamesEachImageAndItsBytes) {
  fs::create_directory(path("in"));
#ifdef _WIN32
  // Windows' file names hold no question mark, and its narrow calls take
  // names in the code page, not UTF-8.
  const std::string odd = "b c.bmp";
  const std::string oddInC = "b c.bmp";
#else
  const std::string odd = "b?\xC3\xA9 c.bmp";
  const std::string oddInC = "b\\?\\303\\251 c.bmp";
#endif
  writeFile(path("in/" + odd), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("in/colours.bmp"), asString(exampleBitmap("colours.bmp")));
  const RunResult r = qeltool({"convert", "-o", "out", "--manifest", "set", "in/colours.bmp", "in/" + odd});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string table = readFile(path("out/set.c"));
  EXPECT_NE(std::string::npos,
            table.find(nativeText("    {\"colours\", \"colours.bmp\", colours_width, colours_height, set_direct, colours, 13, -1, -1},\n")))
      << table;
  EXPECT_NE(std::string::npos, table.find(", \"" + oddInC + "\", ")) << table;
  EXPECT_NE(std::string::npos, table.find(nativeText("_bits, 30, -1, -1},\n"))) << table;
  EXPECT_NE(std::string::npos, readFile(path("out/set.h")).find(nativeText("  size_t bytes;\n")));
  // Every byte that needs it, as the module may give a name: each of the
  // three escaped with a backslash, each byte outside 32 to 126 in octal.
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  ManifestIcon icon;
  icon.name = "all";
  icon.file = "all.qel";
  icon.source = every;
  icon.bytes = 7;
  ManifestTexts texts;
  ASSERT_TRUE(manifest("set", {icon}, false, &texts).ok());
  std::string inC;
  for (int b = 1; b < 256; ++b) {
    if (b == '"' || b == '\\' || b == '?') {
      inC += std::string("\\") + static_cast<char>(b);
    } else if (b < 32 || b > 126) {
      const char octal[] = {'\\', static_cast<char>('0' + b / 64), static_cast<char>('0' + b / 8 % 8),
                            static_cast<char>('0' + b % 8), 0};
      inC += octal;
    } else {
      inC += static_cast<char>(b);
    }
  }
  EXPECT_NE(std::string::npos,
            texts.source.find("    {\"all\", \"" + inC + "\", all_width, all_height, set_indexed, all_bits, 7, -1, -1},\n"))
      << texts.source;
}

}  // namespace
