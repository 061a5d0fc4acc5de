// The colour options on bitmaps, which every build reads (the Windows one
// reads no PNG files): golden texts that each platform the suite runs on
// must give, both forms of one image reduced alike, and a palette taken
// from a bitmap or an icon source.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "common/text.h"
#include "helpers.h"
#include "process.h"
#include "scratch.h"

namespace {

struct Random {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// A 24-bit bitmap of smooth colours with a little noise, rows top first
// in `top` (0xRRGGBB), stored bottom first.
BmpLayout photo(int32_t width, int32_t height, uint32_t seed, std::vector<uint32_t> *top = nullptr) {
  BmpLayout b;
  b.width = width;
  b.height = height;
  b.bits = 24;
  Random random{seed};
  for (int32_t y = 0; y < height; ++y) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r =
          (static_cast<uint32_t>(x) * 255 / static_cast<uint32_t>(width - 1) + random.next() % 9) & 0xFF;
      const uint32_t g =
          (static_cast<uint32_t>(y) * 255 / static_cast<uint32_t>(height - 1) + random.next() % 9) & 0xFF;
      const uint32_t bl = (static_cast<uint32_t>(x + y) * 90 / static_cast<uint32_t>(width + height) + 80 +
                           random.next() % 9) &
                          0xFF;
      row.push_back(r << 16 | g << 8 | bl);
    }
    if (top) top->insert(top->end(), row.begin(), row.end());
    b.rows.insert(b.rows.begin(), row);
  }
  return b;
}

// FNV-1a of a text, its line ends as on Unix.
uint64_t fingerprint(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  uint64_t h = 0xCBF29CE484222325u;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3u;
  return h;
}

class ColoursOfBitmaps : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  // The text of `in` converted with `options`, its line ends as on Unix.
  std::string converted(const std::string &in, const std::vector<std::string> &options) const {
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {in, "out.qel", "icon"});
    const RunResult r = qeltool(args);
    EXPECT_EQ(0, r.status) << r.err;
    std::string text = readFile(path("out.qel"));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
};

// The same texts on x86 with and without AVX2, aarch64, armhf and Windows:
// a direct-colour bitmap and an indexed one, reduced, dithered and mapped.
TEST_F(ColoursOfBitmaps, GoldenTexts) {
  writeFile(path("photo.bmp"), asString(makeBmp(photo(50, 40, 21))));
  writeFile(path("indexed.bmp"), asString(makeBmp(randomBitmap(8, 30, 20, 5))));
  writeFile(path("pal.bmp"), asString(makeBmp(randomBitmap(4, 2, 2, 9, 11, 10))));
  struct Case {
    const char *in;
    std::vector<std::string> options;
    uint64_t golden;
  };
  const std::vector<Case> cases{
      {"photo.bmp", {"--colours", "16"}, 5710121417388794273u},
      {"photo.bmp", {"--colours", "16", "--dither"}, 18059196180072784335u},
      {"photo.bmp", {"--colours", "256"}, 16859326006026804586u},
      {"photo.bmp", {"--palette", "pal.bmp", "--dither"}, 2351706858224696595u},
      {"indexed.bmp", {"--colours", "32", "--dither"}, 15319115753846000212u},
      {"indexed.bmp", {"--palette", "pal.bmp"}, 2108598363758569548u},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.golden, fingerprint(converted(c.in, c.options)))
        << c.in << " " << c.options[0] << " " << c.options.back();
  }
}

