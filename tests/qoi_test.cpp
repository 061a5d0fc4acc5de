// The QOI reader: files made by hand, a chunk of each kind, give the
// values the format defines; files made by libqoi's encoder give what the
// PNG of the same pixels gives through qeltool; a damaged header, a cut
// file and one without its end marker are refused with their reason; and
// the limits of pixels hold at them and one past.
#include <gtest/gtest.h>
#include <qoi.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "front/fixes.h"
#include "helpers.h"
#include "image/compositing.h"
#include "memory_limit.h"
#if MKQEL_TEST_QOI_WITH_PNG
#include "png_builder.h"
#endif
#include "process.h"
#include "qel/writer.h"
#include "qoi/explain.h"
#include "qoi/reader.h"
#include "scratch.h"

using namespace std::string_literals;

namespace {

// A QOI header: magic, width and height big-endian, channels, colour space.
Bytes qoiHeader(uint32_t width, uint32_t height, unsigned channels, unsigned colourSpace) {
  Bytes b = {'q', 'o', 'i', 'f'};
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
  }
  b.push_back(static_cast<unsigned char>(channels));
  b.push_back(static_cast<unsigned char>(colourSpace));
  return b;
}

const Bytes kEnd = {0, 0, 0, 0, 0, 0, 0, 1};

Bytes qoiOf(const Bytes &header, const Bytes &chunks, const Bytes &end = kEnd) {
  Bytes b = header;
  b.insert(b.end(), chunks.begin(), chunks.end());
  b.insert(b.end(), end.begin(), end.end());
  return b;
}

// 3 x 3 pixels, a chunk of each kind, by hand, and the values the format
// gives them (from a previous pixel of 0, 0, 0, 255 and an index of
// zeros, in which a pixel's place is (r x 3 + g x 5 + b x 7 + a x 11) % 64).
const Bytes kEveryChunk = {
    0xFE, 10,   20,  30,       // QOI_OP_RGB: 10 20 30 255, at 9 in the index
    0x76,                      // QOI_OP_DIFF red +1, green -1, blue 0: 11 19 30 255
    0xAA, 0x6B,                // QOI_OP_LUMA: green +10, red -2 and blue +3 from it: 19 29 43 255
    0xFF, 200,  100, 50, 128,  // QOI_OP_RGBA: 200 100 50 128
    0x09,                      // QOI_OP_INDEX 9: 10 20 30 255
    0xC1,                      // QOI_OP_RUN of 2: 10 20 30 255 twice
    0x00,                      // QOI_OP_INDEX 0, of no pixel yet: 0 0 0 0
    0x5A,                      // QOI_OP_DIFF red -1, wrapping: 255 0 0 0
};
const std::vector<int> kEveryChunkValues = {
    10,  20,  30, 255, 11, 19, 30, 255, 19,  29, 43, 255,  //
    200, 100, 50, 128, 10, 20, 30, 255, 10,  20, 30, 255,  //
    10,  20,  30, 255, 0,  0,  0,  0,   255, 0,  0,  0,
};

// What libqoi's encoder makes of `pixels` (`channels` values a pixel).
Bytes encoded(const std::vector<unsigned char> &pixels, uint32_t width, uint32_t height, unsigned channels,
              unsigned colourSpace) {
  qoi_desc desc;
  desc.width = width;
  desc.height = height;
  desc.channels = static_cast<unsigned char>(channels);
  desc.colorspace = static_cast<unsigned char>(colourSpace);
  int length = 0;
  void *made = qoi_encode(pixels.data(), &desc, &length);
  EXPECT_NE(nullptr, made);
  if (made == nullptr) return Bytes();
  const auto *bytes = static_cast<const unsigned char *>(made);
  Bytes file(bytes, bytes + length);
  std::free(made);
  return file;
}

