// The resize stage (--size, --filter): the size an image takes to fit a
// box, what the stage gives on for each kind of image, resampling in
// linear light with colour weighted by alpha, its limits, and, as a user
// sees it, its place before the compositing stage and the colour step.
#include "image/resize.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "front/front.h"
#include "helpers.h"
#include "image/colour.h"
#include "png_builder.h"
#include "process.h"
#include "scratch.h"
#include "stb_image_resize.h"

namespace {

using Values = std::vector<unsigned char>;

TEST(FitInside, KeepsTheAspectRatioAndRoundsToTheNearestPixel) {
  struct Case {
    uint64_t width, height;
    uint32_t boxWidth, boxHeight;
    uint32_t fitWidth, fitHeight;
  };
  const std::vector<Case> cases{
      // Wide, tall and square boxes, the image meeting the box's sides.
      {64, 48, 32, 32, 32, 24},
      {48, 64, 32, 32, 24, 32},
      {100, 100, 40, 20, 20, 20},
      {100, 100, 20, 40, 20, 20},
      {300, 100, 64, 64, 64, 21},  // 21.33
      {100, 300, 64, 64, 21, 64},
      // Halves round up: 5 x 3 into 2 wide is 1.2 high, into 5 x 1 is 1.67 wide.
      {5, 3, 2, 100, 2, 1},
      {3, 5, 100, 2, 1, 2},
      {4, 2, 3, 3, 3, 2},  // 1.5
      {2, 4, 3, 3, 2, 3},
      {5, 2, 2, 2, 2, 1},  // 0.8
      // A side of 1, and a side that rounds to 0, are at least 1.
      {1, 100, 16, 16, 1, 16},
      {100, 1, 16, 16, 16, 1},
      {65535, 2, 3, 3, 3, 1},
      {2, 65535, 3, 3, 1, 3},
      {1, 1, 1, 1, 1, 1},
      // Exactly fitting, at the sides' most, and enlarging.
      {32, 24, 32, 24, 32, 24},
      {65535, 65535, 65535, 65535, 65535, 65535},
      {1, 65535, 65535, 65535, 1, 65535},
      {65535, 1, 1, 1, 1, 1},
      {1, 1, 65535, 65535, 65535, 65535},
      {3, 2, 65535, 65535, 65535, 43690},
      {16, 12, 48, 48, 48, 36},
  };
  for (const Case &c : cases) {
    const FitSize fit = fitInside(c.width, c.height, FitBox{c.boxWidth, c.boxHeight});
    EXPECT_EQ(c.fitWidth, fit.width) << c.width << " x " << c.height << " in " << c.boxWidth << " x " << c.boxHeight;
    EXPECT_EQ(c.fitHeight, fit.height) << c.width << " x " << c.height << " in " << c.boxWidth << " x "
                                       << c.boxHeight;
  }
  // No box: its own size.
  const FitSize own = fitInside(7, 5, FitBox());
  EXPECT_EQ(7u, own.width);
  EXPECT_EQ(5u, own.height);
}

// A writer that keeps what it is given, and asks for every `rowStep`-th row.
class Kept : public ImageWriter {
 public:
  explicit Kept(uint64_t rowStep = 1) : rowStep_(rowStep) {}
  Needs needs(const ImageInfo &) override {
    Needs n;
    n.rowStep = rowStep_;
    n.packed = true;
    return n;
  }
  void begin(const ImageInfo &i) override {
    info = i;
    ++begun;
  }
  void values(const Run &run) override {
    passed.push_back(run.passed);
    bits.push_back(run.bits);
    // Packed runs count pixels, each of `bits` bits.
    const size_t bytes = run.bits == 8 ? run.count : (run.count * static_cast<size_t>(run.bits) + 7) / 8;
    given.insert(given.end(), run.data, run.data + bytes);
  }
  void end() override { ended = true; }
  Result finish() override { return Result::done(); }

  ImageInfo info;
  int begun = 0;
  bool ended = false;
  Values given;
  std::vector<uint64_t> passed;
  std::vector<int> bits;

