// The key colour (--key): what the option takes, which pixels become the
// key (the half-alpha boundary, of 8 and 16 bits), the opaque pixels of
// its colour moved beside it, the key as entry 0 of the indexed form and
// its entry of a palette given, an image that needs no key written as with
// none, what explain says, the manifest's key fields, and a C program that
// draws an icon by skipping its key.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <regex>
#include <string>
#include <vector>

#include "front/front.h"
#include "front/options.h"
#include "helpers.h"
#include "png/reader.h"
#include "png_builder.h"
#include "reduce/reduce.h"
#include "process.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

// Pixels as 0xRRGGBBAA.
using Rgba = std::vector<uint32_t>;

// An RGBA PNG of 8 bits a sample.
Bytes rgbaPng(uint32_t width, uint32_t height, const Rgba &pixels) {
  std::vector<uint16_t> samples;
  for (const uint32_t p : pixels) {
    for (int shift = 24; shift >= 0; shift -= 8) samples.push_back(static_cast<uint16_t>(p >> shift & 0xFF));
  }
  return makePng(pngImage(6, 8, width, height, samples));
}

// An indexed PNG: its palette (0xRRGGBB), an alpha for its first entries
// (tRNS) and its indices.
Bytes indexedPng(const std::vector<uint32_t> &palette, const Bytes &alphas, const std::vector<uint16_t> &indices) {
  PngImage p = pngImage(3, 8, static_cast<uint32_t>(indices.size()), 1, indices);
  p.palette = palette;
  p.transparency = alphas;
  return makePng(p);
}

// A grey PNG of 16 bits whose tRNS grey is 1234 (hex).
Bytes greys16(const std::vector<uint16_t> &samples) {
  PngImage p = pngImage(0, 16, static_cast<uint32_t>(samples.size()), 1, samples);
  p.transparency = {0x12, 0x34};
  return makePng(p);
}

GivenOptions given(const char *job, const std::vector<std::string> &options) {
  GivenOptions g;
  std::vector<std::string> args;
  bool help = false;
  const Result r = parseArguments(job, options, &g, &args, &help);
  EXPECT_TRUE(r.ok()) << r.describe();
  return g;
}

// What convert writes for `png` with the command's `options` (and the
// palette file `palette`, for --palette), in memory: the text, or the
// refusal's words.
struct Made {
  Result result;
  std::string text;
  Image image;  // the text read back
};

Made convertWith(const Bytes &png, const std::vector<std::string> &options, const Bytes &palette = Bytes()) {
  GivenOptions g = given("convert", options);
  Made m;
  if (g.paletteGiven) {
    ByteSource file(palette.data(), palette.size());
    m.result = withPalette(file, g.paletteFile, &g.reading);
    if (!m.result.ok()) return m;
  }
  ConvertOptions o;
  o.name = "k";
  o.reading = g.reading;
  ByteSource in(png.data(), png.size());
  MemoryDestination out;
  m.result = convert(in, o, out);
  if (!m.result.ok()) return m;
  m.text = out.bytes();
  QelIcon icon;
  const Result read = readIconText(m.text, &icon);
  EXPECT_TRUE(read.ok()) << read.describe();
  m.image = icon.image;
  return m;
}

std::string explainWith(const Bytes &png, const std::vector<std::string> &options,
                        const Bytes &palette = Bytes()) {
  GivenOptions g = given("explain", options);
  if (g.paletteGiven) {
    ByteSource file(palette.data(), palette.size());
    const Result r = withPalette(file, g.paletteFile, &g.reading);
    if (!r.ok()) return r.describe();
  }
  ExplainOptions o;
  o.file = "k.png";
  o.reading = g.reading;
  ByteSource in(png.data(), png.size());
  Explanation e;
  const Result r = explain(in, o, &e);
  return r.ok() ? withoutSizes(e.text) : r.describe();
}

// Each pixel's colour, 0xRRGGBB, of an image in either form.
std::vector<uint32_t> coloursOf(const Image &image) {
  std::vector<uint32_t> colours;
  const size_t pixels = static_cast<size_t>(image.info.width) * static_cast<size_t>(image.info.height);
  for (size_t i = 0; i < pixels; ++i) {
    if (image.info.form == Form::Direct) {
      const unsigned char *p = image.pixels.data() + 3 * i;
      colours.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    } else {
      const PaletteEntry &e = image.info.palette[image.pixels[i]];
      colours.push_back(static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 |
                        static_cast<uint32_t>(e.blue));
    }
  }
  return colours;
}

uint32_t entryColour(const Image &image, size_t i) {
  const PaletteEntry &e = image.info.palette.at(i);
  return static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | static_cast<uint32_t>(e.blue);
}

uint32_t mixed(uint32_t colour, unsigned alpha, uint32_t under) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    out |= mix(colour >> shift & 0xFF, alpha, under >> shift & 0xFF) << shift;
  }
  return out;
}

