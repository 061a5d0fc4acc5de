// The JPEG reader: each kind of JPEG libjpeg's encoder makes gives the
// pixels libjpeg's own djpeg gives, grey as the indexed form of 256
// greys; CMYK is made RGB as its Adobe segment says; every EXIF
// orientation turns the pixels as viewers do; damaged and cut files are
// refused with their reason; the limits hold at them and one past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <string>
#include <vector>

#include "front/fixes.h"
#include "front/formats.h"
#include "bmp_builder.h"
#include "helpers.h"
#include "image/compositing.h"
#include "jpeg/reader.h"
#include "png/reader.h"
#include "jpeg_builder.h"
#include "process.h"
#include "qel/writer.h"
#include "scratch.h"
#include "system.h"

namespace fs = std::filesystem;

namespace {

// What a reader gave: what it began with, and every value.
class Collected : public ImageSink {
 public:
  void begin(const ImageInfo &i) override { info = i; }
  void values(const Run &run) override { got.insert(got.end(), run.data, run.data + run.count); }
  void end() override { ended = true; }

  ImageInfo info;
  std::vector<unsigned char> got;
  bool ended = false;
};

struct Decoded {
  Result result;
  std::string reason;  // as the command says it
  ImageInfo info;
  std::vector<unsigned char> pixels;
  bool ok() const { return result.ok(); }
};

// The reading of `jpeg` from memory and from a regular file, which must
// agree.
Decoded readBoth(const Bytes &jpeg, const JpegReadOptions &options = JpegReadOptions()) {
  Decoded fromMemory;
  {
    Collected sink;
    ByteSource in(jpeg.data(), jpeg.size());
    fromMemory.result = readJpeg(in, &sink, options);
    fromMemory.info = sink.info;
    fromMemory.pixels = sink.got;
    if (fromMemory.ok()) {
      EXPECT_TRUE(sink.ended);
    }
  }
  Decoded fromFile;
  {
    Collected sink;
    SourceStream file(Source::File, jpeg.data(), jpeg.size());
    ByteSource in(file.get());
    fromFile.result = readJpeg(in, &sink, options);
    fromFile.info = sink.info;
    fromFile.pixels = sink.got;
  }
  fromMemory.reason = fromMemory.ok() ? "" : describedForCommand(fromMemory.result);
  fromFile.reason = fromFile.ok() ? "" : describedForCommand(fromFile.result);
  EXPECT_EQ(fromMemory.result.kind, fromFile.result.kind);
  EXPECT_EQ(fromMemory.reason, fromFile.reason);
  EXPECT_TRUE(fromMemory.pixels == fromFile.pixels) << "the pixels differ";
  return fromFile;
}

// A gradient of `components` samples a pixel, different in each.
std::vector<unsigned char> gradient(int width, int height, int components) {
  std::vector<unsigned char> s;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        s.push_back(static_cast<unsigned char>((x * 255 / std::max(1, width - 1) * (c % 2 == 0 ? 1 : -1) +
                                                y * 255 / std::max(1, height - 1) * (c == 1 ? 1 : 0) + 64 * c) &
                                               255));
      }
    }
  }
  return s;
}

JpegPlan plan(int width, int height, J_COLOR_SPACE given, int components, J_COLOR_SPACE stored) {
  JpegPlan s;
  s.width = width;
  s.height = height;
  s.given = given;
  s.components = components;
  s.stored = stored;
  if (stored != JCS_YCbCr) s.h = s.v = 1;
  return s;
}

bool haveDjpeg() { return fs::exists("/usr/bin/djpeg"); }

// djpeg's pixels for the file at `path`: its PPM (or PGM, for grey).
struct Pnm {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> pixels;
};
Pnm djpeg(const std::string &path, const std::vector<std::string> &options = {}) {
  std::vector<std::string> args = options;
  args.push_back(path);
  const RunResult r = run("/usr/bin/djpeg", args);
  Pnm p;
  EXPECT_EQ(0, r.status) << r.err;
  int max = 0, used = 0;
  char kind = 0;
  if (std::sscanf(r.out.c_str(), "P%c %d %d %d%n", &kind, &p.width, &p.height, &max, &used) != 4) return p;
  p.channels = kind == '5' ? 1 : 3;
  p.pixels.assign(r.out.begin() + used + 1, r.out.end());
  return p;
}

class Jpeg : public ScratchFolder {
 protected:
  RunResult qeltool(const std::vector<std::string> &args, RunOptions options = {}) const {
    options.cwd = dir_;
    return runQeltool(args, options);
  }
  std::string put(const std::string &name, const Bytes &bytes) const {
    writeFile(path(name), asString(bytes));
    return path(name);
  }
  // The line of explain's text that begins with `start`.
  std::string explainLine(const std::string &file, const std::string &start) const {
    const std::string out = qeltool({"explain", file}).out;
    const size_t at = out.find("\n" + start);
    if (at == std::string::npos) return "(no line " + start + ")";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  }
};

