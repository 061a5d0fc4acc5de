// The GIF reader: the frame asked, composited through the frames before it
// by their disposals, on the logical screen, with the transparent index as
// alpha; the command with GIF files (convert, explain, show, --palette,
// --frame); damaged files refused with their reasons; the limits; and the
// frames of the GIF files the system has, against giflib's own reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "gif/reader.h"
#include "gif_builder.h"
#include "helpers.h"
#include "memory_limit.h"
#include "process.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

// Red, green, blue and white, indices 0 to 3.
const std::vector<uint32_t> kRgbw = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// The image a reading gives, 0xAARRGGBB a pixel.
class ScreenSink : public ImageSink {
 public:
  void begin(const ImageInfo &info) override {
    info_ = info;
    begun = true;
  }
  void values(const Run &run) override { values_.insert(values_.end(), run.data, run.data + run.count); }
  void end() override { ended = true; }

  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> out;
    if (info_.form == Form::Indexed) {
      for (unsigned char v : values_) {
        const PaletteEntry &e = info_.palette[v];
        out.push_back(e.alpha == 0 ? 0u
                                   : uint32_t(e.alpha) << 24 | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 |
                                         uint32_t(e.blue));
      }
    } else {
      for (size_t i = 0; i + 3 < values_.size(); i += 4) {
        out.push_back(values_[i + 3] == 0 ? 0u
                                          : uint32_t(values_[i + 3]) << 24 | uint32_t(values_[i]) << 16 |
                                                uint32_t(values_[i + 1]) << 8 | values_[i + 2]);
      }
    }
    return out;
  }
  const ImageInfo &info() const { return info_; }
  // The values as given: of the indexed form, the indices.
  const std::vector<unsigned char> &values() const { return values_; }
  bool begun = false, ended = false;

 private:
  ImageInfo info_;
  std::vector<unsigned char> values_;
};

struct Screen {
  Result result;
  ImageInfo info;
  std::vector<uint32_t> pixels;
  std::vector<unsigned char> values;
};

Screen readScreen(const std::string &file, uint32_t frame = 0, GifReadOptions options = GifReadOptions()) {
  options.frame = frame;
  ByteSource in(reinterpret_cast<const unsigned char *>(file.data()), file.size());
  ScreenSink sink;
  Screen s;
  s.result = readGif(in, &sink, options);
  s.info = sink.info();
  if (sink.ended) s.pixels = sink.pixels();
  s.values = sink.values();
  return s;
}

// Pixels by letters, rows apart by '/': r, g, b, w, k (black), '.' for
// transparent.
std::vector<uint32_t> pixelsOf(const std::string &letters) {
  std::vector<uint32_t> out;
  for (char c : letters) {
    switch (c) {
      case 'r': out.push_back(0xFFFF0000u); break;
      case 'g': out.push_back(0xFF00FF00u); break;
      case 'b': out.push_back(0xFF0000FFu); break;
      case 'w': out.push_back(0xFFFFFFFFu); break;
      case 'k': out.push_back(0xFF000000u); break;
      case '.': out.push_back(0u); break;
      default: break;
    }
  }
  return out;
}

GifFramePlan controlled(GifFramePlan f, int disposal, int transparent = -1) {
  f.control = true;
  f.disposal = disposal;
  f.transparent = transparent;
  return f;
}

GifPlan screenOf(int width, int height, std::vector<GifFramePlan> frames) {
  GifPlan s;
  s.width = width, s.height = height;
  s.global = kRgbw;
  s.frames = std::move(frames);
  return s;
}

struct CompositeCase {
  const char *name;
  GifPlan plan;
  uint32_t frame;
  const char *shown;
};

void PrintTo(const CompositeCase &c, std::ostream *os) { *os << c.name; }

class GifComposite : public testing::TestWithParam<CompositeCase> {};

// What a viewer shows of each frame, and what giflib's own reading makes
// of the same file.
TEST_P(GifComposite, ShowsTheFrameAsAViewerDoes) {
  const CompositeCase &c = GetParam();
  const std::string file = makeGif(c.plan);
  ASSERT_FALSE(file.empty());
  const Screen s = readScreen(file, c.frame);
  ASSERT_TRUE(s.result.ok()) << s.result.describe();
  EXPECT_EQ(c.plan.width, s.info.width);
  EXPECT_EQ(c.plan.height, s.info.height);
  EXPECT_EQ(pixelsOf(c.shown), s.pixels);
  std::vector<uint32_t> reference;
  int w = 0, h = 0, frames = 0;
  std::string why;
  ASSERT_TRUE(gifScreen(file, static_cast<int>(c.frame), &reference, &w, &h, &frames, &why)) << why;
  EXPECT_EQ(reference, s.pixels);
}