class Key : public ScratchFolder {
 protected:
  void SetUp() override {
    if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG files";
    ScratchFolder::SetUp();
  }
  RunResult qeltool(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runQeltool(args, options);
  }
};

// --key takes six hexadecimal digits, # first or not: every digit in
// either case at every place, and nothing else.
TEST(KeyOption, TakesEveryHexDigitInEveryPlace) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (const char d : digits) {
    const unsigned value = d <= '9' ? static_cast<unsigned>(d - '0') : static_cast<unsigned>((d | 0x20) - 'a' + 10);
    for (size_t at = 0; at < 6; ++at) {
      std::string text = "000000";
      text[at] = d;
      for (const std::string &spelt : {text, "#" + text}) {
        SCOPED_TRACE(spelt);
        const GivenOptions g = given("convert", {"--key", spelt});
        ASSERT_TRUE(g.reading.key.given);
        const uint32_t got = uint32_t{g.reading.key.colour.red} << 16 | uint32_t{g.reading.key.colour.green} << 8 |
                             g.reading.key.colour.blue;
        EXPECT_EQ(value << (4 * (5 - at)), got);
      }
    }
  }
  // Joined to the option, and for every job that reads an image.
  for (const char *job : {"convert", "explain", "show", "picture"}) {
    const GivenOptions g = given(job, {"--key=#Ab12cD"});
    EXPECT_EQ(0xAB, g.reading.key.colour.red);
    EXPECT_EQ(0x12, g.reading.key.colour.green);
    EXPECT_EQ(0xCD, g.reading.key.colour.blue);
  }
  EXPECT_FALSE(given("convert", {}).reading.key.given);
}

TEST(KeyOption, RefusesAnyOtherValueInWords) {
  // Six digits is the most: five and seven, with # or not, are refused,
  // as is each character beside the digits' ranges.
  const char *const refused[] = {"",        "#",        "FF00F",    "#FF00F",  "FF00FF0", "#FF00FF0",
                                 "FF00FG",  "/00000",   ":00000",   "@00000",  "G00000",  "`00000",
                                 "g00000",  "FF 0FF",   "##FF00FF", "0xFF00FF", "FF00FF ", "-FF00F"};
  for (const char *value : refused) {
    SCOPED_TRACE(value);
    GivenOptions g;
    std::vector<std::string> args;
    bool help = false;
    const Result r = parseArguments("convert", {"--key", value}, &g, &args, &help);
    EXPECT_EQ(Result::Code::BadOption, r.code);
    EXPECT_EQ(2, statusOf(r));
    EXPECT_EQ("--key takes a colour as RRGGBB or #RRGGBB, not \"" + std::string(value) + "\"", r.describe());
  }
  GivenOptions g;
  std::vector<std::string> args;
  bool help = false;
  EXPECT_EQ("--key takes a colour, RRGGBB", parseArguments("convert", {"--key"}, &g, &args, &help).describe());
  EXPECT_EQ("unpack has no option --key",
            parseArguments("unpack", {"--key", "FF00FF"}, &g, &args, &help).describe());
}