 private:
  uint64_t rowStep_;
};

ImageInfo imageInfo(Form form, int32_t width, int32_t height, bool alpha, unsigned sampleBytes = 1) {
  ImageInfo info;
  info.form = form;
  info.width = width;
  info.height = height;
  info.alpha = alpha;
  info.sampleBytes = sampleBytes;
  return info;
}

struct Staged {
  std::unique_ptr<Resizing> stage;
  Kept *kept;
  Needs needs;
  Result finished;
};

// `info`'s image, of `values`, through the stage to `box`, a value to a run
// where `split` (a pixel's values in several runs).
Staged staged(const ImageInfo &info, const Values &values, FitBox box, bool split = false, uint64_t rowStep = 1,
              ResizeFilter filter = ResizeFilter::Mitchell, uint64_t maxPixels = UINT64_MAX) {
  Staged s;
  std::unique_ptr<Kept> kept(new Kept(rowStep));
  s.kept = kept.get();
  ResizeOptions options;
  options.box = box;
  options.filter = filter;
  options.maxPixels = maxPixels;
  s.stage.reset(new Resizing(options, std::move(kept)));
  s.needs = s.stage->needs(info);
  s.stage->begin(info);
  if (split) {
    for (unsigned char v : values) giveValues(*s.stage, &v, 1);
  } else if (!values.empty()) {
    giveValues(*s.stage, values.data(), values.size());
  }
  s.stage->end();
  s.finished = s.stage->finish();
  return s;
}

// `pixels` times the values of one pixel.
Values repeated(const Values &pixel, size_t pixels) {
  Values v;
  for (size_t i = 0; i < pixels; ++i) v.insert(v.end(), pixel.begin(), pixel.end());
  return v;
}

// With no box, or a box the image already fits at its own size, the image
// goes through as it is read: its palette, its runs (packed ones too) and
// what its writer needs.
TEST(ResizeStage, PassesThroughAnImageOfItsOwnSize) {
  ImageInfo info = imageInfo(Form::Indexed, 4, 2, true);
  info.paletteCount = 2;
  info.palette = {{1, 2, 3, 40}, {5, 6, 7}};
  info.maxValue = 1;
  for (FitBox box : {FitBox(), FitBox{4, 2}, FitBox{4, 100}, FitBox{100, 2}}) {
    std::unique_ptr<Kept> owned(new Kept(3));
    Kept &kept = *owned;
    Resizing stage(ResizeOptions{box, ResizeFilter::Box, 1}, std::move(owned));
    const Needs needs = stage.needs(info);
    EXPECT_EQ(3u, needs.rowStep);
    EXPECT_TRUE(needs.packed);
    stage.begin(info);
    const unsigned char packed = 0x5A;
    ::Run run;
    run.data = &packed;
    run.count = 4;
    run.bits = 1;
    run.passed = 1;
    stage.values(run);
    stage.end();
    EXPECT_TRUE(stage.finish().ok());
    EXPECT_FALSE(stage.scales());
    EXPECT_EQ(1, kept.begun);
    EXPECT_TRUE(kept.ended);
    EXPECT_TRUE(kept.info.palette == info.palette);
    EXPECT_EQ(Form::Indexed, kept.info.form);
    EXPECT_TRUE(kept.info.alpha);
    EXPECT_EQ(1u, kept.info.maxValue);
    EXPECT_EQ(Values{0x5A}, kept.given);
    EXPECT_EQ(std::vector<int>{1}, kept.bits);
    EXPECT_EQ(std::vector<uint64_t>{1}, kept.passed);
  }
}

// An image is scaled whenever either side changes: one pixel wide stays
// so, and 1 x 5 into 100 x 2 is 1 x 2.
TEST(ResizeStage, ScalesWhereEitherSideChanges) {
  struct Case {
    int32_t width, height;
    FitBox box;
    int32_t fitWidth, fitHeight;
  };
  const std::vector<Case> cases{{1, 5, {100, 2}, 1, 2}, {5, 1, {2, 100}, 2, 1}, {1, 5, {1, 10}, 1, 5}};
  for (const Case &c : cases) {
    const ImageInfo info = imageInfo(Form::Direct, c.width, c.height, false);
    const Staged s = staged(info, repeated({7, 8, 9}, static_cast<size_t>(c.width * c.height)), c.box);
    EXPECT_EQ(c.fitWidth != c.width || c.fitHeight != c.height, s.stage->scales()) << c.width << " x " << c.height;
    EXPECT_EQ(c.fitWidth, s.kept->info.width);
    EXPECT_EQ(c.fitHeight, s.kept->info.height);
    EXPECT_EQ(repeated({7, 8, 9}, static_cast<size_t>(c.fitWidth * c.fitHeight)), s.kept->given);
  }
}

// Each kind of image comes out as red, green, blue (and alpha where it had
// any) of 8 bits: a uniform image stays uniform, scaled up or down.
TEST(ResizeStage, GivesEachFormAsDirectColour) {
  ImageInfo indexed = imageInfo(Form::Indexed, 3, 2, false);
  indexed.paletteCount = 2;
  indexed.palette = {{9, 9, 9}, {10, 200, 30}};
  ImageInfo entryAlphas = indexed;
  entryAlphas.alpha = true;
  entryAlphas.palette = {{9, 9, 9}, {10, 200, 30, 77}};
  // A bitmap's palette may end inside an entry: what it lacks is 0.
  ImageInfo cutPalette = indexed;
  cutPalette.palette = {{9, 9, 9}, {10, -1, -1}};
  ImageInfo greys = imageInfo(Form::Direct, 3, 2, true);
  greys.greys = true;
  struct Case {
    const char *name;
    ImageInfo info;
    Values pixel;     // as the reader gives it
    Values expected;  // as the stage gives it on
    bool greys;
  };
  const std::vector<Case> cases{
      {"indexed", indexed, {1}, {10, 200, 30}, false},
      {"entry alphas", entryAlphas, {1}, {10, 200, 30, 77}, false},
      {"a palette cut short", cutPalette, {1}, {10, 0, 0}, false},
      {"an index beyond the palette", indexed, {7}, {0, 0, 0}, false},
      {"direct", imageInfo(Form::Direct, 3, 2, false), {10, 200, 30}, {10, 200, 30}, false},
      {"direct with alpha", imageInfo(Form::Direct, 3, 2, true), {10, 200, 30, 77}, {10, 200, 30, 77}, false},
      // (v x 255 + 32767) / 65535: 0x12FF is 19, its high byte alone 18.
      {"16 bits", imageInfo(Form::Direct, 3, 2, true, 2), {0x12, 0xFF, 0xC8, 0x00, 0x00, 0x80, 0xFF, 0xFF},
       {19, 199, 0, 255}, false},
      {"16 bits, no alpha", imageInfo(Form::Direct, 3, 2, false, 2), {0x12, 0xFF, 0xC8, 0x00, 0x00, 0x80},
       {19, 199, 0}, false},
      {"greys", greys, {90, 90, 90, 200}, {90, 90, 90, 200}, true},
  };
  for (const Case &c : cases) {
    for (FitBox box : {FitBox{6, 6}, FitBox{1, 1}, FitBox{2, 20}}) {
      for (bool split : {false, true}) {
        const Staged s = staged(c.info, repeated(c.pixel, 6), box, split);
        const FitSize fit = fitInside(3, 2, box);
        EXPECT_TRUE(s.finished.ok()) << c.name;
        EXPECT_TRUE(s.stage->scales()) << c.name;
        EXPECT_FALSE(s.needs.packed) << c.name;
        EXPECT_EQ(1u, s.needs.rowStep) << c.name;
        EXPECT_EQ(c.info.form == Form::Indexed, s.needs.firstBeyondPalette) << c.name;
        ASSERT_EQ(1, s.kept->begun) << c.name;
        EXPECT_TRUE(s.kept->ended) << c.name;
        const ImageInfo &given = s.kept->info;
        EXPECT_EQ(Form::Direct, given.form) << c.name;
        EXPECT_EQ(static_cast<int32_t>(fit.width), given.width) << c.name;
        EXPECT_EQ(static_cast<int32_t>(fit.height), given.height) << c.name;
        EXPECT_EQ(c.expected.size() == 4, given.alpha) << c.name;
        EXPECT_EQ(1u, given.sampleBytes) << c.name;
        EXPECT_EQ(255u, given.maxValue) << c.name;
        EXPECT_TRUE(given.palette.empty()) << c.name;
        EXPECT_EQ(c.greys, given.greys) << c.name;
        EXPECT_EQ(repeated(c.expected, size_t{fit.width} * fit.height), s.kept->given) << c.name;
      }
    }
  }
}

// The writer's rows, every n-th, the others told as passed over.
TEST(ResizeStage, GivesTheRowsItsWriterNeeds) {
  const ImageInfo info = imageInfo(Form::Direct, 1, 1, false);
  // Rows 0 and 2 of 4, and the last passed over at the end.
  const Staged s = staged(info, {1, 2, 3}, FitBox{4, 4}, false, 2);
  EXPECT_EQ(repeated({1, 2, 3}, 8), s.kept->given);
  EXPECT_EQ((std::vector<uint64_t>{0, 1, 1}), s.kept->passed);
  EXPECT_TRUE(s.kept->ended);
}

// Black and white squares, half and half: their mean in linear light is
// 0.5, 188 in sRGB (1.055 x 0.5^(1 / 2.4) - 0.055 = 0.7354 of 255), not
// the 128 of a mean of the stored values.
TEST(ResizeStage, ResamplesInLinearLight) {
  const ImageInfo info = imageInfo(Form::Direct, 2, 2, false);
  const Staged s = staged(info, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}, FitBox{1, 1}, false, 1,
                          ResizeFilter::Box);
  EXPECT_EQ((Values{188, 188, 188}), s.kept->given);
}