// Keeps what a reader gives: the image and every value.
struct Held : ImageSink {
  void begin(const ImageInfo &i) override {
    info = i;
    begun = true;
  }
  void values(const Run &run) override {
    for (size_t i = 0; i < run.count; ++i) got.push_back(run.data[i]);
  }
  void end() override { ended = true; }
  ImageInfo info;
  std::vector<int> got;
  bool begun = false, ended = false;
};

struct Read {
  Result result;
  std::string reason;  // as the command words it
  std::string text;    // the icon source, where it converts
};

// The file read through the compositing stage into the icon source
// writer, as convert reads it, from memory and from a regular file, which
// must agree.
Read readThrough(const Bytes &file, const QoiReadOptions &options = QoiReadOptions(),
                 const CompositeOptions &composite = CompositeOptions()) {
  Read fromMemory, fromFile;
  {
    MemoryDestination out;
    Compositing stage(composite, std::unique_ptr<ImageWriter>(new QelWriter(out, "icon")));
    ByteSource in(file.data(), file.size());
    const Result read = readQoi(in, &stage, options);
    const Result composited = stage.finish();
    fromMemory.result = read.ok() ? composited : read;
    fromMemory.reason = describedForCommand(fromMemory.result);
    fromMemory.text = out.pending();
  }
  {
    SourceStream stream(Source::File, file.data(), file.size());
    Capture out;
    StreamDestination destination(out.stream());
    Compositing stage(composite, std::unique_ptr<ImageWriter>(new QelWriter(destination, "icon")));
    ByteSource in(stream.get());
    const Result read = readQoi(in, &stage, options);
    const Result composited = stage.finish();
    fromFile.result = read.ok() ? composited : read;
    fromFile.reason = describedForCommand(fromFile.result);
    fromFile.text = out.finish();
  }
  EXPECT_EQ(fromMemory.result.kind, fromFile.result.kind);
  EXPECT_EQ(fromMemory.reason, fromFile.reason);
  EXPECT_EQ(fromMemory.text, fromFile.text);
  return fromFile;
}

TEST(QoiReader, GivesTheValuesOfEveryKindOfChunk) {
  for (unsigned colourSpace : {0u, 1u}) {
    SCOPED_TRACE(colourSpace);
    const Bytes file = qoiOf(qoiHeader(3, 3, 4, colourSpace), kEveryChunk);
    ByteSource in(file.data(), file.size());
    Held held;
    ASSERT_TRUE(readQoi(in, &held, QoiReadOptions()).ok());
    EXPECT_TRUE(held.ended);
    EXPECT_EQ(Form::Direct, held.info.form);
    EXPECT_TRUE(held.info.alpha);
    EXPECT_EQ(3, held.info.width);
    EXPECT_EQ(3, held.info.height);
    EXPECT_EQ(kEveryChunkValues, held.got);
  }
  // With 3 channels, the same chunks give red, green and blue alone.
  const Bytes file = qoiOf(qoiHeader(3, 3, 3, 0), kEveryChunk);
  ByteSource in(file.data(), file.size());
  Held held;
  ASSERT_TRUE(readQoi(in, &held, QoiReadOptions()).ok());
  EXPECT_FALSE(held.info.alpha);
  std::vector<int> rgb;
  for (size_t i = 0; i < kEveryChunkValues.size(); ++i) {
    if (i % 4 != 3) rgb.push_back(kEveryChunkValues[i]);
  }
  EXPECT_EQ(rgb, held.got);
}