TEST_F(Key, TheCommandSaysWhatItTakes) {
  writeFile(path("k.png"), asString(rgbaPng(1, 1, {0xFF00FF00})));
  RunResult r = qeltool({"convert", "--key", "FF00F", "k.png", "k.qel"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("qeltool: --key takes a colour as RRGGBB or #RRGGBB, not \"FF00F\"\nTry 'qeltool --help'.\n", r.err);
  EXPECT_FALSE(fs::exists(path("k.qel")));
  r = qeltool({"convert", "k.png", "k.qel", "--key"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("qeltool: --key takes a colour, RRGGBB\nTry 'qeltool --help'.\n", r.err);
  r = qeltool({"convert", "--key", "#ff00ff", "k.png", "k.qel"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(nativeText("//qel24\n#define k_height 1\n#define k_width 1\nunsigned char k[] = {\n255,0,255,0};\n"),
            readFile(path("k.qel")));
}

// Below half alpha is the key's: of 8 bits 0 to 127, of 16 bits 0 to
// 32767; 128 and 32768 are on the opaque side, their colour kept. Every
// alpha of 8 bits, each pixel a colour of its own.
TEST_F(Key, EveryAlphaBelowHalfTakesTheKeyAndEveryOtherKeepsItsColour) {
  Rgba pixels;
  for (uint32_t a = 0; a < 256; ++a) pixels.push_back((0x100000 + a * 0x0101) << 8 | a);
  const Bytes png = rgbaPng(256, 1, pixels);
  for (const bool onBackground : {false, true}) {
    SCOPED_TRACE(onBackground ? "on a background" : "no background");
    std::vector<std::string> options{"--key", "FF00FF"};
    if (onBackground) options.insert(options.end(), {"--background", "0000C0"});
    const Made m = convertWith(png, options);
    ASSERT_TRUE(m.result.ok()) << m.result.describe();
    const std::vector<uint32_t> got = coloursOf(m.image);
    for (uint32_t a = 0; a < 256; ++a) {
      const uint32_t colour = 0x100000 + a * 0x0101;
      const uint32_t want = a <= 127 ? 0xFF00FF : onBackground ? mixed(colour, a, 0x0000C0) : colour;
      EXPECT_EQ(want, got[a]) << "alpha " << a;
    }
  }
  // Of 16 bits, each side of 32767.5.
  const std::vector<uint16_t> alphas{0, 1, 32766, 32767, 32768, 32769, 65534, 65535};
  std::vector<uint16_t> samples;
  for (const uint16_t a : alphas) samples.insert(samples.end(), {0x1234, 0x5678, 0x9ABC, a});
  const Made wide = convertWith(makePng(pngImage(6, 16, 8, 1, samples)), {"--key", "000000"});
  ASSERT_TRUE(wide.result.ok()) << wide.result.describe();
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0x12569A, 0x12569A, 0x12569A, 0x12569A}), coloursOf(wide.image));
  // A grey with alpha, and palette entries with alphas, at 127 and 128.
  const Made grey = convertWith(makePng(pngImage(4, 8, 4, 1, {50, 127, 60, 128, 70, 0, 80, 255})), {"--key", "FFFFFF"});
  ASSERT_TRUE(grey.result.ok());
  EXPECT_EQ((std::vector<uint32_t>{0xFFFFFF, 0x3C3C3C, 0xFFFFFF, 0x505050}), coloursOf(grey.image));
  // A grey of 16 bits whose tRNS grey is transparent.
  const Made keyedGreys = convertWith(greys16({0x1234, 5000}), {"--key", "FF00FF"});
  ASSERT_TRUE(keyedGreys.result.ok()) << keyedGreys.result.describe();
  EXPECT_EQ(Form::Direct, keyedGreys.image.info.form);
  EXPECT_EQ((std::vector<uint32_t>{0xFF00FF, 0x131313}), coloursOf(keyedGreys.image));
  const Made entries =
      convertWith(indexedPng({0x111111, 0x222222, 0x333333}, {127, 128, 255}, {0, 1, 2}), {"--key", "FF00FF"});
  ASSERT_TRUE(entries.result.ok());
  EXPECT_EQ((std::vector<uint32_t>{0xFF00FF, 0x222222, 0x333333}), coloursOf(entries.image));
}

// An opaque pixel of exactly the key's colour moves beside it, to the key
// with its blue's lowest bit flipped: up from an even blue, down from an
// odd one; on a background, what the pixel is once put on it counts. A
// pixel already of that colour stays.
TEST_F(Key, OpaquePixelsOfTheKeysColourMoveBesideIt) {
  struct Case {
    const char *key;
    Rgba pixels;
    std::vector<std::string> more;
    std::vector<uint32_t> want;
    const char *line;  // explain's
  };
  const Case cases[] = {
      {"FF00FF",
       {0x00000000, 0xFF00FFFF, 0xFF00FEFF, 0xFF00FF80, 0x102030FF},
       {},
       {0xFF00FF, 0xFF00FE, 0xFF00FE, 0xFF00FE, 0x102030},
       "key FF00FF: 1 pixel below half alpha takes it; 2 opaque pixels of its colour are moved to FF00FE\n"},
      {"123457",
       {0x12345700, 0x123457FF, 0x12345600},
       {},
       {0x123457, 0x123456, 0x123457},
       "key 123457: 2 pixels below half alpha take it; 1 opaque pixel of its colour is moved to 123456\n"},
      {"FF00FF",
       {0xFF00FFC8, 0x00000010, 0x000000FF},
       {"--background", "FF00FF"},
       {0xFF00FE, 0xFF00FF, 0x000000},
       "key FF00FF: 1 pixel below half alpha takes it; 1 opaque pixel of its colour is moved to FF00FE\n"},
      {"000000",
       {0x00000000, 0x102030FF},
       {},
       {0x000000, 0x102030},
       "key 000000: 1 pixel below half alpha takes it; no opaque pixel has its colour\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    const Bytes png = rgbaPng(static_cast<uint32_t>(c.pixels.size()), 1, c.pixels);
    std::vector<std::string> options{"--key", c.key};
    options.insert(options.end(), c.more.begin(), c.more.end());
    const Made m = convertWith(png, options);
    ASSERT_TRUE(m.result.ok()) << m.result.describe();
    EXPECT_EQ(c.want, coloursOf(m.image));
    const std::string text = explainWith(png, options);
    EXPECT_NE(std::string::npos, text.find(c.line)) << text;
  }
}

// An image with no pixel below half alpha is written as with no key:
// nothing moved, a grey in the indexed form of greys, an unused
// transparent entry left where it is, byte for byte; and explain says so.
TEST_F(Key, AnImageThatNeedsNoKeyIsWrittenAsWithNone) {
  struct Case {
    const char *name;
    Bytes image;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"opaque, of the key's colour", rgbaPng(3, 1, {0xFF00FFFF, 0x102030FF, 0xFF00FEFF}), {}},
      {"greys of 16 bits, none the transparent one", greys16({1000, 5000}), {}},
      {"an unused transparent entry", indexedPng({0x123456, 0x222222}, {0, 255}, {1, 1}), {}},
      {"at half alpha, on a background", rgbaPng(2, 1, {0x80808080, 0xFF00FFFF}), {"--background", "102030"}},
      {"with --colours", rgbaPng(3, 1, {0x112233FF, 0xFF00FFFF, 0x445566FF}), {"--colours", "2"}},
      {"a bitmap", exampleBitmap("colours.bmp"), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Made plain = convertWith(c.image, c.options);
    std::vector<std::string> keyed{"--key", "FF00FF"};
    keyed.insert(keyed.end(), c.options.begin(), c.options.end());
    const Made withKey = convertWith(c.image, keyed);
    ASSERT_TRUE(plain.result.ok()) << plain.result.describe();
    ASSERT_TRUE(withKey.result.ok()) << withKey.result.describe();
    EXPECT_EQ(plain.text, withKey.text);
    EXPECT_NE(std::string::npos,
              explainWith(c.image, keyed)
                  .find("key FF00FF: not needed: no pixel is below half alpha, and it is written as without --key\n"));
  }
  // Not opaque, but none below half alpha: with no background, each
  // colour kept (with no key, refused).
  const Bytes half = rgbaPng(2, 1, {0x10203080, 0x405060FF});
  EXPECT_EQ(Result::Code::NotOpaque, convertWith(half, {}).result.code);
  const Made kept = convertWith(half, {"--key", "FF00FF"});
  ASSERT_TRUE(kept.result.ok());
  EXPECT_EQ((std::vector<uint32_t>{0x102030, 0x405060}), coloursOf(kept.image));
}

// A palette with alphas: the key at entry 0, then every entry not below
// half alpha in its order, an entry of the key's colour moved beside it.
TEST_F(Key, APaletteKeptFromTheImageHasTheKeyFirst) {
  const Bytes png = indexedPng({0x111111, 0xFF00FF, 0x333333, 0x444444}, {255, 255, 10, 200}, {0, 1, 2, 3, 2});
  for (const char *colours : {"", "4"}) {
    SCOPED_TRACE(colours);
    std::vector<std::string> options{"--key", "FF00FF"};
    if (*colours != '\0') options.insert(options.end(), {"--colours", colours});
    const Made m = convertWith(png, options);
    ASSERT_TRUE(m.result.ok()) << m.result.describe();
    ASSERT_EQ(Form::Indexed, m.image.info.form);
    ASSERT_EQ(4u, m.image.info.palette.size());
    EXPECT_EQ(0xFF00FFu, entryColour(m.image, 0));
    EXPECT_EQ(0x111111u, entryColour(m.image, 1));
    EXPECT_EQ(0xFF00FEu, entryColour(m.image, 2));
    EXPECT_EQ(0x444444u, entryColour(m.image, 3));
    EXPECT_EQ((Bytes{1, 2, 0, 3, 0}), Bytes(m.image.pixels.begin(), m.image.pixels.end()));
  }
  // More entries than --colours N, but no more colours in use: those,
  // the key first wherever its pixels are.
  const Made used = convertWith(indexedPng({0x111111, 0x222222, 0x333333, 0x444444}, {255, 0}, {0, 1, 2, 0}),
                                {"--key", "FF00FF", "--colours", "3"});
  ASSERT_TRUE(used.result.ok()) << used.result.describe();
  ASSERT_EQ(3u, used.image.info.palette.size());
  EXPECT_EQ(0xFF00FFu, entryColour(used.image, 0));
  EXPECT_EQ(0x111111u, entryColour(used.image, 1));
  EXPECT_EQ(0x333333u, entryColour(used.image, 2));
  EXPECT_EQ((Bytes{1, 0, 2, 1}), Bytes(used.image.pixels.begin(), used.image.pixels.end()));
  EXPECT_EQ(
      "k.png: " + std::to_string(png.size()) + " bytes\nheader: PNG\nsize: 5 x 1 pixels, not interlaced\n"
      "pixels: colour type 3 (palette), 8 bits per index, a palette of 4 entries (PLTE), alphas for its first 4 "
      "entries (tRNS)\n"
      "transparency: 3 of 5 pixels are not opaque\n"
      "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
      "qeltool convert --key FF00FF: converts it, to the indexed form with 4 palette entries\n"
      "key FF00FF: 2 pixels below half alpha take it, palette entry 0; 1 opaque pixel of its colour is moved to "
      "FF00FE\n",
      explainWith(png, {"--key", "FF00FF"}));
}

// --colours N counts the key: it is entry 0, merged with no other entry
// and never moved, and no other entry has its colour, at N = 2 and 256,
// dithered or not.
TEST_F(Key, TheColourStepCountsTheKeyAndNeverMergesIt) {
  // 1024 colours in pairs on either side of 808080, whose mean is 808080
  // itself, then a row below half alpha.
  Rgba pixels;
  for (uint32_t k = 0; k < 512; ++k) {
    const uint32_t d = (1 + k % 8) << 16 | (1 + k / 8 % 8) << 8 | (1 + k / 64);
    pixels.push_back((0x808080 + d) << 8 | 0xFF);
    pixels.push_back((0x808080 - d) << 8 | 0xFF);
  }
  for (uint32_t x = 0; x < 64; ++x) pixels.push_back(0x80808020);
  const Bytes png = rgbaPng(64, 17, pixels);
  for (const char *n : {"2", "3", "256"}) {
    for (const bool dither : {false, true}) {
      SCOPED_TRACE(std::string(n) + (dither ? ", dithered" : ""));
      std::vector<std::string> options{"--key", "808080", "--colours", n};
      if (dither) options.push_back("--dither");
      const Made m = convertWith(png, options);
      ASSERT_TRUE(m.result.ok()) << m.result.describe();
      ASSERT_EQ(Form::Indexed, m.image.info.form);
      const std::vector<PaletteEntry> &palette = m.image.info.palette;
      EXPECT_LE(palette.size(), static_cast<size_t>(std::stoul(n)));
      EXPECT_EQ(0x808080u, entryColour(m.image, 0));
      for (size_t e = 1; e < palette.size(); ++e) EXPECT_NE(0x808080u, entryColour(m.image, e)) << "entry " << e;
      for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(i >= 1024, m.image.pixels[i] == 0) << "pixel " << i;
      // Of one other entry, the mean of all, which is the key's colour:
      // moved beside it.
      if (std::string(n) == "2") {
        EXPECT_EQ(0x808081u, entryColour(m.image, 1));
      }
    }
  }
  // At most N colours with the key among them: the image's own, the key
  // first, then the others in the order the pixels first use them.
  const Bytes few = rgbaPng(4, 1, {0x112233FF, 0x00000000, 0x445566FF, 0x112233FF});
  const Made exact = convertWith(few, {"--key", "FF00FF", "--colours", "3"});
  ASSERT_TRUE(exact.result.ok());
  ASSERT_EQ(3u, exact.image.info.palette.size());
  EXPECT_EQ(0xFF00FFu, entryColour(exact.image, 0));
  EXPECT_EQ(0x112233u, entryColour(exact.image, 1));
  EXPECT_EQ(0x445566u, entryColour(exact.image, 2));
  EXPECT_EQ((Bytes{1, 0, 2, 1}), Bytes(exact.image.pixels.begin(), exact.image.pixels.end()));
  // With N = 2 the two colours are reduced to one: the key keeps its own.
  const Made two = convertWith(few, {"--key", "FF00FF", "--colours", "2"});
  ASSERT_TRUE(two.result.ok());
  ASSERT_EQ(2u, two.image.info.palette.size());
  EXPECT_EQ(0xFF00FFu, entryColour(two.image, 0));
  EXPECT_EQ(0x223344u, entryColour(two.image, 1));
  EXPECT_EQ((Bytes{1, 0, 1, 1}), Bytes(two.image.pixels.begin(), two.image.pixels.end()));
  EXPECT_NE(std::string::npos,
            explainWith(few, {"--key", "FF00FF", "--colours", "2"})
                .find("colours: 3 distinct colours\n"
                      "key FF00FF: palette entry 0, counted among the colours, never merged or moved\n"
                      "qeltool convert --colours 2: reduces it to at most 2 colours\n"));
}

// The key's pixels count for nothing in a reduction: however many they
// are, the other N - 1 entries go to the other pixels.
TEST_F(Key, ItsPixelsSpendNoOtherEntry) {
  Rgba pixels(200, 0x00000000);
  for (const uint32_t colour : {0xF0F0F0u, 0xF2F2F2u, 0xF00000u, 0xF20000u}) pixels.insert(pixels.end(), 10, colour << 8 | 0xFF);
  // Dithered, no entry moves to its pixels' mean afterwards.
  for (const bool dither : {false, true}) {
    std::vector<std::string> options{"--key", "000000", "--colours", "3"};
    if (dither) options.push_back("--dither");
    const Made m = convertWith(rgbaPng(40, 6, pixels), options);
    ASSERT_TRUE(m.result.ok()) << m.result.describe();
    ASSERT_EQ(3u, m.image.info.palette.size());
    EXPECT_EQ(0x000000u, entryColour(m.image, 0));
    EXPECT_EQ(0xF1F1F1u, entryColour(m.image, 1));
    EXPECT_EQ(0xF10000u, entryColour(m.image, 2));
  }
}

// The reduction's own rules of a key, where no image from the front
// reaches: an image with none of its pixels, and what it refuses.
TEST(KeyReduction, KeepsTheKeyApartOnItsOwn) {
  const unsigned char rgb[] = {1, 2, 3, 4, 5, 6, 1, 2, 3};
  KeyEntry key;
  key.colour = Colour{255, 0, 255};
  // Two colours and no pixel of the key: exact only with room for it.
  Reduction r = reduceColours(rgb, 3, 1, 3, false, &key);
  EXPECT_TRUE(r.exact);
  ASSERT_EQ(3u, r.palette.size());
  EXPECT_TRUE(r.palette[0] == key.colour);
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 1}), r.indices);
  r = reduceColours(rgb, 3, 1, 2, false, &key);
  EXPECT_FALSE(r.exact);
  ASSERT_EQ(2u, r.palette.size());
  EXPECT_TRUE(r.palette[0] == key.colour);
  EXPECT_THROW(reduceColours(rgb, 3, 1, 1, false, &key), std::invalid_argument);
  // A palette's key must be its entry's colour, and another colour there.
  key.index = 1;
  EXPECT_THROW(mapToPalette(rgb, 3, 1, {Colour{0, 0, 0}, Colour{1, 1, 1}}, false, &key), std::invalid_argument);
  EXPECT_THROW(mapToPalette(rgb, 3, 1, {key.colour, key.colour}, false, &key), std::invalid_argument);
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0}), mapToPalette(rgb, 3, 1, {Colour{9, 9, 9}, key.colour}, true, &key));
}