std::vector<CompositeCase> compositeCases() {
  const GifFramePlan full = gifFrame(0, 0, 4, 2, {0, 0, 0, 0, 0, 0, 0, 0});
  std::vector<CompositeCase> cases;
  cases.push_back({"one frame over the screen", screenOf(4, 2, {gifFrame(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})}), 0,
                   "rgbw/wbgr"});
  cases.push_back({"a frame at an offset: the rest transparent", screenOf(4, 2, {gifFrame(1, 1, 2, 1, {0, 1})}), 0,
                   "..../.rg."});
  cases.push_back({"the transparent index", screenOf(4, 2, {controlled(gifFrame(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}), 0, 2)}),
                   0, "rg.w/w.gr"});
  // The disposals, each of the first frame as the second shows it.
  for (int disposal : {0, 1}) {
    cases.push_back({disposal == 0 ? "disposal none: kept" : "disposal keep",
                     screenOf(4, 2, {controlled(full, disposal), gifFrame(1, 0, 2, 1, {1, 1})}), 1, "rggr/rrrr"});
  }
  cases.push_back({"disposal background: transparent",
                   screenOf(4, 2, {controlled(gifFrame(0, 0, 2, 2, {0, 0, 0, 0}), 2), gifFrame(2, 0, 2, 2, {2, 2, 2, 2})}),
                   1, "..bb/..bb"});
  cases.push_back({"disposal previous: as it was before",
                   screenOf(4, 2, {controlled(full, 1), controlled(gifFrame(0, 0, 2, 1, {1, 1}), 3),
                                   gifFrame(3, 1, 1, 1, {2})}),
                   2, "rrrr/rrrb"});
  cases.push_back({"disposal previous of the first frame: transparent",
                   screenOf(4, 2, {controlled(gifFrame(0, 0, 2, 1, {1, 1}), 3), gifFrame(3, 1, 1, 1, {2})}), 1,
                   "..../...b"});
  cases.push_back({"the frame asked is not disposed of",
                   screenOf(4, 2, {controlled(full, 2)}), 0, "rrrr/rrrr"});
  cases.push_back({"a transparent frame over another",
                   screenOf(4, 2, {full, controlled(gifFrame(0, 0, 4, 2, {3, 3, 3, 3, 2, 2, 2, 2}), 0, 3)}), 1,
                   "rrrr/bbbb"});
  {
    GifFramePlan f = gifFrame(0, 0, 1, 9, {0, 1, 2, 3, 0, 1, 2, 3, 0});
    f.interlaced = true;
    cases.push_back({"interlaced", screenOf(1, 9, {f}), 0, "r/g/b/w/r/g/b/w/r"});
  }
  {
    GifFramePlan f = gifFrame(0, 0, 2, 1, {0, 1});
    f.table = {0x000000, 0xFFFFFF};
    cases.push_back({"a local colour table", screenOf(2, 1, {f}), 0, "kw"});
    GifPlan noGlobal = screenOf(2, 1, {f});
    noGlobal.global.clear();
    cases.push_back({"a local colour table and no global one", noGlobal, 0, "kw"});
  }
  cases.push_back({"a frame past the screen is clipped",
                   screenOf(4, 2, {gifFrame(2, 1, 3, 3, {0, 1, 2, 3, 3, 3, 3, 3, 3})}), 0, "..../..rg"});
  cases.push_back({"a frame wholly outside the screen", screenOf(4, 2, {full, gifFrame(9, 9, 2, 2, {1, 1, 1, 1})}), 1,
                   "rrrr/rrrr"});
  {
    GifPlan old = screenOf(2, 1, {gifFrame(0, 0, 2, 1, {3, 2})});
    old.gif89 = false;
    cases.push_back({"GIF87a", old, 0, "wb"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Gif, GifComposite, testing::ValuesIn(compositeCases()),
                         [](const testing::TestParamInfo<CompositeCase> &i) {
                           std::string n;
                           for (const char *p = i.param.name; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           }
                           return n;
                         });

// The indexed form: the frame's table as it stands, its transparent entry
// of alpha 0 where a pixel is transparent, and a transparent entry after
// it where the table has none; an opaque image, opaque whatever its
// transparent index.
TEST(GifReader, GivesTheFramesTableAndItsTransparency) {
  Screen s = readScreen(makeGif(screenOf(2, 1, {controlled(gifFrame(0, 0, 2, 1, {0, 3}), 0, 3)})));
  ASSERT_TRUE(s.result.ok());
  EXPECT_EQ(Form::Indexed, s.info.form);
  EXPECT_EQ((std::vector<PaletteEntry>{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255, 0}}), s.info.palette);
  EXPECT_TRUE(s.info.alpha);
  EXPECT_EQ(3u, s.info.maxValue);

  s = readScreen(makeGif(screenOf(2, 1, {controlled(gifFrame(0, 0, 2, 1, {0, 1}), 0, 3)})));
  ASSERT_TRUE(s.result.ok());
  EXPECT_EQ((std::vector<PaletteEntry>{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}), s.info.palette);
  EXPECT_FALSE(s.info.alpha);

  s = readScreen(makeGif(screenOf(2, 1, {gifFrame(0, 0, 1, 1, {2})})));
  ASSERT_TRUE(s.result.ok());
  EXPECT_EQ((std::vector<PaletteEntry>{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0, 0}}),
            s.info.palette);

  s = readScreen(makeGif(screenOf(2, 1, {gifFrame(0, 0, 2, 1, {2, 1})})));
  EXPECT_FALSE(s.info.alpha);
  EXPECT_EQ(4, s.info.paletteCount);
}

