// qeltool's --colours, --palette and --dither, as a user sees them: each
// text unpacked again and checked pixel for pixel against its source, the
// palette given written as it is, the usage errors' words, what explain
// and show say, and golden texts that every platform must give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "front/front.h"
#include "helpers.h"
#include "png_builder.h"
#include "process.h"
#include "scratch.h"

namespace {

// Pixels as 0xRRGGBB, rows top first.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

uint32_t component(uint32_t c, int shift) { return c >> shift & 0xFF; }

// The same pseudo-random numbers everywhere.
struct Random {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Smooth colours with a little noise: thousands of colours, as in a photograph.
Pixels photo(uint32_t width, uint32_t height, uint32_t seed) {
  Pixels p{width, height, {}};
  Random random{seed};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t r = (x * 255 / (width - 1) + random.next() % 9) & 0xFF;
      const uint32_t g = (y * 255 / (height - 1) + random.next() % 9) & 0xFF;
      const uint32_t b = ((x + y) * 127 / (width + height) + 64 + random.next() % 9) & 0xFF;
      p.rgb.push_back(r << 16 | g << 8 | b);
    }
  }
  return p;
}

// `count` distinct colours scattered over the pixels, each used.
Pixels scattered(uint32_t width, uint32_t height, uint32_t count, uint32_t seed) {
  Pixels p{width, height, {}};
  Random random{seed};
  std::vector<uint32_t> colours;
  while (colours.size() < count) {
    const uint32_t c = random.next() & 0xFFFFFF;
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  }
  for (uint32_t i = 0; i < width * height; ++i) {
    p.rgb.push_back(i < count ? colours[(i * 7) % count] : colours[random.next() % count]);
  }
  return p;
}

Bytes rgbPng(const Pixels &p) {
  std::vector<uint16_t> samples;
  for (uint32_t c : p.rgb) {
    for (int shift : {16, 8, 0}) samples.push_back(static_cast<uint16_t>(component(c, shift)));
  }
  return makePng(pngImage(2, 8, p.width, p.height, samples));
}

// The same pixels as a palette PNG of `palette` (which holds every colour).
Bytes palettePng(const Pixels &p, const std::vector<uint32_t> &palette) {
  std::vector<uint16_t> samples;
  for (uint32_t c : p.rgb) {
    samples.push_back(static_cast<uint16_t>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
  }
  PngImage image = pngImage(3, 8, p.width, p.height, samples);
  image.palette = palette;
  return makePng(image);
}

// The colours in the order the pixels first use them.
std::vector<uint32_t> firstUse(const Pixels &p) {
  std::vector<uint32_t> order;
  for (uint32_t c : p.rgb) {
    if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
  }
  return order;
}

// An unpacked palette PNG: its palette and each pixel's colour.
struct Indexed {
  std::vector<uint32_t> palette;
  Pixels pixels;
};

double psnr(const Pixels &a, const Pixels &b, bool blurred);

class Colours : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  // Converts `in` with `options` and unpacks the text into a PNG, decoded.
  Indexed converted(const std::string &in, const std::vector<std::string> &options) {
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {in, "out.qel", "icon"});
    const RunResult c = qeltool(args);
    EXPECT_EQ(0, c.status) << c.err;
    const RunResult u = qeltool({"unpack", "out.qel", "out.png"});
    EXPECT_EQ(0, u.status) << u.err;
    EXPECT_EQ(0u, readFile(path("out.qel")).find("//qel8")) << "not the indexed form";
    PngImage image;
    std::string why;
    Indexed result;
    if (!decodePng(asBytes(readFile(path("out.png"))), &image, &why)) {
      ADD_FAILURE() << why;
      return result;
    }
    EXPECT_EQ(3, image.colourType);
    result.palette = image.palette;
    result.pixels = {image.width, image.height, {}};
    for (uint16_t index : image.samples) {
      EXPECT_LT(index, image.palette.size());
      result.pixels.rgb.push_back(index < image.palette.size() ? image.palette[index] : 0);
    }
    return result;
  }
  std::string text(const std::string &name) const {
    std::string t = readFile(path(name));
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    return t;
  }
};