// --palette: the key must be among its entries, and keeps its index;
// no other pixel takes an entry of the key's colour, however near.
TEST_F(Key, APaletteGivenMustHoldTheKey) {
  const Bytes palette = indexedPng({0x000000, 0xFFFFFF, 0xFF00FF, 0xFF00FF}, {}, {0, 1, 2, 3});
  const Bytes png = rgbaPng(4, 1, {0x00000000, 0xFE00FEFF, 0xF0F0F0FF, 0x101010FF});
  for (const bool dither : {false, true}) {
    std::vector<std::string> options{"--key", "FF00FF", "--palette", "pal.png"};
    if (dither) options.push_back("--dither");
    const Made m = convertWith(png, options, palette);
    ASSERT_TRUE(m.result.ok()) << m.result.describe();
    ASSERT_EQ(4u, m.image.info.palette.size());
    EXPECT_EQ(2, m.image.pixels[0]);
    EXPECT_NE(2, m.image.pixels[1]);
    EXPECT_NE(3, m.image.pixels[1]);
    EXPECT_EQ(1, m.image.pixels[2]);
    EXPECT_EQ(0, m.image.pixels[3]);
    // The same of an image with a palette of its own.
    const Made indexed = convertWith(indexedPng({0x000000, 0xFE00FE, 0xF0F0F0}, {0, 255, 255}, {0, 1, 2}), options, palette);
    ASSERT_TRUE(indexed.result.ok()) << indexed.result.describe();
    EXPECT_EQ(2, indexed.image.pixels[0]);
    EXPECT_EQ(1, indexed.image.pixels[1]);
    EXPECT_EQ(1, indexed.image.pixels[2]);
  }
  EXPECT_NE(std::string::npos, explainWith(png, {"--key", "FF00FF", "--palette", "pal.png"}, palette)
                                   .find("key FF00FF: palette entry 2, kept there\n"));
  writeFile(path("k.png"), asString(png));
  writeFile(path("pal.png"), asString(palette));
  writeFile(path("key.png"), asString(indexedPng({0xFF00FF}, {}, {0})));
  struct Refusal {
    const char *key, *palette, *message;
  };
  const Refusal refusals[] = {
      {"FF00FE", "pal.png",
       "qeltool: --palette pal.png has no entry FF00FE, the --key colour: the key must be in the palette; add it, "
       "or give a --key it holds\nTry 'qeltool --help'.\n"},
      {"FF00FF", "key.png",
       "qeltool: --palette key.png holds no colour but FF00FF, the --key colour: the other pixels need one\n"
       "Try 'qeltool --help'.\n"},
  };
  for (const Refusal &c : refusals) {
    for (const char *job : {"convert", "explain", "show"}) {
      SCOPED_TRACE(std::string(job) + " " + c.palette);
      std::vector<std::string> args{job, "--key", c.key, "--palette", c.palette, "k.png"};
      if (std::string(job) == "convert") args.push_back("k.qel");
      const RunResult r = qeltool(args);
      EXPECT_EQ(2, r.status);
      EXPECT_EQ(c.message, r.err);
      EXPECT_EQ("", r.out);
      EXPECT_FALSE(fs::exists(path("k.qel")));
    }
  }
}