// The icon source of a file of 3 channels, byte for byte; the same pixels
// with alpha are refused for what is not opaque, or put on a background.
TEST(QoiReader, WritesTheIconSourceOfASmallFile) {
  const Read rgb = readThrough(qoiOf(qoiHeader(3, 3, 3, 0), kEveryChunk));
  ASSERT_TRUE(rgb.result.ok()) << rgb.reason;
  EXPECT_EQ(
      "//qel24\n"
      "#define icon_height 3\n"
      "#define icon_width 3\n"
      "unsigned char icon[] = {\n"
      "10,20,30,11,19,30,19,29,43,200,100,50,10,20,30,10,20,30,10,20,\n"
      "30,0,0,0,255,0,0,0};\n",
      rgb.text);
  const Bytes rgba = qoiOf(qoiHeader(3, 3, 4, 0), kEveryChunk);
  EXPECT_EQ("3 pixels are not opaque; pass --background RRGGBB to put them on a colour",
            readThrough(rgba).reason);
  CompositeOptions white;
  white.hasBackground = true;
  white.background = Rgb{255, 255, 255};
  // (200 x 128 + 255 x 127 + 127) / 255 = 227, (100 x 128 + 255 x 127 +
  // 127) / 255 = 177, (50 x 128 + 255 x 127 + 127) / 255 = 152; alpha 0 is
  // the background's.
  const Read onWhite = readThrough(rgba, QoiReadOptions(), white);
  ASSERT_TRUE(onWhite.result.ok()) << onWhite.reason;
  EXPECT_EQ(
      "//qel24\n"
      "#define icon_height 3\n"
      "#define icon_width 3\n"
      "unsigned char icon[] = {\n"
      "10,20,30,11,19,30,19,29,43,227,177,152,10,20,30,10,20,30,10,20,\n"
      "30,255,255,255,255,255,255,0};\n",
      onWhite.text);
}