// Each kind libjpeg's encoder makes: djpeg's pixels, in the form and with
// the header explain tells.
TEST_F(Jpeg, EachKindGivesWhatDjpegGives) {
  if (!haveDjpeg()) GTEST_SKIP() << "no djpeg (libjpeg-turbo-progs) here";
  struct Case {
    const char *name;
    JpegPlan plan;
    const char *size, *pixels;
  };
  auto with = [](JpegPlan s, bool progressive, bool arithmetic, int h = 0, int v = 0) {
    s.progressive = progressive;
    s.arithmetic = arithmetic;
    if (h != 0) s.h = h, s.v = v;
    return s;
  };
  const JpegPlan grey = plan(37, 21, JCS_GRAYSCALE, 1, JCS_GRAYSCALE);
  const JpegPlan ycc = plan(37, 21, JCS_RGB, 3, JCS_YCbCr);
  const JpegPlan rgb = plan(37, 21, JCS_RGB, 3, JCS_RGB);
  const JpegPlan cmyk = plan(37, 21, JCS_CMYK, 4, JCS_CMYK);
  const JpegPlan ycck = plan(37, 21, JCS_CMYK, 4, JCS_YCCK);
  const Case cases[] = {
      {"grey", grey, "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "1 component of 8 bits, grey, sampled 1x1"},
      {"ycc420", ycc, "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "3 components of 8 bits, YCbCr, made RGB, sampled 2x2, 1x1, 1x1 (4:2:0)"},
      {"ycc422", with(ycc, false, false, 2, 1), "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "3 components of 8 bits, YCbCr, made RGB, sampled 2x1, 1x1, 1x1 (4:2:2)"},
      {"ycc444", with(ycc, false, false, 1, 1), "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "3 components of 8 bits, YCbCr, made RGB, sampled 1x1, 1x1, 1x1 (4:4:4)"},
      {"ycc411", with(ycc, false, false, 4, 1), "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "3 components of 8 bits, YCbCr, made RGB, sampled 4x1, 1x1, 1x1 (4:1:1)"},
      {"rgb", rgb, "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "3 components of 8 bits, RGB, sampled 1x1, 1x1, 1x1 (4:4:4)"},
      {"cmyk", cmyk, "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "4 components of 8 bits, CMYK, stored inverted (Adobe), made RGB, sampled 1x1, 1x1, 1x1, 1x1"},
      {"ycck", ycck, "37 x 21 pixels, baseline, Huffman coding (SOF0)",
       "4 components of 8 bits, YCCK, stored inverted (Adobe), made RGB, sampled 1x1, 1x1, 1x1, 2x2"},
      {"grey-progressive", with(grey, true, false), "37 x 21 pixels, progressive, Huffman coding (SOF2)",
       "1 component of 8 bits, grey, sampled 1x1"},
      {"ycc-progressive", with(ycc, true, false), "37 x 21 pixels, progressive, Huffman coding (SOF2)",
       "3 components of 8 bits, YCbCr, made RGB, sampled 2x2, 1x1, 1x1 (4:2:0)"},
      {"cmyk-progressive", with(cmyk, true, false), "37 x 21 pixels, progressive, Huffman coding (SOF2)",
       "4 components of 8 bits, CMYK, stored inverted (Adobe), made RGB, sampled 1x1, 1x1, 1x1, 1x1"},
      {"ycc-arithmetic", with(ycc, false, true), "37 x 21 pixels, extended sequential, arithmetic coding (SOF9)",
       "3 components of 8 bits, YCbCr, made RGB, sampled 2x2, 1x1, 1x1 (4:2:0)"},
      {"grey-arithmetic-progressive", with(grey, true, true),
       "37 x 21 pixels, progressive, arithmetic coding (SOF10)", "1 component of 8 bits, grey, sampled 1x1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = encodeJpeg(c.plan, gradient(c.plan.width, c.plan.height, c.plan.components));
    const std::string file = put(std::string(c.name) + ".jpg", jpeg);
    const Decoded d = readBoth(jpeg);
    ASSERT_TRUE(d.ok()) << d.reason;
    const Pnm reference = djpeg(file);
    ASSERT_EQ(37, reference.width);
    ASSERT_EQ(21, reference.height);
    EXPECT_EQ(37, d.info.width);
    EXPECT_EQ(21, d.info.height);
    EXPECT_FALSE(d.info.alpha);
    if (c.plan.components == 1) {
      EXPECT_EQ(Form::Indexed, d.info.form);
      ASSERT_EQ(256u, d.info.palette.size());
      EXPECT_EQ(256, d.info.paletteCount);
      for (int i = 0; i < 256; ++i) EXPECT_EQ((PaletteEntry{i, i, i}), d.info.palette[static_cast<size_t>(i)]);
    } else {
      EXPECT_EQ(Form::Direct, d.info.form);
    }
    EXPECT_EQ(c.plan.components == 1 ? 1 : 3, reference.channels);
    EXPECT_TRUE(reference.pixels == d.pixels) << "not djpeg's pixels";
    EXPECT_EQ(std::string("size: ") + c.size, explainLine(c.name + std::string(".jpg"), "size: "));
    EXPECT_EQ(std::string("pixels: ") + c.pixels, explainLine(c.name + std::string(".jpg"), "pixels: "));
  }
}

// CMYK is inverted where an Adobe segment says so, as Adobe's programs
// store it, and taken as it stands where none does: each from the samples
// libjpeg decodes, red = C x K / 255 or (255 - C) x (255 - K) / 255.
TEST_F(Jpeg, CmykIsInvertedWhereTheAdobeSegmentSaysSo) {
  for (const bool adobe : {true, false}) {
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
      SCOPED_TRACE(std::string(adobe ? "Adobe " : "") + (stored == JCS_CMYK ? "CMYK" : "YCCK"));
      JpegPlan s = plan(16, 8, JCS_CMYK, 4, stored);
      s.adobe = adobe;
      const Bytes jpeg = encodeJpeg(s, gradient(16, 8, 4));
      int width = 0, height = 0;
      const std::vector<unsigned char> cmyk = decodeJpeg(jpeg, JCS_CMYK, &width, &height);
      ASSERT_EQ(16u * 8 * 4, cmyk.size());
      const Decoded d = readBoth(jpeg);
      ASSERT_TRUE(d.ok()) << d.reason;
      ASSERT_EQ(16u * 8 * 3, d.pixels.size());
      for (size_t i = 0; i < 16 * 8; ++i) {
        const unsigned k = adobe ? cmyk[4 * i + 3] : 255 - cmyk[4 * i + 3];
        for (size_t c = 0; c < 3; ++c) {
          const unsigned v = adobe ? cmyk[4 * i + c] : 255 - cmyk[4 * i + c];
          ASSERT_EQ((v * k + 127) / 255, d.pixels[3 * i + c]) << "pixel " << i << ", component " << c;
        }
      }
    }
  }
  // No ink is white, and all of K black, whether stored inverted or not.
  for (const bool adobe : {true, false}) {
    JpegPlan s = plan(8, 8, JCS_CMYK, 4, JCS_CMYK);
    s.adobe = adobe;
    s.quality = 100;
    const unsigned char ink = adobe ? 0 : 255, none = adobe ? 255 : 0;
    std::vector<unsigned char> samples;
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {none, none, none, i < 32 ? none : ink});
    const Decoded d = readBoth(encodeJpeg(s, samples));
    ASSERT_TRUE(d.ok()) << d.reason;
    EXPECT_EQ(std::vector<unsigned char>(96, 255), std::vector<unsigned char>(d.pixels.begin(), d.pixels.begin() + 96));
    EXPECT_EQ(std::vector<unsigned char>(96, 0), std::vector<unsigned char>(d.pixels.begin() + 96, d.pixels.end()));
  }
}

// A grey image of 3 x 2 blocks of 8 x 8 pixels, each of its own grey
// (A to F, rows top first), which a JPEG of quality 100 keeps exactly.
const unsigned char kBlockGreys[6] = {0, 50, 100, 150, 200, 250};

Bytes blocks(const std::vector<Bytes> &app1) {
  JpegPlan s = plan(24, 16, JCS_GRAYSCALE, 1, JCS_GRAYSCALE);
  s.quality = 100;
  s.app1 = app1;
  std::vector<unsigned char> samples;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) samples.push_back(kBlockGreys[y / 8 * 3 + x / 8]);
  }
  return encodeJpeg(s, samples);
}

// The blocks, as they are shown, each a pixel.
std::string blocksOf(const Decoded &d) {
  std::string shown;
  for (int y = 0; y < d.info.height; y += 8) {
    if (y > 0) shown += "/";
    for (int x = 0; x < d.info.width; x += 8) {
      // Every pixel of a block is its grey.
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(d.info.width) + static_cast<size_t>(x);
      const unsigned char grey = d.pixels[at];
      for (int by = 0; by < 8; ++by) {
        for (int bx = 0; bx < 8; ++bx) {
          const size_t p = static_cast<size_t>(y + by) * static_cast<size_t>(d.info.width) + static_cast<size_t>(x + bx);
          if (d.pixels[p] != grey) return "a block not of one grey";
        }
      }
      const auto found = std::find(kBlockGreys, kBlockGreys + 6, grey);
      shown += found == kBlockGreys + 6 ? '?' : static_cast<char>('A' + (found - kBlockGreys));
    }
  }
  return shown;
}

// Every EXIF orientation turns the pixels as viewers show them: stored
// ABC/DEF, orientation 6 (turned 90 degrees clockwise) is DA/EB/FC.
TEST_F(Jpeg, EachExifOrientationTurnsThePixels) {
  const struct {
    unsigned orientation;
    const char *shown;
    const char *line;
  } cases[] = {
      {1, "ABC/DEF", "orientation: EXIF orientation 1: as stored"},
      {2, "CBA/FED", "orientation: EXIF orientation 2: mirrored left to right"},
      {3, "FED/CBA", "orientation: EXIF orientation 3: turned 180 degrees"},
      {4, "DEF/ABC", "orientation: EXIF orientation 4: mirrored top to bottom"},
      {5, "AD/BE/CF",
       "orientation: EXIF orientation 5: mirrored along its top-left to bottom-right diagonal, so it is 16 x 24 "
       "pixels"},
      {6, "DA/EB/FC", "orientation: EXIF orientation 6: turned 90 degrees clockwise, so it is 16 x 24 pixels"},
      {7, "FC/EB/DA",
       "orientation: EXIF orientation 7: mirrored along its top-right to bottom-left diagonal, so it is 16 x 24 "
       "pixels"},
      {8, "CF/BE/AD", "orientation: EXIF orientation 8: turned 90 degrees anticlockwise, so it is 16 x 24 pixels"},
      // Any other value is none.
      {9, "ABC/DEF", "orientation: EXIF orientation 9, which is none of 1 to 8: read as stored"},
      {0, "ABC/DEF", "orientation: EXIF orientation 0, which is none of 1 to 8: read as stored"},
  };
  const Decoded none = readBoth(blocks({}));
  ASSERT_TRUE(none.ok()) << none.reason;
  EXPECT_EQ("ABC/DEF", blocksOf(none));
  EXPECT_EQ("(no line orientation: )", explainLine(put("none.jpg", blocks({})), "orientation: "));
  for (const auto &c : cases) {
    for (const bool little : {false, true}) {
      SCOPED_TRACE(std::to_string(c.orientation) + (little ? " II" : " MM"));
      const Bytes jpeg = blocks({exifOrientationSegment(c.orientation, little)});
      const Decoded d = readBoth(jpeg);
      ASSERT_TRUE(d.ok()) << d.reason;
      const bool swapped = c.orientation >= 5 && c.orientation <= 8;
      EXPECT_EQ(swapped ? 16 : 24, d.info.width);
      EXPECT_EQ(swapped ? 24 : 16, d.info.height);
      EXPECT_EQ(c.shown, blocksOf(d));
      if (c.orientation != 0) {
        EXPECT_EQ(c.line, explainLine(put("turned.jpg", jpeg), "orientation: "));
      }
    }
  }
  // Only the first Exif segment counts.
  const Decoded first = readBoth(blocks({exifOrientationSegment(3), exifOrientationSegment(6)}));
  EXPECT_EQ("FED/CBA", blocksOf(first));
}

// A photograph turned 90 degrees clockwise, pixel for pixel: what djpeg
// gives as stored, turned.
TEST_F(Jpeg, ATurnMovesEveryPixel) {
  if (!haveDjpeg()) GTEST_SKIP() << "no djpeg (libjpeg-turbo-progs) here";
  JpegPlan s = plan(29, 13, JCS_RGB, 3, JCS_YCbCr);
  const std::vector<unsigned char> samples = gradient(29, 13, 3);
  const Pnm stored = djpeg(put("stored.jpg", encodeJpeg(s, samples)));
  ASSERT_EQ(29u * 13 * 3, stored.pixels.size());
  for (unsigned orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    s.app1 = {exifOrientationSegment(orientation)};
    const Decoded d = readBoth(encodeJpeg(s, samples));
    ASSERT_TRUE(d.ok()) << d.reason;
    const int w = d.info.width, h = d.info.height;
    ASSERT_EQ(orientation >= 5 ? 13 : 29, w);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Where viewers take the pixel from, by the orientation's meaning.
        // As stored, 1 to 4 mirror a row or the rows; 5 to 8 take a
        // stored column for each row, 6 and 7 from its foot, 7 and 8 from
        // the right.
        const unsigned o = orientation;
        int sx = o == 2 || o == 3 ? w - 1 - x : x, sy = o == 3 || o == 4 ? h - 1 - y : y;
        if (o >= 5) {
          sx = o == 7 || o == 8 ? h - 1 - y : y;
          sy = o == 6 || o == 7 ? w - 1 - x : x;
        }
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(stored.pixels[(static_cast<size_t>(sy) * 29 + static_cast<size_t>(sx)) * 3 + static_cast<size_t>(c)],
                    d.pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)])
              << x << ", " << y;
        }
      }
    }
  }
}