// An edge that is half transparent, then clear pixels of no colour: the
// colours are weighted by alpha, so every pixel that shows is the edge's
// own red, with no darker fringe from the clear pixels' black; its alpha is
// what the resampler makes of the alphas.
TEST(ResizeStage, WeightsColourByAlpha) {
  const Values pixels{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 128, 0, 0, 0, 0,
                      0,   0, 0, 0,   0,   0, 0, 0,   0,   0, 0, 0,   0, 0, 0, 0};
  const ImageInfo info = imageInfo(Form::Direct, 8, 1, true);
  for (ResizeFilter filter : {ResizeFilter::Mitchell, ResizeFilter::CatmullRom, ResizeFilter::CubicBSpline,
                              ResizeFilter::Triangle, ResizeFilter::Box}) {
    const Staged s = staged(info, pixels, FitBox{5, 5}, false, 1, filter);
    ASSERT_EQ(20u, s.kept->given.size());
    Values alphas(20);
    const stbir_filter stb[] = {STBIR_FILTER_MITCHELL, STBIR_FILTER_CATMULLROM, STBIR_FILTER_CUBICBSPLINE,
                                STBIR_FILTER_TRIANGLE, STBIR_FILTER_BOX};
    ASSERT_EQ(1, stbir_resize_uint8_generic(pixels.data(), 8, 1, 32, alphas.data(), 5, 1, 20, 4, 3, 0,
                                            STBIR_EDGE_CLAMP, stb[static_cast<int>(filter)], STBIR_COLORSPACE_SRGB,
                                            nullptr));
    int shown = 0;
    for (size_t x = 0; x < 5; ++x) {
      const unsigned char *p = s.kept->given.data() + 4 * x;
      EXPECT_EQ(alphas[4 * x + 3], p[3]) << filterTitle(filter) << " " << x;
      if (p[3] == 0) continue;
      ++shown;
      EXPECT_EQ((Values{255, 0, 0}), Values(p, p + 3)) << filterTitle(filter) << " " << x;
    }
    EXPECT_GE(shown, 2) << filterTitle(filter);
    EXPECT_LT(s.kept->given[4 * 4 + 3], 255) << filterTitle(filter);
  }
  // Each filter resamples in its own way.
  const Staged box = staged(info, pixels, FitBox{5, 5}, false, 1, ResizeFilter::Box);
  const Staged mitchell = staged(info, pixels, FitBox{5, 5}, false, 1, ResizeFilter::Mitchell);
  EXPECT_NE(box.kept->given, mitchell.kept->given);
}