// Each refusal, with its reason in the command's words: the header, the
// limits, where the data ends and the end marker.
TEST(QoiReader, RefusesWhatIsNoWholeQoiFile) {
  const Bytes pixel = {0xFE, 1, 2, 3};  // one pixel
  Bytes notMagic = qoiOf(qoiHeader(1, 1, 3, 0), pixel);
  notMagic[3] = 'F';
  Bytes wrongEnd = qoiOf(qoiHeader(1, 1, 3, 0), pixel, {0, 0, 0, 0, 0, 0, 1, 0});
  const struct {
    const char *what;
    Bytes file;
    QoiReadOptions options;
    std::string reason;
  } cases[] = {
      {"not the magic", notMagic, {}, "its first 4 bytes are not \"qoif\", the magic of a QOI file"},
      {"cut in its header",
       Bytes{'q', 'o', 'i', 'f', 0, 0, 0, 1, 0},
       {},
       "the file is cut short: it ends inside its header, after 9 of its 14 bytes"},
      {"no width",
       qoiOf(qoiHeader(0, 1, 3, 0), pixel),
       {},
       "its header gives a size of 0 x 1 pixels: a QOI image is at least 1 pixel wide and high"},
      {"no height",
       qoiOf(qoiHeader(1, 0, 3, 0), pixel),
       {},
       "its header gives a size of 1 x 0 pixels: a QOI image is at least 1 pixel wide and high"},
      {"5 channels",
       qoiOf(qoiHeader(1, 1, 5, 0), pixel),
       {},
       "its header gives 5 channels: a QOI file has 3 (red, green and blue) or 4 (and alpha)"},
      {"2 channels",
       qoiOf(qoiHeader(1, 1, 2, 0), pixel),
       {},
       "its header gives 2 channels: a QOI file has 3 (red, green and blue) or 4 (and alpha)"},
      {"colour space 2",
       qoiOf(qoiHeader(1, 1, 3, 2), pixel),
       {},
       "its header gives colour space 2: a QOI file's is 0 (sRGB) or 1 (linear)"},
      {"one pixel past the limit",
       qoiOf(qoiHeader(3, 3, 4, 0), kEveryChunk),
       {8},
       "3 x 3 pixels are 9, more than the limit of 8; pass --max-pixels N to raise it"},
      // Of 9 pixels, the chunks before the end marker give 8, the last
      // chunk lost; with the end marker lost too, 6 of them are whole.
      {"cut before its end marker",
       qoiOf(qoiHeader(3, 3, 4, 0), cutBy(kEveryChunk, 1)),
       {},
       "the file is cut short: its data gives 8 of its 9 pixels before its end marker"},
      {"cut in its data",
       cutBy(qoiOf(qoiHeader(3, 3, 4, 0), kEveryChunk), 8 + 2),
       {},
       "the file is cut short: its data gives 7 of its 9 pixels, and it has no end marker"},
      {"cut in a chunk",
       cutBy(qoiOf(qoiHeader(3, 3, 4, 0), kEveryChunk), 8 + 6),
       {},
       "the file is cut short: its data gives 3 of its 9 pixels, and it has no end marker"},
      {"no chunk",
       qoiHeader(1, 1, 3, 0),
       {},
       "the file is cut short: its data gives 0 of its 1 pixel, and it has no end marker"},
      {"no end marker",
       qoiOf(qoiHeader(1, 1, 3, 0), pixel, {}),
       {},
       "its end marker (00 00 00 00 00 00 00 01) is missing: the file ends with the data of its last pixel"},
      {"a cut end marker",
       qoiOf(qoiHeader(1, 1, 3, 0), pixel, {0, 0, 0, 0, 0, 0, 0}),
       {},
       "its end marker (00 00 00 00 00 00 00 01) is cut short: the file ends 7 bytes after the data of its "
       "last "
       "pixel"},
      {"one byte of its end marker",
       qoiOf(qoiHeader(1, 1, 3, 0), pixel, {0}),
       {},
       "its end marker (00 00 00 00 00 00 00 01) is cut short: the file ends 1 byte after the data of its "
       "last "
       "pixel"},
      {"another end",
       wrongEnd,
       {},
       "its end marker (00 00 00 00 00 00 00 01) is missing: the 8 bytes after the data of its last pixel "
       "are 00 "
       "00 00 00 00 00 01 00"},
      // More data than its pixels take, the end marker after it.
      {"data after its last pixel",
       qoiOf(qoiHeader(1, 1, 3, 0), {0xFE, 1, 2, 3, 0xC0}),
       {},
       "its end marker (00 00 00 00 00 00 00 01) is missing: the 8 bytes after the data of its last pixel "
       "are C0 "
       "00 00 00 00 00 00 00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = readThrough(c.file, c.options);
    EXPECT_EQ(Result::Kind::Refused, r.result.kind);
    EXPECT_EQ(c.reason, r.reason);
    EXPECT_EQ(c.options.maxPixels < 9 ? Result::Code::TooManyPixels : Result::Code::None, r.result.code);
    // Nothing is given of a file that is refused.
    ByteSource in(c.file.data(), c.file.size());
    Held held;
    readQoi(in, &held, c.options);
    EXPECT_FALSE(held.begun);
  }
}

TEST(QoiReader, TakesAsManyPixelsAsTheLimit) {
  QoiReadOptions nine;
  nine.maxPixels = 9;
  const Bytes file = qoiOf(qoiHeader(3, 3, 3, 0), kEveryChunk);
  EXPECT_TRUE(readThrough(file, nine).result.ok());
  // Bytes after the end marker change nothing.
  Bytes after = file;
  after.push_back('x');
  EXPECT_EQ(readThrough(file).text, readThrough(after).text);
}

// libqoi decodes a height below 400000000 / width: at it the header is
// refused, one row fewer is read (and found cut short), with no memory
// taken for what it claims.
TEST(QoiReader, HoldsToWhatLibqoiDecodes) {
  QoiReadOptions any;
  any.maxPixels = UINT64_MAX;
  const struct {
    uint32_t width, height;
    std::string reason;
  } cases[] = {
      {20000, 20000, "20000 x 20000 pixels are more than libqoi decodes: at most 19999 rows of 20000 pixels"},
      {20000, 19999,
       "the file is cut short: its data gives 0 of its 399980000 pixels, and it has no end marker"},
      {1, 400000000, "1 x 400000000 pixels are more than libqoi decodes: at most 399999999 rows of 1 pixel"},
      {1, 399999999,
       "the file is cut short: its data gives 0 of its 399999999 pixels, and it has no end marker"},
      {200000001, 1, "200000001 x 1 pixels are more than libqoi decodes: no image 200000001 pixels wide"},
      {200000000, 1,
       "the file is cut short: its data gives 0 of its 200000000 pixels, and it has no end marker"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reason);
    const Read r = readThrough(qoiOf(qoiHeader(c.width, c.height, 4, 0), {}, {}), any);
    EXPECT_EQ(c.reason, r.reason);
    EXPECT_EQ(Result::Code::None, r.result.code);
  }
}

// What a pipe's first bytes refuse is what the reading refuses; what they
// cannot tell is left to it.
TEST(QoiReader, RefusesAHeaderFromAPipesFirstBytes) {
  QoiReadOptions eight;
  eight.maxPixels = 8;
  const Bytes header = qoiHeader(3, 3, 4, 0);
  EXPECT_EQ("3 x 3 pixels are 9, more than the limit of 8",
            screenQoi(header.data(), header.size(), eight).describe());
  EXPECT_EQ(Result::Code::TooManyPixels, screenQoi(header.data(), header.size(), eight).code);
  EXPECT_TRUE(screenQoi(header.data(), header.size(), QoiReadOptions()).ok());
  EXPECT_TRUE(screenQoi(header.data(), header.size() - 1, eight).ok());
  const Bytes channels = qoiHeader(3, 3, 5, 0);
  EXPECT_EQ("its header gives 5 channels: a QOI file has 3 (red, green and blue) or 4 (and alpha)",
            screenQoi(channels.data(), channels.size(), QoiReadOptions()).describe());
}

class QoiCommand : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runQeltool(args, options);
  }
};