double psnr(const Pixels &a, const Pixels &b, bool blurred) {
  // Each component's 3 x 3 mean (clipped at the edges) when blurred.
  auto at = [](const Pixels &p, int x, int y, int shift, bool blur) {
    if (!blur) return static_cast<double>(component(p.rgb[y * p.width + x], shift));
    double sum = 0;
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= static_cast<int>(p.width) || yy >= static_cast<int>(p.height)) continue;
        sum += component(p.rgb[yy * p.width + xx], shift);
        ++n;
      }
    }
    return sum / n;
  };
  double squared = 0;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      for (int shift : {16, 8, 0}) {
        const double d = at(a, static_cast<int>(x), static_cast<int>(y), shift, blurred) -
                         at(b, static_cast<int>(x), static_cast<int>(y), shift, blurred);
        squared += d * d;
      }
    }
  }
  const double mse = squared / (3.0 * a.width * a.height);
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// An image of at most N distinct colours keeps them, in the order of first
// use, whatever form it came in, and no pixel changes.
TEST_F(Colours, ExactPaletteKeepsEveryPixel) {
  const Pixels forty = scattered(12, 10, 40, 7);
  writeFile(path("forty.png"), asString(rgbPng(forty)));
  for (const char *n : {"40", "41", "256"}) {
    const Indexed got = converted("forty.png", {"--colours", n});
    EXPECT_EQ(firstUse(forty), got.palette) << n;
    EXPECT_EQ(forty.rgb, got.pixels.rgb) << n;
  }
  // --colors, and --colours=N, are the same option.
  EXPECT_EQ(forty.rgb, converted("forty.png", {"--colors=40"}).pixels.rgb);

  // A palette of 256 entries, many alike, of which entries 3 to 7 are
  // used, 3 and 6 of one colour: its 4 colours, in the order of first use.
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < 256; ++i) entries.push_back(i % 3 == 0 ? 0x808080 : 0x010203 * (i % 50));
  PngImage five = pngImage(3, 8, 6, 4, {});
  five.palette = entries;
  Pixels fiveColours{6, 4, {}};
  for (uint16_t i = 0; i < 24; ++i) {
    five.samples.push_back(static_cast<uint16_t>((i * 11) % 5 + 3));
    fiveColours.rgb.push_back(entries[five.samples.back()]);
  }
  writeFile(path("five.png"), asString(makePng(five)));
  Indexed got = converted("five.png", {"--colours", "8"});
  EXPECT_EQ(firstUse(fiveColours), got.palette);
  EXPECT_EQ(4u, got.palette.size());
  EXPECT_EQ(fiveColours.rgb, got.pixels.rgb);
  // 4 colours at --colours 4: exact all the same.
  EXPECT_EQ(firstUse(fiveColours), converted("five.png", {"--colours", "4"}).palette);

  // Colours with alpha, counted once on the background: two alphas over
  // one colour, and transparent pixels of any colour, are one colour each.
  PngImage rgba = pngImage(6, 8, 4, 1, {255, 0, 0, 255, 9, 9, 9, 0, 255, 0, 0, 255, 1, 2, 3, 0});
  writeFile(path("rgba.png"), asString(makePng(rgba)));
  got = converted("rgba.png", {"--background", "00FF00", "--colours", "2"});
  EXPECT_EQ((std::vector<uint32_t>{0xFF0000, 0x00FF00}), got.palette);
  EXPECT_EQ((std::vector<uint32_t>{0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00}), got.pixels.rgb);

  // An 8-bit grey image (a palette of 256 levels) of 10 levels.
  std::vector<uint16_t> levels;
  for (uint16_t i = 0; i < 30; ++i) levels.push_back(static_cast<uint16_t>(200 - (i % 10) * 20));
  writeFile(path("grey.png"), asString(makePng(pngImage(0, 8, 10, 3, levels))));
  got = converted("grey.png", {"--colours", "10"});
  ASSERT_EQ(10u, got.palette.size());
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(0x010101u * levels[i], got.pixels.rgb[i]) << i;
}