// A table that holds one colour twice, as many do: the table is given as
// it stands, and each pixel of that colour takes its first entry, whichever
// the file gives, on every row.
TEST(GifReader, GivesAColourOfTheTableTwiceItsFirstEntry) {
  GifPlan plan = screenOf(3, 2, {gifFrame(0, 0, 3, 2, {2, 0, 1, 0, 2, 3})});
  plan.global = {0xFF0000, 0x00FF00, 0xFF0000, 0xFFFFFF};
  const Screen s = readScreen(makeGif(plan));
  ASSERT_TRUE(s.result.ok());
  EXPECT_EQ(Form::Indexed, s.info.form);
  EXPECT_EQ((std::vector<PaletteEntry>{{255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}}), s.info.palette);
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 1, 0, 0, 3}), s.values);
}

// The first frame over the whole screen, its indices given through the
// first entry of each colour: where its transparent index is a colour the
// table holds twice, the transparent entry and the other stay apart; an
// interlaced frame's rows land where they belong; a transparent index
// beyond the table marks pixels, and any other index beyond it is refused,
// the first in the file's order; each as giflib's own reading shows it.
TEST(GifReader, GivesTheFirstFrameOverTheScreenThroughTheFirstEntries) {
  const std::vector<uint32_t> twice = {0xFF0000, 0x00FF00, 0xFF0000, 0xFFFFFF};
  // Tables of 2 entries and indices of 2 bits: made with 4 entries, then
  // cut down to the first 2.
  const std::vector<uint32_t> two = {0xFF0000, 0x0000FF, 0xFFFFFF, 0xFFFFFF};
  auto plan = [&](GifFramePlan f, std::vector<uint32_t> table) {
    GifPlan p = screenOf(f.width, f.height, {f});
    p.global = std::move(table);
    return p;
  };
  GifFramePlan interlaced = gifFrame(0, 0, 2, 5, {2, 0, 1, 1, 3, 2, 0, 2, 1, 3});
  interlaced.interlaced = true;
  const struct {
    const char *name;
    GifPlan plan;
    std::vector<PaletteEntry> palette;  // none: a refusal
    std::vector<unsigned char> values;
    const char *reason;
  } cases[] = {
      {"the transparent entry a colour held twice, some pixel transparent",
       plan(controlled(gifFrame(0, 0, 4, 1, {2, 0, 2, 1}), 0, 2), twice),
       {{255, 0, 0}, {0, 255, 0}, {255, 0, 0, 0}, {255, 255, 255}}, {2, 0, 2, 1}, nullptr},
      {"the first of a colour held twice transparent",
       plan(controlled(gifFrame(0, 0, 4, 1, {2, 0, 2, 3}), 0, 0), twice),
       {{255, 0, 0, 0}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}}, {2, 0, 2, 3}, nullptr},
      {"a transparent index no pixel has", plan(controlled(gifFrame(0, 0, 4, 1, {2, 0, 2, 1}), 0, 3), twice),
       {{255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}}, {0, 0, 0, 1}, nullptr},
      {"interlaced", plan(interlaced, twice), {{255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}},
       {0, 0, 1, 1, 3, 0, 0, 0, 1, 3}, nullptr},
      {"a transparent index beyond the table",
       plan(controlled(gifFrame(0, 0, 3, 1, {1, 3, 0}), 0, 3), two),
       {{255, 0, 0}, {0, 0, 255}, {0, 0, 0, 0}}, {1, 2, 0}, nullptr},
      {"two indices beyond the table, the first refused",
       plan(controlled(gifFrame(0, 0, 4, 1, {1, 2, 3, 3}), 0, -1), two), {}, {},
       "pixel index 2 of frame 0 is beyond its colour table of 2 entries"},
      {"an index beyond the table after the transparent one",
       plan(controlled(gifFrame(0, 0, 4, 1, {3, 1, 2, 0}), 0, 3), two), {}, {},
       "pixel index 2 of frame 0 is beyond its colour table of 2 entries"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = makeGif(c.plan);
    if (c.plan.global == two) {
      file[10] = static_cast<char>(file[10] & ~7);
      file.erase(13 + 6, 6);
    }
    const Screen s = readScreen(file);
    if (c.reason != nullptr) {
      EXPECT_EQ(Result::Kind::Refused, s.result.kind);
      EXPECT_EQ(c.reason, s.result.describe());
      continue;
    }
    ASSERT_TRUE(s.result.ok()) << s.result.describe();
    EXPECT_EQ(Form::Indexed, s.info.form);
    EXPECT_EQ(c.palette, s.info.palette);
    EXPECT_EQ(c.values, s.values);
    std::vector<uint32_t> reference;
    int w, h, n;
    std::string why;
    ASSERT_TRUE(gifScreen(file, 0, &reference, &w, &h, &n, &why)) << why;
    EXPECT_EQ(reference, s.pixels);
  }
}