// The key with a background: what is at or above half alpha goes on the
// background, what is below takes the key.
TEST_F(Key, WithABackgroundTheRestGoesOnIt) {
  const Bytes png = rgbaPng(3, 1, {0xC86432C8, 0xC8643264, 0x102030FF});
  const Made m = convertWith(png, {"--background", "0000FF", "--key", "00FF00"});
  ASSERT_TRUE(m.result.ok());
  EXPECT_EQ((std::vector<uint32_t>{mixed(0xC86432, 200, 0x0000FF), 0x00FF00, 0x102030}), coloursOf(m.image));
  EXPECT_EQ(
      "k.png: " + std::to_string(png.size()) + " bytes\nheader: PNG\nsize: 3 x 1 pixels, not interlaced\n"
      "pixels: colour type 6 (colour with alpha), 8 bits per sample, and an alpha sample for each pixel\n"
      "transparency: 2 of 3 pixels are not opaque\n"
      "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
      "qeltool convert --key 00FF00 --background 0000FF: converts it, to the direct-colour form\n"
      "key 00FF00: 1 pixel below half alpha takes it; no opaque pixel has its colour\n",
      explainWith(png, {"--background", "0000FF", "--key", "00FF00"}));
}

// show draws what convert writes: the key's pixels in its colour.
TEST_F(Key, ThePictureIsWhatConvertWrites) {
  const Bytes png = rgbaPng(2, 1, {0x10203000, 0x405060FF});
  PictureOptions o;
  o.reading = given("picture", {"--key", "FF00FF"}).reading;
  ByteSource in(png.data(), png.size());
  Picture p;
  ASSERT_TRUE(picture(in, o, &p).ok());
  EXPECT_EQ((Bytes{255, 0, 255, 255, 0x40, 0x50, 0x60, 255}), Bytes(p.rgba.begin(), p.rgba.end()));
}