// An image whose palette has at most N entries is written as it is without
// the option: the same text, unused and repeated entries included.
TEST_F(Colours, PaletteOfAtMostNIsKept) {
  const Pixels five = scattered(5, 5, 5, 3);
  std::vector<uint32_t> palette = firstUse(five);
  palette.insert(palette.begin(), {0x123456, 0x123456});
  writeFile(path("seven.png"), asString(palettePng(five, palette)));
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  for (const char *in : {"seven.png", "arrow.bmp"}) {
    ASSERT_EQ(0, qeltool({"convert", in, "plain.qel", "icon"}).status);
    for (const char *n : {"256", "7"}) {
      if (std::string(in) == "arrow.bmp" && std::string(n) == "7") n = "2";
      ASSERT_EQ(0, qeltool({"convert", "--colours", n, in, "kept.qel", "icon"}).status);
      EXPECT_EQ(text("plain.qel"), text("kept.qel")) << in << " " << n;
    }
  }
  // One entry fewer than the palette: the image's own 5 colours, in order.
  const Indexed got = converted("seven.png", {"--colours", "6"});
  EXPECT_EQ(firstUse(five), got.palette);
  EXPECT_EQ(five.rgb, got.pixels.rgb);
}

// More colours than N: at most N entries, within a stated error of the
// source (PSNR in dB; after a 3 x 3 blur of both for the dithered), and
// the same reduction whether the pixels come as colour or as a palette.
TEST_F(Colours, ReducedImageIsCloseToItsSource) {
  const Pixels source = photo(64, 48, 11);
  writeFile(path("photo.png"), asString(rgbPng(source)));
  struct Case {
    const char *n;
    bool dither;
    double least;
  };
  // Measured: 23.6 and 29.3 dB at 16 colours, 29.5 and 37.6 at 64, 35.9
  // and 46.7 at 256; each bound is 1 dB under.
  for (const Case &c : {Case{"16", false, 22.6}, Case{"16", true, 28.3}, Case{"64", false, 28.5},
                        Case{"64", true, 36.6}, Case{"256", false, 34.9}, Case{"256", true, 45.7}}) {
    std::vector<std::string> options{"--colours", c.n};
    if (c.dither) options.push_back("--dither");
    const Indexed got = converted("photo.png", options);
    EXPECT_LE(got.palette.size(), std::stoul(c.n)) << c.n;
    EXPECT_GT(got.palette.size(), std::stoul(c.n) / 2) << c.n;
    const double db = psnr(source, got.pixels, c.dither);
    EXPECT_GE(db, c.least) << c.n << (c.dither ? " dithered" : "");
  }
}

TEST_F(Colours, IndexedAndDirectFormsReduceAlike) {
  const Pixels source = scattered(40, 30, 200, 5);
  std::vector<uint32_t> palette = firstUse(source);
  std::reverse(palette.begin(), palette.end());
  writeFile(path("direct.png"), asString(rgbPng(source)));
  writeFile(path("indexed.png"), asString(palettePng(source, palette)));
  writeFile(path("pal.png"), asString(palettePng(scattered(3, 3, 9, 1), firstUse(scattered(3, 3, 9, 1)))));
  for (const std::vector<std::string> &options : {std::vector<std::string>{"--colours", "16"},
                                                  {"--colours", "16", "--dither"},
                                                  {"--palette", "pal.png"},
                                                  {"--palette", "pal.png", "--dither"}}) {
    for (const char *in : {"direct.png", "indexed.png"}) {
      std::vector<std::string> args{"convert"};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), {in, std::string(in) + ".qel", "icon"});
      const RunResult r = qeltool(args);
      ASSERT_EQ(0, r.status) << r.err;
    }
    EXPECT_EQ(text("direct.png.qel"), text("indexed.png.qel")) << options[0] << options.size();
  }
}