// Two frames of 256 colours each: more than one palette holds, so red,
// green, blue and alpha a pixel; 256 colours in all still fit.
TEST(GifReader, GivesDirectColourWhereNoPaletteHoldsTheScreen) {
  std::vector<uint32_t> first, second;
  std::vector<uint8_t> indices;
  for (uint32_t i = 0; i < 256; ++i) {
    first.push_back(i << 16);
    second.push_back(i);
    indices.push_back(static_cast<uint8_t>(i));
  }
  GifFramePlan a = gifFrame(0, 0, 256, 1, indices), b = gifFrame(0, 1, 256, 1, indices);
  a.table = first, b.table = second;
  const std::string file = makeGif(screenOf(256, 2, {a, b}));
  Screen s = readScreen(file, 1);
  ASSERT_TRUE(s.result.ok()) << s.result.describe();
  EXPECT_EQ(Form::Direct, s.info.form);
  EXPECT_TRUE(s.info.alpha);
  std::vector<uint32_t> reference;
  int w, h, n;
  std::string why;
  ASSERT_TRUE(gifScreen(file, 1, &reference, &w, &h, &n, &why));
  EXPECT_EQ(reference, s.pixels);
  // Frame 0 alone: 256 colours and the transparent row, 257 entries.
  s = readScreen(file, 0);
  EXPECT_EQ(Form::Direct, s.info.form);
  // One frame over the whole screen: its 256 entries.
  s = readScreen(makeGif(screenOf(256, 1, {a})), 0);
  EXPECT_EQ(Form::Indexed, s.info.form);
  EXPECT_EQ(256, s.info.paletteCount);
}

// Damaged and cut files, each refused with its reason.
TEST(GifReader, RefusesDamagedFilesWithTheirReasons) {
  const std::string good = makeGif(screenOf(4, 2, {gifFrame(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}),
                                                   gifFrame(0, 0, 1, 1, {1})}));
  ASSERT_FALSE(good.empty());
  // Where the second frame's descriptor starts: its ',' after the first.
  const size_t second = good.find(',', good.find(',') + 1);
  ASSERT_NE(std::string::npos, second);
  std::string wrongRecord = good;
  wrongRecord[second] = '!' + 1;
  // Indices of 2 bits in a table cut down to 2 entries.
  std::string fourFile = makeGif(screenOf(2, 1, {gifFrame(0, 0, 2, 1, {1, 2})}));
  fourFile[10] = static_cast<char>(fourFile[10] & ~7);
  fourFile.erase(13 + 6, 6);
  const struct {
    const char *name;
    std::string file;
    uint32_t frame;
    const char *reason;
  } cases[] = {
      {"cut in the header", good.substr(0, 8), 0, "the file is cut short: it ends inside its header"},
      {"cut in the global table", good.substr(0, 20), 0, "the file is cut short: it ends inside its header"},
      {"cut in the first frame's data", good.substr(0, second - 4), 0,
       "the file is cut short: it ends inside the image data of frame 0"},
      {"cut after the first frame, which is read", good.substr(0, second), 0, nullptr},
      {"cut after the first frame, the second asked", good.substr(0, second), 1,
       "the file is cut short: it ends after frame 0"},
      {"cut in the second descriptor", good.substr(0, second + 3), 1,
       "the file is cut short: it ends inside the descriptor of frame 1"},
      {"a block of no known kind", wrongRecord, 1,
       "a block of no kind GIF knows (its first byte 0x22) comes after frame 0: the file is damaged"},
      {"a frame number past the last", good, 2, "has 2 frames; --frame takes 0 to 1"},
      {"a frame number far past the last", good, 4000000000u, "has 2 frames; --frame takes 0 to 1"},
      {"an index one past the table", fourFile, 0, "pixel index 2 of frame 0 is beyond its colour table of 2 entries"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Screen s = readScreen(c.file, c.frame);
    if (c.reason == nullptr) {
      EXPECT_TRUE(s.result.ok()) << s.result.describe();
      continue;
    }
    EXPECT_EQ(Result::Kind::Refused, s.result.kind);
    EXPECT_EQ(c.reason, s.result.describe());
  }
}

// A GIF of one frame, no trailer and no frame at all.
TEST(GifReader, RefusesAFileOfNoFrameAndTellsOneFrame) {
  GifPlan none = screenOf(2, 1, {});
  Screen s = readScreen(makeGif(none));
  EXPECT_EQ("it has no frame: its trailer comes before any image", s.result.describe());
  s = readScreen(makeGif(screenOf(2, 1, {gifFrame(0, 0, 2, 1, {0, 1})})), 1);
  EXPECT_EQ("has 1 frame; --frame takes only 0", s.result.describe());
  // The global table's flag cleared, and its entries taken out.
  std::string noTable = makeGif(screenOf(2, 1, {gifFrame(0, 0, 2, 1, {0, 1})}));
  noTable[10] = static_cast<char>(noTable[10] & 0x7F);
  noTable.erase(13, 12);
  s = readScreen(noTable);
  EXPECT_EQ("frame 0 has no colour table, neither its own nor a global one", s.result.describe());
}