// 4 x 2 pixels with alpha, and 3 x 2 without, each in both colour spaces.
std::vector<unsigned char> rgbaPixels() {
  return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 9,   9,   9,   0,
          1,   2, 3, 255, 1, 2,   3, 255, 1, 2, 3,   255, 200, 201, 202, 255};
}
std::vector<unsigned char> rgbPixels() {
  return {10, 20, 30, 40, 50, 60, 10, 20, 30, 70, 80, 90, 10, 20, 30, 0, 0, 0};
}

#if MKQEL_TEST_QOI_WITH_PNG
// What libqoi's encoder makes converts, shows and explains as the PNG of
// the same pixels does; only the kind and the colour space are told apart.
TEST_F(QoiCommand, GivesWhatThePngOfTheSamePixelsGives) {
  std::vector<uint16_t> rgba, rgb;
  for (unsigned char v : rgbaPixels()) rgba.push_back(v);
  for (unsigned char v : rgbPixels()) rgb.push_back(v);
  writeFile(path("rgba.png"), asString(makePng(pngImage(6, 8, 4, 2, rgba))));
  writeFile(path("rgb.png"), asString(makePng(pngImage(2, 8, 3, 2, rgb))));
  setEnvironment("COLORTERM", "truecolor");
  setEnvironment("COLUMNS", "80");
  for (unsigned colourSpace : {0u, 1u}) {
    SCOPED_TRACE(colourSpace);
    writeFile(path("rgba.qoi"), asString(encoded(rgbaPixels(), 4, 2, 4, colourSpace)));
    writeFile(path("rgb.qoi"), asString(encoded(rgbPixels(), 3, 2, 3, colourSpace)));
    for (const std::string stem : {"rgba", "rgb"}) {
      SCOPED_TRACE(stem);
      const std::string qoi = stem + ".qoi", png = stem + ".png";
      auto renamed = [&](std::string text) {
        for (size_t at = text.find(png); at != std::string::npos; at = text.find(png, at))
          text.replace(at, png.size(), qoi);
        return text;
      };
      for (const std::vector<std::string> &options :
           {std::vector<std::string>{}, {"--background", "102030"}, {"--colours", "3"}}) {
        std::vector<std::string> fromQoi = {"convert"}, fromPng = {"convert"};
        fromQoi.insert(fromQoi.end(), options.begin(), options.end());
        fromPng.insert(fromPng.end(), options.begin(), options.end());
        fromQoi.insert(fromQoi.end(), {qoi, "-", "icon"});
        fromPng.insert(fromPng.end(), {png, "-", "icon"});
        const RunResult a = qeltool(fromQoi), b = qeltool(fromPng);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(renamed(b.err), a.err);
      }
      RunResult a = qeltool({"show", "--colour", qoi}), b = qeltool({"show", "--colour", png});
      EXPECT_EQ(0, a.status);
      EXPECT_EQ(renamed(b.out), a.out);
      // From a pipe, the same text.
      RunOptions piped;
      piped.input = readFile(path(qoi));
      piped.pipedInput = true;
      EXPECT_EQ(qeltool({"convert", "--background", "FFFFFF", qoi, "-", "icon"}).out,
                qeltool({"convert", "--background", "FFFFFF", "-", "-", "icon"}, piped).out);
    }
  }
  // Drawn at a third of its size, a row of every three given.
  std::vector<unsigned char> tall;
  std::vector<uint16_t> tallSamples;
  for (unsigned char v = 0; v < 3 * 12 * 3; ++v) {
    tall.push_back(static_cast<unsigned char>(v * 7));
    tallSamples.push_back(static_cast<unsigned char>(v * 7));
  }
  writeFile(path("tall.qoi"), asString(encoded(tall, 3, 12, 3, 0)));
  writeFile(path("tall.png"), asString(makePng(pngImage(2, 8, 3, 12, tallSamples))));
  const RunResult a = qeltool({"show", "--colour", "--rows", "2", "tall.qoi"});
  const RunResult b = qeltool({"show", "--colour", "--rows", "2", "tall.png"});
  EXPECT_EQ(0, a.status);
  EXPECT_NE(std::string::npos, a.out.find("tall.qoi: 3 x 12 pixels, direct colour, 24 bits, drawn at 1/3"))
      << a.out;
  EXPECT_EQ(b.out.substr(0, b.out.find("tall.png")), a.out.substr(0, a.out.find("tall.qoi")));
  setEnvironment("COLORTERM", "");
  setEnvironment("COLUMNS", "");
}
#endif