// The scaled size counts against the limit of pixels, exactly at it and one
// past; and images whose bytes would reach 2^31 are refused before any is
// held.
TEST(ResizeStage, HoldsTheScaledSizeToTheLimits) {
  const ImageInfo info = imageInfo(Form::Direct, 2, 1, false);
  const Staged at = staged(info, {1, 2, 3, 4, 5, 6}, FitBox{8, 8}, false, 1, ResizeFilter::Mitchell, 32);
  EXPECT_TRUE(at.finished.ok());
  EXPECT_EQ(8, at.kept->info.width);
  const Staged past = staged(info, {1, 2, 3, 4, 5, 6}, FitBox{8, 8}, false, 1, ResizeFilter::Mitchell, 31);
  EXPECT_EQ(Result::Code::TooManyPixels, past.finished.code);
  EXPECT_EQ("8 x 4 pixels are 32, more than the limit of 31", past.finished.describe());
  EXPECT_EQ(0, past.kept->begun);
  // 2 x 1 scaled to 65535 x 32768 takes 6442352640 bytes.
  const Staged large = staged(info, {1, 2, 3, 4, 5, 6}, FitBox{65535, 65535});
  EXPECT_FALSE(large.finished.ok());
  EXPECT_EQ("65535 x 32768 pixels take 6442352640 bytes; fewer than 2^31 are read", large.finished.describe());
  EXPECT_EQ(0, large.kept->begun);
  // 30000 x 20000 of alpha held take 2400000000 bytes.
  const Staged held = staged(imageInfo(Form::Direct, 30000, 20000, true), {}, FitBox{2, 2});
  EXPECT_EQ("30000 x 20000 pixels take 2400000000 bytes; fewer than 2^31 are read", held.finished.describe());
  EXPECT_EQ(0, held.kept->begun);
}