// The offset of the first marker FF `code` in `jpeg`, walking its
// segments; its size where there is none before the first scan's data.
size_t markerAt(const Bytes &jpeg, unsigned code) {
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at + 1] == code) return at;
    if (jpeg[at + 1] == 0xDA) break;
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  return jpeg.size();
}

// A header made by hand: SOI, a frame header of `components` components
// (each sampled 1x1), and a scan header, with no tables and no data.
Bytes handHeader(unsigned sof, unsigned precision, unsigned width, unsigned height, unsigned components) {
  Bytes b = {0xFF, 0xD8, 0xFF, static_cast<uint8_t>(sof), 0, static_cast<uint8_t>(8 + 3 * components),
             static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
             static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(components)};
  for (unsigned i = 0; i < components; ++i) b.insert(b.end(), {static_cast<uint8_t>(i + 1), 0x11, 0});
  b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
  return b;
}

Bytes joined(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes slice(const Bytes &b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// A damaged or cut file is refused with what was found, from a file and
// from a pipe alike, and nothing is written.
TEST_F(Jpeg, DamagedAndCutFilesAreRefusedWithTheirReason) {
  const Bytes good = encodeJpeg(plan(37, 21, JCS_RGB, 3, JCS_YCbCr), gradient(37, 21, 3));
  const size_t sof = markerAt(good, 0xC0), sos = markerAt(good, 0xDA);
  const size_t data = sos + 2 + (size_t{good[sos + 2]} << 8 | good[sos + 3]);
  ASSERT_LT(data + 20, good.size());
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  Bytes scrambled = good;
  for (size_t i = data + 10; i < data + 40 && i + 2 < good.size(); ++i) scrambled[i] = 0x55;
  const struct {
    const char *name;
    Bytes bytes;
    const char *reason;
  } cases[] = {
      {"cut-in-header", slice(good, 0, 30), "the file is cut short: it ends inside its header"},
      {"cut-in-exif", asBytes(std::string("\xFF\xD8\xFF\xE1\x10\x00Exif", 10)),
       "the file is cut short: it ends inside its header"},
      {"cut-in-fill", asBytes(std::string("\xFF\xD8\xFF\xFF\xFF", 5)),
       "the file is cut short: it ends inside its header"},
      {"cut-in-data", slice(good, 0, data + (good.size() - data) / 2),
       "the file is cut short: it ends inside its image data"},
      {"cut-at-data", slice(good, 0, data), "the file is cut short: it ends inside its image data"},
      // How many bytes libjpeg passes over depends on the encoder's bytes,
      // which its SIMD code makes differently on each machine: # is that
      // count, as libjpeg gives it.
      {"scrambled", scrambled, "its image data is damaged: # extraneous bytes before marker 0xd9"},
      {"not-a-marker", joined(joined(slice(good, 0, sof), {'x'}), slice(good, sof, good.size())),
       "its header is damaged: byte 78 at offset 158 where a marker must begin"},
      {"a-second-soi", joined(joined(slice(good, 0, sof), {0xFF, 0xD8}), slice(good, sof, good.size())),
       "its header is damaged: FF D8 at offset 158 is not a marker of its header"},
      {"length-1", joined(joined(slice(good, 0, sof), {0xFF, 0xE5, 0, 1}), slice(good, sof, good.size())),
       "its header is damaged: the marker FF E5 at offset 158 has a length of 1"},
      {"two-frames", joined(joined(slice(good, 0, sos), slice(good, sof, sof + 19)), slice(good, sos, good.size())),
       "its header is damaged: a second frame header (FF C0) at offset 609"},
      {"scan-first", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0},
       "its header is damaged: a scan (SOS) before its frame header (SOF)"},
      {"12-bit", patched(sof + 4, {12}), "its samples are of 12 bits; 8-bit JPEG is read"},
      {"lossless", patched(sof + 1, {0xC3}), "it is lossless JPEG, which is not read"},
      {"hierarchical", patched(sof + 1, {0xC5}), "it is hierarchical JPEG (SOF5), which is not read"},
      {"no-height", patched(sof + 5, {0, 0}), "its frame header gives a size of 37 x 0 pixels"},
      {"short-frame", patched(sof + 2, {0, 16}),
       "its frame header (SOF) is 16 bytes long, and 3 components take 17"},
      {"two-components", handHeader(0xC0, 8, 8, 8, 2),
       "it has 2 components; grey (1), colour (3) and CMYK (4) are read"},
      {"sampled-0x1", patched(sof + 11, {0x01}), "its component 1 has sampling factors 0x1; 1 to 4 are allowed"},
      {"only-eoi", asBytes(std::string("\xFF\xD8\xFF\xD9", 4)),
       "it has no image: it ends (EOI) before any frame header"},
      {"eoi-after-frame", joined(slice(good, 0, sos), {0xFF, 0xD9}),
       "it has no image data: it ends (EOI) before any scan"},
  };
  // `want` with its # (if any) as the run of digits `got` has there.
  const auto counted = [](std::string want, const std::string &got) {
    const size_t at = want.find('#');
    if (at == std::string::npos) return want;
    size_t end = at;
    while (end < got.size() && got[end] >= '0' && got[end] <= '9') ++end;
    return end > at ? want.replace(at, 1, got.substr(at, end - at)) : want;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".jpg";
    put(file, c.bytes);
    RunResult r = qeltool({"convert", file, "out.qel", "x"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(counted("qeltool: " + file + ": " + c.reason + "\n", r.err), r.err);
    EXPECT_FALSE(fs::exists(path("out.qel")));
    RunOptions piped;
    piped.input = asString(c.bytes);
    piped.pipedInput = true;
    r = qeltool({"convert", "-", "out.qel", "x"}, piped);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(counted("qeltool: -: " + std::string(c.reason) + "\n", r.err), r.err);
    r = qeltool({"explain", file});
    EXPECT_EQ(1, r.status);
    const std::string verdict = "\nqeltool convert: refuses it: ";
    const size_t said = r.out.find(verdict);
    ASSERT_NE(std::string::npos, said) << r.out;
    const std::string rest = r.out.substr(said + verdict.size());
    EXPECT_EQ(counted(std::string(c.reason) + "\n", rest), rest) << r.out;
  }
  // What comes after EOI changes nothing.
  put("after.jpg", joined(good, asBytes("and more")));
  EXPECT_EQ(0, qeltool({"convert", "after.jpg", "out.qel", "x"}).status);
}

// The pixel limit holds from the header, at it and one past, in the
// width and height as the image is shown; an image of 65,500 x 65,500
// pixels is refused before anything is allocated for it, and one whose
// pixels take 2^31 bytes where the limit is raised.
TEST_F(Jpeg, ThePixelLimitHoldsFromTheHeader) {
  JpegPlan s = plan(37, 21, JCS_RGB, 3, JCS_YCbCr);
  put("a.jpg", encodeJpeg(s, gradient(37, 21, 3)));
  s.app1 = {exifOrientationSegment(6)};
  put("turned.jpg", encodeJpeg(s, gradient(37, 21, 3)));
  EXPECT_EQ(0, qeltool({"convert", "--max-pixels", "777", "a.jpg", "a.qel"}).status);
  EXPECT_EQ(0, qeltool({"convert", "--max-pixels", "777", "turned.jpg", "turned.qel"}).status);
  RunResult r = qeltool({"convert", "--max-pixels", "776", "a.jpg", "b.qel"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: a.jpg: 37 x 21 pixels are 777, more than the limit of 776; pass --max-pixels N to raise it\n",
            r.err);
  r = qeltool({"convert", "--max-pixels", "776", "turned.jpg", "b.qel"});
  EXPECT_EQ("qeltool: turned.jpg: 21 x 37 pixels are 777, more than the limit of 776; pass --max-pixels N to "
            "raise it\n",
            r.err);
  r = qeltool({"show", "--max-pixels", "776", "turned.jpg"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_FALSE(fs::exists(path("b.qel")));

  put("huge.jpg", handHeader(0xC0, 8, 65500, 65500, 3));
  RunOptions small;
  if (canLimitMemory() && !underWrapper()) small.addressSpaceMiB = 256;
  r = qeltool({"convert", "huge.jpg", "b.qel"}, small);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: huge.jpg: 65500 x 65500 pixels are 4290250000, more than the limit of 178956970; pass "
            "--max-pixels N to raise it\n",
            r.err);
  RunOptions piped = small;
  piped.input = asString(handHeader(0xC0, 8, 65500, 65500, 3));
  piped.pipedInput = true;
  r = qeltool({"convert", "-", "b.qel", "x"}, piped);
  EXPECT_EQ("qeltool: -: 65500 x 65500 pixels are 4290250000, more than the limit of 178956970; pass "
            "--max-pixels N to raise it\n",
            r.err);
  r = qeltool({"convert", "--max-pixels", "4290250000", "huge.jpg", "b.qel"}, small);
  EXPECT_EQ("qeltool: huge.jpg: 65500 x 65500 pixels take 12870750000 bytes; fewer than 2^31 are read\n", r.err);
  // A grey pixel takes a byte.
  put("grey.jpg", handHeader(0xC0, 8, 46341, 46341, 1));
  r = qeltool({"convert", "--max-pixels", "4290250000", "grey.jpg", "b.qel"}, small);
  EXPECT_EQ("qeltool: grey.jpg: 46341 x 46341 pixels take 2147488281 bytes; fewer than 2^31 are read\n", r.err);
  put("grey.jpg", handHeader(0xC0, 8, 46340, 46340, 1));
  r = qeltool({"convert", "--max-pixels", "4290250000", "grey.jpg", "b.qel"}, small);
  EXPECT_EQ("qeltool: grey.jpg: its data is damaged: quantization table 0x00 was not defined\n", r.err);
}

// A progressive image holds its coefficients while its scans come in: up
// to 64 MiB beyond its pixels. A grey one of 8192 x 8192 pixels takes 2
// bytes a pixel, exactly that; a row more, padded to a row of blocks, is
// past it. Its header alone decides, from a pipe's first bytes as well.
TEST_F(Jpeg, AProgressiveImagesCoefficientsAreBounded) {
  JpegReadOptions options;
  const Bytes at = handHeader(0xC2, 8, 8192, 8192, 1), past = handHeader(0xC2, 8, 8192, 8193, 1);
  EXPECT_TRUE(screenJpeg(at.data(), at.size(), options).ok());
  const std::string refusal =
      "a progressive image of 8192 x 8193 pixels whose coefficients take 134348800 bytes while its scans come in: "
      "more than 64 MiB beyond its pixels' 67117056";
  EXPECT_EQ(refusal, screenJpeg(past.data(), past.size(), options).describe());
  // A baseline image holds no coefficients.
  const Bytes baseline = handHeader(0xC0, 8, 8192, 8193, 1);
  EXPECT_TRUE(screenJpeg(baseline.data(), baseline.size(), options).ok());
  put("at.jpg", at);
  put("past.jpg", past);
  RunResult r = qeltool({"convert", "at.jpg", "b.qel"});
  EXPECT_EQ("qeltool: at.jpg: its data is damaged: quantization table 0x00 was not defined\n", r.err);
  r = qeltool({"convert", "past.jpg", "b.qel"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("qeltool: past.jpg: " + refusal + "\n", r.err);
}

// A scan script of `count` scans for a colour image: its DC whole, then
// the AC coefficients one at a time, each component's, a bit at a time
// from the 11th (the most libjpeg's encoder takes): all legal, and as many
// as 2,080.
std::vector<jpeg_scan_info> manyScans(size_t count) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int c = 0; c < 3; ++c) {
    for (int k = 1; k <= 63; ++k) {
      scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 10});
      for (int bit = 10; bit >= 1; --bit) scans.push_back({1, {c, 0, 0, 0}, k, k, bit, bit - 1});
    }
  }
  scans.resize(count);
  return scans;
}

// A progressive image of more than 1000 scans is refused once it reaches
// them; one of 1000 is read.
TEST_F(Jpeg, ScansAreCounted) {
  JpegPlan s = plan(16, 16, JCS_RGB, 3, JCS_YCbCr);
  s.progressive = true;
  s.scans = manyScans(1000);
  const std::vector<unsigned char> samples = gradient(16, 16, 3);
  const Decoded at = readBoth(encodeJpeg(s, samples));
  EXPECT_TRUE(at.ok()) << at.reason;
  s.scans = manyScans(1001);
  const Decoded past = readBoth(encodeJpeg(s, samples));
  EXPECT_EQ(Result::Kind::Refused, past.result.kind);
  EXPECT_EQ("it has more than 1000 scans, each over the whole image: no real image has so many", past.reason);
  put("many.jpg", encodeJpeg(s, samples));
  const RunResult r = qeltool({"explain", "many.jpg"});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("\nqeltool convert: refuses it: it has more than 1000 scans")) << r.out;
  s.scans = manyScans(10);
  put("ten.jpg", encodeJpeg(s, samples));
  EXPECT_EQ("scans: 10", explainLine("ten.jpg", "scans: "));
}

// The blocks turned 90 degrees clockwise as a bitmap of 256 greys, rows
// bottom first: DA/EB/FC.
Bytes turnedBlocksBitmap() {
  BmpLayout b;
  b.width = 16;
  b.height = 24;
  b.palette = greys(256);
  const char *shown[] = {"DA", "EB", "FC"};
  for (int y = 23; y >= 0; --y) {
    std::vector<uint32_t> row;
    for (int x = 0; x < 16; ++x) row.push_back(kBlockGreys[shown[y / 8][x / 8] - 'A']);
    b.rows.push_back(row);
  }
  return makeBmp(b);
}

// convert writes the text of the bitmap of the same pixels (a grey JPEG's
// as 256 greys), from a file and from a pipe; show draws what that bitmap
// draws; explain tells the header and the turn.
TEST_F(Jpeg, EachCommandTakesItAsShown) {
  const Bytes jpeg = blocks({exifOrientationSegment(6)});
  put("turned.jpg", jpeg);
  put("turned.bmp", turnedBlocksBitmap());
  ASSERT_EQ(0, qeltool({"convert", "turned.bmp", "bmp.qel", "icon"}).status);
  ASSERT_EQ(0, qeltool({"convert", "turned.jpg", "jpeg.qel", "icon"}).status);
  EXPECT_EQ(readFile(path("bmp.qel")), readFile(path("jpeg.qel")));
  RunOptions piped;
  piped.input = asString(jpeg);
  piped.pipedInput = true;
  RunResult r = qeltool({"convert", "-", "-", "icon"}, piped);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(readFile(path("bmp.qel")), r.out);

  const RunResult bmp = qeltool({"show", "--rows", "12", "turned.bmp"});
  r = qeltool({"show", "--rows", "12", "turned.jpg"});
  EXPECT_EQ(0, r.status);
  ASSERT_EQ(0, bmp.status);
  EXPECT_EQ(bmp.out.substr(0, bmp.out.rfind("turned.bmp")), r.out.substr(0, r.out.rfind("turned.jpg")));
  EXPECT_NE(std::string::npos, r.out.find("turned.jpg: 16 x 24 pixels, indexed, 256 palette entries\n")) << r.out;
  // What its header tells show before the pixels: the size as shown, and
  // nothing that is not opaque.
  ByteSource held(jpeg.data(), jpeg.size());
  const Glance glance = kJpegInput.glance(held);
  EXPECT_EQ(16u, glance.width);
  EXPECT_EQ(24u, glance.height);
  EXPECT_FALSE(glance.seeThrough);

  r = qeltool({"explain", "turned.jpg"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("turned.jpg: " + std::to_string(jpeg.size()) +
                " bytes\n"
                "header: JPEG, JFIF 1.01, Exif\n"
                "size: 24 x 16 pixels, baseline, Huffman coding (SOF0)\n"
                "pixels: 1 component of 8 bits, grey, sampled 1x1\n"
                "orientation: EXIF orientation 6: turned 90 degrees clockwise, so it is 16 x 24 pixels\n"
                "mkqel: refuses it (\"Conversion failed\", an empty output): it reads BMP files only\n"
                "qeltool convert: converts it, to the indexed form with 256 palette entries\n",
            withoutSizes(r.out));
  r = qeltool({"explain", "--background", "102030", "turned.jpg"});
  EXPECT_NE(std::string::npos,
            r.out.find("\nqeltool convert --background 102030: converts it, to the indexed form with 256 palette "
                       "entries\n"))
      << r.out;
  // A colour image, in the direct-colour form.
  put("colour.jpg", encodeJpeg(plan(8, 8, JCS_RGB, 3, JCS_YCbCr), gradient(8, 8, 3)));
  EXPECT_EQ("qeltool convert: converts it, to the direct-colour form", explainLine("colour.jpg", "qeltool convert: "));
}

// JPEG files of this machine's, where it has them: djpeg's pixels.
TEST_F(Jpeg, RealFilesGiveWhatDjpegGives) {
  if (!haveDjpeg()) GTEST_SKIP() << "no djpeg (libjpeg-turbo-progs) here";
  size_t compared = 0;
  for (const char *file : {"/usr/share/doc/nodejs/thin-white-stripe.jpg", "/usr/share/doc/nodejs/full-white-stripe.jpg",
                           "/usr/share/emscripten/tests/screenshot.jpg"}) {
    if (!fs::exists(file)) continue;
    SCOPED_TRACE(file);
    const Decoded d = readBoth(asBytes(readFile(file)));
    ASSERT_TRUE(d.ok()) << d.reason;
    const Pnm reference = djpeg(file);
    EXPECT_EQ(reference.width, d.info.width);
    EXPECT_EQ(reference.height, d.info.height);
    EXPECT_TRUE(reference.pixels == d.pixels) << "not djpeg's pixels";
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "no JPEG files here";
}

// A qeltool built without libjpeg says which package it needs, for each
// job that reads one.
TEST_F(Jpeg, WithoutLibjpegItSaysWhatToInstall) {
  if (!pngSupported()) GTEST_SKIP() << "the qeltool without libjpeg is built beside one with libpng";
  put("a.jpg", encodeJpeg(plan(8, 8, JCS_RGB, 3, JCS_YCbCr), gradient(8, 8, 3)));
  const std::string missing =
      "this qeltool was built without JPEG support: build it where libjpeg is installed (Debian: "
      "libjpeg62-turbo-dev)";
  RunOptions options;
  options.cwd = dir_;
  for (const std::vector<std::string> &args : {std::vector<std::string>{"convert", "a.jpg", "a.qel"},
                                               {"show", "a.jpg"}}) {
    const RunResult r = runUnderTest(QELTOOL_WITHOUT_PNG_PATH, args, options);
    EXPECT_EQ(1, r.status) << args[0];
    EXPECT_EQ("qeltool: a.jpg: " + missing + "\n", r.err);
  }
  const RunResult r = runUnderTest(QELTOOL_WITHOUT_PNG_PATH, {"explain", "a.jpg"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.out.find("\nsize: 8 x 8 pixels, baseline, Huffman coding (SOF0)\n")) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("\nqeltool convert: refuses it: " + missing +
                       "; make a BMP of it with ImageMagick: convert IN.jpg -compress none BMP3:OUT.bmp\n"))
      << r.out;
}

// What libjpeg warns of that changes nothing is passed over, and told.
TEST_F(Jpeg, WhatChangesNothingIsPassedOverAndTold) {
  Bytes jpeg = encodeJpeg(plan(8, 8, JCS_RGB, 3, JCS_YCbCr), gradient(8, 8, 3));
  ASSERT_EQ(0, std::string(jpeg.begin() + 6, jpeg.begin() + 11).compare(std::string("JFIF\0", 5)));
  const Decoded before = readBoth(jpeg);
  jpeg[11] = 2;  // JFIF 2.01
  put("jfif2.jpg", jpeg);
  const Decoded after = readBoth(jpeg);
  ASSERT_TRUE(after.ok()) << after.reason;
  EXPECT_TRUE(before.pixels == after.pixels);
  EXPECT_EQ("passed over: libjpeg warned: unknown JFIF revision number 2.01", explainLine("jfif2.jpg", "passed over: "));
  EXPECT_EQ(0, qeltool({"convert", "jfif2.jpg", "a.qel"}).status);
}

}  // namespace