// A set's manifest gives each icon's key as six hex digits and its palette
// index, -1 for none.
TEST_F(Key, TheManifestGivesEachIconsKey) {
  writeFile(path("direct.png"), asString(rgbaPng(2, 1, {0x10203000, 0x405060FF})));
  writeFile(path("indexed.png"), asString(indexedPng({0x111111, 0x222222}, {0, 255}, {0, 1})));
  writeFile(path("opaque.png"), asString(rgbaPng(1, 1, {0x405060FF})));
  const RunResult r =
      qeltool({"convert", "--key", "0000ff", "-o", "out", "--manifest", "icons", "direct.png", "indexed.png", "opaque.png"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string table = readFile(path("out/icons.c"));
  EXPECT_NE(std::string::npos,
            table.find(nativeText("    {\"direct\", \"direct.png\", direct_width, direct_height, icons_direct, direct, 7, 0x0000FF, -1},\n"
                                  "    {\"indexed\", \"indexed.png\", indexed_width, indexed_height, icons_indexed, indexed_bits, 10, "
                                  "0x0000FF, 0},\n"
                                  "    {\"opaque\", \"opaque.png\", opaque_width, opaque_height, icons_direct, opaque, 4, -1, -1},\n")))
      << table;
}

// show draws the key's pixels in its colour, and its caption says so.
TEST_F(Key, ShowsTheKeysPixelsInItsColour) {
  const Bytes png = rgbaPng(2, 2, {0x10203000, 0x405060FF, 0x708090FF, 0x10203010});
  for (const bool keyed : {false, true}) {
    ShowOptions o;
    o.reading = given("show", keyed ? std::vector<std::string>{"--key", "FF00FF"} : std::vector<std::string>{}).reading;
    o.terminal.name = "k.png";
    ByteSource in(png.data(), png.size());
    MemoryDestination out;
    ASSERT_TRUE(show(in, o, out).ok());
    const std::string caption = keyed ? "k.png: 2 x 2 pixels, direct colour, 24 bits, what is below half alpha in the key FF00FF\n"
                                      : "k.png: 2 x 2 pixels, direct colour, 24 bits, what is not opaque on a checkerboard\n";
    ASSERT_GE(out.bytes().size(), caption.size());
    EXPECT_EQ(caption, out.bytes().substr(out.bytes().size() - caption.size()));
    // The top row: the key's magenta over a pixel of 708090 on the left.
    EXPECT_EQ(keyed, out.bytes().find("\x1b[38;2;255;0;255;48;2;112;128;144m") != std::string::npos) << out.bytes();
  }
}

}  // namespace

namespace {

// What a program draws of an icon on a canvas of 204060, skipping its key:
// the image with its parts below half alpha left out, pixel for pixel.
std::string leftOut(const char *name, uint32_t width, uint32_t height, const Rgba &pixels) {
  std::string drawn = std::string(name) + " " + std::to_string(width) + " " + std::to_string(height) + "\n";
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[y * width + x];
      char hex[8];
      snprintf(hex, sizeof hex, "%06X ", (p & 0xFF) < 128 ? 0x204060u : p >> 8);
      drawn += hex;
    }
    drawn += "\n";
  }
  return drawn;
}