// An 8-bit bitmap and the 24-bit bitmap of its pixels give one text; an
// exact palette keeps every pixel, read back from the text.
TEST_F(ColoursOfBitmaps, BothFormsAlike) {
  const BmpLayout indexed = randomBitmap(8, 24, 16, 3, 180, 179);
  BmpLayout direct = indexed;
  direct.bits = 24;
  direct.palette.clear();
  direct.clrUsed = 0;
  for (auto &row : direct.rows) {
    for (uint32_t &p : row) p = indexed.palette[p];
  }
  writeFile(path("indexed.bmp"), asString(makeBmp(indexed)));
  writeFile(path("direct.bmp"), asString(makeBmp(direct)));
  writeFile(path("pal.bmp"), asString(makeBmp(randomBitmap(4, 2, 2, 9, 11, 10))));
  for (const std::vector<std::string> &options : {std::vector<std::string>{"--colours", "16"},
                                                  {"--colours", "40", "--dither"},
                                                  {"--palette", "pal.bmp"},
                                                  {"--palette", "pal.bmp", "--dither"}}) {
    EXPECT_EQ(converted("direct.bmp", options), converted("indexed.bmp", options)) << options[1];
  }
  EXPECT_EQ(converted("indexed.bmp", {}), converted("indexed.bmp", {"--colours", "180"}));
  // At 256 the 180 entries are kept as they are; from the 24-bit bitmap,
  // its colours in the order of first use, each pixel as it was.
  QelIcon icon;
  ASSERT_TRUE(readIconText(converted("direct.bmp", {"--colours", "256"}), &icon).ok());
  std::vector<PaletteEntry> order;
  for (auto row = direct.rows.rbegin(); row != direct.rows.rend(); ++row) {
    for (uint32_t p : *row) {
      const PaletteEntry e{static_cast<int>(p >> 16), static_cast<int>(p >> 8 & 0xFF),
                           static_cast<int>(p & 0xFF)};
      if (std::find(order.begin(), order.end(), e) == order.end()) order.push_back(e);
    }
  }
  EXPECT_EQ(order, icon.image.info.palette);
  size_t i = 0;
  for (auto row = direct.rows.rbegin(); row != direct.rows.rend(); ++row) {
    for (uint32_t p : *row) {
      const PaletteEntry &e = icon.image.info.palette.at(icon.image.pixels.at(i++));
      ASSERT_EQ(p, static_cast<uint32_t>(e.red << 16 | e.green << 8 | e.blue)) << "pixel " << i - 1;
    }
  }
}

// A palette from a bitmap of 4 bits with 11 entries, or from the icon
// source of it, is written as it is.
TEST_F(ColoursOfBitmaps, PaletteFromABitmapOrAnIconSource) {
  const BmpLayout pal = randomBitmap(4, 2, 2, 9, 11, 10);
  writeFile(path("pal.bmp"), asString(makeBmp(pal)));
  ASSERT_EQ(0, qeltool({"convert", "pal.bmp", "pal.qel", "pal"}).status);
  writeFile(path("photo.bmp"), asString(makeBmp(photo(20, 10, 2))));
  for (const char *file : {"pal.bmp", "pal.qel"}) {
    QelIcon icon;
    ASSERT_TRUE(readIconText(converted("photo.bmp", {"--palette", file}), &icon).ok());
    ASSERT_EQ(11u, icon.image.info.palette.size()) << file;
    for (size_t k = 0; k < 11; ++k) {
      const uint32_t c = pal.palette[k];
      EXPECT_EQ((PaletteEntry{static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFF),
                              static_cast<int>(c & 0xFF)}),
                icon.image.info.palette[k])
          << file << " entry " << k;
    }
  }
  // A 24-bit bitmap has none: a usage error.
  const RunResult r = qeltool({"convert", "--palette", "photo.bmp", "photo.bmp", "x.qel", "x"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(
      "qeltool: --palette photo.bmp has no palette: give an indexed PNG, a BMP of 1, 4 or 8 bits, or an icon "
      "source of the indexed form\nTry 'qeltool --help'.\n",
      r.err);
}

// convert -o DIR takes them for every file: each text the one a single
// conversion of that file writes.
TEST_F(ColoursOfBitmaps, EveryFileOfASet) {
  writeFile(path("a.bmp"), asString(makeBmp(photo(20, 10, 2))));
  writeFile(path("b.bmp"), asString(makeBmp(photo(12, 8, 3))));
  const RunResult r = qeltool({"convert", "--colours", "8", "--dither", "-o", "set", "a.bmp", "b.bmp"});
  ASSERT_EQ(0, r.status) << r.err;
  for (const char *name : {"a", "b"}) {
    const std::string in = std::string(name) + ".bmp", one = std::string(name) + ".qel";
    ASSERT_EQ(0, qeltool({"convert", "--colours", "8", "--dither", in, one, name}).status);
    const std::string text = readFile(path(one));
    EXPECT_EQ(0u, text.find("//qel8")) << name;
    EXPECT_EQ(text, readFile(path("set/" + one))) << name;
  }
}

}  // namespace