// A fixed palette is written as it is given, count and order, repeated and
// unused entries too; undithered, each pixel takes its nearest entry (the
// first of equals).
TEST_F(Colours, FixedPaletteIsWrittenAsGiven) {
  const std::vector<uint32_t> given{0xFFFFFF, 0x000000, 0xFF0000, 0x000000, 0x0000FF, 0x00FF00, 0x123456};
  Pixels swatch{7, 1, given};
  writeFile(path("pal.png"), asString(palettePng(swatch, given)));
  BmpLayout bmp = sample(4, 2, 2);
  bmp.palette = given;
  bmp.clrUsed = static_cast<int32_t>(given.size());
  bmp.rows = {{0, 1}, {2, 6}};
  writeFile(path("pal.bmp"), asString(makeBmp(bmp)));
  ASSERT_EQ(0, qeltool({"convert", "pal.bmp", "pal.qel", "pal"}).status);
  const Pixels source = photo(30, 20, 3);
  writeFile(path("photo.png"), asString(rgbPng(source)));
  for (const char *file : {"pal.png", "pal.bmp", "pal.qel"}) {
    for (bool dither : {false, true}) {
      std::vector<std::string> options{"--palette", file};
      if (dither) options.push_back("--dither");
      const Indexed got = converted("photo.png", options);
      EXPECT_EQ(given, got.palette) << file;
      if (dither) continue;
      for (size_t i = 0; i < source.rgb.size(); ++i) {
        long best = -1;
        uint32_t nearest = 0;
        for (uint32_t entry : given) {
          long d = 0;
          for (int shift : {16, 8, 0}) {
            const long c = static_cast<long>(component(entry, shift)) -
                           static_cast<long>(component(source.rgb[i], shift));
            d += c * c;
          }
          if (best < 0 || d < best) best = d, nearest = entry;
        }
        ASSERT_EQ(nearest, got.pixels.rgb[i]) << file << " pixel " << i;
      }
    }
  }
  // With --colours as large as the palette or larger.
  EXPECT_EQ(given, converted("photo.png", {"--colours", "7", "--palette", "pal.png"}).palette);
}