TEST_F(QoiCommand, ExplainsWhatItsHeaderSaysAndWhatConvertDoes) {
  const Bytes rgba = qoiOf(qoiHeader(3, 3, 4, 0), kEveryChunk);
  Bytes after = qoiOf(qoiHeader(3, 3, 3, 1), kEveryChunk);
  after.insert(after.end(), {'x', 'y'});
  writeFile(path("rgba.qoi"), asString(rgba));
  writeFile(path("linear.qoi"), asString(after));
  writeFile(path("cut.qoi"), asString(cutBy(rgba, 8)));
  writeFile(path("bad.qoi"), asString(qoiOf(qoiHeader(0, 3, 5, 2), kEveryChunk)));
  writeFile(path("short.qoi"), "qoif\0\0\0\3"s);
  const std::string mkqel =
      "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"explain", "rgba.qoi"},
       1,
       "rgba.qoi: 38 bytes\nheader: QOI\nsize: 3 x 3 pixels\nchannels: 4 (red, green, blue and alpha)\n"
       "colour space: sRGB (0), its alpha linear\ntransparency: 3 of 9 pixels are not opaque\n" +
           mkqel +
           "qeltool convert: refuses it: 3 pixels are not opaque; pass --background RRGGBB to put them on a "
           "colour\n"},
      {{"explain", "--background", "FFFFFF", "rgba.qoi"},
       0,
       "rgba.qoi: 38 bytes\nheader: QOI\nsize: 3 x 3 pixels\nchannels: 4 (red, green, blue and alpha)\n"
       "colour space: sRGB (0), its alpha linear\ntransparency: 3 of 9 pixels are not opaque\n" +
           mkqel + "qeltool convert --background FFFFFF: converts it, to the direct-colour form\n"},
      {{"explain", "linear.qoi"},
       0,
       "linear.qoi: 40 bytes\nheader: QOI\nsize: 3 x 3 pixels\nchannels: 3 (red, green and blue)\n"
       "colour space: linear (1): the values are taken as stored, as those of sRGB are\n"
       "transparency: every pixel is opaque\npassed over: 2 bytes after its end marker\n" +
           mkqel + "qeltool convert: converts it, to the direct-colour form\n"},
      {{"explain", "--max-pixels", "8", "linear.qoi"},
       1,
       "linear.qoi: 40 bytes\nheader: QOI\nsize: 3 x 3 pixels\nchannels: 3 (red, green and blue)\n"
       "colour space: linear (1): the values are taken as stored, as those of sRGB are\n" +
           mkqel +
           "qeltool convert: refuses it: 3 x 3 pixels are 9, more than the limit of 8; pass --max-pixels N "
           "to "
           "raise it\n"},
      {{"explain", "cut.qoi"},
       1,
       "cut.qoi: 30 bytes\nheader: QOI\nsize: 3 x 3 pixels\nchannels: 4 (red, green, blue and alpha)\n"
       "colour space: sRGB (0), its alpha linear\n" +
           mkqel +
           "qeltool convert: refuses it: its end marker (00 00 00 00 00 00 00 01) is missing: the file ends "
           "with the "
           "data of its last pixel\n"},
      {{"explain", "bad.qoi"},
       1,
       "bad.qoi: 38 bytes\nheader: QOI\nsize: 0 x 3 pixels\nchannels: 5\ncolour space: 2\n" + mkqel +
           "qeltool convert: refuses it: its header gives a size of 0 x 3 pixels: a QOI image is at least 1 "
           "pixel "
           "wide and high\n"},
      {{"explain", "short.qoi"},
       1,
       "short.qoi: 8 bytes\nheader: QOI, but the file ends inside its header, after 8 of its 14 bytes\n" +
           mkqel +
           "qeltool convert: refuses it: the file is cut short: it ends inside its header, after 8 of its 14 "
           "bytes\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = qeltool(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, withoutSizes(r.out));
    EXPECT_EQ("", r.err);
  }
}