// Every filter has its name, for --filter and for explain.
TEST(ResizeStage, NamesEachFilter) {
  std::string names;
  for (const FilterName &f : kFilterNames) names += std::string(f.name) + "=" + filterTitle(f.filter) + " ";
  EXPECT_EQ("mitchell=Mitchell catmull-rom=Catmull-Rom b-spline=B-spline triangle=triangle box=box ", names);
}

// As a user sees it, through the command.
class ResizeCommand : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args) const {
    RunOptions options;
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  // The icon source that convert writes with `options`.
  std::string converted(const std::string &in, std::vector<std::string> options) {
    std::vector<std::string> args{"convert"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {in, "out.qel", "icon"});
    const RunResult r = qeltool(args);
    EXPECT_EQ(0, r.status) << r.err;
    return r.status == 0 ? readFile(path("out.qel")) : "";
  }
};

// A 6 x 4 image of colours and alphas.
PngImage rgbaImage() {
  std::vector<uint16_t> samples;
  for (uint16_t y = 0; y < 4; ++y) {
    for (uint16_t x = 0; x < 6; ++x) {
      const uint16_t pixel[4] = {static_cast<uint16_t>(40 * x), static_cast<uint16_t>(60 * y),
                                 static_cast<uint16_t>(200 - 30 * x), static_cast<uint16_t>(x < 2 ? 0 : 50 * x)};
      samples.insert(samples.end(), pixel, pixel + 4);
    }
  }
  return pngImage(6, 8, 6, 4, samples);
}