// A program that draws every icon of a manifest by skipping its key, as a
// program on a small board would draw on its screen.
const char *const kDrawing =
    "#include <stdio.h>\n#include \"icons.h\"\n"
    "int main(void) {\n"
    "  int i, x, y, c;\n"
    "  for (i = 0; i < icons_count; ++i) {\n"
    "    const struct icons_icon *icon = &icons[i];\n"
    "    const unsigned char *d = icon->data;\n"
    "    const unsigned char *pixels = d + 1 + 3 * (d[0] + 1);\n"
    "    printf(\"%s %d %d\\n\", icon->name, icon->width, icon->height);\n"
    "    for (y = 0; y < icon->height; ++y) {\n"
    "      for (x = 0; x < icon->width; ++x) {\n"
    "        unsigned char canvas[3] = {0x20, 0x40, 0x60};\n"
    "        const unsigned char *colour;\n"
    "        int skip;\n"
    "        if (icon->form == icons_indexed) {\n"
    "          int index = pixels[y * icon->width + x];\n"
    "          colour = d + 1 + 3 * index;\n"
    "          skip = index == icon->key_index;\n"
    "        } else {\n"
    "          colour = d + 3 * (y * icon->width + x);\n"
    "          skip = ((long)colour[0] << 16 | (long)colour[1] << 8 | colour[2]) == icon->key;\n"
    "        }\n"
    "        if (!skip)\n"
    "          for (c = 0; c < 3; ++c) canvas[c] = colour[c];\n"
    "        printf(\"%02X%02X%02X \", canvas[0], canvas[1], canvas[2]);\n"
    "      }\n"
    "      printf(\"\\n\");\n"
    "    }\n"
    "  }\n"
    "  return 0;\n"
    "}\n";