// An image of no pixels (0 x 4) has no colours: --palette writes its
// palette, as for any image; an indexed image whose palette fits
// --colours N keeps it; any other is written with its colours in the order
// of first use, which are none, in the palette of one entry, black (a
// palette holds at least one). Never the direct-colour form, never more
// entries than asked for; each text reads back with unpack.
TEST_F(ColoursOfBitmaps, AnImageOfNoPixelsUnderEveryColourOption) {
  const auto empty = [](int bits, int entries) {
    BmpLayout b = filled(bits, 0, 4, 0, entries);
    b.palette.clear();
    for (int i = 0; i < entries; ++i) b.palette.push_back(0x010203u * static_cast<uint32_t>(i));
    return asString(makeBmp(b));
  };
  writeFile(path("direct.bmp"), empty(24, 0));
  writeFile(path("two.bmp"), empty(8, 2));
  writeFile(path("four.bmp"), empty(8, 4));
  writeFile(path("five.bmp"), empty(8, 5));
  BmpLayout pal = filled(4, 1, 1, 0, 3);
  pal.palette = {0x102030, 0x405060, 0x708090};
  writeFile(path("pal.bmp"), asString(makeBmp(pal)));
  const std::string head = "//qel8\n#define icon_height 4\n#define icon_width 0\nunsigned char icon_bits[] = {\n";
  const std::string black = head + "0,\n0,0,0,// begin bitmap\n0};\n";
  const auto entries = [&](int n) {
    std::string text = head + std::to_string(n - 1) + ",\n";
    for (int i = 0; i < n; ++i) text += formatted("%d,%d,%d,", i, 2 * i, 3 * i);
    return text + "// begin bitmap\n0};\n";
  };
  const std::string mapped = head + "2,\n16,32,48,64,80,96,112,128,144,// begin bitmap\n0};\n";
  struct Case {
    const char *in;
    std::vector<std::string> options;
    std::string text;
  };
  const std::vector<Case> cases{
      {"direct.bmp", {"--colours", "2"}, black},
      {"direct.bmp", {"--colours", "256"}, black},
      {"direct.bmp", {"--colours", "4", "--dither"}, black},
      {"direct.bmp", {"--palette", "pal.bmp"}, mapped},
      {"direct.bmp", {"--palette", "pal.bmp", "--dither"}, mapped},
      // The palette kept at the count asked and below it; one past it is
      // written as any other image of no colours.
      {"four.bmp", {"--colours", "4"}, entries(4)},
      {"four.bmp", {"--colours", "5"}, entries(4)},
      {"five.bmp", {"--colours", "4"}, black},
      {"two.bmp", {"--colours", "2", "--dither"}, entries(2)},
      {"two.bmp", {"--palette", "pal.bmp"}, mapped},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.in) + " " + c.options[0] + " " + c.options[1]);
    EXPECT_EQ(c.text, converted(c.in, c.options));
    EXPECT_EQ(0, qeltool({"unpack", "out.qel", "back.bmp"}).status);
    // explain says the same of it.
    std::vector<std::string> args{"explain"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.in);
    const RunResult r = qeltool(args);
    EXPECT_NE(std::string::npos, r.out.find("colours: 0 distinct colours\n")) << r.out;
    const bool kept = c.text != black && c.text != mapped;
    EXPECT_NE(std::string::npos,
              r.out.find(c.text == black ? "has no pixels, and writes the palette of one entry, black\n"
                         : kept          ? "keeps its palette of "
                                         : "maps each pixel to the nearest of the palette's 3 entries"))
        << r.out;
  }
}