// --size scales first, then what is not opaque goes on the background, then
// the colours are reduced: the same bytes as the colour step over the
// scaled image put on the background by hand.
TEST_F(ResizeCommand, ScalesBeforeTheBackgroundAndTheColours) {
  const PngImage image = rgbaImage();
  writeFile(path("in.png"), asString(makePng(image)));
  Values rgba;
  for (uint16_t s : image.samples) rgba.push_back(static_cast<unsigned char>(s));
  // 6 x 4 into 3 x 3 is 3 x 2.
  Values scaled(3 * 2 * 4);
  ASSERT_EQ(1, stbir_resize_uint8_generic(rgba.data(), 6, 4, 24, scaled.data(), 3, 2, 12, 4, 3, 0,
                                          STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_SRGB, nullptr));
  std::vector<uint16_t> onWhite;
  for (size_t i = 0; i < scaled.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) onWhite.push_back(static_cast<uint16_t>(mix(scaled[i + c], scaled[i + 3], 255)));
  }
  writeFile(path("by-hand.png"), asString(makePng(pngImage(2, 8, 3, 2, onWhite))));
  EXPECT_EQ(converted("by-hand.png", {"--colours", "3"}),
            converted("in.png", {"--size", "3", "--background", "FFFFFF", "--colours", "3"}));
  EXPECT_EQ(converted("by-hand.png", {}), converted("in.png", {"--size", "3", "--background", "FFFFFF"}));
  // Without a background, what is not opaque after scaling refuses it.
  const RunResult refused = qeltool({"convert", "--size", "3", "in.png", "out.qel", "icon"});
  EXPECT_EQ(1, refused.status);
  EXPECT_EQ("qeltool: in.png: 6 pixels are not opaque; pass --background RRGGBB to put them on a colour\n",
            refused.err);
}

// A size the image already has, or none, writes what convert writes
// without --size; an indexed bitmap scaled is written in direct colour.
TEST_F(ResizeCommand, KeepsAnImageOfItsOwnSize) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  writeFile(path("in.png"), asString(makePng(rgbaImage())));
  const std::string plain = converted("arrow.bmp", {});
  EXPECT_EQ(plain, converted("arrow.bmp", {"--size", "11x2"}));
  EXPECT_EQ(plain, converted("arrow.bmp", {"--size", "11x9", "--filter", "box"}));
  EXPECT_EQ(plain, converted("arrow.bmp", {"--size=50x2"}));
  EXPECT_EQ(converted("in.png", {"--background", "00FF00"}),
            converted("in.png", {"--size", "6", "--background", "00FF00"}));
  const std::string scaled = converted("arrow.bmp", {"--size", "22"});
  EXPECT_EQ(0u, scaled.find("//qel24\n#define icon_height 4\n#define icon_width 22\n")) << scaled;
  EXPECT_NE(scaled, converted("arrow.bmp", {"--size", "22", "--filter", "catmull-rom"}));
}

// The scaled size is held to --max-pixels: at it, and one past it.
TEST_F(ResizeCommand, HoldsTheScaledSizeToMaxPixels) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  // 11 x 2 into 33 x 33 is 33 x 6: 198 pixels.
  converted("arrow.bmp", {"--size", "33", "--max-pixels", "198"});
  const RunResult r = qeltool({"convert", "--size", "33", "--max-pixels", "197", "arrow.bmp", "out.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: arrow.bmp: 33 x 6 pixels are 198, more than the limit of 197; pass --max-pixels N to "
            "raise it\n",
            r.err);
  const RunResult said = qeltool({"explain", "--size", "33", "--max-pixels", "197", "arrow.bmp"});
  EXPECT_EQ(1, said.status);
  EXPECT_EQ(withoutSizes(qeltool({"explain", "arrow.bmp"}).out) +
                "qeltool convert --size 33: refuses it: 33 x 6 pixels are 198, more than the limit of 197; pass "
                "--max-pixels N to raise it\n",
            said.out);
}