// The screen's pixels against the limit, before any is decoded: at the
// limit read, one past it refused, with the code a front names its option
// by.
TEST(GifReader, HoldsTheScreenToThePixelLimit) {
  const std::string file = makeGif(screenOf(3, 2, {gifFrame(0, 0, 1, 1, {0})}));
  GifReadOptions options;
  options.maxPixels = 6;
  EXPECT_TRUE(readScreen(file, 0, options).result.ok());
  options.maxPixels = 5;
  const Screen s = readScreen(file, 0, options);
  EXPECT_EQ(Result::Code::TooManyPixels, s.result.code);
  EXPECT_EQ("3 x 2 pixels are 6, more than the limit of 5", s.result.describe());
  const Result screened = screenGif(reinterpret_cast<const unsigned char *>(file.data()), 10, options);
  EXPECT_EQ("3 x 2 pixels are 6, more than the limit of 5", screened.describe());
  options.maxPixels = 6;
  EXPECT_TRUE(screenGif(reinterpret_cast<const unsigned char *>(file.data()), 10, options).ok());
  // A screen of no pixels shows nothing.
  const std::string empty = makeGif(screenOf(0, 2, {gifFrame(0, 0, 1, 1, {0})}));
  EXPECT_EQ("its logical screen is 0 x 2 pixels: it shows nothing", readScreen(empty).result.describe());
}

// The pixels decoded, over the frames read, are held to a limit: at it
// read, one past it refused. Rows below the screen and frames past the one
// asked are not decoded.
TEST(GifReader, HoldsThePixelsDecodedToALimit) {
  // On a screen of 4 x 1, frames of 4 x 1 (4 pixels decoded each), and
  // one of 4 x 200 of which 1 row lies on the screen; and frames past the
  // one asked, of which none is decoded.
  const GifFramePlan row = gifFrame(0, 0, 4, 1, {0, 1, 2, 3});
  const std::string file = makeGif(screenOf(4, 1, {row, gifFrame(0, 0, 4, 200, std::vector<uint8_t>(800, 1)), row,
                                                   gifFrame(0, 0, 4, 200, std::vector<uint8_t>(800, 1))}));
  GifReadOptions options;
  options.maxPixels = 4;
  options.decodedMost = 12;
  EXPECT_TRUE(readScreen(file, 2, options).result.ok());
  options.decodedMost = 11;
  EXPECT_EQ("its frames take more than 11 pixels decoded up to frame 2, the most a reading decodes",
            readScreen(file, 2, options).result.describe());
  options.decodedMost = 8;
  EXPECT_TRUE(readScreen(file, 1, options).result.ok());
  options.decodedMost = 7;
  EXPECT_EQ("its frames take more than 7 pixels decoded up to frame 1, the most a reading decodes",
            readScreen(file, 1, options).result.describe());
  // The pixel limit, where it is higher, is the most.
  options.maxPixels = 12;
  EXPECT_TRUE(readScreen(file, 2, options).result.ok());
}

// A frame that reaches far past a small screen, interlaced or not, costs
// the rows on the screen.
TEST(GifReader, DecodesOnlyTheRowsOnTheScreen) {
  GifFramePlan tall = gifFrame(0, 0, 2, 3000, std::vector<uint8_t>(6000, 1));
  GifReadOptions options;
  options.maxPixels = 4;
  options.decodedMost = 4;
  Screen s = readScreen(makeGif(screenOf(2, 2, {tall})), 0, options);
  EXPECT_TRUE(s.result.ok()) << s.result.describe();
  EXPECT_EQ(pixelsOf("gg/gg"), s.pixels);
  tall.interlaced = true;
  s = readScreen(makeGif(screenOf(2, 1, {tall})), 0, options);
  EXPECT_TRUE(s.result.ok()) << s.result.describe();
  EXPECT_EQ(pixelsOf("gg"), s.pixels);
}

class GifCommand : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  RunResult piped(const std::vector<std::string> &args, const std::string &input) const {
    RunOptions options;
    options.input = input;
    options.pipedInput = true;
    return qeltool(args, options);
  }
};

// A GIF converts to the text of the BMP of the same pixels and palette.
TEST_F(GifCommand, ConvertsToTheTextOfTheSameBitmap) {
  std::vector<uint32_t> table(16);
  for (uint32_t i = 0; i < 16; ++i) table[i] = i * 0x0F0E0D;
  GifPlan plan;
  plan.width = 3, plan.height = 2;
  plan.global = table;
  plan.frames = {gifFrame(0, 0, 3, 2, {1, 5, 15, 0, 7, 9})};
  writeFile(path("a.gif"), makeGif(plan));
  BmpLayout bmp;
  bmp.width = 3, bmp.height = 2, bmp.bits = 4;
  bmp.palette = table;
  bmp.rows = {{0, 7, 9}, {1, 5, 15}};
  writeFile(path("a.bmp"), asString(makeBmp(bmp)));
  RunResult fromBmp = qeltool({"convert", "a.bmp", "-", "icon"});
  ASSERT_EQ(0, fromBmp.status) << fromBmp.err;
  RunResult fromGif = qeltool({"convert", "a.gif", "-", "icon"});
  EXPECT_EQ(0, fromGif.status) << fromGif.err;
  EXPECT_EQ(fromBmp.out, fromGif.out);
  EXPECT_EQ(fromBmp.out, piped({"convert", "-", "-", "icon"}, readFile(path("a.gif"))).out);
  // Shown as the bitmap is.
  fs::rename(path("a.bmp"), path("b"));
  RunResult shownBmp = qeltool({"show", "b"});
  fs::rename(path("a.gif"), path("b"));
  EXPECT_EQ(shownBmp.out, qeltool({"show", "b"}).out);
}