// A C program built on a manifest of icons made with --key draws each by
// skipping the key: direct colour, a palette kept from the image, and the
// indexed form of --colours.
TEST_F(Key, AProgramDrawsAnIconBySkippingItsKey) {
  if (!runsBuildCompiler()) {
    GTEST_SKIP() << "under wine, the build machine's C compiler runs without the streams and the "
                    "exit status it is given";
  }
  const Rgba direct{0x11223300, 0x2233447F, 0x33445580, 0x445566C8, 0x556677FF,
                    0x66778801, 0x778899FF, 0xFF00FE20, 0xFF00FEFF, 0x99AABBFE,
                    0xAABBCCFF, 0xBBCCDD00, 0xCCDDEE90, 0xDDEEFF7E, 0xEEFF00FF};
  writeFile(path("direct.png"), asString(rgbaPng(5, 3, direct)));
  const std::vector<uint32_t> palette{0x102030, 0x405060, 0x708090, 0xA0B0C0};
  const Bytes alphas{0, 255, 100, 130};
  const std::vector<uint16_t> indices{0, 1, 2, 3, 3, 2, 1, 0};
  PngImage indexed = pngImage(3, 8, 4, 2, indices);
  indexed.palette = palette;
  indexed.transparency = alphas;
  writeFile(path("indexed.png"), asString(makePng(indexed)));
  Rgba spelt;
  for (const uint16_t i : indices) spelt.push_back(palette[i] << 8 | alphas[i]);
  const std::string want = leftOut("direct", 5, 3, direct) + leftOut("indexed", 4, 2, spelt);
  writeFile(path("main.c"), kDrawing);
  for (const char *colours : {"", "16"}) {
    SCOPED_TRACE(*colours != '\0' ? "--colours 16" : "as they are");
    const std::string out = std::string("out") + colours;
    std::vector<std::string> args{"convert", "--key", "FF00FF", "-o", out, "--manifest", "icons", "direct.png",
                                  "indexed.png"};
    if (*colours != '\0') args.insert(args.end(), {"--colours", colours});
    const RunResult made = qeltool(args);
    ASSERT_EQ(0, made.status) << made.err;
    const std::string program = path(out + "/draw");
    const RunResult cc = run(MKQEL_C_COMPILER, {"-std=c99", "-Wall", "-Wextra", "-Werror", "-I", path(out), "-o",
                                                program, path("main.c"), path(out + "/icons.c")});
    ASSERT_EQ(0, cc.status) << cc.err;
    const RunResult drawn = runUnderTest(program, {});
    EXPECT_EQ(0, drawn.status);
    EXPECT_EQ(nativeText(want), drawn.out);
    const std::string table = readFile(path(out + "/icons.c"));
    // Each row ends with the array's size, then the key and its entry.
    EXPECT_TRUE(std::regex_search(table, std::regex(*colours != '\0' ? "direct_bits, [0-9]+, 0xFF00FF, 0\\},"
                                                                     : "direct, [0-9]+, 0xFF00FF, -1\\},")))
        << table;
    EXPECT_TRUE(std::regex_search(table, std::regex("indexed_bits, [0-9]+, 0xFF00FF, 0\\},"))) << table;
  }
}

}  // namespace