// Each job names the file with the reader's reason, and writes nothing.
TEST_F(QoiCommand, RefusesWithTheReasonForEachJob) {
  writeFile(path("cut.qoi"), asString(cutBy(qoiOf(qoiHeader(3, 3, 4, 0), kEveryChunk), 10)));
  writeFile(path("nine.qoi"), asString(qoiOf(qoiHeader(3, 3, 3, 0), kEveryChunk)));
  writeFile(path("arrow.bmp"), asString(exampleBitmap("arrow.bmp")));
  const std::string cut =
      "qeltool: cut.qoi: the file is cut short: its data gives 7 of its 9 pixels, and it has no end marker\n";
  const std::string many =
      "qeltool: nine.qoi: 3 x 3 pixels are 9, more than the limit of 8; pass --max-pixels N to raise it\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"convert", "cut.qoi", "out.qel"}, cut},
      {{"show", "cut.qoi"}, cut},
      {{"convert", "--max-pixels", "8", "nine.qoi", "out.qel"}, many},
      {{"show", "--max-pixels", "8", "nine.qoi"}, many},
      {{"show", "--palette", "nine.qoi", "arrow.bmp"},
       "qeltool: --palette nine.qoi has no palette: give an indexed PNG, a BMP of 1, 4 or 8 bits, or an icon "
       "source of the indexed form\nTry 'qeltool --help'.\n"},
      {{"show", "--palette", "cut.qoi", "arrow.bmp"}, cut},
      {{"unpack", "nine.qoi", "out.bmp"},
       "qeltool: nine.qoi: is a QOI image, not an icon source; unpack reads icon source files: qeltool "
       "convert "
       "makes one of it\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = qeltool(c.args);
    EXPECT_NE(0, r.status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
  EXPECT_EQ((std::vector<std::string>{"arrow.bmp", "cut.qoi", "nine.qoi"}), files());
  // At the limit it converts; from a pipe, one past it is refused from the
  // header.
  EXPECT_EQ(0, qeltool({"convert", "--max-pixels", "9", "nine.qoi", "out.qel"}).status);
  RunOptions piped;
  piped.input = readFile(path("nine.qoi"));
  piped.pipedInput = true;
  const RunResult r = qeltool({"convert", "--max-pixels", "8", "-", "-", "icon"}, piped);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: -: 3 x 3 pixels are 9, more than the limit of 8; pass --max-pixels N to raise it\n",
            r.err);
}

// A qeltool built without libqoi says which package it needs.
TEST_F(QoiCommand, SaysWhatABuildWithoutLibqoiNeeds) {
  if (std::string(QELTOOL_WITHOUT_PNG_PATH) == QELTOOL_PATH)
    GTEST_SKIP() << "no qeltool without libraries here";
  writeFile(path("nine.qoi"), asString(qoiOf(qoiHeader(3, 3, 3, 0), kEveryChunk)));
  RunOptions options;
  options.cwd = dir_;
  const std::string said =
      "qeltool: nine.qoi: this qeltool was built without QOI support: build it where libqoi is installed "
      "(Debian: "
      "libqoi-dev)\n";
  for (const char *job : {"convert", "show"}) {
    const RunResult r = runUnderTest(QELTOOL_WITHOUT_PNG_PATH, {job, "nine.qoi"}, options);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(said, r.err);
  }
  const RunResult r = runUnderTest(QELTOOL_WITHOUT_PNG_PATH, {"explain", "nine.qoi"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "nine.qoi: 38 bytes\nheader: QOI\nsize: 3 x 3 pixels\nchannels: 3 (red, green and blue)\n"
      "colour space: sRGB (0)\n"
      "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
      "qeltool convert: refuses it: this qeltool was built without QOI support: build it where libqoi is "
      "installed (Debian: libqoi-dev); or make a PNG of it with ImageMagick 7: magick IN.qoi OUT.png\n",
      r.out);
  EXPECT_EQ((std::vector<std::string>{"nine.qoi"}), files());
}

class QoiMemory : public MemoryLimited {};

// A small file that claims 10000 x 10000 pixels is refused within 32 MiB:
// what is held is the file, not what it claims.
TEST_F(QoiMemory, HoldsTheFileNotWhatItClaims) {
  writeFile(path("claims.qoi"), asString(qoiOf(qoiHeader(10000, 10000, 4, 0), kEveryChunk)));
  for (const char *job : {"convert", "show", "explain"}) {
    const RunResult r = qeltool({job, "claims.qoi"}, 32);
    EXPECT_EQ(1, r.status);
    const std::string reason =
        "the file is cut short: its data gives 9 of its 100000000 pixels before its end marker";
    EXPECT_NE(std::string::npos, (r.err + r.out).find(reason)) << r.err << r.out;
  }
}

// A file of 9 pixels and 256 MiB after its end marker converts within 32
// MiB: nothing after the most its pixels can take is held.
TEST_F(QoiMemory, HoldsNoMoreThanItsPixelsCanTake) {
  writeFile(path("long.qoi"), asString(qoiOf(qoiHeader(3, 3, 3, 0), kEveryChunk)));
  std::filesystem::resize_file(path("long.qoi"), uint64_t{256} << 20);
  RunResult r = qeltool({"convert", "long.qoi", "-", "icon"}, 32);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(0u, r.out.find("//qel24\n#define icon_height 3\n")) << r.out;
  r = qeltool({"explain", "long.qoi"}, 32);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("\npassed over: 268435418 bytes after its end marker\n")) << r.out;
}

}  // namespace