// What is not opaque is refused without a background, and put on one.
TEST_F(GifCommand, RefusesWhatIsNotOpaqueUnlessGivenABackground) {
  writeFile(path("a.gif"), makeGif(screenOf(2, 1, {gifFrame(0, 0, 1, 1, {0})})));
  RunResult r = qeltool({"convert", "a.gif", "a.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.gif: 1 pixel is not opaque; pass --background RRGGBB to put it on a colour\n", r.err);
  r = qeltool({"convert", "--background", "0000ff", "a.gif", "-", "icon"});
  EXPECT_EQ(0, r.status) << r.err;
  // The table, and its entry for what no frame covers, on the background.
  EXPECT_EQ("//qel8\n#define icon_height 1\n#define icon_width 2\nunsigned char icon_bits[] = {\n4,\n"
            "255,0,0,0,255,0,0,0,255,255,255,255,0,0,255,// begin bitmap\n0,4,0};\n",
            r.out);
  // A transparent index that no pixel shows: a background changes nothing.
  writeFile(path("b.gif"), makeGif(screenOf(2, 1, {controlled(gifFrame(0, 0, 2, 1, {0, 1}), 0, 3)})));
  r = qeltool({"convert", "b.gif", "-", "icon"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(r.out, qeltool({"convert", "--background", "0000ff", "b.gif", "-", "icon"}).out);
}

// --frame N: of an animation, the frame asked; past the last, refused with
// the count; of any other kind, only 0, for every job that reads an image
// and from a pipe too.
TEST_F(GifCommand, TakesTheFrameAskedAndRefusesOnePastTheLast) {
  const GifFramePlan full = gifFrame(0, 0, 2, 1, {0, 0});
  writeFile(path("a.gif"), makeGif(screenOf(2, 1, {full, gifFrame(1, 0, 1, 1, {1}), gifFrame(0, 0, 1, 1, {2})})));
  writeFile(path("rg.gif"), makeGif(screenOf(2, 1, {gifFrame(0, 0, 2, 1, {0, 1})})));
  writeFile(path("bg.gif"), makeGif(screenOf(2, 1, {gifFrame(0, 0, 2, 1, {2, 1})})));
  EXPECT_EQ(qeltool({"convert", "rg.gif", "-", "icon"}).out, qeltool({"convert", "--frame", "1", "a.gif", "-", "icon"}).out);
  EXPECT_EQ(qeltool({"convert", "bg.gif", "-", "icon"}).out, qeltool({"convert", "--frame", "2", "a.gif", "-", "icon"}).out);
  RunResult r = qeltool({"convert", "--frame", "3", "a.gif", "a.qel", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.gif: has 3 frames; --frame takes 0 to 2\n", r.err);
  EXPECT_FALSE(fs::exists(path("a.qel")));
  r = qeltool({"show", "--frame", "3", "a.gif"});
  EXPECT_EQ("qeltool: a.gif: has 3 frames; --frame takes 0 to 2\n", r.err);

  writeFile(path("a.bmp"), asString(exampleBitmap("arrow.bmp")));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"convert", "--frame", "1", "a.bmp", "a.qel", "icon"},
        std::vector<std::string>{"show", "--frame", "1", "a.bmp"},
        std::vector<std::string>{"explain", "--frame", "1", "a.bmp"}}) {
    SCOPED_TRACE(args[0]);
    r = qeltool(args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("qeltool: a.bmp: has 1 frame; --frame takes only 0\n", r.err);
  }
  r = piped({"convert", "--frame", "1", "-", "-", "icon"}, readFile(path("a.bmp")));
  EXPECT_EQ("qeltool: -: has 1 frame; --frame takes only 0\n", r.err);
  r = qeltool({"convert", "--frame", "0", "a.bmp", "-", "icon"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(qeltool({"convert", "a.bmp", "-", "icon"}).out, r.out);
}

// explain: what the header and the frames say, and what convert does.
TEST_F(GifCommand, ExplainsTheHeaderTheFramesAndWhatConvertDoes) {
  GifFramePlan local = controlled(gifFrame(1, 0, 1, 1, {1}), 3, 0);
  local.table = {0, 0xFFFFFF};
  local.interlaced = true;
  GifPlan plan = screenOf(2, 1, {controlled(gifFrame(0, 0, 2, 1, {0, 1}), 1), local, controlled(gifFrame(0, 0, 3, 1, {2, 2, 2}), 2)});
  plan.loops = 0;
  plan.background = 3;
  const std::string file = makeGif(plan);
  writeFile(path("a.gif"), file);
  RunResult r = qeltool({"explain", "a.gif"});
  EXPECT_EQ(0, r.status);
  const std::string head = "a.gif: " + std::to_string(file.size()) +
                           " bytes\n"
                           "header: GIF89a\n"
                           "screen: 2 x 1 pixels, a global colour table of 4 entries, background index 3\n"
                           "frames: 3, 1 with its own colour table, 1 interlaced, 1 with a transparent index, 1 "
                           "reaching past the screen (clipped); disposal: 1 keep, 1 background, 1 previous\n"
                           "loop: for ever (NETSCAPE2.0)\n";
  EXPECT_EQ(head +
                "frame 0: every pixel is opaque\n"
                "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
                "qeltool convert: converts it, to the indexed form with 4 palette entries\n",
            withoutSizes(r.out));
  r = qeltool({"explain", "--frame", "3", "a.gif"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(head +
                "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
                "qeltool convert --frame 3: refuses it: has 3 frames; --frame takes 0 to 2\n",
            r.out);
  // A file cut short before its trailer, whose frame converts, and one cut
  // inside its frame.
  const std::string cut = makeGif(screenOf(2, 1, {gifFrame(0, 0, 2, 1, {0, 1})}));
  writeFile(path("b.gif"), cut.substr(0, cut.size() - 1));
  r = qeltool({"explain", "b.gif"});
  const std::string b = "b.gif: " + std::to_string(cut.size() - 1) +
                        " bytes\n"
                        "header: GIF89a\n"
                        "screen: 2 x 1 pixels, a global colour table of 4 entries, background index 0\n"
                        "frames: 1\n";
  EXPECT_EQ(b +
                "damaged: the file is cut short: it ends after frame 0\n"
                "frame 0: every pixel is opaque\n"
                "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
                "qeltool convert: converts it, to the indexed form with 4 palette entries\n",
            withoutSizes(r.out));
  writeFile(path("b.gif"), cut.substr(0, cut.size() - 4));
  r = qeltool({"explain", "b.gif"});
  EXPECT_EQ("b.gif: " + std::to_string(cut.size() - 4) + b.substr(b.find(" bytes")) +
                "damaged: the file is cut short: it ends inside the image data of frame 0\n"
                "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
                "qeltool convert: refuses it: the file is cut short: it ends inside the image data of frame 0\n",
            r.out);
  writeFile(path("c.gif"), makeGif(screenOf(2, 1, {gifFrame(0, 0, 1, 1, {0})})));
  r = qeltool({"explain", "--background", "00ff00", "c.gif"});
  EXPECT_NE(std::string::npos, r.out.find("\nframe 0: 1 of 2 pixels is not opaque\n"));
  EXPECT_NE(std::string::npos,
            r.out.find("\nqeltool convert --background 00FF00: converts it, to the indexed form with 5 palette "
                       "entries\n")) << r.out;
}

// --palette FILE.gif: its global table, else its first local one.
TEST_F(GifCommand, GivesItsColourTableForPalette) {
  writeFile(path("a.bmp"), asString(exampleBitmap("arrow.bmp")));
  GifFramePlan local = gifFrame(0, 0, 1, 1, {0});
  local.table = {0x102030, 0x405060};
  GifPlan noGlobal = screenOf(1, 1, {local});
  noGlobal.global.clear();
  writeFile(path("local.gif"), makeGif(noGlobal));
  writeFile(path("global.gif"), makeGif(screenOf(1, 1, {local})));
  BmpLayout two;
  two.width = 1, two.height = 1, two.bits = 8;
  two.palette = {0x102030, 0x405060};
  two.clrUsed = 2;
  two.rows = {{0}};
  writeFile(path("two.bmp"), asString(makeBmp(two)));
  BmpLayout four = two;
  four.palette = kRgbw;
  four.clrUsed = 4;
  writeFile(path("four.bmp"), asString(makeBmp(four)));
  EXPECT_EQ(qeltool({"convert", "--palette", "two.bmp", "a.bmp", "-", "icon"}).out,
            qeltool({"convert", "--palette", "local.gif", "a.bmp", "-", "icon"}).out);
  const RunResult r = qeltool({"convert", "--palette", "global.gif", "a.bmp", "-", "icon"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(qeltool({"convert", "--palette", "four.bmp", "a.bmp", "-", "icon"}).out, r.out);
}

// show's caption says what is not opaque goes on a checkerboard where some
// frame may leave some of the screen so: a transparent index, a frame that
// does not cover the screen, a disposal to the background or the previous
// state; an animation of opaque frames over the whole screen has none.
TEST_F(GifCommand, ShowsWhatIsNotOpaqueOnACheckerboardWhereAFrameMayLeaveIt) {
  const GifFramePlan full = gifFrame(0, 0, 2, 1, {0, 1});
  const std::string note = ", what is not opaque on a checkerboard\n";
  const struct {
    const char *name;
    GifPlan plan;
    bool note;
  } cases[] = {
      {"opaque", screenOf(2, 1, {full, full}), false},
      {"a transparent index", screenOf(2, 1, {full, controlled(full, 0, 1)}), true},
      {"a frame short of the screen", screenOf(2, 1, {full, gifFrame(0, 0, 1, 1, {0})}), true},
      {"a frame at an offset", screenOf(2, 1, {full, gifFrame(1, 0, 2, 1, {0, 0})}), true},
      {"a disposal to the background", screenOf(2, 1, {controlled(full, 2), full}), true},
      {"a disposal to the previous state", screenOf(2, 1, {controlled(full, 3), full}), true},
      {"a disposal kept", screenOf(2, 1, {controlled(full, 1), full}), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("a.gif"), makeGif(c.plan));
    const RunResult r = qeltool({"show", "--frame", "1", "a.gif"});
    EXPECT_EQ(0, r.status) << r.err;
    const std::string caption = r.out.substr(r.out.rfind("a.gif: "));
    EXPECT_EQ(c.note, caption.find(note) != std::string::npos) << caption;
  }
  // A file cut short may.
  writeFile(path("a.gif"), makeGif(screenOf(2, 1, {full, full})));
  const std::string whole = readFile(path("a.gif"));
  writeFile(path("b.gif"), whole.substr(0, whole.size() - 1));
  EXPECT_NE(std::string::npos, qeltool({"show", "b.gif"}).out.find(note));
}

// --max-pixels holds the screen, from a file and from a pipe.
TEST_F(GifCommand, HoldsTheScreenToMaxPixels) {
  writeFile(path("a.gif"), makeGif(screenOf(3, 2, {gifFrame(0, 0, 3, 2, {0, 1, 2, 3, 0, 1})})));
  EXPECT_EQ(0, qeltool({"convert", "--max-pixels", "6", "a.gif", "-", "icon"}).status);
  const std::string refusal = "3 x 2 pixels are 6, more than the limit of 5; pass --max-pixels N to raise it\n";
  RunResult r = qeltool({"convert", "--max-pixels", "5", "a.gif", "-", "icon"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.gif: " + refusal, r.err);
  r = piped({"convert", "--max-pixels", "5", "-", "-", "icon"}, readFile(path("a.gif")));
  EXPECT_EQ("qeltool: -: " + refusal, r.err);
}

class GifMemory : public MemoryLimited {};

// Many frames before the one asked, and frames whose data inflates far
// past a small screen, are read in little memory.
TEST_F(GifMemory, ManyFramesAndFarInflatingDataCostLittle) {
  std::vector<GifFramePlan> frames;
  GifFramePlan one = gifFrame(0, 0, 1, 1, {1});
  one.table = {0, 0xFFFFFF};
  for (int i = 0; i < 100000; ++i) frames.push_back(one);
  const std::string many = makeGif(screenOf(2, 2, frames));
  writeFile(path("many.gif"), many);
  RunResult r = qeltool({"convert", "--background", "000000", "--frame", "99999", "many.gif", "-", "icon"}, 64);
  EXPECT_EQ(0, r.status) << r.err;
  r = qeltool({"explain", "many.gif"}, 64);
  EXPECT_NE(std::string::npos, r.out.find("\nframes: 100000, 100000 with their own colour tables; disposal: 100000 none\n")) << r.out;
  // 4000 x 4000 pixels of one index, a few kilobytes of data, on a
  // screen of 2 x 2.
  writeFile(path("far.gif"), makeGif(screenOf(2, 2, {gifFrame(0, 0, 4000, 4000, std::vector<uint8_t>(16000000, 1))})));
  EXPECT_LT(fs::file_size(path("far.gif")), 100000u);
  r = qeltool({"convert", "far.gif", "-", "icon"}, 64);
  EXPECT_EQ(0, r.status) << r.err;
}

// The GIF files this system has: each frame as giflib's own reading makes
// it.
TEST(GifFiles, ReadEachFrameAsGiflibDoes) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator("/usr/share", fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator() && found.size() < 200; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0 && it->is_regular_file(ec)) {
      found.push_back(name);
    }
  }
  if (found.empty()) GTEST_SKIP() << "no GIF file under /usr/share";
  size_t compared = 0;
  for (const std::string &name : found) {
    SCOPED_TRACE(name);
    const std::string file = readFile(name);
    std::vector<uint32_t> reference;
    int w = 0, h = 0, frames = 0;
    std::string why;
    if (!gifScreen(file, 0, &reference, &w, &h, &frames, &why)) continue;
    for (int f = 0; f < frames && f < 64; ++f) {
      ASSERT_TRUE(gifScreen(file, f, &reference, &w, &h, &frames, &why));
      const Screen s = readScreen(file, static_cast<uint32_t>(f));
      if (!s.result.ok()) {
        ADD_FAILURE() << "frame " << f << ": " << s.result.describe();
        continue;
      }
      EXPECT_EQ(reference, s.pixels) << "frame " << f;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0u);
  std::printf("compared %zu frames of %zu GIF files\n", compared, found.size());
}

}  // namespace