// explain says the size convert scales to, and with the colour options
// what they make of the scaled image; show draws the scaled image.
TEST_F(ResizeCommand, ExplainAndShowTellTheScaledImage) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  const std::string plain = qeltool({"explain", "arrow.bmp"}).out;
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::vector<Case> cases{
      // A scaled bitmap is no longer the text mkqel writes.
      {{"--size", "22"},
       "qeltool convert --size 22: scales it to fit 22 x 22: 22 x 4, Mitchell filter; converts it, to the "
       "direct-colour form\n"},
      {{"--size", "5x9", "--filter", "b-spline"},
       "qeltool convert --size 5x9: scales it to fit 5 x 9: 5 x 1, B-spline filter; converts it, to the "
       "direct-colour form\n"},
      {{"--size", "11x20"}, "qeltool convert --size 11x20: keeps its own size, which fits 11 x 20\n"},
      {{"--size", "22", "--colours", "2"},
       "qeltool convert --size 22: scales it to fit 22 x 22: 22 x 4, Mitchell filter; converts it, to the "
       "direct-colour form\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"explain"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("arrow.bmp");
    const RunResult r = qeltool(args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(withoutSizes(plain) + c.said, withoutSizes(r.out).substr(0, withoutSizes(plain).size() + c.said.size()));
  }
  // An image that does not convert, for what is not opaque, is told its
  // size all the same; one that does not read is not.
  writeFile(path("badge.png"), asString(exampleBitmap("badge.png")));
  const RunResult badge = qeltool({"explain", "--size", "4", "badge.png"});
  EXPECT_EQ(1, badge.status);
  EXPECT_EQ(qeltool({"explain", "badge.png"}).out +
                "qeltool convert --size 4: scales it to fit 4 x 4: 4 x 4, Mitchell filter\n",
            badge.out);
  // On a background, the indexed image at its own size is direct colour
  // once scaled.
  const RunResult onWhite = qeltool({"explain", "--size", "4", "--background", "FFFFFF", "badge.png"});
  EXPECT_EQ(0, onWhite.status) << onWhite.err;
  EXPECT_EQ(withoutSizes(qeltool({"explain", "--background", "FFFFFF", "badge.png"}).out) +
                "qeltool convert --size 4: scales it to fit 4 x 4: 4 x 4, Mitchell filter; converts it, to the "
                "direct-colour form\n",
            withoutSizes(onWhite.out));
  writeFile(path("cut.png"), asString(exampleBitmap("badge.png")).substr(0, 60));
  const RunResult cut = qeltool({"explain", "--size", "4", "cut.png"});
  EXPECT_EQ(1, cut.status);
  EXPECT_EQ(qeltool({"explain", "cut.png"}).out, cut.out);
  // The colours of the scaled image, more than the bitmap's two.
  const std::string colours = qeltool({"explain", "--size", "22", "--colours", "2", "arrow.bmp"}).out;
  EXPECT_EQ(std::string::npos, colours.find("keeps its palette")) << colours;
  EXPECT_NE(std::string::npos, colours.find("qeltool convert --colours 2: reduces it to at most 2 colours\n"))
      << colours;

  setEnvironment("COLUMNS", "80");
  setEnvironment("LINES", "24");
  converted("arrow.bmp", {"--size", "22"});
  const std::string shown = qeltool({"show", "--colour", "--size", "22", "arrow.bmp"}).out;
  const std::string fromText = qeltool({"show", "--colour", "out.qel"}).out;
  const size_t caption = shown.rfind("arrow.bmp: 22 x 4 pixels, direct colour, 24 bits\n");
  ASSERT_NE(std::string::npos, caption) << shown;
  EXPECT_EQ(fromText.substr(0, fromText.rfind("out.qel: ")), shown.substr(0, caption));
}

// A qeltool built without stb_image_resize refuses --size, naming the
// package, and converts as before without it.
TEST_F(ResizeCommand, ABuildWithoutTheResamplerRefusesSize) {
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  RunOptions options;
  options.cwd = dir_;
  for (const char *job : {"convert", "explain", "show"}) {
    std::vector<std::string> args{job, "--size", "4", "arrow.bmp"};
    if (std::string(job) == "convert") args.insert(args.end(), {"out.qel", "icon"});
    const RunResult r = runUnderTest(QELTOOL_WITHOUT_PNG_PATH, args, options);
    EXPECT_EQ(2, r.status) << job;
    EXPECT_EQ("qeltool: this qeltool was built without resizing (--size): build it where stb_image_resize is "
              "installed (Debian: libstb-dev)\nTry 'qeltool --help'.\n",
              r.err)
        << job;
    EXPECT_EQ("", r.out) << job;
  }
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp"}), files());
  EXPECT_EQ(0, runUnderTest(QELTOOL_WITHOUT_PNG_PATH, {"convert", "arrow.bmp", "out.qel", "icon"}, options).status);
}

}  // namespace
