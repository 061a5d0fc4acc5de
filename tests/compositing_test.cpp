// The compositing stage between a reader and a writer: what it gives on
// for each kind of image with alpha (on a background, on a checkerboard,
// or refused with the count of pixels that are not opaque), what it asks
// of the reader, and an image with no alpha passed through as it is.
#include "image/compositing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "front/fixes.h"

namespace {

using Values = std::vector<unsigned char>;

// A writer that keeps what it is given, and asks for every `rowStep`-th row.
class Kept : public ImageWriter {
 public:
  explicit Kept(uint64_t rowStep) : rowStep_(rowStep) {}
  Needs needs(const ImageInfo &) override {
    Needs n;
    n.rowStep = rowStep_;
    n.packed = true;
    return n;
  }
  void begin(const ImageInfo &i) override {
    info = i;
    begun = true;
  }
  void values(const Run &run) override {
    passed.push_back(run.passed);
    given.insert(given.end(), run.data, run.data + run.count);
  }
  void end() override { ended = true; }
  Result finish() override { return Result::done(); }

  ImageInfo info;
  bool begun = false, ended = false;
  Values given;
  std::vector<uint64_t> passed;  // each run's rows passed over before it

 private:
  uint64_t rowStep_;
};

struct Outcome {
  Result result;
  Needs asked;  // what the stage asked of the reader
  Kept seen{1};
  uint64_t notOpaque = 0;
};

// `values` given to the stage as a reader gives them: a run a row, only
// the rows the stage asks for, with those passed over counted.
Outcome composite(const ImageInfo &info, const Values &values, const CompositeOptions &options,
                  uint64_t writerStep = 1) {
  Outcome o;
  Kept *kept = new Kept(writerStep);
  Compositing stage(options, std::unique_ptr<ImageWriter>(kept));
  o.asked = stage.needs(info);
  stage.begin(info);
  const size_t row = static_cast<size_t>(info.rowBytes());
  uint64_t passed = 0;
  for (int32_t y = 0; y < info.height; ++y) {
    if (y % o.asked.rowStep != 0) {
      ++passed;
      continue;
    }
    Run run;
    run.data = values.data() + row * static_cast<size_t>(y);
    run.count = row;
    run.passed = passed;
    passed = 0;
    stage.values(run);
  }
  if (passed > 0) {
    Run rest;
    rest.passed = passed;
    stage.values(rest);
  }
  stage.end();
  o.result = stage.finish();
  o.notOpaque = stage.notOpaque();
  o.seen.info = kept->info;
  o.seen.begun = kept->begun;
  o.seen.ended = kept->ended;
  o.seen.given = kept->given;
  o.seen.passed = kept->passed;
  return o;
}

ImageInfo indexed(int32_t width, int32_t height, std::vector<PaletteEntry> palette) {
  ImageInfo i;
  i.form = Form::Indexed;
  i.width = width;
  i.height = height;
  i.paletteCount = static_cast<int32_t>(palette.size());
  for (const PaletteEntry &e : palette) i.alpha = i.alpha || e.alpha != 255;
  i.palette = std::move(palette);
  return i;
}

ImageInfo withAlpha(int32_t width, int32_t height, unsigned sampleBytes, bool greys = false) {
  ImageInfo i;
  i.form = Form::Direct;
  i.width = width;
  i.height = height;
  i.alpha = true;
  i.sampleBytes = sampleBytes;
  i.greys = greys;
  return i;
}

CompositeOptions onBackground(Rgb colour) {
  CompositeOptions o;
  o.hasBackground = true;
  o.background = colour;
  return o;
}

CompositeOptions onCheckerboard(uint32_t square) {
  CompositeOptions o;
  o.checkerSquare = square;
  return o;
}

constexpr unsigned char D = 0x66, L = 0x99;  // the checkerboard's dark and light

struct Case {
  const char *name;
  ImageInfo info;
  Values values;
  CompositeOptions options;
  uint64_t writerStep;
  // What comes of it: the refusal's words ("" for none) and the pixels
  // that are not opaque; the form given on, its palette and its values.
  std::string refusal;
  uint64_t notOpaque;
  Form form;
  std::vector<PaletteEntry> palette;
  Values given;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const PaletteEntry kClear{250, 10, 20, 0}, kHalf{200, 100, 0, 128}, kSolid{9, 8, 7};

const Case kCases[] = {
    {"anEntryNotOpaqueThatNoPixelUses", indexed(2, 1, {kSolid, kClear}), {0, 0}, CompositeOptions(), 1, "", 0,
     Form::Indexed, {kSolid, {250, 10, 20}}, {0, 0}},
    {"onePixelOfAnEntryNotOpaque", indexed(2, 1, {kSolid, kClear}), {0, 1}, CompositeOptions(), 1,
     "1 pixel is not opaque", 1, Form::Indexed, {kSolid, {250, 10, 20}}, {0, 1}},
    {"twoPixelsOfEntriesNotOpaque", indexed(3, 1, {kSolid, kClear, kHalf}), {2, 0, 1}, CompositeOptions(), 1,
     "2 pixels are not opaque", 2, Form::Indexed, {kSolid, {250, 10, 20}, {200, 100, 0}}, {2, 0, 1}},
    // (200 x 128 + 127) / 255, (100 x 128 + 127) / 255, (255 x 127 + 127) / 255.
    {"entriesOnTheBackground", indexed(2, 1, {kHalf, kClear}), {0, 1}, onBackground({0, 0, 255}), 1, "", 2,
     Form::Indexed, {{100, 50, 127}, {0, 0, 255}}, {0, 1}},
    // Squares of 2: rows 0 and 1 start dark, row 2 light.
    {"entriesOnTheCheckerboard", indexed(4, 3, {kClear, kSolid}), {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
     onCheckerboard(2), 1, "", 11, Form::Direct, {},
     {D, D, D, D, D, D, L, L, L, L, L, L, D, D, D, 9, 8, 7, L, L, L, L, L, L,
      L, L, L, L, L, L, D, D, D, D, D, D}},
    {"aPixelOfAlpha0", withAlpha(2, 1, 1), {1, 2, 3, 255, 4, 5, 6, 0}, CompositeOptions(), 1,
     "1 pixel is not opaque", 1, Form::Direct, {}, {1, 2, 3, 4, 5, 6}},
    {"pixelsOnTheBackground", withAlpha(2, 1, 1), {200, 100, 0, 128, 4, 5, 6, 0}, onBackground({0, 0, 255}), 1,
     "", 2, Form::Direct, {}, {100, 50, 127, 0, 0, 255}},
    // A background given goes before the checkerboard.
    {"pixelsOnTheBackgroundNotTheCheckerboard", withAlpha(2, 1, 1), {200, 100, 0, 128, 4, 5, 6, 0},
     []() {
       CompositeOptions both = onBackground({0, 0, 255});
       both.checkerSquare = 1;
       return both;
     }(),
     1, "", 2, Form::Direct, {}, {100, 50, 127, 0, 0, 255}},
    // Counted by its 16-bit alpha, put on the background by its 8-bit one,
    // which is 255.
    {"sixteenBitsJustShortOfOpaque", withAlpha(1, 1, 2), {0xFF, 0xFF, 0, 0, 0x80, 0, 0xFF, 0xFE},
     CompositeOptions(), 1, "1 pixel is not opaque", 1, Form::Direct, {}, {255, 0, 128}},
    {"sixteenBitsJustShortOfOpaqueOnTheBackground", withAlpha(1, 1, 2), {0xFF, 0xFF, 0, 0, 0x80, 0, 0xFF, 0xFE},
     onBackground({1, 2, 3}), 1, "", 1, Form::Direct, {}, {255, 0, 128}},
    {"greysAllOpaque", withAlpha(2, 1, 2, true), {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x80, 0, 0x80, 0, 0x80, 0, 0xFF, 0xFF},
     onBackground({1, 2, 3}), 1, "", 0, Form::Indexed, {}, {0, 128}},
    {"greysOneClear", withAlpha(2, 1, 2, true), {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0xFF, 0xFF},
     onBackground({1, 2, 3}), 1, "", 1, Form::Direct, {}, {1, 2, 3, 128, 128, 128}},
    {"greysOneClearNoBackground", withAlpha(2, 1, 2, true),
     {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0xFF, 0xFF}, CompositeOptions(), 1,
     "1 pixel is not opaque", 1, Form::Indexed, {}, {}},
    // A writer that takes every second row: the rows given are rows 0
    // and 2, each on its own squares.
    {"rowsPassedOver", withAlpha(2, 4, 1), Values(32, 0), onCheckerboard(1), 2, "", 4, Form::Direct, {},
     {D, D, D, L, L, L, D, D, D, L, L, L}},
    {"heldGreysRowsPassedOver", withAlpha(1, 3, 1, true), {7, 7, 7, 255, 8, 8, 8, 255, 9, 9, 9, 255},
     CompositeOptions(), 2, "", 0, Form::Indexed, {}, {7, 9}},
};

class Composites : public testing::TestWithParam<Case> {};

TEST_P(Composites, GiveOnWhatTheOptionsAskFor) {
  const Case &c = GetParam();
  const Outcome o = composite(c.info, c.values, c.options, c.writerStep);
  EXPECT_EQ(c.notOpaque, o.notOpaque);
  if (!c.refusal.empty()) {
    EXPECT_EQ(Result::Kind::Refused, o.result.kind);
    EXPECT_EQ(c.refusal, o.result.describe());
    EXPECT_EQ(Result::Code::NotOpaque, o.result.code);
    EXPECT_EQ(c.notOpaque, o.result.count);
    EXPECT_FALSE(o.seen.ended);
    return;
  }
  ASSERT_TRUE(o.result.ok()) << o.result.describe();
  ASSERT_TRUE(o.seen.ended);
  EXPECT_EQ(c.form, o.seen.info.form);
  EXPECT_FALSE(o.seen.info.alpha);
  if (c.form == Form::Indexed && !c.palette.empty()) {
    EXPECT_EQ(c.palette, o.seen.info.palette);
  }
  if (c.info.greys && c.form == Form::Indexed) {
    ASSERT_EQ(256u, o.seen.info.palette.size());
    EXPECT_EQ((PaletteEntry{128, 128, 128}), o.seen.info.palette[128]);
  }
  EXPECT_EQ(c.given, o.seen.given);
  // Every row given, or told to be passed over.
  uint64_t rows = o.seen.given.size() / (static_cast<size_t>(c.info.width) * (c.form == Form::Direct ? 3 : 1));
  for (const uint64_t passed : o.seen.passed) rows += passed;
  EXPECT_EQ(static_cast<uint64_t>(c.info.height), rows);
}

INSTANTIATE_TEST_SUITE_P(Images, Composites, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// An image with no alpha goes straight through: the writer's needs asked
// for it, the same image and the same runs given on.
TEST(Compositing, PassesAnImageWithNoAlphaThroughAsItIs) {
  ImageInfo info = indexed(3, 4, {kSolid, {1, 2, 3}});
  info.maxValue = 1;
  const Values values = {0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1};
  const Outcome o = composite(info, values, onCheckerboard(2), 3);
  EXPECT_EQ(3u, o.asked.rowStep);
  EXPECT_TRUE(o.asked.packed);
  EXPECT_FALSE(o.asked.firstBeyondPalette);
  ASSERT_TRUE(o.result.ok());
  EXPECT_EQ(info.palette, o.seen.info.palette);
  EXPECT_EQ(1u, o.seen.info.maxValue);
  EXPECT_EQ((Values{0, 1, 0, 1, 0, 1}), o.seen.given);
  EXPECT_EQ((std::vector<uint64_t>{0, 2}), o.seen.passed);
}

// Indices are asked for a byte each where the stage looks at them, and
// an index beyond the palette at the first, where it draws each index's
// colour.
TEST(Compositing, AsksTheReaderForWhatItLooksAt) {
  const ImageInfo info = indexed(2, 1, {kSolid, kClear});
  const Outcome drawn = composite(info, {0, 1}, onCheckerboard(1));
  EXPECT_FALSE(drawn.asked.packed);
  EXPECT_TRUE(drawn.asked.firstBeyondPalette);
  const Outcome kept = composite(info, {0, 1}, onBackground({1, 2, 3}));
  EXPECT_FALSE(kept.asked.packed);
  EXPECT_FALSE(kept.asked.firstBeyondPalette);
}

// The refusal in the library's words, and in the command's.
TEST(Compositing, RefusesInWordsEachFrontAddsItsFixTo) {
  EXPECT_EQ("1 pixel is not opaque; pass --background RRGGBB to put it on a colour",
            describedForCommand(notOpaqueRefusal(1)));
  EXPECT_EQ("12 pixels are not opaque; pass --background RRGGBB to put them on a colour",
            describedForCommand(notOpaqueRefusal(12)));
}

}  // namespace