// What cannot be asked is a usage error that says why, and writes nothing.
TEST_F(Colours, UsageErrorsSayWhy) {
  writeFile(path("photo.png"), asString(rgbPng(photo(8, 8, 1))));
  writeFile(path("rgb.bmp"), asString(makeBmp(sample(24))));
  writeFile(path("grey.png"), asString(makePng(pngImage(0, 8, 2, 1, {0, 255}))));
  writeFile(path("three.png"), asString(palettePng(scattered(3, 1, 3, 2), firstUse(scattered(3, 1, 3, 2)))));
  BmpLayout large = filled(8, 2, 2, 0, 300);
  writeFile(path("large.bmp"), asString(makeBmp(large)));
  const std::string tryHelp = "\nTry 'qeltool --help'.\n";
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases{
      {{"convert", "--colours", "1"}, "--colours takes a number of colours from 2 to 256, not 1"},
      {{"convert", "--colours", "257"}, "--colours takes a number of colours from 2 to 256, not 257"},
      {{"convert", "--colors=0"}, "--colours takes a number of colours from 2 to 256, not 0"},
      {{"convert", "--colours", "16x"}, "--colours takes a number of colours from 2 to 256, not \"16x\""},
      {{"convert", "--colours="}, "--colours takes a number of colours from 2 to 256, not \"\""},
      {{"explain", "--colours", "-3"}, "--colours takes a number of colours from 2 to 256, not \"-3\""},
      {{"show", "--colours", "99999999"},
       "--colours takes a number of colours from 2 to 256, not \"99999999\""},
      {{"convert", "--palette", "rgb.bmp"},
       "--palette rgb.bmp has no palette: give an indexed PNG, a BMP of 1, 4 or 8 bits, or an icon source of "
       "the "
       "indexed form"},
      {{"show", "--palette=grey.png"},
       "--palette grey.png has no palette: give an indexed PNG, a BMP of 1, 4 or 8 bits, or an icon source "
       "of "
       "the indexed form"},
      {{"convert", "--palette", "large.bmp"},
       "--palette large.bmp has 300 entries; a palette holds at most 256"},
      {{"explain", "--colours", "2", "--palette", "three.png"},
       "--palette three.png has 3 entries, more than --colours 2"},
      {{"convert", "--dither"}, "--dither needs --colours N or --palette FILE"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("photo.png");
    if (args[0] == "convert") args.insert(args.end(), {"out.qel", "icon"});
    const RunResult r = qeltool(args);
    EXPECT_EQ(2, r.status) << c.said;
    EXPECT_EQ("qeltool: " + c.said + tryHelp, r.err);
    EXPECT_EQ("", r.out);
  }
  EXPECT_EQ("qeltool: --colours takes a number of colours, N" + tryHelp,
            qeltool({"show", "x", "--colours"}).err);
  EXPECT_EQ("qeltool: --palette takes a file, FILE" + tryHelp, qeltool({"show", "x", "--palette"}).err);
  EXPECT_EQ("qeltool: unpack has no option --colours" + tryHelp,
            qeltool({"unpack", "--colours", "4", "a.qel", "b.png"}).err);
  // A palette file that cannot be read fails as a file does.
  const RunResult r = qeltool({"convert", "--palette", "none.png", "photo.png", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(0u, r.err.find("qeltool: none.png: cannot open: ")) << r.err;
  EXPECT_EQ((std::vector<std::string>{"grey.png", "large.bmp", "photo.png", "rgb.bmp", "three.png"}),
            files());
}

// explain counts the colours on the background, and says what --colours N
// or --palette would do.
TEST_F(Colours, ExplainTellsTheColours) {
  writeFile(path("forty.png"), asString(rgbPng(scattered(12, 10, 40, 7))));
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("badge.png"), asString(exampleBitmap("badge.png")));
  // A palette of 8 entries, 6 of them used and two of those alike.
  PngImage eight = pngImage(3, 8, 4, 2, {0, 1, 2, 3, 4, 5, 0, 5});
  eight.palette = {0x101010, 0x202020, 0x303030, 0x404040, 0x101010, 0x606060, 0x707070, 0x808080};
  writeFile(path("eight.png"), asString(makePng(eight)));
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases{
      {{"--colours", "40", "forty.png"},
       "colours: 40 distinct colours\n"
       "qeltool convert --colours 40: writes its 40 colours as the palette, in the order the pixels first "
       "use "
       "them, no pixel changed\n"},
      {{"--colours", "39", "--dither", "forty.png"},
       "colours: 40 distinct colours\nqeltool convert --colours 39: reduces it to at most 39 colours, "
       "dithered\n"},
      {{"--colours", "5", "eight.png"},
       "colours: 5 distinct colours\n"
       "qeltool convert --colours 5: writes its 5 colours as the palette, in the order the pixels first use "
       "them, no pixel changed\n"},
      {{"--colours", "4", "eight.png"},
       "colours: 5 distinct colours\nqeltool convert --colours 4: reduces it to at most 4 colours\n"},
      {{"--colours", "2", "arrow.bmp"},
       "colours: 2 distinct colours\nqeltool convert --colours 2: keeps its palette of 2 entries as it is\n"},
      {{"--background", "FF00FF", "--palette", "arrow.bmp", "badge.png"},
       "colours: 3 distinct colours, on the background FF00FF\n"
       "qeltool convert --palette arrow.bmp: maps each pixel to the nearest of the palette's 2 entries, and "
       "writes that palette as it is\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"explain"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult with = qeltool(args);
    std::vector<std::string> plain{"explain"};
    if (c.args[0] == "--background") plain.insert(plain.end(), {"--background", "FF00FF"});
    plain.push_back(c.args.back());
    const RunResult without = qeltool(plain);
    EXPECT_EQ(0, with.status) << with.err;
    EXPECT_EQ(withoutSizes(without.out) + c.said, withoutSizes(with.out));
  }
  // An image that does not convert has no colours to tell.
  const RunResult refused = qeltool({"explain", "--colours", "4", "badge.png"});
  EXPECT_EQ(1, refused.status);
  EXPECT_EQ(qeltool({"explain", "badge.png"}).out, refused.out);
}

// show draws what convert writes: the drawing of the reduced text.
TEST_F(Colours, ShowDrawsTheReducedImage) {
  // A terminal it fits unscaled, whatever an earlier test in this process
  // left (the valgrind shards run many in one).
  setEnvironment("COLUMNS", "80");
  setEnvironment("LINES", "24");
  writeFile(path("photo.png"), asString(rgbPng(photo(40, 20, 9))));
  ASSERT_EQ(0, qeltool({"convert", "--colours", "8", "--dither", "photo.png", "photo.qel", "photo"}).status);
  const std::string shown = qeltool({"show", "--colour", "--colours", "8", "--dither", "photo.png"}).out;
  const std::string fromText = qeltool({"show", "--colour", "photo.qel"}).out;
  const size_t caption = shown.rfind("photo.png: 40 x 20 pixels, indexed, 8 palette entries\n");
  ASSERT_NE(std::string::npos, caption) << shown;
  EXPECT_EQ(fromText.substr(0, fromText.rfind("photo.qel: ")), shown.substr(0, caption));
  EXPECT_NE(qeltool({"show", "--colour", "photo.png"}).out.substr(0, caption), shown.substr(0, caption));
}

// FNV-1a of a text, its line ends as on Unix.
uint64_t fingerprint(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  uint64_t h = 0xCBF29CE484222325u;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001B3u;
  return h;
}

// The same texts on every platform the suite runs on: x86 with and
// without AVX2, aarch64, armhf and Windows.
TEST_F(Colours, GoldenTexts) {
  writeFile(path("photo.png"), asString(rgbPng(photo(50, 40, 21))));
  writeFile(path("pal.png"), asString(palettePng(scattered(4, 3, 12, 5), firstUse(scattered(4, 3, 12, 5)))));
  struct Case {
    std::vector<std::string> options;
    uint64_t golden;
  };
  const std::vector<Case> cases{
      {{"--colours", "16"}, 2617102259162457826u},
      {{"--colours", "16", "--dither"}, 16897006073691924678u},
      {{"--colours", "200"}, 11956959147354977288u},
      {{"--palette", "pal.png", "--dither"}, 15315576810749035913u},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"photo.png", "out.qel", "icon"});
    ASSERT_EQ(0, qeltool(args).status);
    EXPECT_EQ(c.golden, fingerprint(readFile(path("out.qel")))) << c.options[0] << " " << c.options.back();
  }
}

// The front from memory: a palette read from bytes, and a conversion with
// the colour options into memory, give the command's text.
TEST_F(Colours, FrontTakesThemFromMemory) {
  const std::string png = asString(rgbPng(photo(20, 10, 4)));
  const std::string pal = asString(palettePng(scattered(3, 2, 6, 8), firstUse(scattered(3, 2, 6, 8))));
  writeFile(path("photo.png"), png);
  writeFile(path("pal.png"), pal);
  ByteSource palIn(reinterpret_cast<const unsigned char *>(pal.data()), pal.size());
  std::vector<Rgb> palette;
  ASSERT_TRUE(readPalette(palIn, "pal.png", &palette).ok());
  ASSERT_EQ(6u, palette.size());
  ConvertOptions options;
  options.name = "icon";
  options.reading.reduction.palette = palette;
  options.reading.reduction.dither = true;
  ByteSource in(reinterpret_cast<const unsigned char *>(png.data()), png.size());
  MemoryDestination out;
  ASSERT_TRUE(convert(in, options, out).ok());
  ASSERT_EQ(0,
            qeltool({"convert", "--palette", "pal.png", "--dither", "photo.png", "out.qel", "icon"}).status);
  EXPECT_EQ(text("out.qel"), out.bytes());

  ByteSource rgb(reinterpret_cast<const unsigned char *>(png.data()), png.size());
  const Result r = readPalette(rgb, "photo.png", &palette);
  EXPECT_EQ(Result::Kind::Misused, r.kind);
  EXPECT_EQ(Result::About::Request, r.about);
  EXPECT_TRUE(palette.empty());
}

}  // namespace
